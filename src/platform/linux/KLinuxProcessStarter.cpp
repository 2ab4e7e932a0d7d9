#include "KLinuxProcessStarter.h"

#include "KDesktopEntry.h"

#include "infrastructure/KCommandLine.h"
#include "infrastructure/KProgramFile.h"
#include "infrastructure/KStartTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kplatform {

namespace {

// Runs under the elevation command, so only once elevation was granted: it
// writes one byte to its standard input (the write end of a pipe the
// launcher reads) and then replaces itself by the program, with /dev/null as
// input. The script text is fixed; the program and its arguments come as
// positional parameters and are never read as shell text. The elevation
// command's own exit status cannot say this: pkexec passes the program's
// status on, and 126 or 127 from the program looks like a refusal.
const char *const cSignAndExec = "printf E >&0 && exec \"$@\" </dev/null";

StartResult Ok() { return {StartStatus::Started, {}}; }
StartResult Fail(const QString &aText) { return {StartStatus::Failed, aText}; }
StartResult Refused(const QString &aText) { return {StartStatus::ElevationRefused, aText}; }

QString SystemText(int aErrno) { return QString::fromLocal8Bit(std::strerror(aErrno)); }

// Why a folder cannot be the working folder, or empty when it can.
QString FolderProblem(const QString &aFolder)
{
    const QByteArray path = QFile::encodeName(aFolder);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return SystemText(errno);
    if (!S_ISDIR(st.st_mode))
        return SystemText(ENOTDIR);
    if (::access(path.constData(), X_OK) != 0)
        return SystemText(errno);
    return {};
}

// A command word: an executable file, whatever it holds (the opener and
// the elevation command may be anything the system can execute).
bool IsExecutableFile(const QString &aPath)
{
    const QFileInfo info(aPath);
    return info.isFile() && info.isExecutable();
}

// A configured command: its program resolved on the search path, then its
// own arguments. Empty when the program is not installed.
QStringList CommandWords(const QString &aCommand, QString &aError)
{
    const kcommandline::SplitResult split = kcommandline::SplitCommandLine(aCommand);
    if (!split.ok || split.arguments.isEmpty()) {
        aError = QStringLiteral("The command \"%1\" is not valid.").arg(aCommand);
        return {};
    }
    QStringList words = split.arguments;
    const QString program = words.first().contains(u'/') ? words.first()
                                                          : QStandardPaths::findExecutable(words.first());
    if (program.isEmpty() || !IsExecutableFile(program)) {
        aError = QStringLiteral("The command \"%1\" is not installed.").arg(words.first());
        return {};
    }
    words[0] = program;
    return words;
}

StartResult StartDetached(const QString &aProgram, const QStringList &aArguments, const QString &aFolder)
{
    QProcess process;
    process.setProgram(aProgram);
    process.setArguments(aArguments);
    process.setWorkingDirectory(aFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    // startDetached forks twice, so the started program is never our child
    // and leaves no zombie behind.
    if (!process.startDetached())
        return Fail(QStringLiteral("\"%1\": %2").arg(aProgram, process.errorString()));
    return Ok();
}

// The read end of the pipe the elevated side signs on; closed with the
// watcher.
class TSignReader {
public:
    explicit TSignReader(int aFd) : FFd(aFd) {}
    ~TSignReader()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TSignReader(const TSignReader &) = delete;
    TSignReader &operator=(const TSignReader &) = delete;

    // The byte is written before the program is executed, so once the
    // elevation command has ended it is in the pipe if it was ever sent.
    bool Signed()
    {
        if (FFd < 0)
            return false;
        ::fcntl(FFd, F_SETFL, ::fcntl(FFd, F_GETFL) | O_NONBLOCK);
        char byte = 0;
        ssize_t got = 0;
        do
            got = ::read(FFd, &byte, 1);
        while (got < 0 && errno == EINTR);
        return got == 1;
    }

private:
    int FFd = -1;
};

// The elevation command clears the environment and may change the folder,
// so the display and the working folder are passed on through env(1); the
// program itself is reached through the signing step above.
StartResult StartElevated(const QString &aProgram, const QStringList &aArguments, const QString &aFolder,
                          std::function<void()> aOnRefused)
{
    QString error;
    QStringList words = CommandWords(ElevationCommand(), error);
    if (words.isEmpty())
        return Refused(error);
    const QString env = QStandardPaths::findExecutable(QStringLiteral("env"));
    if (env.isEmpty())
        return Refused(QStringLiteral("The command \"env\" is not installed."));
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
    if (shell.isEmpty())
        return Refused(QStringLiteral("The command \"sh\" is not installed."));

    const QString program = words.takeFirst();
    QStringList arguments = words;
    arguments << env << QStringLiteral("--chdir=") + aFolder;
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty())
        arguments << QStringLiteral("DISPLAY=") + QString::fromLocal8Bit(display);
    QString xauthority = QString::fromLocal8Bit(qgetenv("XAUTHORITY"));
    if (xauthority.isEmpty()) {
        const QString inHome = QDir::home().filePath(QStringLiteral(".Xauthority"));
        if (QFileInfo::exists(inHome))
            xauthority = inHome;
    }
    if (!xauthority.isEmpty())
        arguments << QStringLiteral("XAUTHORITY=") + xauthority;
    // env takes words holding "=" for settings only up to the first other
    // word, the shell's path; the program's path is safe behind it.
    arguments << shell << QStringLiteral("-c") << QString::fromLatin1(cSignAndExec)
              << QStringLiteral("kovra-elevated") << aProgram << aArguments;

    // Elevation tools keep only descriptors 0 to 2 open for what they run,
    // so the sign travels on standard input.
    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return Refused(QStringLiteral("Cannot start \"%1\": %2").arg(program, SystemText(errno)));
    auto sign = std::make_shared<TSignReader>(pipeFds[0]);
    const int signWriteFd = pipeFds[1];

    // The elevation command answers only when the prompt is done, and it
    // stays the parent of the program it started (pkexec refuses a parent
    // that is gone); it is watched without blocking and deleted (and so
    // reaped) when it ends.
    auto *watcher = new QProcess;
    watcher->setProgram(program);
    watcher->setArguments(arguments);
    watcher->setWorkingDirectory(aFolder);
    watcher->setStandardInputFile(QProcess::nullDevice());
    watcher->setProcessChannelMode(QProcess::ForwardedChannels);
    // Runs in the child between fork and exec: dup2 is safe there, and the
    // copy on descriptor 0 does not close on exec.
    watcher->setChildProcessModifier([signWriteFd] { ::dup2(signWriteFd, STDIN_FILENO); });
    QObject::connect(watcher, &QProcess::finished, watcher,
                     [watcher, sign, onRefused = std::move(aOnRefused)](int, QProcess::ExitStatus) {
                         // Without the sign the program never started, whatever
                         // the status: a dismissed prompt, a refused password, a
                         // tool that failed before running anything.
                         if (!sign->Signed() && onRefused && QCoreApplication::instance())
                             QMetaObject::invokeMethod(QCoreApplication::instance(), onRefused, Qt::QueuedConnection);
                         watcher->deleteLater();
                     });
    watcher->start();
    ::close(signWriteFd);
    if (!watcher->waitForStarted()) {
        const QString text = watcher->errorString();
        delete watcher;
        return Refused(QStringLiteral("Cannot start \"%1\": %2").arg(program, text));
    }
    return Ok();
}

} // namespace

