#pragma once
// The tray menu as a window of its own, the way pop-ups open on native
// Wayland (see Kovra.Launcher.PopupWay): a small frameless window of a fixed
// size, placed by the compositor, that takes the keyboard. It holds a menu
// widget showing the very entries of the tray menu (the same actions, so
// choosing one runs the same handlers and sees the same states); the
// sub-menus open as real pop-ups beside their entries, which Wayland allows
// because the window has just received the key or click that opens them.
//
// The window closes when its menu closes (an entry chosen, Escape) and when
// it loses the activation (a click on another window).

#include <QRect>
#include <QWidget>

class QMenu;

class TKMenuWindow : public QWidget {
    Q_OBJECT
public:
    // aSource: the menu whose entries the window shows; it stays their owner
    // and the owner of their sub-menus.
    explicit TKMenuWindow(QMenu *aSource, QWidget *aParent = nullptr);

    // Takes the source's entries as they are now, sizes the window to them
    // within aArea (the available geometry of the output), shows it and
    // gives the keyboard to the menu.
    void Open(const QRect &aArea);
    QMenu *Menu() const { return FMenu; }

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void TakeEntries();

    QMenu *FSource;
    QMenu *FMenu;
    QRect FArea;
    bool FRetakePending = false;
};
