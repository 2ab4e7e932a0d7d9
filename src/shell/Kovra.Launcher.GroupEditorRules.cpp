/*
 * Plain functions behind the group editor; they keep no state between calls. KDroppedPaths sorts
 * dropped addresses into usable local paths and problem lines, and KGroupFromPath turns one path
 * into the starting values of a group, naming it through KPathLastComponent. Only KDroppedPaths
 * looks at the disk.
 */
#include "shell/Kovra.Launcher.GroupEditorRules.h"

#include <QDir>
#include <QFileInfo>

TKGroupTypeRules KGroupTypeRules(int aGroupType)
{
    // The defaults enable everything, so each case must switch off what its type lacks; a control
    // added to the struct stays enabled until a case disables it.
    TKGroupTypeRules r;
    switch (aGroupType) {
    case cGroupType_Application:
        r.CreateFolderEnabled = false;
        r.BranchingEnabled = false;
        r.FileMask.Enabled = false;
        r.DestFolder.Enabled = false;
        r.SourceFolderCopyTo.Enabled = false;
        r.Executable.Enabled = true;
        break;
    case cGroupType_Folder:
        r.CreateFolderEnabled = false;
        r.BranchingEnabled = false;
        r.FileMask.Enabled = true;
        r.DestFolder.Enabled = false;
        r.SourceFolderCopyTo.Enabled = true;
        r.Executable.Enabled = false;
        break;
    default:
        break; // Zip Files: everything enabled
    }
    return r;
}

void KRememberText(QString &aField, const QString &aText)
{
    // Trimming serves the test only: " a " is stored with its blanks.
    if (!aText.trimmed().isEmpty())
        aField = aText;
}

bool KGroupNameKeyAccepted(QChar aChar)
{
    // Comparing code units keeps letters and digits outside ASCII out, which
    // QChar::isLetterOrNumber would accept.
    const char16_t c = aChar.unicode();
    return c == u'\b' || c == u' ' || c == u'.' || c == u'_' || (c >= u'0' && c <= u'9') ||
           (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

QString KRunAsAdminCaption(TCheckBoxState aState)
{
    switch (aState) {
    case cbUnchecked: return QStringLiteral(" Run as Admin [Never]");
    case cbChecked: return QStringLiteral(" Run as Admin [Always]");
    default: return QStringLiteral(" Run as Admin [Inherited]");
    }
}

QString KPathLastComponent(const QString &aPath)
{
    QString path = aPath;
    // Stopping at one character keeps "/" itself for the test below; "//" ends there too.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == QLatin1String("/"))
        return QString();
    // Without a "/" lastIndexOf gives -1, so mid(0) returns the whole text.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

TKGroupFromPath KGroupFromPath(const QString &aPath, bool aIsFolder)
{
    TKGroupFromPath g;
    g.Name = KPathLastComponent(aPath);
    g.IsFolder = aIsFolder;
    if (aIsFolder) {
        g.GroupType = cGroupType_Folder;
        g.SourceFolder = aPath;
    } else {
        g.GroupType = cGroupType_Application;
        g.Executable = g.Name;
        QString folder = aPath;
        while (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        // "/a/b.sh" is cut after index 2 to "/a/"; a bare "b.sh" leaves an empty folder.
        folder.truncate(folder.lastIndexOf(u'/') + 1);
        g.SourceFolder = folder;
    }
    return g;
}

TKDroppedPaths KDroppedPaths(const QList<QUrl> &aUrls)
{
    TKDroppedPaths r;
    for (const QUrl &url : aUrls) {
        const QString shown = url.toDisplayString(QUrl::PreferLocalFile);
        if (!url.isLocalFile()) {
            r.Problems << QStringLiteral("\"%1\" is not a file on this computer; only files and folders can become groups.")
                              .arg(shown);
            continue;
        }
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        // Also true for a symbolic link whose target is gone, since exists() follows links.
        if (!info.exists()) {
            r.Problems << QStringLiteral("\"%1\" no longer exists.").arg(path);
            continue;
        }
        // Listing a folder needs read permission and reaching its entries needs execute
        // permission, so both are required. Files are not tested for either.
        if (info.isDir() && !(info.isReadable() && info.isExecutable())) {
            r.Problems << QStringLiteral("The folder \"%1\" cannot be read.").arg(path);
            continue;
        }
        r.Paths << path;
    }
    return r;
}
