#include "KHotKeyChoice.h"

namespace kplatform {

HotKeyWay ChooseHotKeyWay(SessionKind aSession, bool aX11Connection, bool aPortalShortcuts)
{
    if (aSession == SessionKind::X11 && aX11Connection)
        return HotKeyWay::X11Grab;
    // Under Xwayland an X11 grab sees keys only while an X11 window has the
    // focus: the portal serves there as for native clients.
    if (KIsWaylandSession(aSession) && aPortalShortcuts)
        return HotKeyWay::Portal;
    return HotKeyWay::DesktopBinding;
}

} // namespace kplatform
