/*
 * Builds a zip archive in two phases: worker threads read and deflate the files, then the calling
 * thread assembles the result. Start launches the workers, each filling TPacked records that no
 * other worker touches. Write starts them if needed, waits for them, and feeds the records to
 * libzip in the order of the entries. The archive grows under a temporary name and gets its real
 * one only when complete. Errors in workers are stored as text and raised by Write.
 */
#include "maintenance/Kovra.Launcher.ZipWriter.h"

#include "infrastructure/KZipLibrary.h"
#include "infrastructure/Kovra.Utils.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QString SysError(int aErrno) { return QString::fromLocal8Bit(strerror(aErrno)); }

// One file, read and deflated (or left for libzip to stream when large).
struct TPacked {
    // Workers fill the fields below; Write reads them only after Join.
    TKZipWriterEntry Entry;
    bool Streamed = false;
    QByteArray Data; // raw deflate
    // The length before compression; Data.size() is the compressed length.
    qint64 Size = 0;
    uLong Crc = 0;
    time_t MTime = 0;
    // Permission bits only; this default stays when stat fails.
    mode_t Mode = 0644;
    // Not empty when packing failed. It is kept as text because an exception leaving a thread
    // function would end the program.
    QString Error;
};

// Runs on a worker thread and reports through aPacked.Error only.
void Pack(TPacked &aPacked)
{
    QFile file(aPacked.Entry.File);
    const QFileInfo info(file);
    aPacked.MTime = info.lastModified().toSecsSinceEpoch();
    struct stat st {};
    if (::stat(QFile::encodeName(aPacked.Entry.File).constData(), &st) == 0)
        aPacked.Mode = st.st_mode & 0777;
    // Time and mode are already set at this point, since Write needs the mode for streamed files
    // too.
    if (info.size() > KZipWriter::cInMemoryLimit) {
        aPacked.Streamed = true;
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        aPacked.Error = QStringLiteral("Cannot read \"%1\": %2").arg(aPacked.Entry.File, file.errorString());
        return;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        aPacked.Error = QStringLiteral("Cannot read \"%1\": %2").arg(aPacked.Entry.File, file.errorString());
        return;
    }
    aPacked.Size = content.size();
    // A zip entry stores the checksum of the uncompressed bytes, so it is taken from content and
    // not from Data.
    aPacked.Crc = crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(content.constData()),
                          static_cast<z_size_t>(content.size()));
    z_stream zs {};
    // Raw deflate (no zlib header) at the level zip tools use by default.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        aPacked.Error = QStringLiteral("Cannot compress \"%1\".").arg(aPacked.Entry.File);
        return;
    }
    // deflateBound gives the largest possible output, so one deflate call with Z_FINISH can
    // complete the stream.
    aPacked.Data.resize(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(content.size()))));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.constData()));
    zs.avail_in = static_cast<uInt>(content.size());
    zs.next_out = reinterpret_cast<Bytef *>(aPacked.Data.data());
    zs.avail_out = static_cast<uInt>(aPacked.Data.size());
    const int result = deflate(&zs, Z_FINISH);
    // Cuts the buffer from that bound to the bytes really produced; its size later becomes
    // comp_size.
    aPacked.Data.resize(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    if (result != Z_STREAM_END) {
        aPacked.Data.clear();
        aPacked.Error = QStringLiteral("Cannot compress \"%1\".").arg(aPacked.Entry.File);
    }
}

// Hands libzip the data deflated above: its statistics say "deflated", so
// libzip copies it as it is instead of compressing again.
struct TPackedSource {
    // Borrowed from FState->Packed, which must stay in place until libzip has closed or discarded
    // the archive.
    const TPacked *Packed;
    zip_uint64_t Pos = 0;
    zip_error_t Error;
};

