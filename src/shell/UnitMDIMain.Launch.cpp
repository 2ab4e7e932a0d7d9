// The main window as the launch host: its questions and error boxes, the
// run-as-administrator check, the download and unzip progress; and the
// launches from the tree and the recent items, with the parameter browser
// for the items that need it.

#include "shell/UnitMDIMain.h"

#include "catalogue/Kovra.Launcher.RecentItems.h"
#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "maintenance/Kovra.UI.Downloader.h"
#include "parameters/Kovra.Launcher.UI.ParamBrowser.h"
#include "platform/KPlatform.h"
#include "platform/Kovra.Utils.Gui.h"
#include "shell/Kovra.Launcher.LaunchFlow.h"
#include "shell/Kovra.Launcher.UI.AppList.h"
#include "shell/Kovra.Launcher.UI.RecentMenu.h"
#include "shell/UnitMDIMain.Internal.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QSpinBox>

namespace {

using kmdimain::BoxText;

} // namespace

// ---------------------------------------------------------------------------
// IKLaunchHost

bool TFormMDIMain::IsRunAsAdmin() const
{
    return PMItemRunasAdministrator->isChecked();
}

void TFormMDIMain::SetIsRunAsAdmin(bool aValue)
{
    PMItemRunasAdministrator->setChecked(aValue);
}

bool TFormMDIMain::AskYesNo(const QString &aText)
{
    return QMessageBox::question(KDialogOwner(this), QStringLiteral("Launcher"), BoxText(aText),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TFormMDIMain::ShowError(const QString &aText)
{
    QMessageBox::critical(KDialogOwner(this), QStringLiteral("Launcher"), BoxText(aText));
}

std::unique_ptr<IKDownloadManager> TFormMDIMain::CreateDownloadManager()
{
    // While the parameter browser is on screen, the progress window is its.
    if (FormParameterBrowser && FormParameterBrowser->isVisible())
        return std::make_unique<TKDownloadManager>(FormParameterBrowser);
    return std::make_unique<TKDownloadManager>(this);
}

IKUnzipProgress *TFormMDIMain::UnzipProgress()
{
    return FormParameterBrowser ? FormParameterBrowser->UnzipProgress() : nullptr;
}

// ---------------------------------------------------------------------------
// Launching

void TFormMDIMain::CreateLaunchFlow()
{
    TKLaunchFlow::TServices services;
    services.ProcessStarter = kplatform::Platform().processStarter;
    services.IsRunAsAdmin = [this] { return IsRunAsAdmin(); };
    services.AskRunNormal = [this](const QString &aText) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Launcher"), BoxText(aText),
                        QMessageBox::Yes | QMessageBox::No, KDialogOwner(this));
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    };
    services.RecentItems = [this] { return &RecentItems(); };
    services.ShowError = [this](const QString &aText) { ShowError(aText); };
    FLaunchFlow = std::make_unique<TKLaunchFlow>(std::move(services));
}

void TFormMDIMain::tvApplicationsDblClick()
{
    // The tree's nodes carry groups; root and label nodes carry nothing.
    if (!FAppList)
        return;
    LaunchItem(FAppList->SelectedGroup());
}

void TFormMDIMain::LaunchItem(const IKApplicationPtr &aItem, const QString &aHint)
{
    NoteFindStart(aItem.get()); // found first by the find window from now on
    // Copy and unpack errors (a dead share, a damaged archive) end this
    // launch with their message; the launcher itself goes on.
    try {
        if (TKLaunchFlow::LaunchRequest(aItem, aHint) == TKLaunchDecision::OpenParamBrowser)
            OpenParamBrowser(aItem);
    } catch (...) {
        KShowUnhandledError(std::current_exception());
    }
}

void TFormMDIMain::OpenParamBrowser(const IKApplicationPtr &aApplication)
{
    // One browser at a time: a second request brings the open one forward.
    if (FormParameterBrowser) {
        KFlashWindow(FormParameterBrowser);
        return;
    }
    // Opened from the tray while this window is hidden, the browser stands
    // alone, with a task-bar entry of its own. It holds the item, so a list
    // rebuild meanwhile cannot pull it away.
    QPointer<TFormParameterBrowser> browser;
    KRunHandler([&] {
        browser = new TFormParameterBrowser(isVisible() ? this : nullptr, aApplication);
        FormParameterBrowser = browser;
        browser->exec();
    });
    // However the run ended. Gone already when this window went first (the
    // program ended meanwhile).
    delete browser.data();
    FormParameterBrowser = nullptr;
}

void TFormMDIMain::RunApplication(const QString &aName, const QString &aExecutableName, const QString &aParameter,
                                  const QString &aSourcePath, bool aSkipFromRecent, TCheckBoxState aRunAsAdmin)
{
    FLaunchFlow->RunApplication(aName, aExecutableName, aParameter, aSourcePath, aSkipFromRecent,
                                FForceRunAsAdmin ? cbChecked : aRunAsAdmin);
}

void TFormMDIMain::OnRecentItemsChange()
{
    QMenu *menu = PMItemRecentItems->menu();
    TKRecentMenuHandlers handlers;
    handlers.Launch = [this](const IKApplicationPtr &aItem, const QString &aHint) { LaunchItem(aItem, aHint); };
    handlers.Clear = [this] { ClearRecentItems(); };
    KFillRecentMenu(menu, TKLaunchFlow::RecentItemsMenu(FRecentItems.get(), sEdtRecentItemCount->value()), this,
                    handlers);
    PMItemRecentItems->setEnabled(!menu->isEmpty());
}

void TFormMDIMain::ClearRecentItems()
{
    if (!TKLaunchFlow::ClearRecentItems(FRecentItems.get(), [this](const QString &aText) { return AskYesNo(aText); }))
        return;
    KClearRecentMenu(PMItemRecentItems->menu());
    PMItemRecentItems->setEnabled(false);
}
