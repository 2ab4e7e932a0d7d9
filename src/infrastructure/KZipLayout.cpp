/*
 * Parses a zip archive's directory straight from the file's bytes, to find entries that occupy the
 * same bytes. KZipLayout::Read searches the tail of the file for end records; ReadDirectory turns
 * each into a list of spans, running from an entry's local header to the end of its data.
 * ListsWhatLibzipLists then keeps only lists that agree with what the open libzip handle reports.
 * The survivors are stored in FDirectories, which FindOverlap searches, so its answer means
 * something only after Read has returned true.
 */
#include "infrastructure/KZipLayout.h"
#include "infrastructure/KZipLibrary.h"
#include "infrastructure/KZipRecords.h"

#include <QFile>

#include <algorithm>

namespace {

using namespace kzip;

// The end record sits in the last 64 KiB of comment after it; libzip looks
// no further back either.
constexpr qint64 cEndSearch = cEndSize + 0xFFFF + cLocatorSize;
// The directory is read into memory in one piece, so a larger announced size is refused before the
// read.
constexpr quint64 cMaxDirectory = quint64(1) << 30;

// Succeeds only if all aLength bytes were read, so callers can index into aOut without further
// checks. aPos is compared unsigned before the cast, which refuses positions too large for qint64.
bool ReadAt(QFile &aFile, quint64 aPos, qint64 aLength, QByteArray &aOut)
{
    if (aPos > quint64(aFile.size()) || !aFile.seek(qint64(aPos)))
        return false;
    aOut = aFile.read(aLength);
    return aOut.size() == aLength;
}

// The zip64 sizes and offset stand in for fields that hold all ones.
void ApplyZip64(const QByteArray &aExtra, quint64 &aUncompressed, quint64 &aCompressed, quint64 &aOffset)
{
    // The extra data is a chain of blocks, each with a two-byte id, a two-byte length and then its
    // content. Other ids are skipped by their length.
    int pos = 0;
    while (pos + 4 <= aExtra.size()) {
        const quint16 id = U16(aExtra.constData() + pos);
        const int length = U16(aExtra.constData() + pos + 2);
        const int begin = pos + 4;
        // A block may claim more bytes than there are; end stops at the real data.
        const int end = std::min<int>(begin + length, aExtra.size());
        if (id == 0x0001) {
            int p = begin;
            for (quint64 *field : {&aUncompressed, &aCompressed, &aOffset}) {
                // The block holds values only for the fields that are all ones, in this fixed
                // order, so p moves on only for those. If the uncompressed size is 500 and the
                // other two are all ones, the first eight bytes are the compressed size and the
                // next eight the offset.
                if (*field != 0xFFFFFFFFu)
                    continue;
                if (p + 8 > end)
                    break;
                *field = U64(aExtra.constData() + p);
                p += 8;
            }
            return;
        }
        pos = begin + length;
    }
}

// The directory of aCount entries an end record at aEndPos names; false when
// it does not read as one. Counting first keeps the end records a comment can
// fake from costing a read of the directory each.
bool ReadDirectory(QFile &aFile, quint64 aEndPos, quint64 aCount, std::vector<KZipLayout::TSpan> &aSpans)
{
    // Read passes the same vector for each candidate. After a false return it may hold part of a
    // list and must not be used.
    aSpans.clear();
    const quint64 fileSize = quint64(aFile.size());
    QByteArray end;
    if (!ReadAt(aFile, aEndPos, cEndSize, end) || U32(end.constData()) != cEndSig)
        return false;
    if (U16(end.constData() + 4) != 0 || U16(end.constData() + 6) != 0)
        return false; // split over several disks
    quint64 count = U16(end.constData() + 10);
    quint64 size = U32(end.constData() + 12);
    quint64 offset = U32(end.constData() + 16);
    QByteArray locator;
    // The zip64 locator, if there is one, lies directly before the end record and names the
    // position of the zip64 end record. That record's values then replace all three read above; a
    // locator leading to anything else rejects the candidate.
    if (aEndPos >= quint64(cLocatorSize) && ReadAt(aFile, aEndPos - cLocatorSize, cLocatorSize, locator)
        && U32(locator.constData()) == cLocator64Sig) {
        QByteArray end64;
        if (!ReadAt(aFile, U64(locator.constData() + 8), cEnd64Size, end64) || U32(end64.constData()) != cEnd64Sig)
            return false;
        count = U64(end64.constData() + 32);
        size = U64(end64.constData() + 40);
        offset = U64(end64.constData() + 48);
    }
    // offset is tested first so that fileSize - offset cannot wrap around. The last test bounds
    // count before reserve() relies on it: a size of two and a half fixed records allows at most
    // two entries.
    if (count != aCount || offset > fileSize || size > fileSize - offset || size > cMaxDirectory
        || count > size / cCentralSize)
        return false;
    QByteArray directory;
    if (!ReadAt(aFile, offset, qint64(size), directory))
        return false;

    aSpans.reserve(count);
    qint64 pos = 0;
    for (quint64 i = 0; i < count; ++i) {
        if (pos + cCentralSize > directory.size())
            return false;
        const char *record = directory.constData() + pos;
        if (U32(record) != cCentralSig)
            return false;
        quint64 compressed = U32(record + 20);
        quint64 uncompressed = U32(record + 24);
        const int nameLength = U16(record + 28);
        const int extraLength = U16(record + 30);
        const int commentLength = U16(record + 32);
        quint64 local = U32(record + 42);
        // The fixed part was checked above; this covers the three variable parts, whose lengths
        // come from the record itself, before mid() cuts them out.
        if (pos + cCentralSize + nameLength + extraLength + commentLength > directory.size())
            return false;
        ApplyZip64(directory.mid(pos + cCentralSize + nameLength, extraLength), uncompressed, compressed, local);
        KZipLayout::TSpan span;
        span.Name = directory.mid(pos + cCentralSize, nameLength);
        span.Begin = local;
        span.CompressedSize = compressed;
        aSpans.push_back(span);
        pos += cCentralSize + nameLength + extraLength + commentLength;
    }
    for (KZipLayout::TSpan &span : aSpans) {
        QByteArray header;
        if (!ReadAt(aFile, span.Begin, cLocalSize, header) || U32(header.constData()) != cLocalSig)
            return false;
        // The local header has its own name and extra lengths, which may differ from the
        // directory's, so the data's start must come from there. A header at 1000 with its 30
        // fixed bytes, a name of 8 and an extra of 20 puts the data at 1058; 500 compressed bytes
        // then give an End of 1558.
        const quint64 dataBegin = span.Begin + cLocalSize + U16(header.constData() + 26) + U16(header.constData() + 28);
        // Testing the size alone first keeps the sum from overflowing.
        if (span.CompressedSize > fileSize || dataBegin + span.CompressedSize > fileSize)
            return false;
        span.End = dataBegin + span.CompressedSize;
    }
    return true;
}

// Compares by position, so the order must agree as well as the names and compressed sizes. Names
// are fetched raw because the spans hold the stored bytes, without any conversion of encoding.
bool ListsWhatLibzipLists(const std::vector<KZipLayout::TSpan> &aSpans, zip_t *aZip)
{
    const zip_int64_t count = KZip().GetNumEntries(aZip, 0);
    if (count < 0 || quint64(count) != aSpans.size())
        return false;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = KZip().GetName(aZip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        zip_stat_t st;
        KZip().StatInit(&st);
        // libzip marks in valid which fields it filled in; comp_size means nothing without its
        // flag.
        if (!name || KZip().StatIndex(aZip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_COMP_SIZE))
            return false;
        const KZipLayout::TSpan &span = aSpans[size_t(i)];
        // QByteArray(name) ends at the first zero byte, so a stored name containing one never
        // matches and the directory is rejected.
        if (QByteArray(name) != span.Name || st.comp_size != span.CompressedSize)
            return false;
    }
    return true;
}

} // namespace

