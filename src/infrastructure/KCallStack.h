#pragma once
// Call stacks of raised errors. While tracking is on, every C++ throw of
// this process records the return addresses of the throwing thread, kept
// with the thrown object; a report asks for the stack of the error it shows
// and gets it as text, one frame per line, resolved from the program's own
// debug information (routine names, source lines).

#include <QString>
#include <QStringList>
#include <exception>
#include <vector>

class TKCallStack {
public:
    // Tracking costs one stack scan per throw; it is on from the start of
    // the program to its end.
    static void StartTracking();
    static void StopTracking();
    static bool IsTracking();

    // The return addresses recorded when aError was thrown on this thread,
    // innermost first; empty when it was thrown elsewhere, before tracking
    // started, or too many throws ago.
    static std::vector<void *> Captured(const std::exception_ptr &aError);

    // One line per frame:
    //   [0x00005581d2a3c41f] TKThing::Run(int) (Line 42, "Thing.cpp" + 3) + 0x2b
    // the address, the routine (demangled), its source line with the line's
    // distance from the routine's first line, and the address's distance
    // from the routine's start. Frames without debug information leave out
    // the line part; frames without a symbol name show "??".
    static QStringList Resolve(const std::vector<void *> &aFrames);
};

// Two names of one source file in the debug information. A unit compiled
// with relative names (a build cache's base folder, a package build's
// prefix map) names its files relative to the unit's folder in some places
// ("../../src/Thing.cpp") and joined to it in others
// ("/build/tree/../../src/Thing.cpp").
bool KSameSourceFile(const QString &a, const QString &b);
