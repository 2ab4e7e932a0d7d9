#pragma once
// Where the launcher's windows open. With several monitors the user works
// on the one under the pointer: the tray menu opens at the pointer, kept
// whole on that monitor (near the right or bottom edge it opens to the left
// or upwards, as desktop menus do), and windows opened from the tray or a
// hot key open centred on that monitor rather than on the primary one.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// aScreen: the available geometry of the pointer's screen. A menu larger
// than the screen is aligned to the screen's top-left corner.
QPoint KPopupPosition(const QPoint &aPointer, const QSize &aMenuSize, const QRect &aScreen);

// The top-left corner of a window of aWindowSize (its frame included)
// centred on aScreen; a window larger than the screen is aligned to the
// screen's top-left corner, so its title bar stays reachable.
QPoint KCentredPosition(const QSize &aWindowSize, const QRect &aScreen);

// The available geometry of the monitor under the pointer (the primary one
// when no monitor holds the pointer); empty without a screen.
QRect KPointerScreenArea();

// Centres the top-level aWindow on the monitor under the pointer.
void KCentreOnPointerScreen(QWidget *aWindow);
// The same, unless the window already lies whole on that monitor (where
// the user may have put it on purpose).
void KMoveToPointerScreen(QWidget *aWindow);
