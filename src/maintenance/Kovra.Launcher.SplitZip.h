#pragma once
// libzip reads only archives on one disk. A split archive (the parts .z01,
// .z02, ... and the last part .zip, as "zip -s" writes them) becomes one by
// joining its parts: the split marker at the start goes, every local-header
// offset in the central directory becomes an offset into the joined file,
// and the disk numbers of the directory and of the end records (ZIP64 ones
// included) become 0.

#include <QString>
#include <QStringList>

// aParts: the parts in order, the ".zip" part last (a single part is a plain
// archive and is copied as it is). Writes the joined archive to aTarget.
// False with aError when the parts do not make one whole archive (a part
// missing, a directory that points outside the data, a damaged end record).
bool KJoinSplitArchive(const QStringList &aParts, const QString &aTarget, QString *aError);

// Whether aParts make one whole archive, as KJoinSplitArchive checks them,
// without writing anything: false with aError for a part that is missing
// or cut short.
bool KSplitArchiveComplete(const QStringList &aParts, QString *aError);
