#pragma once
// Shared by the fuzz targets: a scratch folder per process on a memory file
// system (targets that read files write the input there), and a check that
// stops the run the way a crash does, so libFuzzer keeps the input.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#define FUZZ_CHECK(cond)                                                                                \
    do {                                                                                                \
        if (!(cond)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond);           \
            std::abort();                                                                               \
        }                                                                                               \
    } while (0)

inline QString FuzzScratch()
{
    // The folder goes with the process, however it ends normally.
    struct TScratch {
        QString Path;
        TScratch()
        {
            // run.sh names a folder it removes after the target, also when
            // the run ends in a crash.
            const QString given = qEnvironmentVariable("KOVRA_FUZZ_SCRATCH");
            const QString base = !given.isEmpty() ? given
                : QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
            Path = QStringLiteral("%1/kovra-fuzz-%2").arg(base).arg(::getpid());
            QDir(Path).removeRecursively();
            QDir().mkpath(Path);
        }
        ~TScratch() { QDir(Path).removeRecursively(); }
    };
    static const TScratch scratch;
    return scratch.Path;
}

inline QString FuzzWriteFile(const QString &aName, const QByteArray &aBytes)
{
    const QString path = FuzzScratch() + QLatin1Char('/') + aName;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(aBytes) != aBytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

// Reads the fuzz input as a sequence of small fields.
class FuzzInput {
public:
    FuzzInput(const uint8_t *aData, size_t aSize) : FData(aData), FSize(aSize) {}
    bool AtEnd() const { return FPos >= FSize; }
    uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    // Bytes up to the next aStop (taken away) or the end.
    QByteArray Until(char aStop)
    {
        const size_t start = FPos;
        while (FPos < FSize && FData[FPos] != uint8_t(aStop))
            ++FPos;
        QByteArray out(reinterpret_cast<const char *>(FData + start), int(FPos - start));
        if (FPos < FSize)
            ++FPos;
        return out;
    }
    QByteArray Rest()
    {
        QByteArray out(reinterpret_cast<const char *>(FData + FPos), int(FSize - FPos));
        FPos = FSize;
        return out;
    }

private:
    const uint8_t *FData;
    size_t FSize;
    size_t FPos = 0;
};
