#include "KIconTheme.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMutex>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <algorithm>

namespace kplatform {

namespace {

// Pictures every file-type theme has; a theme that lacks them is no help.
const char *const cProbeIcons[] = {"folder", "application-x-executable"};

bool HasProbeIcons()
{
    for (const char *name : cProbeIcons)
        if (!QIcon::hasThemeIcon(QString::fromLatin1(name)))
            return false;
    return true;
}

// Qt keeps each theme it has read together with the fallback it had then; a
// new search path list is the one change that makes it read them again.
void ForgetLoadedThemes()
{
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths());
}

QStringList XdgIconFolders()
{
    QStringList folders{QDir::homePath() + QStringLiteral("/.icons")};
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << QDir(data).filePath(QStringLiteral("icons"));
    // XDG_DATA_DIRS may be unset or name only a few folders.
    folders << QStringLiteral("/usr/local/share/icons") << QStringLiteral("/usr/share/icons");
    return folders;
}

// True when aIndexFile describes an icon theme (cursor themes have an
// index.theme too, but no icon directories).
bool ListsIconDirectories(const QString &aIndexFile)
{
    QFile file(aIndexFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    bool inTheme = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inTheme = line == QStringLiteral("[Icon Theme]");
            continue;
        }
        if (inTheme && line.startsWith(QStringLiteral("Directories"))) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0 && line.left(eq).trimmed() == QStringLiteral("Directories"))
                return !line.mid(eq + 1).trimmed().isEmpty();
        }
    }
    return false;
}

QMutex gLock;
bool gChecked = false;
QString gCheckedTheme;

} // namespace

QStringList KInstalledIconThemes(const QStringList &aSearchPaths)
{
    QStringList themes;
    for (const QString &folder : aSearchPaths) {
        const QDir dir(folder);
        if (folder.startsWith(u':') || !dir.exists())
            continue;
        for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (name == QStringLiteral("hicolor") || themes.contains(name))
                continue;
            if (ListsIconDirectories(dir.filePath(name + QStringLiteral("/index.theme"))))
                themes << name;
        }
    }
    std::stable_sort(themes.begin(), themes.end(), [](const QString &a, const QString &b) {
        const bool aFirst = a == QStringLiteral("Adwaita"), bFirst = b == QStringLiteral("Adwaita");
        if (aFirst != bFirst)
            return aFirst;
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return themes;
}

void KEnsureFileTypeIcons()
{
    // Qt's icon loader belongs to the user-interface thread.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return;
    QMutexLocker lock(&gLock);
    if (gChecked && gCheckedTheme == QIcon::themeName())
        return;
    gChecked = true;

    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &folder : XdgIconFolders())
        if (!paths.contains(folder) && QFileInfo(folder).isDir())
            paths << folder;
    // Always set, even unchanged: it also drops themes read before now.
    QIcon::setThemeSearchPaths(paths);
    gCheckedTheme = QIcon::themeName();
    if (HasProbeIcons())
        return;

    const QString theme = QIcon::themeName();
    const QString fallback = QIcon::fallbackThemeName();
    for (const QString &candidate : KInstalledIconThemes(paths)) {
        if (candidate == theme)
            continue;
        // A theme without parents of its own falls back to this one.
        QIcon::setFallbackThemeName(candidate);
        ForgetLoadedThemes();
        if (HasProbeIcons())
            return;
        // The theme in use names its parents (only hicolor, say): the
        // installed theme then takes its place.
        QIcon::setThemeName(candidate);
        if (HasProbeIcons()) {
            gCheckedTheme = candidate;
            return;
        }
        QIcon::setThemeName(theme);
    }
    QIcon::setFallbackThemeName(fallback);
    ForgetLoadedThemes();
}

} // namespace kplatform
