/*
 * Finds the file a start names and decides whether it can take a parameter. The decision first
 * sorts out addresses, then resolves the name through the same lookup and tests the file's
 * content.
 */
#include "infrastructure/KStartTarget.h"

#include "infrastructure/KProgramFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

bool KIsAddress(const QString &aText)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(aText).hasMatch();
}

QString KResolveStartTarget(const QString &aName, const QString &aWorkingFolder)
{
    if (QDir::isAbsolutePath(aName))
        return QFileInfo::exists(aName) ? QDir::cleanPath(aName) : QString();
    if (!aWorkingFolder.isEmpty()) {
        const QString inFolder = QDir(aWorkingFolder).absoluteFilePath(aName);
        if (QFileInfo::exists(inFolder))
            return QDir::cleanPath(inFolder);
    }
    // Only a bare name is looked up on the search path; "tools/run" goes straight to the current
    // folder.
    if (!aName.contains(u'/')) {
        const QString onPath = QStandardPaths::findExecutable(aName);
        if (!onPath.isEmpty())
            return onPath;
    }
    const QString here = QDir::current().absoluteFilePath(aName);
    return QFileInfo::exists(here) ? QDir::cleanPath(here) : QString();
}

bool KStartTakesParameter(const QString &aExecutable, const QString &aWorkingFolder)
{
    QString target = aExecutable;
    // A "file:" text would pass KIsAddress() as well, so it is turned into a path first. Other
    // texts of that form count as addresses unless a file of that very name exists, as
    // "notes:1.txt" may.
    if (aExecutable.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        target = QUrl(aExecutable).toLocalFile();
    else if (KIsAddress(aExecutable) && !QFileInfo::exists(aExecutable))
        return false;
    const QString folder = aWorkingFolder.isEmpty() ? QDir::currentPath() : QDir(aWorkingFolder).absolutePath();
    const QString resolved = KResolveStartTarget(target, folder);
    if (resolved.isEmpty())
        return true;
    if (resolved.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive) && QFileInfo(resolved).isFile())
        return true;
    return KIsProgramFile(resolved);
}
