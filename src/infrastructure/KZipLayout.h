#pragma once
// Where each entry of a zip archive lies in the file, read straight from its
// central directory: from the entry's local header to the end of its
// compressed data.
//
// A sound archive stores every entry in bytes of its own. Directory records
// that share bytes are how small archives expand without bound (ten records
// naming one stream write its content ten times), so the extractor refuses
// archives whose entries overlap. libzip does not tell where an entry lies,
// so the directory is read here; to be sure it is the directory libzip
// unpacks from, only a directory that lists exactly what libzip lists (names
// and compressed sizes, in order) counts, and every such candidate is checked.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

typedef struct zip zip_t;

class KZipLayout {
public:
    struct TSpan {
        quint64 Begin = 0; // the local header
        quint64 End = 0;   // one past the compressed data
        QByteArray Name;   // as stored, undecoded
        quint64 CompressedSize = 0;
    };

    // aZip: the same file, opened by libzip. False with Error() when no
    // directory of the file matches what libzip lists.
    bool Read(const QString &aFile, zip_t *aZip);
    QString Error() const { return FError; }

    // A pair of entries that share bytes, in any matching directory.
    bool FindOverlap(QByteArray &aFirst, QByteArray &aSecond) const;

private:
    std::vector<std::vector<TSpan>> FDirectories;
    QString FError;
};
