// The main window's settings: the settings panel (connections file, hot
// key, recent count, grouping), Config.ini read into the controls and
// written from them, and Settings > "Auto Start" and "Show/Hide".

#include "shell/UnitMDIMain.h"

#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "infrastructure/Kovra.Utils.h"
#include "parameters/Kovra.Launcher.Parameter.h"
#include "platform/KPlatform.h"
#include "platform/KReadableColor.h"
#include "platform/KSessionKind.h"
#include "shell/Kovra.Launcher.UI.HotKeyEdit.h"
#include "shell/Kovra.Launcher.UI.HotKeyWayRow.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

// Lays out a grid of four columns: connections in row 0, the hot key in row 1, its status and way
// rows across the full width in rows 2 and 3, the recent count and grouping in row 4. The controls
// hold the settings themselves: LoadConfig fills them and CurrentConfig reads them back, so both
// need this panel built first.
void TFormMDIMain::CreateSettingsPanel(QWidget *aParent)
{
    grpSettings = new QGroupBox(QStringLiteral(" Settings "), aParent);
    grpSettings->setObjectName(QStringLiteral("grpSettings"));
    auto *grid = new QGridLayout(grpSettings);

    grid->addWidget(new QLabel(QStringLiteral("Connections"), grpSettings), 0, 0);
    auto *connectionRow = new QHBoxLayout;
    edtConnection = new QLineEdit(grpSettings);
    edtConnection->setObjectName(QStringLiteral("edtConnection"));
    // Typing is shut out, so a path gets here only through SetConnectionsFileName, and field and
    // store stay in step.
    edtConnection->setReadOnly(true);
    edtConnectionRightButton = edtConnection->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                                                        QLineEdit::TrailingPosition);
    edtConnectionRightButton->setToolTip(QStringLiteral("Use the default connections file"));
    connect(edtConnectionRightButton, &QAction::triggered, this, [this] { edtConnectionRightButtonClick(); });
    connectionRow->addWidget(edtConnection, 1);
    auto *browse = new QToolButton(grpSettings);
    browse->setObjectName(QStringLiteral("sBtnBrowseConnection"));
    sBtnBrowseConnection = new QAction(QStringLiteral("..."), browse);
    sBtnBrowseConnection->setIconText(QStringLiteral("...")); // else the button strips the dots
    browse->setDefaultAction(sBtnBrowseConnection);
    browse->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(sBtnBrowseConnection, &QAction::triggered, this, [this] { sBtnBrowseConnectionClick(); });
    connectionRow->addWidget(browse);
    grid->addLayout(connectionRow, 0, 1, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Hotkey"), grpSettings), 1, 0);
    hKeyGeneral = new TKHotKeyEdit(grpSettings);
    hKeyGeneral->setObjectName(QStringLiteral("hKeyGeneral"));
    // Set before HotKeyChanged is connected below, so the default does not run HotKeyFieldChanged
    // while the panel is still being built.
    hKeyGeneral->SetHotKey(cConfigDefaultHotKey);
    grid->addWidget(hKeyGeneral, 1, 1);
    lblHotKeyRemark = new QLabel(QStringLiteral(" Need to restart application "), grpSettings);
    grid->addWidget(lblHotKeyRemark, 1, 2, 1, 2);
    // A changed key takes effect at once (HotKeyFieldChanged): no restart.
    lblHotKeyRemark->hide();
    lblHotKeyStatus = new QLabel(grpSettings);
    lblHotKeyStatus->setObjectName(QStringLiteral("lblHotKeyStatus"));
    KSetAccentTextColor(lblHotKeyStatus, Qt::red);
    lblHotKeyStatus->setWordWrap(true);
    lblHotKeyStatus->hide();
    grid->addWidget(lblHotKeyStatus, 2, 0, 1, 4);
    HotKeyWayRow = new TKHotKeyWayRow(grpSettings);
    HotKeyWayRow->hide(); // said once a key was asked for
    connect(HotKeyWayRow, &TKHotKeyWayRow::AnswerChanged, this, [this] { UpdateHotKeyWay(); });
    connect(HotKeyWayRow, &TKHotKeyWayRow::Error, this, [this](const QString &aText) { ShowError(aText); });
    // A new key takes effect at once: the old one is released and the new
    // one grabbed (or asked of the desktop); a binding in the desktop's own
    // settings follows the field.
    connect(hKeyGeneral, &TKHotKeyEdit::HotKeyChanged, this, [this] { HotKeyFieldChanged(); });
    grid->addWidget(HotKeyWayRow, 3, 0, 1, 4);

    grid->addWidget(new QLabel(QStringLiteral("Recent count"), grpSettings), 4, 0);
    sEdtRecentItemCount = new QSpinBox(grpSettings);
    sEdtRecentItemCount->setObjectName(QStringLiteral("sEdtRecentItemCount"));
    // The spin box clamps what it is given: a loaded count above the maximum becomes the maximum,
    // and that is what the next save writes.
    sEdtRecentItemCount->setRange(0, cConfigMaxRecentCount);
    sEdtRecentItemCount->setValue(cConfigDefaultRecentCount);
    grid->addWidget(sEdtRecentItemCount, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Group "), grpSettings), 4, 2, Qt::AlignRight);
    cbGroupItems = new QComboBox(grpSettings);
    cbGroupItems->setObjectName(QStringLiteral("cbGroupItems"));
    // The position in this list is what GroupItems stores: 0 is "<None>", 3 is "Categories".
    // Reordering the entries would change the meaning of saved files. Filling an empty box also
    // selects entry 0, so the signal is connected only afterwards and no list rebuild starts here.
    cbGroupItems->addItems({QStringLiteral("<None>"), QStringLiteral("<ALL>"), QStringLiteral("Applications"),
                            QStringLiteral("Categories")});
    connect(cbGroupItems, &QComboBox::currentIndexChanged, this, [this] { cbGroupItemsChange(); });
    grid->addWidget(cbGroupItems, 4, 3);

    grpSettings->hide();
}

// ---------------------------------------------------------------------------
// Settings

void TFormMDIMain::LoadConfig()
{
    // Only the Basic part goes into controls. The Advanced part stays in FAdvanced, and its
    // elevation command and error contact are handed on at each load, so a reload puts changed
    // values into force too.
    const TKConfig config = KLoadConfig(FParentFolder + QString::fromLatin1(cConfig_INI));
    FAdvanced = config.Advanced;
    kplatform::SetElevationCommand(FAdvanced.ElevationCommand);
    KSetErrorContact(FAdvanced.DeveloperContact);
    const TKBasicConfig &b = config.Basic;
    MItemAutobackup->setChecked(b.AutoBackUpOnExit);
    MItemStartMinimized->setChecked(b.StartMinimized);
    MItemImmediateUpdate->setChecked(b.ImediateUpdate);
    PMItemRunasAdministrator->setChecked(b.RunAsAdmin);
    SetConnectionsFileName(b.FileName);
    hKeyGeneral->SetHotKey(b.HotKey);
    sEdtRecentItemCount->setValue(b.RecentItemsCount);
    // Loading a setting is not a change of the grouping mode.
    const QSignalBlocker block(cbGroupItems);
    cbGroupItems->setCurrentIndex(b.GroupItems);
}

// The reverse of LoadConfig: a setting added to one must be added to the other, or it is lost at
// the next save.
TKBasicConfig TFormMDIMain::CurrentConfig() const
{
    TKBasicConfig b;
    b.AutoBackUpOnExit = MItemAutobackup->isChecked();
    b.StartMinimized = MItemStartMinimized->isChecked();
    b.ImediateUpdate = MItemImmediateUpdate->isChecked();
    b.RunAsAdmin = PMItemRunasAdministrator->isChecked();
    b.HotKey = hKeyGeneral->HotKey();
    b.RecentItemsCount = sEdtRecentItemCount->value();
    // A combo box with no current entry reports -1, as it does after being given an index outside
    // its list; that is saved as 0, "<None>".
    b.GroupItems = qMax(0, cbGroupItems->currentIndex());
    // This is the stored name, not the FileName() shown in the field. It is empty when no
    // connections store exists, since this const method does not create one.
    b.FileName = ConnectionsFileName();
    return b;
}

// A failed backup leaves the configuration unwritten, and aError then carries the backup's
// message.
bool TFormMDIMain::SaveConfig(QString *aError)
{
    // The automatic backup comes before any file of this session is written.
    if (!AutoBackup(aError))
        return false;
    return KSaveConfig(FParentFolder + QString::fromLatin1(cConfig_INI), CurrentConfig(), aError);
}

// The controls are loaded first because the rebuild at the end works with the new settings.
void TFormMDIMain::ReloadFromIni()
{
    LoadConfig();
    PanelDeveloper->setText(FAdvanced.CreditText);
    // The stores are dropped, not reloaded here: Parameters(), AppGroupTemplates() and AppGroups()
    // read their files again when next asked and find no object. References taken from them
    // earlier must not be used after this point.
    KFreeAndNil(FParameters);
    KFreeAndNil(FTemplateGroups);
    KFreeAndNil(FAppGroups);
    UpdateApplicationList(true);
}

void TFormMDIMain::SetConnectionsFileName(const QString &aFileName)
{
    Connections().SetFileName(aFileName);
    // Without a panel only the store takes the name.
    if (edtConnection)
        ShowConnectionsPath();
}

void TFormMDIMain::ShowConnectionsPath()
{
    const QString path = Connections().FileName();
    edtConnection->setText(path);
    // setText leaves the cursor at the end, which would scroll a long path to its tail; the
    // tooltip gives it whole.
    edtConnection->setCursorPosition(0);
    edtConnection->setToolTip(path);
}

void TFormMDIMain::edtConnectionRightButtonClick()
{
    SetConnectionsFileName(QString());
}

void TFormMDIMain::sBtnBrowseConnectionClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Connections"), QString(),
                                                      QStringLiteral("Ini files (*.ini);;All files (*)"));
    // A cancelled dialog returns an empty name, which would otherwise act like the clear button
    // and discard the current choice.
    if (!file.isEmpty())
        SetConnectionsFileName(file);
}

