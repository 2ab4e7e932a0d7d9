/*
 * Works out from the session kind and the hosts found whether a tray icon can show and when it is
 * made, and words the hint for a desktop without one.
 */
#include "shell/Kovra.Launcher.TrayHost.h"

using kplatform::SessionKind;

bool KTrayIconFollowsWatcher(SessionKind aKind) { return aKind == SessionKind::Wayland; }

bool KTrayHostPresent(const TKTrayHost &aHost)
{
    switch (aHost.Kind) {
    case SessionKind::Wayland:
        // X11Tray has no say here: on Wayland the answer is false without a watcher, even if that
        // field is set.
        return aHost.Watcher;
    case SessionKind::X11:
    case SessionKind::XWayland:
        return aHost.Watcher || aHost.X11Tray;
    case SessionKind::Other:
        break;
    }
    return true;
}

QString KNoTrayHint(const QStringList &aDesktops)
{
    // Compares whole entries in any letter case: "gnome" matches, while "GNOME-Classic" on its own
    // falls through to the general hint.
    const auto named = [&aDesktops](const char *aName) {
        return aDesktops.contains(QLatin1String(aName), Qt::CaseInsensitive);
    };
    if (named("GNOME") || named("Unity"))
        return QStringLiteral("No tray icon: this desktop shows one with the AppIndicator extension "
                              "(gnome-shell-extension-appindicator); until then this window is the way in.");
    if (named("KDE"))
        return QStringLiteral("No tray icon: add the System Tray widget to a panel; until then this window is "
                              "the way in.");
    return QStringLiteral("No tray icon: run a panel with a system tray (waybar with its \"tray\" module, for "
                          "instance); until then this window is the way in.");
}
