#pragma once
// Which kind of global hot key serves the launcher in a session: the X11
// grab where the launcher has an X server of its own, the desktop portal in
// a Wayland session whose portal offers global shortcuts, otherwise none
// (the desktop's own key binding has to run the launcher's command).

#include "KPlatform.h"
#include "KSessionKind.h"

namespace kplatform {

// aX11Connection: the application talks to an X server. aPortalShortcuts:
// the session bus's desktop portal has the GlobalShortcuts interface.
HotKeyWay ChooseHotKeyWay(SessionKind aSession, bool aX11Connection, bool aPortalShortcuts);

} // namespace kplatform
