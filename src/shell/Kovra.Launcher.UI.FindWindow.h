#pragma once
// The find window: a small frameless pop-up at the pointer with a text box
// and the entries of the tray menu that match what is typed (see
// Kovra.Launcher.FindIndex). It only searches the snapshot it is handed and
// tells its owner what was chosen; starting belongs to the main window.

#include "shell/Kovra.Launcher.FindIndex.h"
#include "shell/Kovra.Launcher.PopupWay.h"

#include <QIcon>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class TKCloseOnDeactivation;

inline const char *const cFindUpdatingText = "Updating...";
inline const char *const cFindCaption = "Find...";
inline const char *const cFindBusyText = "Not now: the launcher's update is being checked or downloaded.";

enum class TKFindAction {
    Start,      // Enter, a click
    StartAdmin, // Shift+Enter: "Run as administrator" forced
    OpenFolder  // Ctrl+Enter: the folder that holds the file
};

class TKFindWindow : public QWidget {
    Q_OBJECT
public:
    struct TServices {
        // The snapshot to search (may be null before the first list).
        std::function<std::shared_ptr<const TKFindIndex>()> Index;
        // True while the list is rebuilt: the window says so.
        std::function<bool()> IsUpdating;
        std::function<QIcon(const TKMenuNode &)> Icon;
        // False while nothing may be started (the update check or download
        // runs): Enter and a click then start nothing and say why.
        std::function<bool()> MayStart;
    };

    explicit TKFindWindow(TServices aServices, QWidget *aParent = nullptr);

    // A pop-up at the pointer (the default), or a focused window of its own
    // that the compositor places and that closes when it loses the
    // activation (native Wayland: see Kovra.Launcher.PopupWay).
    void SetWay(TKPopupWay aWay);
    TKPopupWay Way() const { return FWay; }

    // Empties the text box and opens at aPointer, kept whole on the screen
    // under it; in a window of its own, where the compositor puts it, no
    // larger than the screen.
    void PopupAt(const QPoint &aPointer);
    // Searches again: the snapshot or the rebuild state changed.
    void Refresh();

    // The entry the list's current row shows, or -1; and the snapshot it
    // belongs to.
    int CurrentItem() const;
    std::shared_ptr<const TKFindIndex> ShownIndex() const { return FIndex; }
    QString StatusText() const;

    QLineEdit *edtFind = nullptr;
    QListWidget *lstResults = nullptr;
    QLabel *lblStatus = nullptr;

signals:
    // The window has closed already when this is sent.
    void Chosen(IKApplicationPtr aApplication, QString aKey, TKFindAction aAction);

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
    void keyPressEvent(QKeyEvent *aEvent) override;

private:
    void Search();
    void MoveCurrent(int aDelta);
    void Choose(TKFindAction aAction);
    bool HandleKey(QKeyEvent *aEvent);

    TServices FServices;
    TKPopupWay FWay = TKPopupWay::AtPointer;
    QSize FDesignedSize;
    TKCloseOnDeactivation *FCloseOnDeactivation = nullptr;
    std::shared_ptr<const TKFindIndex> FIndex;
};
