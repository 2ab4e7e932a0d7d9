#include "shell/Kovra.Launcher.PopupPlacement.h"

#include <algorithm>

namespace {

// One axis: open forwards from the pointer when there is room, else flip
// back from it, and finally keep inside the screen.
int Place(int aPointer, int aLength, int aScreenStart, int aScreenLength)
{
    const int screenEnd = aScreenStart + aScreenLength; // one past the last pixel
    int start = aPointer;
    if (start + aLength > screenEnd)
        start = aPointer - aLength + 1;
    start = std::min(start, screenEnd - aLength);
    return std::max(start, aScreenStart);
}

} // namespace

QPoint KPopupPosition(const QPoint &aPointer, const QSize &aMenuSize, const QRect &aScreen)
{
    if (!aScreen.isValid())
        return aPointer;
    const QPoint pointer(std::clamp(aPointer.x(), aScreen.left(), aScreen.right()),
                         std::clamp(aPointer.y(), aScreen.top(), aScreen.bottom()));
    return QPoint(Place(pointer.x(), aMenuSize.width(), aScreen.left(), aScreen.width()),
                  Place(pointer.y(), aMenuSize.height(), aScreen.top(), aScreen.height()));
}
