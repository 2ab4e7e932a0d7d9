#pragma once
// Splits a parameter text into an argument list the way a POSIX shell splits
// words, and nothing more: quotes and backslashes group and escape, but no
// variable, command, glob or tilde is expanded and operators such as ";", "|"
// or "&" are ordinary characters. The launcher starts programs from the
// resulting list directly, never through a shell.

#include <QString>
#include <QStringList>

namespace kcommandline {

struct SplitResult {
    QStringList arguments;
    bool ok = true;
    QString errorText; // set when ok is false
};

// Word rules:
// - blanks (space, tab, carriage return, new line) separate words; runs of
//   blanks count once. A shell would keep a carriage return in the word, but
//   parameter texts written on Windows end their lines with CR LF, and a CR
//   at the end of an argument is never what was meant;
// - '...' keeps everything up to the next ' literally;
// - "..." keeps everything literally, except that a backslash before $ ` " \
//   or a new line escapes it (as in a shell); other backslashes stay;
// - outside quotes a backslash takes the next character literally, a
//   backslash before a new line joins the lines, a final backslash stays;
// - a new line may be CR LF wherever a new line counts;
// - quoted parts join the text around them; "" and '' give an empty word.
// A quote left open is an error: the text is not guessed at.
SplitResult SplitCommandLine(const QString &aText);

// The reverse, for showing a list to a person or handing it back to the
// splitter: each argument that needs it is put in single quotes.
QString JoinCommandLine(const QStringList &aArguments);

} // namespace kcommandline
