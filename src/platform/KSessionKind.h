#pragma once
// Which kind of desktop session the launcher runs in. The hot keys, the
// menu's placement and the single-instance rule depend on it: a Wayland
// session stays one even when the launcher is forced onto Xwayland, where an
// X11 key grab only sees keys while an X11 window has the focus.

#include <QProcessEnvironment>
#include <QString>

namespace kplatform {

enum class SessionKind {
    X11,      // an X server of its own
    Wayland,  // a Wayland compositor, the launcher a native client
    XWayland, // a Wayland compositor, the launcher an X11 client of its Xwayland
    Other,    // no desktop (the offscreen platform of tests, a framebuffer)
};

// From the Qt platform's name ("xcb", "wayland", "offscreen", ...) and the
// session's environment (WAYLAND_DISPLAY, XDG_SESSION_TYPE).
SessionKind KSessionKindOf(const QString &aPlatformName, const QProcessEnvironment &aEnvironment);
// The running application's.
SessionKind KCurrentSessionKind();
// A Wayland compositor runs the session, natively or through Xwayland.
inline bool KIsWaylandSession(SessionKind aKind)
{
    return aKind == SessionKind::Wayland || aKind == SessionKind::XWayland;
}

// The desktop's names from XDG_CURRENT_DESKTOP ("GNOME", "KDE", "sway", ...),
// in the variable's order; empty when it is not set.
QStringList KCurrentDesktops(const QProcessEnvironment &aEnvironment);

} // namespace kplatform
