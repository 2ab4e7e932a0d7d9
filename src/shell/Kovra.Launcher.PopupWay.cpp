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
    if (!aArea.isEmpty())
        size = size.boundedTo(aArea.size());
    return size;
}
