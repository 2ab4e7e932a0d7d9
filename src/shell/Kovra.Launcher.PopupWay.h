#pragma once
// How the launcher's pop-ups (the tray menu, the find window) open in each
// kind of session. On X11 a program places a pop-up where it likes, at the
// pointer. A native Wayland client cannot: it does not know where the
// pointer is, a window it places lands where the compositor wants, and a
// true pop-up needs a parent window of the program that has just received a
// click or a key, which a hot key or a tray click does not give. There the
// pop-ups open as small frameless windows of a fixed size (tiling
// compositors float a window whose size cannot change) that the compositor
// places and focuses like any new window.

#include "platform/KSessionKind.h"

#include <QRect>
#include <QSize>

enum class TKPopupWay {
    AtPointer, // a pop-up at the pointer, kept whole on its screen
    OwnWindow  // a focused top-level window of a fixed size, placed by the compositor
};

TKPopupWay KPopupWay(kplatform::SessionKind aKind);

// The fixed size of a window that shows content of aWanted size inside
// aArea (the available part of the output): never more than nine tenths of
// the area either way, never empty. An empty area leaves the size alone.
QSize KFitIntoArea(const QSize &aWanted, const QRect &aArea);
