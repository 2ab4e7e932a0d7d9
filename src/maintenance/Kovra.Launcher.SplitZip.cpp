/*
 * Joins the parts of a split archive in memory and rewrites its records so that they describe a
 * single disk. Join does the work for both entry points: it appends the parts to one buffer, notes
 * where each disk begins, finds the end record, then walks the central directory and patches it in
 * place. Fields are read from the same bytes that get patched, so each old value must be taken
 * before it is overwritten. One entry point only reports the verdict, the other also writes the
 * buffer out.
 */
#include "maintenance/Kovra.Launcher.SplitZip.h"
#include "infrastructure/KZipRecords.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using namespace kzip;

constexpr quint32 cSplitSig = 0x08074b50;       // first bytes of a split archive
constexpr quint32 cSingleSplitSig = 0x30304b50; // "PK00": split once, then not

// These read at a position in the array without a bounds check, so the caller must first know that
// the field lies inside the data.
quint16 U16(const QByteArray &a, qint64 p) { return kzip::U16(a.constData() + p); }
quint32 U32(const QByteArray &a, qint64 p) { return kzip::U32(a.constData() + p); }
quint64 U64(const QByteArray &a, qint64 p) { return kzip::U64(a.constData() + p); }
// Zip fields are little-endian: 0x1234 is stored as 34 12. Overwriting bytes in place keeps the
// record lengths, so positions found earlier stay valid.
void Put16(QByteArray &a, qint64 p, quint16 v)
{
    a[p] = char(v & 0xFF);
    a[p + 1] = char(v >> 8);
}
void Put32(QByteArray &a, qint64 p, quint32 v)
{
    Put16(a, p, quint16(v & 0xFFFF));
    Put16(a, p + 2, quint16(v >> 16));
}
void Put64(QByteArray &a, qint64 p, quint64 v)
{
    Put32(a, p, quint32(v & 0xFFFFFFFFu));
    Put32(a, p + 4, quint32(v >> 32));
}

struct TJoin {
    QByteArray Data;            // the parts joined, the split marker left out
    std::vector<qint64> Base;   // where each disk's offset 0 lies in Data
    QString Error;

    // Returns false so that a check can record its text and leave in one statement. Data may be
    // half patched by then and must not be used.
    bool Fail(const QString &aText)
    {
        Error = aText;
        return false;
    }
    // A position of -1 counts as outside, so the result of Position can be passed in directly.
    bool Inside(qint64 aPos, qint64 aLength) const { return aPos >= 0 && aLength >= 0 && aPos + aLength <= Data.size(); }
    // Offset aOffset on disk aDisk, as a position in Data; -1 when no such disk.
    qint64 Position(quint64 aDisk, quint64 aOffset) const
    {
        // The offset is bounded before the cast to a signed type. The result may still be negative
        // or lie past the disk's own part, so callers check it again. With Base {-4, 996}, offset
        // 10 on disk 1 gives 1006, and offset 0 on disk 0 gives -4.
        if (aDisk >= Base.size() || aOffset > quint64(Data.size()))
            return -1;
        return Base[aDisk] + qint64(aOffset);
    }
};

// The end record: the last signature in the final part whose comment ends
// exactly at the end of the file.
qint64 FindEnd(const TJoin &aJoin, qint64 aLastPartStart)
{
    const qint64 size = aJoin.Data.size();
    // The comment length is a 16-bit field, so the record starts at most 65535 bytes before its
    // latest possible place. Data shorter than an end record makes the start negative and the loop
    // never runs.
    for (qint64 pos = size - cEndSize; pos >= std::max(aLastPartStart, size - cEndSize - 0xFFFF); --pos) {
        // Matching the comment length against the end of the data rejects signature bytes that
        // merely occur inside a comment.
        if (U32(aJoin.Data, pos) == cEndSig && pos + cEndSize + U16(aJoin.Data, pos + 20) == size)
            return pos;
    }
    return -1;
}

// The ZIP64 extra field of a directory record: where its compressed size,
// offset and disk fields lie, when the record keeps them there.
void FindZip64Fields(const QByteArray &aData, qint64 aRecord, qint64 &aCompressedPos, qint64 &aOffsetPos,
                     qint64 &aDiskPos)
{
    aCompressedPos = aOffsetPos = aDiskPos = -1;
    const qint64 extra = aRecord + cCentralSize + U16(aData, aRecord + 28);
    const qint64 extraEnd = extra + U16(aData, aRecord + 30);
    qint64 pos = extra;
    while (pos + 4 <= extraEnd) {
        const quint16 id = U16(aData, pos);
        const qint64 length = U16(aData, pos + 2);
        const qint64 begin = pos + 4;
        // A field that claims more than the extra area holds is clamped, so no position beyond the
        // record is handed out.
        const qint64 end = std::min(begin + length, extraEnd);
        if (id == 0x0001) {
            // The ZIP64 values come in a fixed order (uncompressed size, compressed size, offset,
            // disk), and each is present only when its short field is all ones. With both sizes
            // and the offset saturated the offset lies at begin + 16; with the offset alone
            // saturated it lies at begin.
            qint64 p = begin;
            if (U32(aData, aRecord + 24) == 0xFFFFFFFFu)
                p += 8;
            if (U32(aData, aRecord + 20) == 0xFFFFFFFFu) {
                if (p + 8 <= end)
                    aCompressedPos = p;
                p += 8;
            }
            if (U32(aData, aRecord + 42) == 0xFFFFFFFFu) {
                if (p + 8 <= end)
                    aOffsetPos = p;
                p += 8;
            }
            if (U16(aData, aRecord + 34) == 0xFFFF && p + 4 <= end)
                aDiskPos = p;
            return;
        }
        // Even a field of length 0 moves on by its 4-byte header, so the loop ends.
        pos = begin + length;
    }
}

