#pragma once
// The "Recent Items" sub-menu of the tray menu, drawn from the entries the
// launch flow makes of the recent list. The menu holds exactly the objects it
// shows: an item with several parameters gets a sub-menu of its own, and
// every rebuild and every emptying destroys those sub-menus with the entries.

#include "catalogue/Kovra.Launcher.LaunchableItem.h"
#include "shell/Kovra.Launcher.LaunchFlow.h"

#include <QString>
#include <QVector>
#include <functional>

class QMenu;
class QObject;

struct TKRecentMenuHandlers {
    // Called for a chosen item entry with the parameter it carries.
    std::function<void(const IKApplicationPtr &aItem, const QString &aHint)> Launch;
    // Called for "Clear".
    std::function<void()> Clear;
};

// Removes every entry of aMenu and destroys the sub-menus made for them.
void KClearRecentMenu(QMenu *aMenu);

// Replaces the entries of aMenu with aEntries. The handlers run queued on
// aContext's thread (and not after aContext is gone): both rebuild this very
// menu, which must not happen while the menu still delivers the click.
void KFillRecentMenu(QMenu *aMenu, const QVector<TKRecentMenuEntry> &aEntries, QObject *aContext,
                     const TKRecentMenuHandlers &aHandlers);
