#pragma once
// The launcher's command line. Desktops without global hot keys for
// programs (Wayland) bind a key to "kovra-launcher --menu" in their own
// keyboard settings; that start hands the request to the launcher already
// running in the session, or starts it and then opens the menu.

#include <QString>
#include <QStringList>

enum class TKStartRequest {
    None, // a plain start
    Menu, // "--menu": what the hot key does
    Find, // "--find": what the find hot key does
};

struct TKStartCommand {
    enum class TOutcome {
        Run,   // start (or hand Request over to the running launcher)
        Help,  // print Text on standard output and end with status 0
        Error, // print Text on standard error and end with status ExitCode
    };
    TOutcome Outcome = TOutcome::Run;
    TKStartRequest Request = TKStartRequest::None;
    QString Text;
    int ExitCode = 0;
};

// The exit status of a start given options it does not know.
constexpr int cStartCommandUsageError = 2;

// aArguments as the program got them, the program's own name first.
TKStartCommand KParseStartCommand(const QStringList &aArguments);
