#pragma once
// Whether the desktop has something that shows the launcher's tray icon,
// and what the launcher does without one.
//
// Two kinds of tray host exist: an X11 system tray, and a panel that shows
// StatusNotifierItems and owns "org.kde.StatusNotifierWatcher" on the
// session bus (Plasma, waybar, GNOME with the AppIndicator extension). Qt
// looks for that watcher once, when the program makes its first tray icon,
// and never again: an icon made before the watcher exists never reaches a
// panel that starts later. A native Wayland client (where an X11 tray
// cannot exist) therefore waits for the watcher before it makes its icon,
// and makes it again whenever a watcher appears (a panel restarted).
//
// Without any tray host the main window is the only way in: it shows at
// start (minimised when "Start Minimized" is set), closing it minimises it,
// and it says how to get a tray icon on this desktop.

#include "platform/KSessionKind.h"

#include <QString>
#include <QStringList>

struct TKTrayHost {
    kplatform::SessionKind Kind = kplatform::SessionKind::Other;
    bool Watcher = false; // a StatusNotifierWatcher with a host is on the session bus
    bool X11Tray = false; // an X11 system tray (never looked for on native Wayland)
};

// True: the tray icon is made when a watcher appears (and again each time
// one appears); false: it is made at start, as on X11.
bool KTrayIconFollowsWatcher(kplatform::SessionKind aKind);

// Something shows the tray icon. Without a desktop (the offscreen platform)
// there is nobody to fall back for, and the launcher behaves as with a tray.
bool KTrayHostPresent(const TKTrayHost &aHost);

// One line on how to get a tray icon on the desktops named (the values of
// XDG_CURRENT_DESKTOP).
QString KNoTrayHint(const QStringList &aDesktops);
