#pragma once
// The last stop of an error that escapes a handler of the user interface:
// it is shown to the user instead of ending the program.

#include <QApplication>
#include <exception>

// Shows the error in an error box on the user-interface thread.
void KShowUnhandledError(std::exception_ptr aError);

// Runs a handler of the user interface; an error escaping it is shown as
// above and goes no further (Qt's signal delivery is not exception-safe).
template <typename THandler>
void KRunHandler(THandler &&aHandler)
{
    try {
        aHandler();
    } catch (...) {
        KShowUnhandledError(std::current_exception());
    }
}

// The application object: events whose handlers raise reach
// KShowUnhandledError, and worker errors are routed to message boxes.
class TKLauncherApplication : public QApplication {
public:
    TKLauncherApplication(int &argc, char **argv);
    bool notify(QObject *aReceiver, QEvent *aEvent) override;
};
