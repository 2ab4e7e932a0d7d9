/*
 * Shows the notes of a TKClipboardItems store in a modal window where they are searched, edited,
 * renamed and deleted. The table ClntDSetClipBboardItems holds a copy of them, and its current row
 * leads: SyncGridToTable moves the grid to it and BindTextBox shows its note. FBound and
 * FBoundName say which note the text box belongs to, and DBRichEditDataExit writes a changed box
 * back to that note, so it has to run before either of them or the store's names change. The
 * constructor leaves the list empty until Load is called; saving writes the store and cancelling
 * reads it again.
 */
#include "notes/Kovra.Launcher.UI.ClipboardBrowser.h"

#include "infrastructure/KFilteredTable.h"
#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "notes/Kovra.Launcher.Clipboard.h"
#include "notes/Kovra.Launcher.NoteCapture.h"
#include "notes/Kovra.Launcher.NoteTable.h"
#include "notes/Kovra.Launcher.NoteTextRows.h"
#include "platform/KReadableColor.h"
#include "platform/KWindowPlacement.h"
#include "platform/Kovra.Utils.Gui.h"
#include "notes/Kovra.Launcher.UI.LargeTextView.h"

#include <QBrush>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

#include <stdexcept>

// The destructor resets this when it points at the window going away, so it does not dangle.
TFormClipboardBrowser *FormClipboardBrowser = nullptr;

namespace {

constexpr int cClientWidth = 656;
constexpr int cClientHeight = 354;
constexpr int cTextBoxWidth = 450;

enum { eColName = 0, eColData = 1 };

// The grid's view of the table: the name column's title in blue.
class TKNoteGridModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole) const override
    {
        // The colour is worked out at each request and so follows a changed palette. Other roles
        // and columns pass through unchanged.
        if (aOrientation == Qt::Horizontal && aSection == eColName && aRole == Qt::ForegroundRole)
            return QBrush(KAccentColor(QGuiApplication::palette(), QColor(Qt::blue), QPalette::Button));
        return QIdentityProxyModel::headerData(aSection, aOrientation, aRole);
    }
};

