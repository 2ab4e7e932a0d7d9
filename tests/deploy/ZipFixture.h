#pragma once
// Builds small zip archives with libzip, including the odd entries real
// archives can carry (absolute names, "..", links, set-user-ID bits).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>
#include <zip.h>

struct ZipFixtureEntry {
    QString Name;
    QByteArray Data;
    int Mode = -1;                     // Unix st_mode to store, -1: none
    zip_uint8_t Opsys = ZIP_OPSYS_UNIX;
    bool Stored = false;               // no compression
};

class ZipFixture {
public:
    ZipFixture &File(const QString &aName, const QByteArray &aData, int aMode = 0100644)
    {
        FEntries.append({aName, aData, aMode});
        return *this;
    }
    ZipFixture &Dir(const QString &aName, int aMode = 040755)
    {
        FEntries.append({aName.endsWith('/') ? aName : aName + '/', {}, aMode});
        return *this;
    }
    ZipFixture &Link(const QString &aName, const QByteArray &aTarget)
    {
        FEntries.append({aName, aTarget, 0120777});
        return *this;
    }
    ZipFixture &Raw(const ZipFixtureEntry &aEntry)
    {
        FEntries.append(aEntry);
        return *this;
    }

    // Writes the archive; empty string on success, else libzip's message.
    QString Write(const QString &aFile) const
    {
        QFile::remove(aFile);
        int code = 0;
        zip_t *za = zip_open(QFile::encodeName(aFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!za)
            return QStringLiteral("zip_open failed %1").arg(code);
        for (const ZipFixtureEntry &e : FEntries) {
            zip_int64_t index;
            const QByteArray name = e.Name.toUtf8();
            if (e.Name.endsWith('/') && e.Data.isEmpty() && e.Mode != 0120777) {
                index = zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8);
            } else {
                // libzip copies nothing: the data must live until zip_close.
                FKeep.append(e.Data);
                zip_source_t *src = zip_source_buffer(za, FKeep.last().constData(), FKeep.last().size(), 0);
                index = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
                if (index < 0)
                    zip_source_free(src);
            }
            if (index < 0) {
                const QString error = QString::fromUtf8(zip_strerror(za));
                zip_discard(za);
                return error;
            }
            // The fastest level keeps fixtures cheap to make; the reader does not care.
            zip_set_file_compression(za, index, e.Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, e.Stored ? 0 : 1);
            const zip_uint32_t attributes = e.Mode >= 0 ? static_cast<zip_uint32_t>(e.Mode) << 16 : 0;
            zip_file_set_external_attributes(za, index, 0, e.Opsys, attributes);
        }
        if (zip_close(za) != 0) {
            const QString error = QString::fromUtf8(zip_strerror(za));
            zip_discard(za);
            return error;
        }
        FKeep.clear();
        return {};
    }

private:
    QVector<ZipFixtureEntry> FEntries;
    mutable QList<QByteArray> FKeep;
};

// Writes an archive byte by byte, for layouts libzip never makes: several
// directory records naming one stream, sizes that lie. Entries are stored
// (not compressed), names ASCII.
class RawZip {
public:
    // A stream under its own local header; returns its number.
    int Stream(const QByteArray &aName, const QByteArray &aData)
    {
        FStreams.append({aName, aData, quint32(FBytes.size()), Crc32(aData)});
        Put32(0x04034b50);
        Put16(20);
        Put16(0);
        Put16(0); // stored
        Put16(0);
        Put16(0x21); // 1980-01-01
        Put32(FStreams.last().Crc);
        Put32(quint32(aData.size()));
        Put32(quint32(aData.size()));
        Put16(quint16(aName.size()));
        Put16(0);
        FBytes += aName + aData;
        return FStreams.size() - 1;
    }
    // A directory record for stream aStream under aName, announcing aSize
    // bytes (-1: the stream's true size).
    RawZip &Record(const QByteArray &aName, int aStream, qint64 aSize = -1)
    {
        FRecords.append({aName, aStream, aSize});
        return *this;
    }
    QByteArray Bytes() const
    {
        RawZip out(*this);
        const quint32 directory = quint32(out.FBytes.size());
        for (const TRecord &r : FRecords) {
            const TStream &stream = FStreams.at(r.Stream);
            out.Put32(0x02014b50);
            out.Put16(0x0314); // made on Unix
            out.Put16(20);
            out.Put16(0);
            out.Put16(0);
            out.Put16(0);
            out.Put16(0x21);
            out.Put32(stream.Crc);
            out.Put32(quint32(stream.Data.size()));
            out.Put32(r.Size < 0 ? quint32(stream.Data.size()) : quint32(r.Size));
            out.Put16(quint16(r.Name.size()));
            out.Put16(0);
            out.Put16(0);
            out.Put16(0);
            out.Put16(0);
            out.Put32(quint32(0100644) << 16);
            out.Put32(stream.Offset);
            out.FBytes += r.Name;
        }
        const quint32 size = quint32(out.FBytes.size()) - directory;
        out.Put32(0x06054b50);
        out.Put16(0);
        out.Put16(0);
        out.Put16(quint16(FRecords.size()));
        out.Put16(quint16(FRecords.size()));
        out.Put32(size);
        out.Put32(directory);
        out.Put16(0);
        return out.FBytes;
    }
    bool Write(const QString &aFile) const
    {
        QFile file(aFile);
        const QByteArray bytes = Bytes();
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

private:
    struct TStream {
        QByteArray Name;
        QByteArray Data;
        quint32 Offset;
        quint32 Crc;
    };
    struct TRecord {
        QByteArray Name;
        int Stream;
        qint64 Size;
    };
    static quint32 Crc32(const QByteArray &aData)
    {
        quint32 crc = 0xFFFFFFFFu;
        for (char c : aData) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }
    void Put16(quint16 aValue) { FBytes.append(char(aValue & 0xFF)).append(char(aValue >> 8)); }
    void Put32(quint32 aValue)
    {
        Put16(quint16(aValue & 0xFFFF));
        Put16(quint16(aValue >> 16));
    }

    QByteArray FBytes;
    QVector<TStream> FStreams;
    QVector<TRecord> FRecords;
};

// Data that compresses but not to nothing: words drawn from a small pseudo-
// random generator.
inline QByteArray FixtureData(int aSize, quint32 aSeed)
{
    static const char *const words[] = {"alpha ", "beta ", "gamma ", "delta ", "launcher ", "build ", "zip ", "\n",
                                        "0123 ", "kovra ", "x", "yz "};
    QByteArray out;
    out.reserve(aSize + 16);
    quint32 state = aSeed * 2654435761u + 1;
    while (out.size() < aSize) {
        state = state * 1664525u + 1013904223u;
        if ((state >> 28) == 0)
            out.append(static_cast<char>(state >> 8));
        else
            out.append(words[(state >> 16) % 12]);
    }
    out.truncate(aSize);
    return out;
}
