#pragma once
// A settings folder for backup and restore tests, archives read back with
// libzip, and archives made by hand (odd names, links, false sizes).

#include "common/KTestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <zip.h>

#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

struct TKZipEntryRead {
    QString Name;
    quint16 Method = 0;
    QByteArray Data;
    bool ReadOk = false;
};

// The entries in archive order, their method and content (libzip checks
// each CRC while reading).
inline QList<TKZipEntryRead> ReadZip(const QString &aFile, QString *aError = nullptr)
{
    QList<TKZipEntryRead> entries;
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(aFile).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) {
        if (aError)
            *aError = QStringLiteral("cannot open (libzip error %1)").arg(code);
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
        TKZipEntryRead entry;
        entry.Name = QString::fromUtf8(st.name);
        entry.Method = st.comp_method;
        entry.Data.resize(static_cast<qsizetype>(st.size));
        zip_file_t *file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        if (file) {
            const zip_int64_t n = zip_fread(file, entry.Data.data(), st.size);
            char extra;
            entry.ReadOk = n == zip_int64_t(st.size) && zip_fread(file, &extra, 1) == 0;
            zip_fclose(file);
        }
        entries.append(entry);
    }
    zip_discard(zip);
    return entries;
}

struct TKZipEntryWrite {
    QByteArray Name;
    QByteArray Data;
    quint32 UnixMode = 0100644; // S_IFLNK | 0777 for a link (Data is its target)
};

// An archive written by libzip exactly as given (names taken as they are).
inline bool WriteZip(const QString &aFile, const QList<TKZipEntryWrite> &aEntries)
{
    int code = 0;
    QFile::remove(aFile);
    zip_t *zip = zip_open(QFile::encodeName(aFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return false;
    for (const TKZipEntryWrite &entry : aEntries) {
        zip_source_t *source = zip_source_buffer(zip, entry.Data.constData(), entry.Data.size(), 0);
        const zip_int64_t index = zip_file_add(zip, entry.Name.constData(), source, ZIP_FL_ENC_RAW);
        if (index < 0) {
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
        zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         entry.UnixMode << 16);
    }
    return zip_close(zip) == 0;
}

// Runs aCheck in a child process as "nobody" when we are root (root writes
// through read-only folders), with an optional limit on the size of any
// file written (a full disk, as the writer sees it). Returns its exit code.
inline int RunLimited(const std::function<int()> &aCheck, bool aAsNobody, qint64 aFileSizeLimit = -1)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (aAsNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(200);
        if (aFileSizeLimit >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {static_cast<rlim_t>(aFileSizeLimit), static_cast<rlim_t>(aFileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        _exit(aCheck());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Names in a folder, hidden ones included.
inline QStringList FolderEntries(const QString &aFolder)
{
    return QDir(aFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
