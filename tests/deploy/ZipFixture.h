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
