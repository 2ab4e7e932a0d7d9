// The folders and symbolic links of an unpack: folders made before the
// files, links after them and only where they stay inside the target, and
// the folders' own permission bits set last.

#include "infrastructure/KZipExtractor.Internal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace kzipextractor {

namespace {
// Counts every link met during one walk, nested ones included, so links that lead to each other
// cannot keep the walk going: with a -> b and b -> a, the 41st link met makes the check fail.
constexpr int cMaxLinkHops = 40;

// Follows the link text component by component through what is on disk below
// aRoot (links included) and tells whether it ever leaves aRoot.
bool LinkStaysInside(const QByteArray &aRoot, const QList<QByteArray> &aLinkDir, const QByteArray &aTarget)
{
    if (aTarget.isEmpty() || aTarget.startsWith('/'))
        return false;
    // Where the walk stands, as components below aRoot; an empty list is aRoot itself. It starts
    // in the link's own folder because a relative link text counts from there.
    QList<QByteArray> current = aLinkDir;
    QList<QByteArray> todo = aTarget.split('/');
    int hops = 0;
    while (!todo.isEmpty()) {
        const QByteArray part = todo.takeFirst();
        if (part.isEmpty() || part == ".")
            continue;
        // Links are resolved as they are met, so current holds no link names and dropping its last
        // component gives the true parent. For a link in folder a with the text "../../x", the
        // first ".." empties the list and the second returns false.
        if (part == "..") {
            if (current.isEmpty())
                return false;
            current.removeLast();
            continue;
        }
        QList<QByteArray> candidate = current;
        candidate.append(part);
        const QByteArray path = aRoot + '/' + JoinPath(candidate);
        struct stat st {};
        // A component that is missing on disk counts as a plain name. A link created there later
        // could lead elsewhere, which is why CreateLinks repeats the check at the end.
        if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (++hops > cMaxLinkHops)
                return false;
            QByteArray buffer(4096, '\0');
            const ssize_t n = ::readlink(path.constData(), buffer.data(), buffer.size());
            // readlink cuts a long text off without an error, so a completely filled buffer may
            // hold only part of it and is refused.
            if (n <= 0 || n >= buffer.size())
                return false;
            buffer.truncate(n);
            if (buffer.startsWith('/'))
                return false;
            // The link's text replaces its name ahead of the components still to come, while
            // current stays in the folder holding the link. At a, with l -> "../b" and "c" left,
            // the list becomes "..", "b", "c" and the walk ends at b/c.
            todo = buffer.split('/') + todo;
            continue;
        }
        current.append(part);
    }
    return true;
}
} // namespace

// Gives the folders mode 0700 whatever the archive says, so that files and links can be written
// into them; FinishFolders sets the final bits. Each folder entry is reported once here.
QString TExtraction::CreateFolders()
{
    // Every folder an entry needs, parents first; no links exist yet, so
    // nothing here can be redirected.
    QSet<QByteArray> made;
    auto makeDir = [&](const QByteArray &aRel) -> QString {
        if (made.contains(aRel))
            return {};
        const QByteArray path = FRoot + '/' + aRel;
        if (::mkdir(path.constData(), 0700) != 0) {
            const int err = errno;
            struct stat st {};
            // An existing path is accepted only if lstat shows a real folder. A file or link of
            // that name is an error, reported with the errno saved before lstat could change it.
            if (!(err == EEXIST && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)))
                return QStringLiteral("Cannot create folder \"%1\": %2").arg(QFile::decodeName(path), SysError(err));
        }
        made.insert(aRel);
        return {};
    };
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const TEntry &entry = FEntries[i];
        const QList<QByteArray> parts = entry.RelPath.split('/');
        // For a file or link the last component is the entry itself: "a/b/c.txt" needs a and a/b,
        // while a folder entry "a/b" needs both of its components.
        const int parents = entry.Kind == TEntryKind::Dir ? parts.size() : parts.size() - 1;
        for (int n = 1; n <= parents; ++n) {
            const QString error = makeDir(JoinPath(parts.mid(0, n)));
            if (!error.isEmpty())
                return error;
        }
        if (entry.Kind == TEntryKind::Dir)
            ReportEntry(static_cast<int>(i), 0);
    }
    return {};
}