StartResult LinuxProcessStarter::Start(const QString &aExecutable, const QString &aParameter,
                                       const QString &aWorkingFolder, bool aElevated,
                                       std::function<void()> aOnElevationRefused)
{
    if (aExecutable.trimmed().isEmpty())
        return Fail(QStringLiteral("There is nothing to start."));
    if (!aWorkingFolder.isEmpty()) {
        const QString problem = FolderProblem(aWorkingFolder);
        if (!problem.isEmpty())
            return Fail(QStringLiteral("The working folder \"%1\": %2").arg(aWorkingFolder, problem));
    }
    const QString folder = aWorkingFolder.isEmpty() ? QDir::currentPath() : QDir(aWorkingFolder).absolutePath();

    QString target = aExecutable;
    const bool fileAddress = aExecutable.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive);
    if (fileAddress)
        target = QUrl(aExecutable).toLocalFile();
    const bool address = !fileAddress && KIsAddress(aExecutable) && !QFileInfo::exists(aExecutable);

    if (!address) {
        const QString resolved = KResolveStartTarget(target, folder);
        if (resolved.isEmpty())
            return Fail(QStringLiteral("\"%1\": %2").arg(aExecutable, SystemText(ENOENT)));
        target = resolved;
    }
    // A desktop entry is a shortcut: starting it runs what it names (the
    // opener would only show it in an editor).
    if (!address && KIsDesktopEntryFile(target)) {
        const TKDesktopCommand entry = KDesktopEntryCommand(target, aParameter, folder);
        if (!entry.Error.isEmpty())
            return Fail(entry.Error);
        if (entry.Program.isEmpty())
            target = entry.Url; // a link entry: its address goes to the opener
        else if (aElevated)
            return StartElevated(entry.Program, entry.Arguments, entry.Folder, std::move(aOnElevationRefused));
        else
            return StartDetached(entry.Program, entry.Arguments, entry.Folder);
    }
    if (!address && KIsProgramFile(target)) {
        const kcommandline::SplitResult split = kcommandline::SplitCommandLine(aParameter);
        if (!split.ok)
            return Fail(split.errorText);
        if (aElevated)
            return StartElevated(target, split.arguments, folder, std::move(aOnElevationRefused));
        return StartDetached(target, split.arguments, folder);
    }

    // Documents, folders and addresses go to the desktop's handler, which
    // takes one target and no parameters. Only programs are elevated: the
    // handler runs as the user whatever was asked.
    QString error;
    QStringList opener = CommandWords(OpenerCommand(), error);
    if (opener.isEmpty())
        return Fail(error);
    const QString program = opener.takeFirst();
    return StartDetached(program, opener << target, folder);
}

} // namespace kplatform
