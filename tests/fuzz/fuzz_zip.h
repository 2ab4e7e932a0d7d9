#pragma once
// Shared by the zip targets: unpacking an archive file into a folder of the
// scratch area and checking that nothing landed outside that folder and no
// symbolic link written there leads outside it.

#include "fuzz_common.h"

#include "infrastructure/KZipExtractor.h"

#include <QDirIterator>
#include <QFileInfo>

// Layout: <scratch>/zip/a.zip (the archive) and <scratch>/zip/d1/d2/out/t
// (the target); the folders between give a ".." that escapes somewhere to
// land where it is seen.
inline void FuzzUnpackAndCheck(const QByteArray &aArchive)
{
    const QString base = FuzzScratch() + QStringLiteral("/zip");
    const QString target = base + QStringLiteral("/d1/d2/out/t");
    QDir(base).removeRecursively();
    QDir().mkpath(base + QStringLiteral("/d1/d2/out"));
    const QString archive = base + QStringLiteral("/a.zip");
    {
        QFile f(archive);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly) && f.write(aArchive) == aArchive.size());
    }
    KZipExtractor zip(archive);
    zip.SetThreadCount(1);
    zip.SetSizeLimit(1 << 20);
    const bool ok = zip.Extract(target);
    FUZZ_CHECK(ok == QFileInfo(target).isDir() || (ok && QFileInfo(target).isSymLink()));
    if (!ok)
        FUZZ_CHECK(!ok && !zip.ErrorText().isEmpty());

    // Everything in the scratch area is the archive, the folders above the
    // target, or below the target.
    const QStringList allowed = {archive, base + QStringLiteral("/d1"), base + QStringLiteral("/d1/d2"),
                                 base + QStringLiteral("/d1/d2/out"), target};
    QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (allowed.contains(path) || path.startsWith(target + QLatin1Char('/')))
            continue;
        std::fprintf(stderr, "unpacking left %s outside the target\n", qPrintable(path));
        std::abort();
    }
    FUZZ_CHECK(!QFileInfo(target).isSymLink());
    // A link whose target exists resolves inside the unpacked folder.
    const QString realTarget = QFileInfo(target).canonicalFilePath();
    QDirIterator links(target, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (links.hasNext()) {
        const QFileInfo info(links.next());
        if (!info.isSymLink())
            continue;
        const QString resolved = info.canonicalFilePath();
        if (resolved.isEmpty() || resolved == realTarget || resolved.startsWith(realTarget + QLatin1Char('/')))
            continue;
        std::fprintf(stderr, "link %s leads to %s\n", qPrintable(info.filePath()), qPrintable(resolved));
        std::abort();
    }
    QDir(base).removeRecursively();
}