// aZip must be an open handle on the same file; it is only queried here. On false, FError holds
// the reason.
bool KZipLayout::Read(const QString &aFile, zip_t *aZip)
{
    FDirectories.clear();
    FError.clear();
    QFile file(aFile);
    if (!file.open(QIODevice::ReadOnly)) {
        FError = file.errorString();
        return false;
    }
    const qint64 size = file.size();
    const qint64 tailStart = std::max<qint64>(0, size - cEndSearch);
    QByteArray tail;
    if (!ReadAt(file, quint64(tailStart), size - tailStart, tail)) {
        FError = file.errorString();
        return false;
    }
    const zip_int64_t count = KZip().GetNumEntries(aZip, 0);
    if (count < 0) {
        FError = QString::fromUtf8(KZip().Strerror(aZip));
        return false;
    }
    // Every end record libzip might choose.
    std::vector<TSpan> spans;
    // Goes from the last signature to the first. The test for at > 0 is needed because lastIndexOf
    // takes a start of -1 as the end of the data, which would begin the search again forever.
    for (int at = tail.lastIndexOf("PK\x05\x06"); at >= 0; at = at > 0 ? tail.lastIndexOf("PK\x05\x06", at - 1) : -1)
        if (ReadDirectory(file, quint64(tailStart + at), quint64(count), spans) && ListsWhatLibzipLists(spans, aZip))
            FDirectories.push_back(spans);
    // An archive without entries still passes: its matching directory is stored as an empty list,
    // so FDirectories itself is not empty.
    if (FDirectories.empty()) {
        FError = QStringLiteral("its directory does not describe its entries");
        return false;
    }
    return true;
}

// Checks each stored directory on its own and stops at the first overlap. The two names are raw
// archive bytes and are set only when it returns true.
bool KZipLayout::FindOverlap(QByteArray &aFirst, QByteArray &aSecond) const
{
    for (const std::vector<TSpan> &directory : FDirectories) {
        std::vector<const TSpan *> byBegin;
        byBegin.reserve(directory.size());
        for (const TSpan &span : directory)
            byBegin.push_back(&span);
        std::sort(byBegin.begin(), byBegin.end(), [](const TSpan *a, const TSpan *b) { return a->Begin < b->Begin; });
        // Sorted by start, an overlap always involves the entry reaching
        // furthest so far.
        const TSpan *reach = nullptr;
        for (const TSpan *span : byBegin) {
            // End is one past the last byte, so entries that merely touch are fine: after an End
            // of 1558, a Begin of 1558 passes and 1557 is reported. Two entries naming the same
            // local header have equal Begins and are caught here too.
            if (reach && span->Begin < reach->End) {
                aFirst = reach->Name;
                aSecond = span->Name;
                return true;
            }
            if (!reach || span->End > reach->End)
                reach = span;
        }
    }
    return false;
}
