#pragma once
// Real programs for tests of elevated starts: a stand-in for pkexec and a
// program that ends with a chosen status.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Behaves like pkexec: exits 126 when the prompt is dismissed, 127 when not
// authorised, otherwise it becomes the command it was given (so its status
// is the command's). "<script>.mode" says what the user does ("dismiss",
// "deny", "grant"); "broken" is a tool that fails on its own (status 1)
// before running anything. It notes its pid in "<script>.pid" and its
// arguments, one a line, in "<script>.args".
inline const char *const cElevatorStandInBody = R"SH(#!/bin/sh
echo $$ > "$0.pid.part"; mv "$0.pid.part" "$0.pid"
printf '%s\n' "$@" > "$0.args"
case "$(cat "$0.mode" 2>/dev/null)" in
dismiss) exit 126 ;;
deny) exit 127 ;;
broken) exit 1 ;;
esac
exec "$@"
)SH";

// Counts its runs in "<script>.runs", then ends with the status given as
// its first argument.
inline const char *const cEndsWithStatusBody = R"SH(#!/bin/sh
echo run >> "$0.runs"
exit "$1"
)SH";

// Writes aBody to aPath with mode 0700 (0600 without aExecutable); the path,
// or empty when it cannot be written.
inline QString KWriteScript(const QString &aPath, const QByteArray &aBody, bool aExecutable = true)
{
    QFile file(aPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(aBody) != aBody.size())
        return {};
    file.close();
    QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
    if (aExecutable)
        perms |= QFile::ExeOwner;
    return file.setPermissions(perms) ? aPath : QString();
}

// The elevation stand-in in aFolder, answering as aMode says.
inline QString KWriteElevator(const QString &aFolder, const QString &aMode)
{
    const QString elevator = KWriteScript(QDir(aFolder).filePath(QStringLiteral("elevate.sh")), cElevatorStandInBody);
    QFile mode(elevator + QStringLiteral(".mode"));
    if (elevator.isEmpty() || !mode.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    mode.write(aMode.toUtf8());
    return elevator;
}

// How often a cEndsWithStatusBody program ran.
inline int KRunsOf(const QString &aProgram)
{
    QFile runs(aProgram + QStringLiteral(".runs"));
    return runs.open(QIODevice::ReadOnly) ? int(runs.readAll().count('\n')) : 0;
}

// The pid the elevation stand-in noted, or 0 while it has not.
inline qint64 KElevatorPid(const QString &aElevator)
{
    QFile pid(aElevator + QStringLiteral(".pid"));
    return pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toLongLong() : 0;
}

// True once the process has ended and was reaped (a zombie keeps its entry).
inline bool KProcessGone(qint64 aPid)
{
    return aPid > 0 && !QFile::exists(QStringLiteral("/proc/%1").arg(aPid));
}
