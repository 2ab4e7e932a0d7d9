#pragma once
// Closes a window of its own when another window takes the activation, as a
// pop-up closes on a click elsewhere: the way the tray menu and the find
// window end on Wayland, where they cannot be pop-ups (see
// Kovra.Launcher.PopupWay). Compositors also take the keyboard away for a
// moment and give it back (a keyboard plugged in, a sub-menu handing the
// keys back), so the window closes only when the activation stays away.

#include <QObject>
#include <QTimer>

class QWidget;

class TKCloseOnDeactivation : public QObject {
    Q_OBJECT
public:
    explicit TKCloseOnDeactivation(QWidget *aWindow);
    void SetEnabled(bool aEnabled);

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    QWidget *FWindow;
    QTimer FAway;
    bool FEnabled = true;
};
