#include "platform/KWindowPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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

int Centre(int aLength, int aScreenStart, int aScreenLength)
{
    return std::max(aScreenStart, aScreenStart + (aScreenLength - aLength) / 2);
}

// The window's size with the frame the window manager adds; before its
// first show a window has no frame yet, so the title bar is guessed.
QSize FramedSize(const QWidget *aWindow)
{
    const QSize framed = aWindow->frameGeometry().size();
    if (framed != aWindow->size() || aWindow->isVisible())
        return framed;
    return aWindow->size() + QSize(0, aWindow->fontMetrics().height() + 8);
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

QPoint KCentredPosition(const QSize &aWindowSize, const QRect &aScreen)
{
    if (!aScreen.isValid())
        return QPoint(0, 0);
    return QPoint(Centre(aWindowSize.width(), aScreen.left(), aScreen.width()),
                  Centre(aWindowSize.height(), aScreen.top(), aScreen.height()));
}

QRect KPointerScreenArea()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void KCentreOnPointerScreen(QWidget *aWindow)
{
    if (!aWindow)
        return;
    const QRect area = KPointerScreenArea();
    if (area.isValid())
        aWindow->move(KCentredPosition(FramedSize(aWindow), area));
}

void KMoveToPointerScreen(QWidget *aWindow)
{
    if (!aWindow)
        return;
    // A window the window manager placed while it was shown minimised may
    // hang over the monitor's edge: it is centred too.
    const QRect area = KPointerScreenArea();
    if (area.isValid() && !area.contains(QRect(aWindow->frameGeometry().topLeft(), FramedSize(aWindow))))
        KCentreOnPointerScreen(aWindow);
}
