#pragma once
// The note browser: the notes listed by name with a search box, the
// selected note's text in an editable box, rename, delete, save and cancel.
// The list is a copy of the store for listing and searching
// (Kovra.Launcher.NoteTable); the text box shows and edits the store's note
// itself, so no note is ever cut to what a table column holds.
//
// Edits reach the note when the text box loses the focus. Menu and action
// shortcuts win over the focused control: Del anywhere asks to delete the
// selected note, and the edit commands act on the text box wherever the
// focus is.

#include <QDialog>
#include <QStringList>

class KFilteredTable;
class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TKLargeTextView;
class TKClipboardItem;
class TKClipboardItems;

inline const char *const cNoteBrowserCaption = "Note Browser";
inline const char *const cDeleteNoteQuestion = "Are you sure you want to delete this item ?";
inline const char *const cNoteNameInUse = "An item with same name already exist.";

class TFormClipboardBrowser : public QDialog {
    Q_OBJECT
public:
    // aOwner: the main window while it is visible; nullptr gives the browser
    // a task-bar entry of its own. aItems: the main window's store.
    TFormClipboardBrowser(QWidget *aOwner, TKClipboardItems &aItems);
    ~TFormClipboardBrowser() override;

    TKClipboardItems &ClipboardItems() const { return FItems; }
    // Rebuilds the list from the store (the search stays in force).
    void Load();
    // The store's note of the current row, or nullptr.
    TKClipboardItem *SelectedClpBrdItem() const;
    // The columns the search looks at, in this order.
    static const QStringList &TempFieldArray();

    // ---- Handlers (public so that tests reach what the user reaches) ----
    void edtFilterChange();
    void chkSearchInDataClick();
    void PMItemSearchInDataClick();
    void MItemSearchClick();
    void DBRichEditDataExit();
    void PMItemDeleteClick();
    void PMItemRenameClick();
    // aClose: the button closes the window after saving, the menu does not.
    void btnSaveClick(bool aClose);
    void btnCancelClick();
    void PopupMenuPopup();

    // ---- Controls ----
    KFilteredTable *ClntDSetClipBboardItems = nullptr;
    QWidget *PanelSearch = nullptr;
    QLineEdit *edtFilter = nullptr;
    QCheckBox *chkSearchInData = nullptr;
    QTableView *dbGridClpBrdItems = nullptr;
    QPlainTextEdit *DBRichEditData = nullptr;
    // Shown instead of the text box for a note too big for it, read only.
    TKLargeTextView *LargeTextView = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *PMItemDelete = nullptr; // popup
    QAction *PMItemRename = nullptr; // popup
    QAction *MItemDelete = nullptr;  // File > Delete, also the window's Del
    QAction *MItemRename = nullptr;
    QAction *MItemSave = nullptr;
    QAction *MItemClose = nullptr;
    QAction *MItemCut = nullptr;
    QAction *MItemCopy = nullptr;
    QAction *MItemPaste = nullptr;
    QAction *MItemSelectAll = nullptr;
    QAction *MItemSearch = nullptr;
    QAction *MItemSearchInData = nullptr;
    QAction *actUndo = nullptr;

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void CreateControls();
    // After an edit command: the text box may not have the focus, so its
    // change is taken at once.
    void RunEdit(void (QPlainTextEdit::*aCommand)());
    void SyncGridToTable();
    // Shows the current row's note in the text box (an unsaved edit of the
    // note shown so far goes to that note first).
    void BindTextBox();
    QString CurrentName() const;
    bool IsWindowShortcut(const QKeySequence &aKey) const;

    TKClipboardItems &FItems;
    bool FBound = false;
    QString FBoundName; // the note the text box shows
    bool FSyncing = false;
};

// The open browser, or nullptr.
extern TFormClipboardBrowser *FormClipboardBrowser;
