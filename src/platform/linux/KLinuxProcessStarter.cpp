#include "KLinuxProcessStarter.h"

#include "infrastructure/KCommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace kplatform {

namespace {

// pkexec's own exit codes: 126 the user dismissed the prompt, 127 not
// authorised or no authentication agent.
constexpr int cElevationDismissed = 126;
constexpr int cElevationNotAuthorised = 127;

StartResult Ok() { return {StartStatus::Started, {}}; }
StartResult Fail(const QString &aText) { return {StartStatus::Failed, aText}; }
StartResult Refused(const QString &aText) { return {StartStatus::ElevationRefused, aText}; }

// "https://...", "mailto:..." and the like; a single letter before the colon
// is not taken for a scheme.
bool IsAddress(const QString &aText)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(aText).hasMatch();
}

// The file a name stands for: absolute as given, else in the working folder,
// else (a bare name) on the search path, else beside the launcher's own
// current folder. Empty when nothing of that name exists.
QString ResolveTarget(const QString &aName, const QString &aWorkingFolder)
{
    if (QDir::isAbsolutePath(aName))
        return QFileInfo::exists(aName) ? QDir::cleanPath(aName) : QString();
    if (!aWorkingFolder.isEmpty()) {
        const QString inFolder = QDir(aWorkingFolder).absoluteFilePath(aName);
        if (QFileInfo::exists(inFolder))
            return QDir::cleanPath(inFolder);
    }
    if (!aName.contains(u'/')) {
        const QString onPath = QStandardPaths::findExecutable(aName);
        if (!onPath.isEmpty())
            return onPath;
    }
    const QString here = QDir::current().absoluteFilePath(aName);
    return QFileInfo::exists(here) ? QDir::cleanPath(here) : QString();
}

bool IsProgram(const QString &aPath)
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
    if (program.isEmpty() || !IsProgram(program)) {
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
        return Fail(QStringLiteral("Cannot start \"%1\": %2").arg(aProgram, process.errorString()));
    return Ok();
}

// The elevation command clears the environment and may change the folder,
// so the display and the working folder are passed on through env(1).
StartResult StartElevated(const QString &aProgram, const QStringList &aArguments, const QString &aFolder,
                          std::function<void()> aOnRefused)
{
    QString error;
    QStringList words = CommandWords(ElevationCommand(), error);
    if (words.isEmpty())
        return Refused(error);
    // env would take a program path holding "=" for a variable setting.
    if (QFileInfo(aProgram).fileName().contains(u'=') || aProgram.contains(u'='))
        return Refused(QStringLiteral("Cannot run \"%1\" as administrator: its path holds \"=\".").arg(aProgram));
    const QString env = QStandardPaths::findExecutable(QStringLiteral("env"));
    if (env.isEmpty())
        return Refused(QStringLiteral("The command \"env\" is not installed."));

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
    arguments << aProgram << aArguments;

    // The elevation command answers only when the prompt is done, and it
    // stays the parent of the program it started; it is watched without
    // blocking and deleted (and so reaped) when it ends.
    auto *watcher = new QProcess;
    watcher->setProgram(program);
    watcher->setArguments(arguments);
    watcher->setWorkingDirectory(aFolder);
    watcher->setStandardInputFile(QProcess::nullDevice());
    watcher->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(watcher, &QProcess::finished, watcher,
                     [watcher, onRefused = std::move(aOnRefused)](int aExitCode, QProcess::ExitStatus aStatus) {
                         const bool refused = aStatus == QProcess::NormalExit &&
                                              (aExitCode == cElevationDismissed || aExitCode == cElevationNotAuthorised);
                         if (refused && onRefused && QCoreApplication::instance())
                             QMetaObject::invokeMethod(QCoreApplication::instance(), onRefused, Qt::QueuedConnection);
                         watcher->deleteLater();
                     });
    watcher->start();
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
    if (!aWorkingFolder.isEmpty() && !QFileInfo(aWorkingFolder).isDir())
        return Fail(QStringLiteral("The working folder \"%1\" does not exist.").arg(aWorkingFolder));
    const QString folder = aWorkingFolder.isEmpty() ? QDir::currentPath() : QDir(aWorkingFolder).absolutePath();

    QString target = aExecutable;
    const bool fileAddress = aExecutable.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive);
    if (fileAddress)
        target = QUrl(aExecutable).toLocalFile();
    const bool address = !fileAddress && IsAddress(aExecutable) && !QFileInfo::exists(aExecutable);

    QString program;
    QStringList arguments;
    if (!address) {
        const QString resolved = ResolveTarget(target, folder);
        if (resolved.isEmpty())
            return Fail(QStringLiteral("Cannot find \"%1\".").arg(aExecutable));
        target = resolved;
    }
    if (!address && IsProgram(target)) {
        const kcommandline::SplitResult split = kcommandline::SplitCommandLine(aParameter);
        if (!split.ok)
            return Fail(split.errorText);
        program = target;
        arguments = split.arguments;
    } else {
        // Documents, folders and addresses go to the desktop's handler, which
        // takes one target and no parameters.
        QString error;
        QStringList opener = CommandWords(OpenerCommand(), error);
        if (opener.isEmpty())
            return Fail(error);
        program = opener.takeFirst();
        arguments = opener << target;
    }

    if (aElevated)
        return StartElevated(program, arguments, folder, std::move(aOnElevationRefused));
    return StartDetached(program, arguments, folder);
}

} // namespace kplatform