// Called by libzip with one command at a time; aState is the TPackedSource made in Write.
zip_int64_t PackedCallback(void *aState, void *aData, zip_uint64_t aLength, zip_source_cmd_t aCommand)
{
    auto *state = static_cast<TPackedSource *>(aState);
    const TPacked &packed = *state->Packed;
    switch (aCommand) {
    case ZIP_SOURCE_OPEN:
        // Rewinds, so the source can be opened and read more than once.
        state->Pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t left = static_cast<zip_uint64_t>(packed.Data.size()) - state->Pos;
        // With 10 bytes of data and a buffer of 8, successive reads return 8, 2 and then 0, which
        // tells libzip the data has ended.
        const zip_uint64_t n = std::min(left, aLength);
        std::memcpy(aData, packed.Data.constData() + state->Pos, n);
        state->Pos += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(aData);
        KZip().StatInit(st);
        // libzip uses only the fields flagged here, so a flag and its assignment below belong
        // together.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME
            | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = static_cast<zip_uint64_t>(packed.Size);
        st->comp_size = static_cast<zip_uint64_t>(packed.Data.size());
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->crc = static_cast<zip_uint32_t>(packed.Crc);
        st->mtime = packed.MTime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return KZip().ErrorToData(&state->Error, aData, aLength);
    case ZIP_SOURCE_FREE:
        // The source owns the state, and this is the last command it receives; nothing may use
        // state afterwards.
        KZip().ErrorFini(&state->Error);
        delete state;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // The list ends with -1. Seeking is not offered, so libzip reads the data from start to
        // end.
        return KZip().SourceMakeCommandBitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        KZip().ErrorSet(&state->Error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The end record of an archive without entries: libzip writes no file at
// all for one.
const char cEmptyArchive[22] = {'P', 'K', 5, 6};

// Gives the finished file its name unless that name exists by now.
int RenameNoReplace(const QByteArray &aFrom, const QByteArray &aTo)
{
    // The flag makes the test and the rename one step, so a file created meanwhile is not
    // overwritten.
    if (::renameat2(AT_FDCWD, aFrom.constData(), AT_FDCWD, aTo.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Other errors, such as EEXIST for a taken name, go back to the caller as they are.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the flag: a link fails on an existing name too.
    if (::link(aFrom.constData(), aTo.constData()) != 0)
        return errno;
    ::unlink(aFrom.constData());
    return 0;
}

} // namespace

struct KZipWriter::TState {
    // Must not grow or shrink once Start has run: the workers index into it and the libzip sources
    // point at its elements.
    std::vector<TPacked> Packed;
    std::vector<std::thread> Workers;
    bool Started = false;

    void Join()
    {
        for (auto &worker : Workers)
            worker.join();
        // Makes a second Join harmless, as Write and the destructor both call it.
        Workers.clear();
    }
};

KZipWriter::KZipWriter(QList<TKZipWriterEntry> aEntries) : FState(new TState)
{
    for (const TKZipWriterEntry &entry : aEntries) {
        TPacked packed;
        packed.Entry = entry;
        FState->Packed.push_back(std::move(packed));
    }
}

KZipWriter::~KZipWriter()
{
    // The workers use FState, so it can be deleted only after they have ended. Destroying a thread
    // that was not joined would also end the program.
    FState->Join();
    delete FState;
}

// Returns without waiting. Calling it ahead of Write lets the packing run in the background;
// further calls do nothing.
void KZipWriter::Start()
{
    if (FState->Started)
        return;
    FState->Started = true;
    // Largest first, each thread taking the next file when done.
    std::vector<size_t> order(FState->Packed.size());
    // Indices are sorted instead of the records, because the order of Packed decides the order in
    // the archive.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::vector<qint64> sizes;
    for (const TPacked &packed : FState->Packed)
        sizes.push_back(QFileInfo(packed.Entry.File).size());
    // Sizes 5, 90 and 30 give the order 1, 2, 0. Taking long jobs first keeps one from starting
    // late while the other thread has nothing left.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
    // Two threads at most, and no more than there are files: eight cores and one file give one
    // thread, an empty list gives none.
    const int threads = std::min<int>(std::max(1, std::min(2, QThread::idealThreadCount())), int(order.size()));
    // Shared ownership keeps the counter alive after Start returns. Its atomic increment hands
    // each index to exactly one worker.
    auto next = std::make_shared<std::atomic<size_t>>(0);
    for (int t = 0; t < threads; ++t)
        FState->Workers.emplace_back([this, order, next] {
            for (size_t i = (*next)++; i < order.size(); i = (*next)++)
                Pack(FState->Packed[order[i]]);
        });
}

// Blocks until the workers are done, then writes the archive. It raises KZipWriteError on failure,
// also when aFileName already exists.
void KZipWriter::Write(const QString &aFileName)
{
    Start();
    FState->Join();
    // Checked before a temporary file is made; with several failures the first in entry order is
    // reported.
    for (const TPacked &packed : FState->Packed)
        if (!packed.Error.isEmpty())
            throw KZipWriteError(packed.Error);

    const QFileInfo target(aFileName);
    const QString folder = target.absolutePath();
    // KZipWriterTemporaryOf knows this name.
    QByteArray temp = QFile::encodeName(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    // Replaces the six X characters in temp and creates the file in the target's folder, where the
    // later rename stays on one file system.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw KZipWriteError(QStringLiteral("Cannot write the archive \"%1\": %2").arg(aFileName, SysError(errno)));
    // Removes the temporary file on every way out, including the exceptions below, until Keep is
    // set.
    struct TTempFile {
        QByteArray Path;
        bool Keep = false;
        ~TTempFile()
        {
            if (!Keep)
                ::unlink(Path.constData());
        }
    } tempFile{temp};
    auto fail = [&](const QString &aWhy) {
        throw KZipWriteError(QStringLiteral("Cannot write the archive \"%1\": %2").arg(aFileName, aWhy));
    };

    if (FState->Packed.empty()) {
        const ssize_t n = ::write(fd, cEmptyArchive, sizeof(cEmptyArchive));
        // Saved at once, since close may change errno.
        const int err = errno;
        ::close(fd);
        if (n != ssize_t(sizeof(cEmptyArchive)))
            fail(n < 0 ? SysError(err) : QStringLiteral("the disk is full"));
    } else {
        ::close(fd);
        int code = 0;
        zip_t *zip = KZip().Open(temp.constData(), ZIP_TRUNCATE, &code);
        if (!zip) {
            zip_error_t error;
            KZip().ErrorInitWithCode(&error, code);
            const QString text = QString::fromUtf8(KZip().ErrorStrerror(&error));
            KZip().ErrorFini(&error);
            fail(text);
        }
        // The caller's text is copied out of zip before Discard frees it. Like fail, this does not
        // return.
        auto discard = [&](const QString &aWhy) {
            KZip().Discard(zip);
            fail(aWhy);
        };
        for (const TPacked &packed : FState->Packed) {
            zip_source_t *source = nullptr;
            if (packed.Streamed) {
                // Start 0 and length -1 take the whole file, which libzip reads when the archive
                // is closed.
                source = KZip().SourceFile(zip, QFile::encodeName(packed.Entry.File).constData(), 0, -1);
            } else {
                auto *state = new TPackedSource{&packed, 0, {}};
                KZip().ErrorInit(&state->Error);
                source = KZip().SourceFunction(zip, PackedCallback, state);
                // Without a source, no ZIP_SOURCE_FREE will ever come, so the state is freed here.
                if (!source) {
                    KZip().ErrorFini(&state->Error);
                    delete state;
                }
            }
            if (!source)
                discard(QString::fromUtf8(KZip().Strerror(zip)));
            // With the overwrite flag, a later entry of the same name replaces the earlier one
            // instead of failing.
            const zip_int64_t index = KZip().FileAdd(zip, packed.Entry.Name.toUtf8().constData(), source,
                                                   ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                // Only a successful FileAdd takes over the source; after a failure it still
                // belongs to this code.
                KZip().SourceFree(source);
                discard(QString::fromUtf8(KZip().Strerror(zip)));
            }
            // Packed entries need no setting, since they arrive deflated.
            if (packed.Streamed)
                KZip().SetFileCompression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
            // Unix zip tools keep the file mode in the upper 16 bits: a regular file with 0644 is
            // 0x81A4, stored as 0x81A40000.
            KZip().FileSetExternalAttributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFREG | packed.Mode) << 16);
        }
        // The real work happens here: libzip calls PackedCallback and reads the streamed files. A
        // failed Close leaves zip allocated, so it must still be discarded.
        if (KZip().Close(zip) != 0)
            discard(QString::fromUtf8(KZip().Strerror(zip)));
    }
    // Done before the rename, so that a failure here keeps the final name from appearing.
    if (!KSyncFile(temp))
        fail(SysError(errno));
    const int err = RenameNoReplace(temp, QFile::encodeName(aFileName));
    if (err != 0)
        fail(SysError(err));
    // From here the temporary name is gone and the destructor has nothing to remove.
    tempFile.Keep = true;
    KSyncFolder(folder);
}

// Takes a bare file name: ".a.zip.Ab12Cd" and ".a.zip.Ab12Cd.x9Y8z7" both give "a.zip", any other
// form an empty string. The lazy group matters in the second case, as a greedy one would keep
// ".Ab12Cd" in the result.
QString KZipWriterTemporaryOf(const QString &aFileName)
{
    // mkstemp's six characters, and libzip's own "%s.XXXXXX" when it
    // rewrites the temporary archive.
    static const QRegularExpression temporary(QStringLiteral("^\\.(.+?)\\.[A-Za-z0-9]{6}(\\.[A-Za-z0-9]{6})?$"));
    const QRegularExpressionMatch match = temporary.match(aFileName);
    return match.hasMatch() ? match.captured(1) : QString();
}
