#pragma once
// Writes a new zip archive of a few files, each deflated at the archive's
// root under the name given, in the order given.
//
// The files are compressed side by side on up to two threads before the
// archive is assembled, so a backup of a large group file and a large note
// file takes about as long as the larger of the two. The archive is written
// under a hidden temporary name in the same folder, flushed to disk and only
// then given its name; an existing file of that name is never replaced. A
// failure leaves no archive and no temporary file behind.

#include <QList>
#include <QString>

#include <functional>
#include <stdexcept>

class KZipWriteError : public std::runtime_error {
public:
    explicit KZipWriteError(const QString &aMessage)
        : std::runtime_error(aMessage.toStdString()), FMessage(aMessage) {}
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

struct TKZipWriterEntry {
    QString Name; // the entry's name in the archive
    QString File; // the file on disk
};

class KZipWriter {
public:
    // Files up to this size are compressed in memory, side by side; larger
    // ones are streamed by libzip when the archive is written.
    static constexpr qint64 cInMemoryLimit = 64LL * 1024 * 1024;

    explicit KZipWriter(QList<TKZipWriterEntry> aEntries);
    ~KZipWriter();
    KZipWriter(const KZipWriter &) = delete;
    KZipWriter &operator=(const KZipWriter &) = delete;

    // Starts reading and compressing the files in the background; Write
    // waits for it (and starts it when nobody did). Lets a caller do other
    // work (choosing the archive's name) meanwhile.
    void Start();
    // Writes the archive aFileName (which must not exist). KZipWriteError
    // with a message for the user on any failure; nothing is left behind.
    void Write(const QString &aFileName);

private:
    struct TState;
    TState *FState;
};

// The archive's file name when aFileName (without folder) is one of the
// temporary names Write gives while it writes that archive, "." + archive
// name + "." + six letters or digits, or the one libzip takes beside it (six
// more); empty for any other name.
QString KZipWriterTemporaryOf(const QString &aFileName);
