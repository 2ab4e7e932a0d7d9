#pragma once
// Desktop entry files (".desktop", the shortcuts of freedesktop desktops):
// what starting one means. An application entry runs the program its Exec
// key names, with the field codes taken out, in the folder of its Path key;
// a link entry opens its address. Qt Core only.

#include <QString>
#include <QStringList>

namespace kplatform {

struct TKDesktopLaunch {
    enum TKind {
        NotAnEntry, // not a desktop entry file: start it as any other file
        Program,    // Command holds the program (resolved) and its arguments
        Link,       // Url is the address to open
        Invalid     // an entry that cannot be started; Error says why
    };
    TKind Kind = NotAnEntry;
    QStringList Command;
    QString Folder; // the Path key, empty when none
    QString Url;
    QString Error;
};

// True for an existing file whose name ends in ".desktop".
bool KIsDesktopEntryFile(const QString &aFileName);

// The user's languages as desktop entries name their translations, most
// wanted first, read as the desktop's own launcher reads them: the first
// set of LANGUAGE (a list), LC_ALL, LC_MESSAGES and LANG.
QStringList KDesktopLanguages();

// The names under which an entry may hold a translation for aLocale, best
// first: "de_AT.UTF-8@euro" gives de_AT@euro, de_AT, de@euro, de; "C" none.
QStringList KLocaleVariants(const QString &aLocale);

// The terminal a program of a "Terminal=true" entry is started in, with the
// option after which it takes the command: TERMINAL when it names a
// program, else the first installed of x-terminal-emulator,
// xdg-terminal-exec, gnome-terminal, konsole, xfce4-terminal and xterm.
// Empty when there is none.
QStringList KTerminalCommand();

// Reads the entry's "Desktop Entry" group and says how to start it; %c is
// the entry's Name in the first of aLanguages it is translated to.
TKDesktopLaunch KDesktopEntryLaunch(const QString &aFileName,
                                    const QStringList &aLanguages = KDesktopLanguages());

// What the process starter runs for a desktop entry started with
// aParameter (split as a shell splits words, put after the entry's own
// arguments) from aFolder: Program with Arguments in Folder (the entry's
// Path, else aFolder), or, for a link entry, an empty Program and the Url
// to open. Error is set when the entry cannot be started.
struct TKDesktopCommand {
    QString Program;
    QStringList Arguments;
    QString Folder;
    QString Url;
    QString Error;
};
TKDesktopCommand KDesktopEntryCommand(const QString &aFileName, const QString &aParameter, const QString &aFolder);

// The words of an Exec value (after the general value escapes were
// undone), split as the desktop's own launcher splits them: double quotes
// as the desktop entry rules define them (\" \` \$ \\ escaped inside),
// outside them a backslash escapes the next character and single quotes
// keep their text; field codes expanded (%i, %c, %k) or removed (files and
// addresses, deprecated ones) outside quotes, "%%" made "%" everywhere.
// False with aError set for an open quote, a final backslash or nothing to
// run.
bool KSplitDesktopExec(const QString &aExec, const QString &aIcon, const QString &aName,
                       const QString &aEntryFile, QStringList &aWords, QString &aError);

// A value with the escapes \s \n \t \r \\ undone.
QString KUnescapeDesktopValue(const QString &aValue);

} // namespace kplatform