bool Join(TJoin &aJoin, const QStringList &aParts)
{
    qint64 lastPartStart = 0;
    for (int i = 0; i < aParts.size(); ++i) {
        QFile file(aParts.at(i));
        if (!file.open(QIODevice::ReadOnly))
            return aJoin.Fail(QStringLiteral("Cannot read \"%1\": %2").arg(aParts.at(i), file.errorString()));
        QByteArray bytes = file.readAll();
        qint64 marker = 0;
        // Only the first part can carry the marker; the same bytes at the start of a later part
        // are ordinary data and must stay.
        if (i == 0 && bytes.size() >= 4) {
            const quint32 first = U32(bytes, 0);
            if (first == cSplitSig || first == cSingleSplitSig)
                marker = 4;
        }
        lastPartStart = aJoin.Data.size();
        // Offsets on the first disk count the marker that is dropped here, so its base becomes -4:
        // a header at offset 4 lands at position 0.
        aJoin.Base.push_back(aJoin.Data.size() - marker);
        aJoin.Data += bytes.mid(marker);
    }
    const QString damaged = QStringLiteral("The archive is damaged: %1");
    const qint64 endPos = FindEnd(aJoin, lastPartStart);
    if (endPos < 0)
        return aJoin.Fail(damaged.arg(QStringLiteral("no end record")));
    QByteArray &d = aJoin.Data;

    // The end record numbers its disk from 0, so the last of three parts says 2. The ZIP64 locator
    // below holds the total itself and needs no + 1.
    quint64 diskCount = quint64(U16(d, endPos + 4)) + 1;
    quint64 cdDisk = U16(d, endPos + 6);
    quint64 total = U16(d, endPos + 10);
    quint64 cdSize = U32(d, endPos + 12);
    quint64 cdOffset = U32(d, endPos + 16);
    qint64 end64Pos = -1;
    qint64 locatorPos = endPos - cLocatorSize;
    if (locatorPos >= 0 && U32(d, locatorPos) == cLocator64Sig) {
        // The locator gives a disk and an offset on it, which must go through Base like any other
        // address in the archive.
        end64Pos = aJoin.Position(U32(d, locatorPos + 4), U64(d, locatorPos + 8));
        if (!aJoin.Inside(end64Pos, cEnd64Size) || U32(d, end64Pos) != cEnd64Sig)
            return aJoin.Fail(damaged.arg(QStringLiteral("no ZIP64 end record")));
        diskCount = U32(d, locatorPos + 16);
        cdDisk = U32(d, end64Pos + 20);
        total = U64(d, end64Pos + 32);
        cdSize = U64(d, end64Pos + 40);
        cdOffset = U64(d, end64Pos + 48);
    } else {
        locatorPos = -1;
    }
    if (diskCount != quint64(aParts.size()))
        return aJoin.Fail(QStringLiteral("The archive has %1 parts, but %2 were found").arg(diskCount).arg(aParts.size()));

    const qint64 cdStart = aJoin.Position(cdDisk, cdOffset);
    const qint64 cdLimit = end64Pos >= 0 ? end64Pos : (locatorPos >= 0 ? locatorPos : endPos);
    // The size is compared on its own first, so that the cast and the sum after it cannot
    // overflow.
    if (cdStart < 0 || cdSize > quint64(cdLimit) || cdStart + qint64(cdSize) > cdLimit)
        return aJoin.Fail(damaged.arg(QStringLiteral("the directory lies outside the data")));

    // Every record's local header, made absolute.
    qint64 pos = cdStart;
    const qint64 cdEnd = cdStart + qint64(cdSize);
    quint64 count = 0;
    std::vector<std::pair<qint64, qint64>> spans; // each entry's header and data, as positions in Data
    while (pos < cdEnd) {
        if (!aJoin.Inside(pos, cCentralSize) || pos + cCentralSize > cdEnd || U32(d, pos) != cCentralSig)
            return aJoin.Fail(damaged.arg(QStringLiteral("a directory record is broken")));
        const qint64 next = pos + cCentralSize + U16(d, pos + 28) + U16(d, pos + 30) + U16(d, pos + 32);
        if (next > cdEnd)
            return aJoin.Fail(damaged.arg(QStringLiteral("a directory record is broken")));
        qint64 compressedPos = -1;
        qint64 offsetPos = -1;
        qint64 diskPos = -1;
        FindZip64Fields(d, pos, compressedPos, offsetPos, diskPos);
        // The old disk and offset are both read here, before the patches below overwrite them.
        const quint64 disk = diskPos >= 0 ? U32(d, diskPos) : U16(d, pos + 34);
        const quint64 offset = offsetPos >= 0 ? U64(d, offsetPos) : U32(d, pos + 42);
        const qint64 local = aJoin.Position(disk, offset);
        // The whole local header must lie before the directory; this also refuses a negative
        // position on the first disk.
        if (local < 0 || local + cLocalSize > cdStart || U32(d, local) != cLocalSig)
            return aJoin.Fail(damaged.arg(QStringLiteral("an entry lies outside the data")));
        const quint64 compressed = compressedPos >= 0 ? U64(d, compressedPos) : U32(d, pos + 20);
        // The name and extra lengths come from the local header, as they may differ from those in
        // the directory record.
        const qint64 dataStart = local + cLocalSize + U16(d, local + 26) + U16(d, local + 28);
        if (compressed > quint64(cdStart))
            return aJoin.Fail(damaged.arg(QStringLiteral("the data of an entry is cut short")));
        spans.push_back({local, dataStart + qint64(compressed)});
        // The new offset goes back into the field it came from, 64 or 32 bits wide, so the
        // directory keeps its size. All ones in the short field would mean "see ZIP64", hence the
        // refusal from 0xFFFFFFFF on.
        if (offsetPos >= 0)
            Put64(d, offsetPos, quint64(local));
        else if (quint64(local) >= 0xFFFFFFFFu)
            return aJoin.Fail(QStringLiteral("The archive is too large to be joined"));
        else
            Put32(d, pos + 42, quint32(local));
        if (diskPos >= 0)
            Put32(d, diskPos, 0);
        else
            Put16(d, pos + 34, 0);
        pos = next;
        ++count;
    }
    if (count != total)
        return aJoin.Fail(damaged.arg(QStringLiteral("the directory holds %1 entries, not %2").arg(count).arg(total)));
    // A part cut short at its end leaves the entry there without all of its
    // data while every header still looks right: its data then runs into
    // the next entry (or the directory).
    std::sort(spans.begin(), spans.end());
    // After sorting, each entry must end no later than the next header, the last one no later than
    // the directory. Data ending at 500 with the next header at 480 is refused; a gap is allowed,
    // as a data descriptor may fill it.
    for (size_t i = 0; i < spans.size(); ++i)
        if (spans[i].second > (i + 1 < spans.size() ? spans[i + 1].first : cdStart))
            return aJoin.Fail(damaged.arg(QStringLiteral("the data of an entry is cut short")));

    // The end records now describe one disk.
    if (end64Pos >= 0) {
        Put32(d, end64Pos + 16, 0);
        Put32(d, end64Pos + 20, 0);
        // On a single disk the entries on this disk are all entries, so both counts must agree.
        Put64(d, end64Pos + 24, total);
        Put64(d, end64Pos + 48, quint64(cdStart));
        Put32(d, locatorPos + 4, 0);
        Put64(d, locatorPos + 8, quint64(end64Pos));
        Put32(d, locatorPos + 16, 1);
    }
    Put16(d, endPos + 4, 0);
    Put16(d, endPos + 6, 0);
    // A saturated value in the short end record points to the ZIP64 one, so it is left as it is,
    // here and for the directory offset below.
    if (U16(d, endPos + 8) != 0xFFFF)
        Put16(d, endPos + 8, U16(d, endPos + 10));
    if (U32(d, endPos + 16) != 0xFFFFFFFFu) {
        if (quint64(cdStart) >= 0xFFFFFFFFu)
            return aJoin.Fail(QStringLiteral("The archive is too large to be joined"));
        Put32(d, endPos + 16, quint32(cdStart));
    }
    return true;
}

} // namespace

bool KSplitArchiveComplete(const QStringList &aParts, QString *aError)
{
    TJoin join;
    // An empty list fails before Join is called. The error text is handed over only on failure,
    // and aError may be null.
    const bool ok = (!aParts.isEmpty() || join.Fail(QStringLiteral("No archive parts"))) && Join(join, aParts);
    if (!ok && aError)
        *aError = join.Error;
    return ok;
}

bool KJoinSplitArchive(const QStringList &aParts, const QString &aTarget, QString *aError)
{
    TJoin join;
    bool ok = !aParts.isEmpty() || join.Fail(QStringLiteral("No archive parts"));
    ok = ok && Join(join, aParts);
    if (ok) {
        QSaveFile out(aTarget);
        // QSaveFile replaces the target only in commit, so a short write or a full disk leaves an
        // existing file as it was.
        ok = out.open(QIODevice::WriteOnly) && out.write(join.Data) == join.Data.size() && out.commit();
        if (!ok)
            join.Error = QStringLiteral("Cannot write \"%1\": %2").arg(aTarget, out.errorString());
    }
    if (!ok && aError)
        *aError = join.Error;
    return ok;
}
