#pragma once
// Where the tray menu opens when the hot key is pressed: at the pointer, but
// kept whole on the screen that holds the pointer (a menu near the right or
// bottom edge opens to the left or upwards, as desktop menus do).

#include <QPoint>
#include <QRect>
#include <QSize>

// aScreen: the available geometry of the pointer's screen. A menu larger
// than the screen is aligned to the screen's top-left corner.
QPoint KPopupPosition(const QPoint &aPointer, const QSize &aMenuSize, const QRect &aScreen);
