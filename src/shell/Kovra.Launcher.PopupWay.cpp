#include "shell/Kovra.Launcher.PopupWay.h"

TKPopupWay KPopupWay(kplatform::SessionKind aKind)
{
    // Xwayland places X11 windows as an X server does, so a program forced
    // onto it keeps its pop-ups at the pointer.
    return aKind == kplatform::SessionKind::Wayland ? TKPopupWay::OwnWindow : TKPopupWay::AtPointer;
}

QSize KFitIntoArea(const QSize &aWanted, const QRect &aArea)
{
    QSize size = aWanted.expandedTo(QSize(1, 1));
    // A tenth of the output stays free, so the window never looks like (or
    // is taken by the compositor for) a full-screen one; a longer menu scrolls.
    if (!aArea.isEmpty())
        size = size.boundedTo(QSize(aArea.width() * 9 / 10, aArea.height() * 9 / 10));
    return size;
}