void TFormMDIMain::cbGroupItemsChange()
{
    UpdateApplicationList(false);
}

void TFormMDIMain::MItemShowHideSettingsClick()
{
    // isVisibleTo tells whether the panel would show once the main window does, so the hot key row
    // is brought up to date even while the window itself is hidden.
    grpSettings->setVisible(MItemShowHideSettings->isChecked());
    if (grpSettings->isVisibleTo(this))
        UpdateHotKeyWay();
}

void TFormMDIMain::HotKeyFieldChanged()
{
    // The old key goes before the new one is registered, so the two never compete. UpdateHotKeyWay
    // comes last, as it reads FHotKeyMain and gives HotKeyWayRow the current pointer in place of
    // the one let go here.
    FHotKeyMain.reset();
    RegisterHotKey();
    UpdateHotKeyWay();
}

// Builds the whole state anew each time, so nothing of an earlier key lingers in the row.
void TFormMDIMain::UpdateHotKeyWay()
{
    TKHotKeyWayRow::TState state;
    // A cleared field leaves no key, but the way stays this desktop's: a
    // binding made in the desktop's settings must still be taken back.
    if (FHotKeyMain) {
        FHotKeyMainWay = FHotKeyMain->Way();
        state.Assigned = FHotKeyMain->AssignedText();
    }
    state.Way = FHotKeyMainWay;
    if (FHotKeyFind && FFindHotKeyRegistered)
        state.FindAssigned = FHotKeyFind->AssignedText();
    // The pointer is null when no key is held.
    HotKeyWayRow->Follow(FHotKeyMain.get());
    state.Desktop = kplatform::BindingDesktopOf(kplatform::KCurrentDesktops(QProcessEnvironment::systemEnvironment()));
    KShortCutToQtKey(hKeyGeneral->HotKey(), state.Key, state.Modifiers);
    // Qt::Key_unknown is not zero, so it would pass for a real key; 0 stands for none.
    if (state.Key == Qt::Key_unknown)
        state.Key = 0;
    state.Executable = KStartupExecutable();
    HotKeyWayRow->Show(state);
}

// ---------------------------------------------------------------------------
// Auto start

void TFormMDIMain::MItemAutoStartClick()
{
    // QAction toggled the check already.
    const bool wanted = MItemAutoStart->isChecked();
    // The result is taken as the state after the call, not as success: a removal that worked
    // returns false, which equals wanted. If adding returns false, the two differ, the check is
    // taken off again and the error shown.
    const bool registered = AddToStartup(QString::fromLatin1(cKovraLauncher), wanted ? REG_ADD : REG_DELETE);
    if (registered != wanted) {
        const QSignalBlocker block(MItemAutoStart);
        MItemAutoStart->setChecked(registered);
        ShowError(wanted ? QStringLiteral("The launcher could not be added to the programs started at login.")
                         : QStringLiteral("The launcher could not be removed from the programs started at login."));
    }
}
