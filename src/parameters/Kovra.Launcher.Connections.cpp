#include "parameters/Kovra.Launcher.Connections.h"

#include "infrastructure/KIniFile.h"
#include "infrastructure/Kovra.Utils.h"

#include <QDir>
#include <QFileInfo>

QString KDefaultConnectionsFile()
{
    // The machine-wide configuration folder of the desktop: the first
    // absolute entry of XDG_CONFIG_DIRS, as every XDG reader takes it.
    QString lFolder;
    const QString lDirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    for (const QString &lDir : lDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(lDir)) {
            lFolder = lDir;
            break;
        }
    }
    if (lFolder.isEmpty())
        lFolder = QStringLiteral("/etc/xdg");
    if (!lFolder.endsWith(QLatin1Char('/')))
        lFolder += QLatin1Char('/');
    return lFolder + QLatin1String(cConnectionsFileSubPath);
}

QString KConnectionsFileInEffect(const QString &aFileName)
{
    return aFileName.trimmed().isEmpty() ? KDefaultConnectionsFile() : aFileName;
}

TKConnections::TKConnections() = default;

QString TKConnections::FileName() const { return KConnectionsFileInEffect(FFileName); }

void TKConnections::SetFileName(const QString &aValue)
{
    if (aValue == FFileName)
        return;
    FFileName = aValue;
    LoadConnections();
}

void TKConnections::LoadConnections()
{
    FItems.clear();
    const QFileInfo lInfo(FileName());
    // Only a plain file of sensible size: a folder, a device or a pipe would
    // block or fail, and a huge file would stall the window reading it.
    if (!lInfo.isFile() || lInfo.size() > cConnectionsFileMaxSize)
        return;
    const KIniFile lIni(lInfo.filePath());
    const TKSortedStringList lNames(lIni.ReadSections());
    for (const QString &lName : lNames) {
        if (lName.isEmpty())
            continue;
        if (lIni.ReadInteger(lName, QString::fromLatin1(cConnectionState), 0) == cConnectionStateActive)
            FItems << lName;
    }
}
