#pragma once
// Requests to end the program that come from outside it: SIGTERM (the
// desktop ends a session, `kill`), SIGINT, SIGHUP (the terminal or the X
// session went away) and the session manager's quit request (QEvent::Quit
// sent to the application object). Each one calls the same handler on the
// thread of the application object, from whatever event loop runs then
// (the main loop, a modal window's loop), so the program ends the one way it
// ends on Exit.
//
// Qt's own handling of a quit request closes every window and gives up when
// one refuses; the launcher's main window refuses (its close box only hides
// it), so without this the program would never end that way.

#include <QObject>

#include <functional>

class QSocketNotifier;

class TKEndRequests : public QObject {
    Q_OBJECT
public:
    // Catches the signals and quit requests until destroyed; the handlers
    // the signals had before are restored then. One instance at a time.
    explicit TKEndRequests(std::function<void()> aOnEnd, QObject *aParent = nullptr);
    ~TKEndRequests() override;

    // False when the signals could not be caught (no socket pair).
    bool CatchesSignals() const { return FNotifier != nullptr; }

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void SignalArrived();

    std::function<void()> FOnEnd;
    QSocketNotifier *FNotifier = nullptr;
};