// Must run after WriteFiles, so no file is ever written through a link, and so the workers have
// ended and FZip is free for use here. An error may leave some links made; Run then removes the
// whole tree.
QString TExtraction::CreateLinks()
{
    std::vector<size_t> made;
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const TEntry &entry = FEntries[i];
        if (entry.Kind != TEntryKind::Link)
            continue;
        if (Cancelled())
            return CancelledText();
        zip_file_t *zf = KZip().FopenIndex(FZip.Zip, entry.Index, 0);
        if (!zf)
            return QStringLiteral("Archive \"%1\" is damaged: entry \"%2\": %3")
                .arg(FArchive, entry.Name, QString::fromUtf8(KZip().Strerror(FZip.Zip)));
        // The buffer is capped at 4096 bytes whatever size the entry announces. An entry of 5000
        // bytes yields at most 4096, differs from its size and is refused as a bad link; an empty
        // one passes here but is refused by LinkStaysInside.
        QByteArray target(static_cast<int>(std::min<qint64>(entry.Size, 4096)), '\0');
        const zip_int64_t n = target.isEmpty() ? 0 : KZip().Fread(zf, target.data(), target.size());
        // The error text belongs to the open entry, so it is copied before Fclose.
        const QString readError = n < 0 ? QString::fromUtf8(KZip().FileStrerror(zf)) : QString();
        KZip().Fclose(zf);
        if (n < 0 || n != entry.Size)
            return QStringLiteral("Archive \"%1\" is damaged: entry \"%2\": %3")
                .arg(FArchive, entry.Name, readError.isEmpty() ? QStringLiteral("bad link") : readError);
        QList<QByteArray> linkDir = entry.RelPath.split('/');
        linkDir.removeLast();
        if (!LinkStaysInside(FRoot, linkDir, target))
            return QStringLiteral("Archive \"%1\" holds a symbolic link that points outside the target folder: "
                                  "\"%2\" -> \"%3\". Nothing was unpacked.")
                .arg(FArchive, entry.Name, QFile::decodeName(target));
        const QByteArray path = FRoot + '/' + entry.RelPath;
        if (::symlink(target.constData(), path.constData()) != 0)
            return QStringLiteral("Cannot create symbolic link \"%1\": %2").arg(QFile::decodeName(path), SysError(errno));
        made.push_back(i);
        ReportEntry(static_cast<int>(i), 0);
    }
    // A later link can change where an earlier one leads; check the finished set.
    for (size_t i : made) {
        const TEntry &entry = FEntries[i];
        QList<QByteArray> linkDir = entry.RelPath.split('/');
        linkDir.removeLast();
        QByteArray buffer(4096, '\0');
        const QByteArray path = FRoot + '/' + entry.RelPath;
        // Reads the text back from disk, since that is what the system will follow. A failed
        // readlink gives -1, which leaves an empty buffer and counts as a refusal.
        const ssize_t n = ::readlink(path.constData(), buffer.data(), buffer.size());
        buffer.truncate(std::max<ssize_t>(n, 0));
        if (n <= 0 || !LinkStaysInside(FRoot, linkDir, buffer))
            return QStringLiteral("Archive \"%1\" holds a symbolic link that points outside the target folder: "
                                  "\"%2\". Nothing was unpacked.")
                .arg(FArchive, entry.Name);
    }
    return {};
}

QString TExtraction::FinishFolders()
{
    // Deepest first, so a read-only folder is closed only after its contents.
    std::vector<const TEntry *> dirs;
    for (const TEntry &entry : FEntries)
        if (entry.Kind == TEntryKind::Dir)
            dirs.push_back(&entry);
    // Depth is the number of slashes: "a/b/c" with two comes before "a/b" with one and "a" with
    // none. The order among folders of equal depth does not matter.
    std::sort(dirs.begin(), dirs.end(),
              [](const TEntry *a, const TEntry *b) { return a->RelPath.count('/') > b->RelPath.count('/'); });
    for (const TEntry *entry : dirs) {
        const QByteArray path = FRoot + '/' + entry->RelPath;
        ::chmod(path.constData(), entry->Mode);
    }
    // Folders no entry describes get what a new folder would get.
    QDirIterator it(QFile::decodeName(FRoot), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // Holds full paths in file-system bytes, the form the iterator's results are encoded to, so
    // the two can be compared directly.
    QSet<QByteArray> described;
    for (const TEntry *entry : dirs)
        described.insert(FRoot + '/' + entry->RelPath);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        struct stat st {};
        // chmod follows links, and the iterator also lists links to folders, so lstat lets only
        // real folders through. With a umask of 022 they get 0755.
        if (!described.contains(path) && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            ::chmod(path.constData(), 0777 & ~FUmask);
    }
    ::chmod(FRoot.constData(), 0777 & ~FUmask);
    return {};
}

} // namespace kzipextractor
