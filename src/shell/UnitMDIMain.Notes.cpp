// The main window's notes: the store, loaded at the first activation and
// saved at shutdown; the tray menu's "Notes" entries; capture from the
// clipboard and the note browser.

#include "shell/UnitMDIMain.h"

#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "notes/Kovra.Launcher.Clipboard.h"
#include "notes/Kovra.Launcher.NoteCapture.h"
#include "notes/Kovra.Launcher.UI.ClipboardBrowser.h"
#include "platform/KWindowPlacement.h"
#include "platform/Kovra.Utils.Gui.h"
#include "shell/Kovra.Launcher.Config.h"
#include "shell/Kovra.Launcher.MenuModel.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

// What Ctrl+C copied (X11 has a second, selection clipboard: not that one).
class TKQtClipboardText : public IKClipboardText {
public:
    QString Text() const override
    {
        const QClipboard *lClipboard = QGuiApplication::clipboard();
        return lClipboard ? lClipboard->text(QClipboard::Clipboard) : QString();
    }
    void SetText(const QString &aText) override
    {
        if (QClipboard *lClipboard = QGuiApplication::clipboard())
            lClipboard->setText(aText, QClipboard::Clipboard);
    }
};

} // namespace

TKClipboardItems &TFormMDIMain::ClipboardItems()
{
    if (!FClipboardItems) {
        if (!KClipboardText())
            KSetClipboardText(std::make_shared<TKQtClipboardText>());
        FClipboardItems = std::make_unique<TKClipboardItems>(FParentFolder + QString::fromLatin1(cClipbord_Data));
    }
    return *FClipboardItems;
}

void TFormMDIMain::CreateNotesActions()
{
    connect(PMItemAddFromClipboard, &QAction::triggered, this,
            [this] { KRunHandler([this] { PMItemAddFromClipboardClick(); }); });
    connect(PMItemViewEditNotes, &QAction::triggered, this,
            [this] { KRunHandler([this] { PMItemViewOrEditNotesClick(); }); });
}

void TFormMDIMain::LoadClipboardItems()
{
    // Loaded counts from the attempt: an unreadable file was copied aside,
    // and what the list holds now is what the user was told about.
    FClipboardItemsLoaded = true;
    try {
        ClipboardItems().Load();
    } catch (...) {
        KShowUnhandledError(std::current_exception());
    }
}

void TFormMDIMain::SaveClipboardItems()
{
    if (!FClipboardItems || !FClipboardItemsLoaded)
        return;
    try {
        FClipboardItems->Save();
    } catch (const std::exception &lError) {
        ShowError(QString::fromUtf8(lError.what()));
    }
}

void TFormMDIMain::NotesPopupContext(TKTrayPopupContext &aContext)
{
    aContext.NoteCount = ClipboardItems().Count();
    if (IKClipboardText *lClipboard = KClipboardText())
        aContext.ClipboardText = lClipboard->Text();
    aContext.NoteBrowserOpen = FormClipboardBrowser != nullptr;
}

bool TFormMDIMain::BringNoteBrowserForward()
{
    if (!FormClipboardBrowser)
        return false;
    KFlashWindow(FormClipboardBrowser);
    return true;
}

void TFormMDIMain::PMItemAddFromClipboardClick()
{
    const bool lWasVisible = isVisible();
    // The visibility goes back however the capture ends.
    struct TRestore {
        TFormMDIMain *Form;
        bool Visible;
        ~TRestore() { Form->setVisible(Visible); }
    } lRestore{this, lWasVisible};
    if (!lWasVisible) {
        KMoveToPointerScreen(this); // from the tray: the prompt opens over it, where the user works
        KShowNormal(this);
    }
    TKCaptureDialogs lDialogs;
    lDialogs.Proposal = [] { return KNoteNameProposal(QDateTime::currentDateTime(), QLocale::system()); };
    lDialogs.AskName = [this](const QString &aProposal, QString &aName) {
        bool lOk = false;
        aName = KAskText(this, QString::fromLatin1(cCaptureCaption), QString::fromLatin1(cCapturePrompt), aProposal,
                         &lOk);
        return lOk;
    };
    lDialogs.AskYesNo = [this](const QString &aQuestion) {
        QString lText = aQuestion;
        lText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QMessageBox lBox(QMessageBox::Warning, QStringLiteral("Confirm"), lText, QMessageBox::Yes | QMessageBox::No,
                         this);
        lBox.setDefaultButton(QMessageBox::No);
        return lBox.exec() == QMessageBox::Yes;
    };
    KCaptureClipboard(ClipboardItems(), lDialogs);
}

void TFormMDIMain::PMItemViewOrEditNotesClick()
{
    OpenClipboardBrowser();
}

void TFormMDIMain::OpenClipboardBrowser()
{
    if (BringNoteBrowserForward())
        return;
    // Owned by the main window while it is shown; from the tray it stands
    // on its own, with a task-bar entry.
    std::unique_ptr<TFormClipboardBrowser> lBrowser =
        std::make_unique<TFormClipboardBrowser>(isVisible() ? this : nullptr, ClipboardItems());
    FormClipboardBrowser = lBrowser.get();
    lBrowser->Load();
    lBrowser->exec();
} // destroyed however the run ended; it clears FormClipboardBrowser
