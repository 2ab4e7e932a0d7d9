/*
 * Watches one window through an event filter: an activation change starts or stops a single-shot
 * timer, and the timer's handler looks at the window's state afresh before it closes it.
 */
#include "shell/Kovra.Launcher.UI.CloseOnDeactivation.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

constexpr int cGraceMs = 250;

} // namespace

TKCloseOnDeactivation::TKCloseOnDeactivation(QWidget *aWindow)
    : QObject(aWindow), FWindow(aWindow)
{
    FAway.setSingleShot(true);
    FAway.setInterval(cGraceMs);
    connect(&FAway, &QTimer::timeout, this, [this] {
        // A pop-up of the window's own (a sub-menu) holds the activation
        // for it.
        if (FEnabled && FWindow->isVisible() && !FWindow->isActiveWindow() && !QApplication::activePopupWidget())
            FWindow->close();
    });
    aWindow->installEventFilter(this);
}

void TKCloseOnDeactivation::SetEnabled(bool aEnabled)
{
    FEnabled = aEnabled;
    if (!aEnabled)
        FAway.stop();
}

bool TKCloseOnDeactivation::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    // Qt sends ActivationChange after the switch, so isActiveWindow gives the new state; a return
    // within 250 ms stops the count.
    if (aWatched == FWindow && aEvent->type() == QEvent::ActivationChange && FEnabled) {
        if (FWindow->isActiveWindow())
            FAway.stop();
        else if (FWindow->isVisible())
            FAway.start();
    }
    return QObject::eventFilter(aWatched, aEvent);
}
