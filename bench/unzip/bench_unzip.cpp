// Unpacks a build-sized archive (about 200 MB in about 2,000 entries) with
// KZipExtractor and with Info-ZIP "unzip -q", alternating, and prints the
// ratio of the best times. Target: at most 0.8.

#include "infrastructure/KZipExtractor.h"

#include "common/KBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

// The total is 209,715,200 bytes, so an entry averages about 105 KB.
constexpr int cEntries = 2000;
constexpr qint64 cTotalBytes = 200LL * 1024 * 1024;

// Text-like material that deflates to roughly a third: words in random order
// with some raw bytes mixed in.
QByteArray MakePool(std::mt19937 &aRandom)
{
    static const char *const words[] = {"launcher ", "build ", "version ", "release ", "module ", "kovra ",
                                        "return ", "if (", ") {\n", "}\n", "0x", "static ", "const ", "int ",
                                        "QString ", "void ", "= ", "; ", "// ", "\n    "};
    QByteArray pool;
    pool.reserve(8 * 1024 * 1024 + 64);
    // One draw in eight, when the low three bits are zero, adds six raw bytes; the others add one
    // of the 20 words. The last piece may run past 8 MiB by a few bytes, which the 64 spare bytes
    // reserved above take without a reallocation.
    while (pool.size() < 8 * 1024 * 1024) {
        const quint32 r = aRandom();
        if ((r & 7) == 0)
            for (int i = 0; i < 6; ++i)
                pool.append(static_cast<char>(aRandom()));
        else
            pool.append(words[r % 20]);
    }
    return pool;
}

