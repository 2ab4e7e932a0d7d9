/*
 * Tells the session's kind from the Qt platform's name and two environment variables, and splits
 * the desktop's names out of a third.
 */
#include "KSessionKind.h"

#include <QGuiApplication>

namespace kplatform {

SessionKind KSessionKindOf(const QString &aPlatformName, const QProcessEnvironment &aEnvironment)
{
    const bool waylandSession = !aEnvironment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
                                aEnvironment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
    if (aPlatformName.startsWith(QLatin1String("wayland")))
        return SessionKind::Wayland;
    // The name "xcb" is the same in both cases, so the environment decides: with
    // WAYLAND_DISPLAY=wayland-0 it is XWayland, without a Wayland sign X11.
    if (aPlatformName == QLatin1String("xcb"))
        return waylandSession ? SessionKind::XWayland : SessionKind::X11;
    return SessionKind::Other;
}

SessionKind KCurrentSessionKind()
{
    return KSessionKindOf(QGuiApplication::platformName(), QProcessEnvironment::systemEnvironment());
}

QStringList KCurrentDesktops(const QProcessEnvironment &aEnvironment)
{
    return aEnvironment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

} // namespace kplatform
