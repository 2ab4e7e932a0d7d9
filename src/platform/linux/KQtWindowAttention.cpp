#include "KQtWindowAttention.h"

#include <QApplication>
#include <QWidget>

namespace kplatform {

void QtWindowAttention::Flash(QWidget *aWindow)
{
    if (!aWindow)
        return;
    QWidget *window = aWindow->window();
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    // A window manager that refuses to move the focus still marks the window
    // as wanting attention, cleared when the user comes to it.
    QApplication::alert(window, 0);
}

} // namespace kplatform