bool MakeArchive(const QString &aFile)
{
    // The fixed seed makes the generator repeat the same numbers each time the archive is made.
    std::mt19937 random(20261216);
    const QByteArray pool = MakePool(random);
    // Sizes spread like a build: many small files, a few big ones.
    std::vector<qint64> sizes(cEntries);
    std::exponential_distribution<double> spread(1.0);
    double sum = 0;
    std::vector<double> weights(cEntries);
    // The added 0.05 keeps a draw near zero from giving an almost empty file. The weights average
    // about 1.05 and sum to about 2,100, so the smallest entry is about 5 KB.
    for (auto &w : weights)
        sum += (w = spread(random) + 0.05);
    for (int i = 0; i < cEntries; ++i)
        sizes[i] = std::max<qint64>(1, static_cast<qint64>(weights[i] / sum * cTotalBytes));

    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(aFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        return false;
    // libzip does not copy the buffers and reads them only in zip_close, so every entry's bytes
    // must stay alive here until then.
    std::vector<QByteArray> keep;
    keep.reserve(cEntries);
    for (int i = 0; i < cEntries; ++i) {
        QByteArray data;
        data.reserve(sizes[i]);
        // Each entry is joined from random pool slices of up to 4096 bytes: 10,000 bytes become
        // 4096, 4096 and 1808. The modulo keeps a full slice inside the pool.
        while (data.size() < sizes[i]) {
            const int from = static_cast<int>(random() % (pool.size() - 4096));
            data.append(pool.constData() + from, std::min<qint64>(4096, sizes[i] - data.size()));
        }
        keep.push_back(data);
        const QByteArray name =
            QStringLiteral("product/module%1/sub%2/file%3.bin").arg(i % 40).arg(i % 7).arg(i).toUtf8();
        zip_source_t *src = zip_source_buffer(za, keep.back().constData(), keep.back().size(), 0);
        const zip_int64_t index = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
        // A source belongs to the archive only once zip_file_add succeeds, so after a failure it
        // is freed here. zip_discard then drops the archive without writing it.
        if (index < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        // The upper 16 bits hold the Unix mode, here a regular file with rw-r--r--.
        zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, (0100644u) << 16);
    }
    // Compressing and writing happen in this call, so it is where a full disk would show.
    return zip_close(za) == 0;
}

// Set once by main before the first run and read by TimeOurs.
int gThreads = 0;

using KBench::CpuSeconds;

// Returns nanoseconds, or -1 on failure. Constructing the extractor is part of the time.
qint64 TimeOurs(const QString &aArchive, const QString &aTarget)
{
    QElapsedTimer timer;
    timer.start();
    KZipExtractor extractor(aArchive);
    extractor.SetThreadCount(gThreads);
    if (!extractor.Extract(aTarget)) {
        fprintf(stderr, "KZipExtractor failed: %s\n", qPrintable(extractor.ErrorText()));
        return -1;
    }
    return timer.nsecsElapsed();
}

qint64 TimeUnzip(const QString &aArchive, const QString &aTarget)
{
    QElapsedTimer timer;
    timer.start();
    // execute blocks until unzip ends, so the time includes starting the process. A negative code
    // means it could not start or crashed.
    const int rc = QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-q"), aArchive, QStringLiteral("-d"), aTarget});
    if (rc != 0) {
        fprintf(stderr, "unzip failed (%d)\n", rc);
        return -1;
    }
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char **argv)
{
    std::unique_ptr<QTemporaryDir> tmp;
    QCoreApplication app(argc, argv);
    const QString work = KBench::WorkFolder(argc, argv, tmp);
    const int runs = KBench::IntArgument(argc, argv, 2, 3);
    gThreads = KBench::IntArgument(argc, argv, 3, 0, 0);
    const QString archive = work + QStringLiteral("/bench-build.zip");
    // An existing archive is reused as it is, so after changing the constants or MakePool, delete
    // it to have a new one made.
    if (!QFileInfo::exists(archive)) {
        printf("making %s ...\n", qPrintable(archive));
        fflush(stdout);
        if (!MakeArchive(archive)) {
            fprintf(stderr, "cannot make the archive\n");
            return 1;
        }
    }
    printf("archive: %.1f MB on disk, %d entries, %.1f MB unpacked\n", QFileInfo(archive).size() / 1048576.0,
           cEntries, cTotalBytes / 1048576.0);

    std::vector<qint64> ours, theirs;
    for (int run = 0; run < runs; ++run) {
        const QString outOurs = work + QStringLiteral("/out-ours"), outUnzip = work + QStringLiteral("/out-unzip");
        // Leftovers of an interrupted run must go first, as unzip would ask before overwriting
        // files.
        QDir(outOurs).removeRecursively();
        QDir(outUnzip).removeRecursively();
        // Alternate who goes first so neither always meets a warm cache.
        const bool oursFirst = run % 2 == 0;
        qint64 a = 0, b = 0;
        double cpuOurs = 0, cpuUnzip = 0;
        auto ourRun = [&] {
            const double before = CpuSeconds(RUSAGE_SELF);
            a = TimeOurs(archive, outOurs);
            cpuOurs = CpuSeconds(RUSAGE_SELF) - before;
        };
        auto unzipRun = [&] {
            // RUSAGE_CHILDREN counts only children that have ended and been waited for, which
            // execute has done by the second reading.
            const double before = CpuSeconds(RUSAGE_CHILDREN);
            b = TimeUnzip(archive, outUnzip);
            cpuUnzip = CpuSeconds(RUSAGE_CHILDREN) - before;
        };
        if (oursFirst) {
            ourRun();
            unzipRun();
        } else {
            unzipRun();
            ourRun();
        }
        if (a < 0 || b < 0)
            return 1;
        ours.push_back(a);
        theirs.push_back(b);
        printf("run %d: KZipExtractor %.3f s (cpu %.2f s), unzip -q %.3f s (cpu %.2f s), ratio %.3f\n", run + 1,
               a / 1e9, cpuOurs, b / 1e9, cpuUnzip, double(a) / double(b));
        fflush(stdout);
        QDir(outOurs).removeRecursively();
        QDir(outUnzip).removeRecursively();
    }
    // The best times may come from different runs, so their ratio need not match one printed
    // above.
    const qint64 bestOurs = KBench::Best(ours), bestTheirs = KBench::Best(theirs);
    const qint64 medOurs = KBench::Median(ours), medTheirs = KBench::Median(theirs);
    printf("best:   KZipExtractor %.3f s, unzip -q %.3f s, ratio %.3f (target <= 0.8)\n", bestOurs / 1e9,
           bestTheirs / 1e9, double(bestOurs) / double(bestTheirs));
    printf("median: KZipExtractor %.3f s, unzip -q %.3f s, ratio %.3f\n", medOurs / 1e9, medTheirs / 1e9,
           double(medOurs) / double(medTheirs));
    // The recorded result takes the medians, in milliseconds, not the best times. The exit code
    // stays 0 even when the target is missed.
    KBench::Result("unzip", medOurs / 1e6, "ms", "unzip", medTheirs / 1e6, 0.8);
    return 0;
}