// The text box's whole text as typed: the document keeps paragraphs apart
// with U+2029, plain text with LF. (toPlainText would also turn no-break
// spaces into blanks.)
QString EditorText(const QPlainTextEdit *aEdit)
{
    QString lText = aEdit->document()->toRawText();
    lText.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return lText;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

TFormClipboardBrowser::TFormClipboardBrowser(QWidget *aOwner, TKClipboardItems &aItems)
    : QDialog(aOwner, (aOwner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FItems(aItems)
{
    setWindowTitle(QString::fromLatin1(cNoteBrowserCaption));
    setModal(true);
    CreateControls();
}

TFormClipboardBrowser::~TFormClipboardBrowser()
{
    if (FormClipboardBrowser == this)
        FormClipboardBrowser = nullptr;
}

const QStringList &TFormClipboardBrowser::TempFieldArray()
{
    // Built once, so the returned reference stays valid after the call.
    static const QStringList lFields = KNoteSearchColumns();
    return lFields;
}

void TFormClipboardBrowser::CreateControls()
{
    // Every handler's error reaches the error dialog, not Qt's signal code.
    auto Add = [this](QMenu *aMenu, const char *aCaption, const QKeySequence &aKey, auto aHandler) {
        QAction *lAction = aMenu->addAction(QString::fromLatin1(aCaption));
        lAction->setShortcut(aKey);
        // The handler is copied into the connection, because it has to outlive this call of Add.
        connect(lAction, &QAction::triggered, this, [aHandler] { KRunHandler(aHandler); });
        return lAction;
    };

    auto *lMenuBar = new QMenuBar(this);
    QMenu *lFile = lMenuBar->addMenu(QStringLiteral("File"));
    MItemDelete = Add(lFile, "Delete", QKeySequence(Qt::Key_Delete), [this] { PMItemDeleteClick(); });
    MItemDelete->setStatusTip(QStringLiteral("Erases the selection"));
    MItemRename = Add(lFile, "Rename", QKeySequence(Qt::Key_F2), [this] { PMItemRenameClick(); });
    MItemSave = Add(lFile, "Save", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnSaveClick(false); });
    // btnCancel is created further down; the handler reads the member only when the command runs.
    // Going through the button gives the key and the button the same path.
    MItemClose = Add(lFile, "Close", QKeySequence(Qt::Key_Escape), [this] { btnCancel->click(); });
    QMenu *lEdit = lMenuBar->addMenu(QStringLiteral("Edit"));
    MItemCut = Add(lEdit, "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { RunEdit(&QPlainTextEdit::cut); });
    MItemCut->setStatusTip(QStringLiteral("Cuts the selection and puts it on the Clipboard"));
    MItemCopy = Add(lEdit, "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { RunEdit(&QPlainTextEdit::copy); });
    MItemCopy->setStatusTip(QStringLiteral("Copies the selection and puts it on the Clipboard"));
    MItemPaste = Add(lEdit, "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { RunEdit(&QPlainTextEdit::paste); });
    MItemPaste->setStatusTip(QStringLiteral("Inserts Clipboard contents"));
    lEdit->addSeparator();
    MItemSelectAll = Add(lEdit, "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A),
                         [this] { RunEdit(&QPlainTextEdit::selectAll); });
    MItemSelectAll->setStatusTip(QStringLiteral("Selects the entire document"));
    QMenu *lSearch = lMenuBar->addMenu(QStringLiteral("Search"));
    MItemSearch = Add(lSearch, "Search", QKeySequence(Qt::Key_F3), [this] { MItemSearchClick(); });
    MItemSearchInData = lSearch->addAction(QStringLiteral("Search in data"));
    MItemSearchInData->setShortcut(QKeySequence(Qt::Key_F4));
    MItemSearchInData->setCheckable(true);
    // Connected to triggered, not toggled: chkSearchInDataClick sets this entry's check mark from
    // code, which emits toggled alone and so does not come back here.
    connect(MItemSearchInData, &QAction::triggered, this, [this] { KRunHandler([this] { PMItemSearchInDataClick(); }); });
    // Undo has no menu entry; its shortcut works in the whole window.
    actUndo = new QAction(QStringLiteral("&Undo"), this);
    actUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    actUndo->setStatusTip(QStringLiteral("Reverts the last action"));
    connect(actUndo, &QAction::triggered, this, [this] { KRunHandler([this] { RunEdit(&QPlainTextEdit::undo); }); });
    // An action that belongs to no widget has no working shortcut, so the window itself takes this
    // one.
    addAction(actUndo);

    // Search strip
    PanelSearch = new QWidget(this);
    PanelSearch->setObjectName(QStringLiteral("PanelSearch"));
    auto *lSearchRow = new QHBoxLayout(PanelSearch);
    lSearchRow->setContentsMargins(4, 4, 4, 4);
    lSearchRow->addWidget(new QLabel(QStringLiteral("Search"), PanelSearch));
    edtFilter = new QLineEdit(PanelSearch);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setPlaceholderText(QStringLiteral(" Filter Text"));
    lSearchRow->addWidget(edtFilter, 1);
    chkSearchInData = new QCheckBox(QStringLiteral(" Search in data"), PanelSearch);
    chkSearchInData->setObjectName(QStringLiteral("chkSearchInData"));
    lSearchRow->addWidget(chkSearchInData);

    // The list and the text box
    ClntDSetClipBboardItems = KCreateNoteTable().release();
    // The window becomes the owner that release() left the table without.
    ClntDSetClipBboardItems->setParent(this);
    ClntDSetClipBboardItems->SetColumnTitle(eColName, QStringLiteral("Clipboard Item Name"));
    auto *lGridModel = new TKNoteGridModel(this);
    // The proxy keeps rows as they are, so a row number of the grid is a row number of the table.
    // The handlers below pass them across unconverted.
    lGridModel->setSourceModel(ClntDSetClipBboardItems);
    dbGridClpBrdItems = new QTableView(this);
    dbGridClpBrdItems->setObjectName(QStringLiteral("dbGridClpBrdItems"));
    dbGridClpBrdItems->setModel(lGridModel);
    // The text stays in the model, where the search needs it; only the grid leaves it out.
    dbGridClpBrdItems->setColumnHidden(eColData, true);
    dbGridClpBrdItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbGridClpBrdItems->setSelectionMode(QAbstractItemView::SingleSelection);
    dbGridClpBrdItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbGridClpBrdItems->setWordWrap(false);
    dbGridClpBrdItems->verticalHeader()->hide();
    dbGridClpBrdItems->verticalHeader()->setDefaultSectionSize(dbGridClpBrdItems->fontMetrics().height() + 6);
    dbGridClpBrdItems->horizontalHeader()->setStretchLastSection(true);
    dbGridClpBrdItems->horizontalHeader()->setHighlightSections(false);
    // The selection stays visible without the focus.
    QPalette lGrid = dbGridClpBrdItems->palette();
    lGrid.setBrush(QPalette::Inactive, QPalette::Highlight, lGrid.brush(QPalette::Active, QPalette::Highlight));
    lGrid.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                   lGrid.brush(QPalette::Active, QPalette::HighlightedText));
    dbGridClpBrdItems->setPalette(lGrid);
    dbGridClpBrdItems->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbGridClpBrdItems, &QWidget::customContextMenuRequested, this, [this](const QPoint &aPos) {
        // Has to come before the popup opens, so that the entries are already enabled or greyed
        // when they appear.
        PopupMenuPopup();
        PopupMenu->popup(dbGridClpBrdItems->viewport()->mapToGlobal(aPos));
    });
    // The selection model comes with setModel, so this connection has to follow it; one made
    // earlier would watch a replaced object.
    connect(dbGridClpBrdItems->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &aCurrent) {
                // FSyncing is set while SyncGridToTable moves the grid, and the move is then the
                // table's own and must not be sent back to it.
                if (!FSyncing && aCurrent.isValid())
                    ClntDSetClipBboardItems->SetCurrentRow(aCurrent.row());
            });
    connect(ClntDSetClipBboardItems, &KFilteredTable::CurrentRowChanged, this, [this] {
        SyncGridToTable();
        BindTextBox();
    });
    // A reset makes the view forget its current row, so it is set again from the table.
    connect(ClntDSetClipBboardItems, &QAbstractItemModel::modelReset, this, [this] { SyncGridToTable(); });

    DBRichEditData = new QPlainTextEdit(this);
    DBRichEditData->setObjectName(QStringLiteral("DBRichEditData"));
    DBRichEditData->setFixedWidth(cTextBoxWidth);
    DBRichEditData->setLineWrapMode(QPlainTextEdit::NoWrap);
    DBRichEditData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBRichEditData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBRichEditData->setReadOnly(true); // until a note is shown
    // In the text box's place for a note too big for it; read only.
    LargeTextView = new TKLargeTextView(this);
    LargeTextView->setObjectName(QStringLiteral("LargeTextView"));
    LargeTextView->setFixedWidth(cTextBoxWidth);
    LargeTextView->hide();

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PMItemDelete = PopupMenu->addAction(QStringLiteral("Delete"));
    PMItemRename = PopupMenu->addAction(QStringLiteral("Rename"));
    // Shown in the popup; the window's own keys are the File menu's.
    PMItemDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    PMItemRename->setShortcut(QKeySequence(Qt::Key_F2));
    // With the default context these would share Delete and F2 with the File menu in one window,
    // and Qt treats such a key as ambiguous and triggers neither action.
    PMItemDelete->setShortcutContext(Qt::WidgetShortcut);
    PMItemRename->setShortcutContext(Qt::WidgetShortcut);
    connect(PMItemDelete, &QAction::triggered, this, [this] { KRunHandler([this] { PMItemDeleteClick(); }); });
    connect(PMItemRename, &QAction::triggered, this, [this] { KRunHandler([this] { PMItemRenameClick(); }); });

    // Bottom strip
    auto *lBottom = new QWidget(this);
    auto *lButtons = new QHBoxLayout(lBottom);
    lButtons->setContentsMargins(4, 4, 4, 4);
    lButtons->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("Save"), lBottom);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Enter in the search box presses this button, which saves and closes.
    btnSave->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), lBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Otherwise Cancel could become the default button when it has the focus.
    btnCancel->setAutoDefault(false);
    for (QPushButton *lButton : {btnSave, btnCancel}) {
        // A click still takes the focus from the text box, so its edit reaches the note before the
        // clicked handler saves the store.
        lButton->setFocusPolicy(Qt::ClickFocus); // out of the tab order
        lButtons->addWidget(lButton);
    }
    connect(btnSave, &QPushButton::clicked, this, [this] { KRunHandler([this] { btnSaveClick(true); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { KRunHandler([this] { btnCancelClick(); }); });

    auto *lMiddle = new QHBoxLayout;
    lMiddle->setContentsMargins(0, 0, 0, 0);
    lMiddle->setSpacing(2);
    lMiddle->addWidget(dbGridClpBrdItems, 1);
    // The text box and the large view have the same width, and BindTextBox shows one and hides the
    // other, so the list beside them keeps its size.
    lMiddle->addWidget(DBRichEditData);
    lMiddle->addWidget(LargeTextView);
    auto *lLayout = new QVBoxLayout(this);
    lLayout->setContentsMargins(0, 0, 0, 0);
    lLayout->setSpacing(0);
    lLayout->setMenuBar(lMenuBar);
    lLayout->addWidget(PanelSearch);
    lLayout->addLayout(lMiddle, 1);
    lLayout->addWidget(lBottom);

    connect(edtFilter, &QLineEdit::textChanged, this, [this] { KRunHandler([this] { edtFilterChange(); }); });
    connect(chkSearchInData, &QCheckBox::toggled, this, [this] { KRunHandler([this] { chkSearchInDataClick(); }); });
    // These three send their events through eventFilter first, where the window's shortcuts, the
    // arrow keys of the search box and the text box's loss of focus are handled.
    for (QWidget *lWidget : {static_cast<QWidget *>(edtFilter), static_cast<QWidget *>(DBRichEditData),
                             static_cast<QWidget *>(dbGridClpBrdItems)})
        lWidget->installEventFilter(this);

    // The menu bar takes its height from the same area, so it is added to keep the rest at its
    // intended size.
    setFixedSize(cClientWidth, cClientHeight + lMenuBar->sizeHint().height());
    // Opened from the tray: on the monitor the user works on.
    KCentreOnPointerScreen(this);
    // Typing filters at once, and Up and Down walk the list from here.
    edtFilter->setFocus();
}

// ---------------------------------------------------------------------------
// The list and the text box

void TFormClipboardBrowser::Load()
{
    // The text box's edit belongs to its note before the list is rebuilt.
    DBRichEditDataExit();
    // Unbound, the box is filled again by BindTextBox even when a note of the same name is
    // current; its text may be new after a reload of the store.
    FBound = false;
    KFillNoteTable(*ClntDSetClipBboardItems, FItems);
    // Called here directly, as the current row can have the same number before and after the
    // refill and still stand for another note.
    SyncGridToTable();
    BindTextBox();
}

QString TFormClipboardBrowser::CurrentName() const
{
    return ClntDSetClipBboardItems->CurrentValue(QString::fromLatin1(cClpBrdName));
}

TKClipboardItem *TFormClipboardBrowser::SelectedClpBrdItem() const
{
    // No current row means an empty list or a search without a hit. Otherwise the note comes from
    // the store, not from the table's copy, so changes to it are changes to the real note.
    if (ClntDSetClipBboardItems->CurrentRow() < 0)
        return nullptr;
    return FItems.GetItemByName(CurrentName());
}

void TFormClipboardBrowser::SyncGridToTable()
{
    // Moving the grid emits currentRowChanged; the flag keeps that from setting the table's row in
    // turn and from entering this method twice.
    if (FSyncing)
        return;
    FSyncing = true;
    const int lRow = ClntDSetClipBboardItems->CurrentRow();
    QItemSelectionModel *lSelection = dbGridClpBrdItems->selectionModel();
    if (lRow < 0) {
        // Clears the current index as well as the selection. The handler of currentRowChanged
        // ignores the invalid index this sends.
        lSelection->clear();
    } else {
        const QModelIndex lIndex = dbGridClpBrdItems->model()->index(lRow, eColName);
        lSelection->setCurrentIndex(lIndex, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        dbGridClpBrdItems->scrollTo(lIndex);
    }
    FSyncing = false;
}

void TFormClipboardBrowser::BindTextBox()
{
    TKClipboardItem *lItem = SelectedClpBrdItem();
    // Keeps the cursor, the scroll position and the undo steps when a new filter leaves the same
    // note current. A modified box goes on instead, so that its edit is stored first.
    if (FBound && lItem && lItem->Name() == FBoundName && !DBRichEditData->document()->isModified())
        return; // the same note, already shown
    // Needs the old FBound and FBoundName to find the note the edit belongs to, so both are
    // changed after it. The text below is read after it too, and holds the edit when the note is
    // still the same one.
    DBRichEditDataExit();
    FBound = lItem != nullptr;
    FBoundName = lItem ? lItem->Name() : QString();
    const QString lText = lItem ? lItem->Data() : QString();
    // A longest line of 1500 units gives Wrapped and one of 1000 still gives Plain; a line over
    // 100000 units or a text over 2000000 gives Large.
    const TKNoteView lView = KNoteViewFor(lText);
    const bool lLarge = lView == TKNoteView::Large;
    // A large note is only shown: the text box stays empty and unmodified,
    // so leaving it never writes anything back into the note.
    LargeTextView->SetText(lLarge ? lText : QString());
    LargeTextView->setVisible(lLarge);
    DBRichEditData->setVisible(!lLarge);
    DBRichEditData->setLineWrapMode(lView == TKNoteView::Wrapped ? QPlainTextEdit::WidgetWidth
                                                                 : QPlainTextEdit::NoWrap);
    DBRichEditData->setPlainText(lLarge ? QString() : lText);
    // From here on a set flag means the box holds an edit that the note lacks; DBRichEditDataExit
    // relies on that.
    DBRichEditData->document()->setModified(false);
    // With no note to write to, typing has to be impossible, or it would be lost.
    DBRichEditData->setReadOnly(!lItem || lLarge);
}

void TFormClipboardBrowser::DBRichEditDataExit()
{
    // Cheap to call at any time: without a bound note or an edit it does nothing, which is why
    // several commands call it as a precaution.
    if (!FBound || !DBRichEditData->document()->isModified())
        return;
    // Looked up by the bound name, not by the current row: when the table reports a change of row,
    // that row is already the next note while the box still holds the previous one.
    TKClipboardItem *lItem = FItems.GetItemByName(FBoundName);
    if (!lItem)
        return;
    // The note's old text decides whether line breaks go back as CR LF, so it is read before
    // SetData replaces it.
    const QString lText = KNoteTextFromEditor(lItem->Data(), EditorText(DBRichEditData));
    lItem->SetData(lText);
    // Cleared before the table is touched, so that a call arriving while its signals run finds
    // nothing left to write.
    DBRichEditData->document()->setModified(false);
    // The list's copy follows, so a search in data finds what was typed.
    KFilteredTable &lTable = *ClntDSetClipBboardItems;
    const QString lNameColumn = QString::fromLatin1(cClpBrdName);
    int lRow = lTable.CurrentRow();
    // The current row is tried first and fits while the user stays on the note. After a move the
    // bound note sits in another row, and the visible rows are searched for its name.
    if (lRow < 0 || lTable.Value(lRow, lNameColumn) != FBoundName) {
        lRow = -1;
        for (int i = 0; i < lTable.VisibleCount(); ++i)
            if (lTable.Value(i, lNameColumn) == FBoundName) {
                lRow = i;
                break;
            }
    }
    lTable.SetValue(lRow, eColData, lText);
}

void TFormClipboardBrowser::RunEdit(void (QPlainTextEdit::*aCommand)())
{
    // A note too big for the text box is shown read-only: only Select All
    // and Copy mean something there.
    if (LargeTextView && LargeTextView->isVisible()) {
        // The command is recognised by its member pointer. Cut, paste and undo match neither test
        // and do nothing, as the view is read only.
        if (aCommand == &QPlainTextEdit::selectAll)
            LargeTextView->SelectAll();
        else if (aCommand == &QPlainTextEdit::copy)
            LargeTextView->Copy();
        return;
    }
    (DBRichEditData->*aCommand)();
    // A command can change the box while the focus is elsewhere. No loss of focus will follow then
    // to store the edit, so it is stored here.
    if (!DBRichEditData->hasFocus())
        DBRichEditDataExit();
}

// ---------------------------------------------------------------------------
// Search

void TFormClipboardBrowser::edtFilterChange()
{
    // Both settings are read anew on each call, so the handlers of the search box and of the check
    // box can share this method.
    const QString lExpression = KNoteFilterExpression(edtFilter->text(), chkSearchInData->isChecked());
    QString lError;
    if (!ClntDSetClipBboardItems->SetFilter(lExpression, &lError))
        // The builder quotes every text it takes, so this is a fault of ours.
        throw std::logic_error(QStringLiteral("Filter \"%1\": %2").arg(lExpression, lError).toStdString());
    // A filter can drop the current row or change its number, so the grid and the text box are
    // both brought in line again.
    SyncGridToTable();
    BindTextBox();
}

void TFormClipboardBrowser::chkSearchInDataClick()
{
    // The check box holds the setting and the menu entry mirrors it. Setting the entry does not
    // emit triggered, so the two do not call each other in a circle.
    MItemSearchInData->setChecked(chkSearchInData->isChecked());
    edtFilterChange();
}

void TFormClipboardBrowser::PMItemSearchInDataClick()
{
    // Flipping the check box runs chkSearchInDataClick through its toggled signal, which renews
    // the filter; nothing more is needed here for the search.
    chkSearchInData->setChecked(!chkSearchInData->isChecked());
    // A checkable action has already flipped itself when triggered arrives, so the entry is set to
    // the check box's state instead of being flipped again.
    MItemSearchInData->setChecked(chkSearchInData->isChecked());
}

void TFormClipboardBrowser::MItemSearchClick()
{
    edtFilter->setFocus(Qt::ShortcutFocusReason);
    // The old text is selected so that typing replaces it.
    edtFilter->selectAll();
}

// ---------------------------------------------------------------------------
// Commands

void TFormClipboardBrowser::PopupMenuPopup()
{
    const bool lListed = ClntDSetClipBboardItems->CurrentRow() >= 0;
    PMItemDelete->setEnabled(lListed);
    PMItemRename->setEnabled(lListed);
}

void TFormClipboardBrowser::PMItemDeleteClick()
{
    if (ClntDSetClipBboardItems->CurrentRow() < 0)
        return; // nothing listed, nothing to delete
    QMessageBox lBox(QMessageBox::Warning, QStringLiteral("Confirm"), QString::fromLatin1(cDeleteNoteQuestion),
                     QMessageBox::Yes | QMessageBox::No, this);
    // Enter or a hasty key press keeps the note.
    lBox.setDefaultButton(QMessageBox::No);
    if (lBox.exec() != QMessageBox::Yes)
        return;
    // Leaves the box unmodified while its note still exists. After the deletion FBound is cleared,
    // so that the Load below does not look for a note that is gone.
    DBRichEditDataExit();
    FItems.DeleteByItemName(CurrentName());
    FBound = false;
    Load();
}

void TFormClipboardBrowser::PMItemRenameClick()
{
    TKClipboardItem *lItem = SelectedClpBrdItem();
    if (!lItem)
        return;
    // Set by the dialog; tells a cancelled question from an entered name.
    bool lOk = false;
    const QString lName = KAskText(this, QString::fromLatin1(cCaptureCaption), QString::fromLatin1(cCapturePrompt),
                                   CurrentName(), &lOk);
    if (!lOk)
        return;
    // Keeps names unique in the store. An unchanged name is found there as well and ends with the
    // same message.
    if (FItems.Contains(lName)) {
        QMessageBox::critical(this, QStringLiteral("Error"), QString::fromLatin1(cNoteNameInUse));
        return;
    }
    // The dialog took the focus: an edit of the text box is in the note now.
    lItem = FItems.GetItemByName(CurrentName());
    if (!lItem)
        return;
    // Has to run before Rename: it finds the note by FBoundName, which is still the old name.
    DBRichEditDataExit();
    lItem->Rename(lName);
    // The bound name no longer exists, so the binding is dropped and Load makes a new one.
    FBound = false;
    Load();
    // The table is ordered by name, so the note may now stand in another row; this makes it the
    // current one again.
    ClntDSetClipBboardItems->Locate(QString::fromLatin1(cClpBrdName), lName);
}

void TFormClipboardBrowser::btnSaveClick(bool aClose)
{
    // When saving throws, accept is not reached: the window stays open with the notes in it, and
    // the caller's KRunHandler takes the error.
    FItems.Save();
    if (aClose)
        accept();
}

void TFormClipboardBrowser::btnCancelClick()
{
    // Every change since the last save goes, the window goes whatever the
    // file holds.
    FBound = false;
    // With the binding and the flag both cleared, the box losing its focus while the window closes
    // cannot write the dropped text into the notes just read.
    DBRichEditData->document()->setModified(false);
    // Closes the window from a destructor, which runs after Load returns and also when Load
    // throws. The exception still travels on to KRunHandler.
    struct TClose {
        QDialog *Dialog;
        ~TClose() { Dialog->reject(); }
    } lClose{this};
    // Replaces the notes in memory by those of the file, which undoes edits, renames and deletions
    // that were not saved.
    FItems.Load();
}

// ---------------------------------------------------------------------------
// Keys

bool TFormClipboardBrowser::IsWindowShortcut(const QKeySequence &aKey) const
{
    // An action given a key in CreateControls has to be listed here too, or the focused control
    // may keep that key for itself. The popup's two entries are left out because they repeat keys
    // of the File menu.
    for (const QAction *lAction : {MItemDelete, MItemRename, MItemSave, MItemClose, MItemCut, MItemCopy, MItemPaste,
                                   MItemSelectAll, MItemSearch, MItemSearchInData, actUndo})
        if (lAction->shortcut() == aKey)
            return true;
    return false;
}

bool TFormClipboardBrowser::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aEvent->type() == QEvent::ShortcutOverride) {
        // The window's commands win over the control's own use of the key.
        auto *lKey = static_cast<QKeyEvent *>(aEvent);
        if (IsWindowShortcut(QKeySequence(lKey->keyCombination()))) {
            // Qt asks the focused control first whether it wants the key. Ignoring the event and
            // stopping it here answers no in its place, so Ctrl+Z in the text box runs actUndo and
            // not the box's own undo.
            aEvent->ignore();
            return true;
        }
    } else if (aWatched == edtFilter && aEvent->type() == QEvent::KeyPress) {
        // edtFilterKeyUp: the list is walked from the search box.
        const int lKey = static_cast<QKeyEvent *>(aEvent)->key();
        if (lKey == Qt::Key_Up || lKey == Qt::Key_Down) {
            // Only the table's row is moved; its CurrentRowChanged signal then updates the grid
            // and the text box, and the focus stays in the search box.
            if (lKey == Qt::Key_Up)
                ClntDSetClipBboardItems->Prior();
            else
                ClntDSetClipBboardItems->Next();
            // Handled, so the line edit does not see the arrow key as well.
            return true;
        }
    } else if (aWatched == DBRichEditData && aEvent->type() == QEvent::FocusOut) {
        // Stores the edit as soon as the user leaves the box. The event is not consumed: it goes
        // on below, so that the box still handles its own loss of focus.
        KRunHandler([this] { DBRichEditDataExit(); });
    }
    return QDialog::eventFilter(aWatched, aEvent);
}
