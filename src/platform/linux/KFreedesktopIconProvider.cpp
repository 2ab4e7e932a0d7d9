/*
 * Finds the icon for a path by trying one source after another until one gives an icon that is not
 * null. Both public methods first call KEnsureFileTypeIcons, since the theme lookups that follow
 * depend on its search paths, and then turn away missing files. A desktop entry may supply its own
 * icon; otherwise TypeIcon tries the MIME type's names, a generic name and last the widget style's
 * picture.
 */
#include "KFreedesktopIconProvider.h"

#include "KIconTheme.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QStyle>
#include <QTextStream>

namespace kplatform {

namespace {

QIcon ThemeIcon(const QString &aName)
{
    if (aName.isEmpty())
        return {};
    // A QIcon made from a missing file is not null, so existence is checked here to let callers
    // move on to their next choice.
    if (QFileInfo(aName).isAbsolute())
        return QFileInfo::exists(aName) ? QIcon(aName) : QIcon();
    return QIcon::hasThemeIcon(aName) ? QIcon::fromTheme(aName) : QIcon();
}

// The Icon= value of a .desktop entry's [Desktop Entry] group.
QString DesktopEntryIcon(const QString &aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        // The prefix is only a quick filter: "Icon[de]=x" passes it, and the exact comparison of
        // the key then rejects it.
        if (inEntry && line.startsWith(QStringLiteral("Icon"))) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0 && line.left(eq).trimmed() == QStringLiteral("Icon"))
                return line.mid(eq + 1).trimmed();
        }
    }
    return {};
}

QIcon TypeIcon(const QFileInfo &aInfo)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(aInfo);
    for (const QString &name : {type.iconName(), type.genericIconName()}) {
        const QIcon icon = ThemeIcon(name);
        if (!icon.isNull())
            return icon;
    }
    // Folders are tested first, because a folder that may be entered also counts as executable.
    const QString generic = aInfo.isDir()          ? QStringLiteral("folder")
                            : aInfo.isExecutable() ? QStringLiteral("application-x-executable")
                                                   : QStringLiteral("text-x-generic");
    QIcon icon = ThemeIcon(generic);
    // Styles need a QApplication; without one the result stays null.
    if (icon.isNull() && qobject_cast<QApplication *>(QCoreApplication::instance()))
        icon = QApplication::style()->standardIcon(aInfo.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    return icon;
}

} // namespace

FreedesktopIconProvider::FreedesktopIconProvider() = default;

QIcon FreedesktopIconProvider::FetchIcon(const QString &aFileName)
{
    KEnsureFileTypeIcons();
    const QFileInfo info(aFileName);
    if (!info.exists() || info.suffix().isEmpty())
        return {};
    if (info.suffix() == QStringLiteral("desktop")) {
        const QIcon own = ThemeIcon(DesktopEntryIcon(aFileName));
        if (!own.isNull())
            return own;
    }
    return TypeIcon(info);
}

QIcon FreedesktopIconProvider::FetchAssociatedIcon(const QString &aFileName)
{
    KEnsureFileTypeIcons();
    const QFileInfo info(aFileName);
    if (!info.exists())
        return {};
    return TypeIcon(info);
}

} // namespace kplatform
