// The archive's entry list as the unpack reads it (names cleaned below the
// target, kinds, permission bits, sizes), and the checks made before anything
// is written: unsafe names, links on the way, shared data, size and space.

#include "infrastructure/KZipExtractor.Internal.h"
#include "infrastructure/KZipLayout.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

namespace kzipextractor {

namespace {
// Sizes beyond this are no real entry's and would overflow the sums.
constexpr zip_uint64_t cMaxEntrySize = zip_uint64_t(1) << 60;
// A total at this cap plus one entry of the largest size, 2^62 + 2^60, still fits in a qint64, so
// the sum in ReadEntries() cannot overflow before it is cut back.
constexpr qint64 cMaxTotal = qint64(1) << 62;

// For these systems a backslash separates folders and a drive letter may lead the name; elsewhere
// both are ordinary characters.
bool IsDosFamily(zip_uint8_t aOpsys)
{
    return aOpsys == ZIP_OPSYS_DOS || aOpsys == ZIP_OPSYS_WINDOWS_NTFS || aOpsys == ZIP_OPSYS_VFAT
        || aOpsys == ZIP_OPSYS_OS_2;
}

// Empty and "." parts are dropped, so "a//./b/" gives a and b. A ".." is kept for the caller to
// resolve.
QList<QByteArray> SplitPath(const QByteArray &aPath)
{
    QList<QByteArray> parts;
    for (const QByteArray &part : aPath.split('/'))
        if (!part.isEmpty() && part != ".")
            parts.append(part);
    return parts;
}
} // namespace

QByteArray JoinPath(const QList<QByteArray> &aParts) { return aParts.isEmpty() ? QByteArray() : aParts.join('/'); }

// Fills FEntries, FTotal and FReported, and returns an empty text or the reason to stop. One bad
// entry refuses the whole archive. It adds to FEntries and FTotal, so it is meant to run once per
// extraction, and before CheckFreeSpace(), which relies on the total.
QString TExtraction::ReadEntries()
{
    const zip_int64_t count = KZip().GetNumEntries(FZip.Zip, 0);
    if (count < 0)
        return QStringLiteral("Cannot read archive \"%1\".").arg(FArchive);
    QSet<QByteArray> links;
    QHash<QByteArray, int> byPath;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        KZip().StatInit(&st);
        if (KZip().StatIndex(FZip.Zip, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return QStringLiteral("Archive \"%1\" is damaged: %2").arg(FArchive, QString::fromUtf8(KZip().Strerror(FZip.Zip)));
        zip_uint8_t opsys = ZIP_OPSYS_UNIX;
        zip_uint32_t attributes = 0;
        KZip().FileGetExternalAttributes(FZip.Zip, i, 0, &opsys, &attributes);

        TEntry entry;
        entry.Index = static_cast<zip_uint64_t>(i);
        entry.Name = QString::fromUtf8(st.name);
        QString name = entry.Name;
        // Done before the path checks, so that "..\x" from such a system is split and its ".."
        // seen.
        if (IsDosFamily(opsys))
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool absolute = name.startsWith(QLatin1Char('/'))
            || (IsDosFamily(opsys) && name.size() >= 2 && name.at(1) == QLatin1Char(':'));
        if (name.isEmpty() || absolute)
            return QStringLiteral("Archive \"%1\" holds an entry with an absolute path: \"%2\". Nothing was unpacked.")
                .arg(FArchive, entry.Name);

        QList<QByteArray> parts;
        // Resolves ".." within the name: "a/../b" becomes b, while "a/../../b" is refused at the
        // second "..", when no part is left to remove.
        for (const QByteArray &part : SplitPath(QFile::encodeName(name))) {
            if (part == "..") {
                if (parts.isEmpty())
                    return QStringLiteral("Archive \"%1\" holds an entry that points outside the target folder: \"%2\". "
                                          "Nothing was unpacked.")
                        .arg(FArchive, entry.Name);
                parts.removeLast();
            } else {
                parts.append(part);
            }
        }
        if (parts.isEmpty())
            continue; // names the target folder itself
        entry.RelPath = JoinPath(parts);

        // The upper 16 bits of the attributes hold the Unix mode. For any other system 0 stands
        // in, so the entry is never a link and gets the default permissions.
        const mode_t unixMode = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
        if (S_ISLNK(unixMode))
            entry.Kind = TEntryKind::Link;
        else if (name.endsWith(QLatin1Char('/')) || S_ISDIR(unixMode))
            entry.Kind = TEntryKind::Dir;
        // Permission bits only: set-user-ID, set-group-ID and sticky never
        // survive, and the user's umask holds as for any file the user makes
        // (a 0777 program must not become writable by everybody).
        entry.HasMode = (unixMode & 0777) != 0;
        // With umask 022, a stored 0777 becomes 0755, and a file without a mode gets 0644.
        entry.Mode = (entry.HasMode ? (unixMode & 0777) : (entry.Kind == TEntryKind::Dir ? 0777 : 0666)) & ~FUmask;
        if ((st.valid & ZIP_STAT_SIZE) && st.size > cMaxEntrySize)
            return QStringLiteral("Archive \"%1\" is damaged: entry \"%2\" has an impossible size. Nothing was unpacked.")
                .arg(FArchive, entry.Name);
        entry.Size = (st.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(st.size) : 0;
        entry.CompSize = (st.valid & ZIP_STAT_COMP_SIZE) ? static_cast<qint64>(st.comp_size) : 0;
        entry.HasTime = (st.valid & ZIP_STAT_MTIME) != 0;
        entry.MTime = st.mtime;
        // The path stays in the set even if a later entry of the same name replaces the link, so
        // entries below it are refused all the same.
        if (entry.Kind == TEntryKind::Link)
            links.insert(entry.RelPath);
        // A name given twice is written once, with the later entry, so two
        // threads never write the same file.
        const auto seen = byPath.constFind(entry.RelPath);
        if (seen != byPath.constEnd()) {
            // The later entry takes over the earlier one's slot, so the positions kept in byPath
            // stay right.
            FEntries[static_cast<size_t>(*seen)] = entry;
            continue;
        }
        byPath.insert(entry.RelPath, static_cast<int>(FEntries.size()));
        FEntries.push_back(entry);
    }
    // Summed only after the whole list is read, so an entry replaced by a later one does not
    // count.
    for (const TEntry &entry : FEntries)
        if (entry.Kind == TEntryKind::File)
            FTotal = std::min(FTotal + entry.Size, cMaxTotal);
    // Nothing is ever written through a link of the archive itself.
    for (const TEntry &entry : FEntries) {
        // Walks up the folders above the entry: for a/b/c it looks for a link at a/b, then at a.
        // This needs the complete set, as a link may be listed after the entries below it.
        QList<QByteArray> parts = entry.RelPath.split('/');
        parts.removeLast();
        while (!parts.isEmpty()) {
            if (links.contains(JoinPath(parts)))
                return QStringLiteral("Archive \"%1\" holds an entry below a symbolic link: \"%2\". Nothing was unpacked.")
                    .arg(FArchive, entry.Name);
            parts.removeLast();
        }
    }
    // Sized here because FEntries no longer grows after this point.
    FReported.assign(FEntries.size(), 0);
    return {};
}

// Overlap is looked for only once the layout has been read in full; the two names it finds go into
// the message.
QString TExtraction::CheckLayout()
{
    KZipLayout layout;
    if (!layout.Read(FArchive, FZip.Zip))
        return QStringLiteral("Archive \"%1\" is damaged: %2. Nothing was unpacked.").arg(FArchive, layout.Error());
    QByteArray first;
    QByteArray second;
    if (layout.FindOverlap(first, second))
        return QStringLiteral("Archive \"%1\" holds entries that share their data in the file: \"%2\" and \"%3\". "
                              "Nothing was unpacked.")
            .arg(FArchive, QString::fromUtf8(first), QString::fromUtf8(second));
    return {};
}

// Compares the total of ReadEntries() with the size limit, then with the free space. A limit of 0
// or less means none.
QString TExtraction::CheckFreeSpace(const QString &aFolder)
{
    auto megabytes = [](qint64 aBytes) { return QString::number(double(aBytes) / (1024.0 * 1024.0), 'f', 2); };
    if (FSizeLimit > 0 && FTotal > FSizeLimit)
        return QStringLiteral("Archive \"%1\" unpacks to %2 MB, more than the %3 MB allowed here. Nothing was unpacked.")
            .arg(FArchive, megabytes(FTotal), megabytes(FSizeLimit));
    const qint64 available = QStorageInfo(aFolder).bytesAvailable();
    // A negative figure means the free space is unknown, which does not stop the unpacking.
    if (available < 0 || FTotal <= available)
        return {};
    return QStringLiteral("Archive \"%1\" unpacks to %2 MB, but only %3 MB are free in \"%4\". Nothing was unpacked.")
        .arg(FArchive, megabytes(FTotal), megabytes(available), aFolder);
}

} // namespace kzipextractor
