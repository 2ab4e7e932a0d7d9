// Entry names of zip archives. The input describes up to six entries (a
// flags byte, the name, a NUL, the content, a NUL); they are written as a
// sound stored archive, so that the extractor's name and link checks are
// what decides. Nothing may land outside the target folder.
//
// Flags: bit 0 made on DOS/Windows (backslashes are separators there),
// bit 1 a symbolic link (the content is its target), bit 2 a folder,
// bit 3 the name is marked UTF-8.

#include "fuzz_zip.h"

#include <zlib.h>

namespace {

void Put16(QByteArray &a, quint16 v) { a.append(char(v & 0xFF)).append(char(v >> 8)); }
void Put32(QByteArray &a, quint32 v) { Put16(a, quint16(v & 0xFFFF)); Put16(a, quint16(v >> 16)); }

struct TEntry {
    quint8 Flags = 0;
    QByteArray Name;
    QByteArray Data;
};

QByteArray StoredArchive(const QList<TEntry> &aEntries)
{
    QByteArray out;
    QByteArray directory;
    for (const TEntry &e : aEntries) {
        const quint32 offset = quint32(out.size());
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(e.Data.constData()), uInt(e.Data.size())));
        const quint16 flags = (e.Flags & 8) ? 0x0800 : 0;
        const quint8 opsys = (e.Flags & 1) ? 0 : 3;
        quint32 mode = (e.Flags & 2) ? 0120777 : (e.Flags & 4) ? 040755 : 0100644;
        const quint32 external = opsys == 3 ? mode << 16 : ((e.Flags & 4) ? 0x10 : 0x20);
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, flags);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0x21);
        Put32(out, crc);
        Put32(out, quint32(e.Data.size()));
        Put32(out, quint32(e.Data.size()));
        Put16(out, quint16(e.Name.size()));
        Put16(out, 0);
        out += e.Name;
        out += e.Data;

        Put32(directory, 0x02014b50);
        Put16(directory, quint16(opsys << 8 | 20));
        Put16(directory, 20);
        Put16(directory, flags);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0x21);
        Put32(directory, crc);
        Put32(directory, quint32(e.Data.size()));
        Put32(directory, quint32(e.Data.size()));
        Put16(directory, quint16(e.Name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, external);
        Put32(directory, offset);
        directory += e.Name;
    }
    const quint32 cdOffset = quint32(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, quint16(aEntries.size()));
    Put16(out, quint16(aEntries.size()));
    Put32(out, quint32(directory.size()));
    Put32(out, cdOffset);
    Put16(out, 0);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    FuzzInput in(aData, aSize);
    QList<TEntry> entries;
    while (!in.AtEnd() && entries.size() < 6) {
        TEntry e;
        e.Flags = in.Byte();
        e.Name = in.Until('\0').left(0xFFFF);
        e.Data = in.Until('\0');
        entries << e;
    }
    if (entries.isEmpty())
        return 0;
    FuzzUnpackAndCheck(StoredArchive(entries));
    return 0;
}
