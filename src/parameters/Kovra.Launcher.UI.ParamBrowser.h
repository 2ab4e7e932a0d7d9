#pragma once
// The window in which the user picks the parameter for one launch and starts
// the item with it: a searchable table of the connection parameters, the
// additional parameters as ticks, the composed command line, and a plain or
// elevated start. Opened without an item it only manages the parameters.
// The composition itself is Kovra.Launcher.ParamComposer; the table and its
// filter are KFilteredTable.

#include "catalogue/Kovra.Launcher.LaunchableItem.h"

#include <QDialog>
#include <QStringList>

class KFilteredTable;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class QToolButton;
class QWidget;
class TKConnectionParameter;
class TKParameterBase;

inline const char *const cDeleteParameterQuestion = "Are you sure you want to delete ?";

class TFormParameterBrowser : public QDialog, private IKUnzipProgress {
    Q_OBJECT
public:
    // aOwner: the main window while it is visible; nullptr gives the browser
    // a task-bar entry of its own. aApplication: the item to launch, or
    // nullptr for managing parameters only. The browser keeps the item alive
    // while it is open.
    TFormParameterBrowser(QWidget *aOwner, const IKApplicationPtr &aApplication);
    ~TFormParameterBrowser() override;

    IKApplicationPtr SelectedApplication() const { return FSelectedApplication; }
    // The composed parameter (GetParameter).
    QString Parameter() const;
    QProgressBar *ZipProgressBarArchive() const { return FZipProgressBarArchive; }
    QProgressBar *ZipProgressBarItem() const { return FZipProgressBarItem; }
    // Where an unpack reports while this browser is open.
    IKUnzipProgress *UnzipProgress() { return this; }
    bool HasCategory() const;
    // The parameter the popup menu acts on, or nullptr.
    TKParameterBase *SelectedParameter() const;
    // The elevation mark (shield) of btnOK.
    bool ElevationRequired() const { return FElevationRequired; }
    void SetElevationRequired(bool aValue);

    // The columns the search looks at, in this order.
    static const QStringList &TempFieldArray();

    // ---- Handlers (public so that tests reach what the user reaches) ----
    void LoadParametrs();
    void edtFilterChange();
    void ClntDSetParametersAfterScroll();
    void EditParamChange();
    // aSender: btnOK, PMItemRun or PMItemRunasadministrator. Throws what the
    // launch throws; the window then stays open.
    void btnOKClick(QObject *aSender);
    void btnAdditionalParametersClick();
    // The popup menu is about to open on aSource (the grid or the list box).
    void PopupMenuPopup(QWidget *aSource);
    void PMItemAddClick();
    void PMItemCopyClick();
    void PMItemEditClick();
    void PMItemDeleteClick();
    void PMItemUpdateClick();
    void dbGridParametersDblClick();
    void MItemSearchClick();

    // ---- Controls ----
    KFilteredTable *ClntDSetParameters = nullptr;
    QWidget *PanelSearch = nullptr;
    QLineEdit *edtFilter = nullptr;
    QComboBox *cbCategories = nullptr;
    QToolButton *btnAdditionalParameters = nullptr;
    QMenu *PopupMenuAdditionalParameters = nullptr;
    QTableView *dbGridParameters = nullptr;
    QListWidget *lbAdditionalParams = nullptr;
    QLineEdit *EditParam = nullptr;
    QToolButton *btnOK = nullptr;
    QMenu *PopupMenuRunApp = nullptr;
    QAction *PMItemRun = nullptr;
    QAction *PMItemRunasadministrator = nullptr;
    QPushButton *btnCancel = nullptr;
    QLabel *lblParameter = nullptr;
    QWidget *pnlProgress = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *PMItemAdd = nullptr;
    QAction *PMItemCopy = nullptr;
    QAction *PMItemDelete = nullptr;
    QAction *PMItemEdit = nullptr;
    QAction *PMItemUpdate = nullptr;
    QAction *MItemClose = nullptr;
    QAction *MItemSearch = nullptr;

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
    void keyPressEvent(QKeyEvent *aEvent) override;
    void changeEvent(QEvent *aEvent) override; // FormActivate

private:
    void CreateControls();
    void FormCreate();
    void AddProgressbars();
    void SyncGridToTable();
    TKConnectionParameter *CurrentParameter() const;
    // The store's key of the parameter the popup menu acts on, or empty.
    QString SelectedParameterKey() const;
    // Opens the editor modally; aCopyFrom fills a new parameter from it.
    void RunEditor(TKParameterBase *aParameter, TKParameterBase *aCopyFrom);
    void ShowPopupMenu(QWidget *aSource, const QPoint &aPos);

    // IKUnzipProgress
    void ArchiveProgress(qint64 aDone, qint64 aTotal) override;
    void EntryProgress(const QString &aEntryName, qint64 aDone, qint64 aTotal) override;

    IKApplicationPtr FSelectedApplication;
    QProgressBar *FZipProgressBarArchive = nullptr;
    QProgressBar *FZipProgressBarItem = nullptr;
    bool FElevationRequired = false;
    QWidget *FPopupSource = nullptr;
    bool FSyncing = false;
};

// The open browser, or nullptr.
extern TFormParameterBrowser *FormParameterBrowser;
