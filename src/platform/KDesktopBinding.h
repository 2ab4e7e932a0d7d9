#pragma once
// Where no global hot key can be grabbed (most Wayland desktops), the user
// binds the key in the desktop's own settings to the launcher's command. The
// settings panel says which way the hot key works, and gives what to enter:
// a GNOME custom shortcut, a line of sway's or Hyprland's configuration, or
// the command itself.

#include "KPlatform.h"

#include <QString>
#include <QStringList>

namespace kplatform {

enum class BindingDesktop { Gnome, Sway, Hyprland, Other };

// From the desktop names of XDG_CURRENT_DESKTOP (KCurrentDesktops).
BindingDesktop BindingDesktopOf(const QStringList &aDesktops);

// aArgument as a POSIX shell reads it back: as it is when it holds nothing
// the shell would change, else in single quotes.
QString ShellQuoted(const QString &aArgument);
// The launcher's command: its executable, quoted where needed, and aOption.
QString LauncherCommand(const QString &aExecutable, const QString &aOption);

// aKey a Qt::Key, aModifiers Qt's Shift, Control and Alt, as IHotKey's
// Register takes them. Each is empty for a key without a keysym name.
QString GnomeAccelerator(int aKey, int aModifiers); // "<Primary><Alt>q"
// sway (and i3): "bindsym Mod1+q exec '<path>' --menu"; Hyprland:
// "bind = ALT, Q, exec, '<path>' --menu"; other desktops: the command.
QString BindingLine(BindingDesktop aDesktop, int aKey, int aModifiers, const QString &aExecutable);

// One sentence: how the hot key reaches the launcher here. aAssigned: the
// keys the desktop assigned, where it chooses (the portal); aFindAssigned:
// likewise for the find key, said after it.
QString HotKeyWayText(HotKeyWay aWay, const QString &aAssigned, BindingDesktop aDesktop,
                      const QString &aFindAssigned = QString());

} // namespace kplatform
