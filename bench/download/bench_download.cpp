// Download and copy speed of the download manager, as ratios to curl and cp
// measured in the same run on the same files.
//
//   bench_download <size in MB> <work folder> <loopback server script> [rounds=5]

#include "maintenance/Kovra.UI.Downloader.h"

#include "common/KBench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

bool MakeSource(const QString &aPath, qint64 aBytes)
{
    QFile file(aPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator random(42);
    for (qint64 done = 0; done < aBytes; done += block.size()) {
        // Refilled for each block, so the payload does not repeat itself every megabyte.
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (file.write(block.constData(), qMin<qint64>(block.size(), aBytes - done)) < 0)
            return false;
    }
    return true;
}

// One timed step: the target removed and written data flushed first, so
// that no step pays for the one before it.
double TimeStep(const QString &aTarget, const std::function<bool()> &aStep)
{
    QFile::remove(aTarget);
    KBench::RunProgram(QStringLiteral("sync"), {});
    QElapsedTimer timer;
    timer.start();
    if (!aStep()) {
        std::fprintf(stderr, "step failed\n");
        return -1;
    }
    // The clock stops when the step returns. Data it left in the page cache is flushed by the next
    // step's sync, outside that step's timer.
    const double seconds = timer.nsecsElapsed() / 1e9;
    // QFileInfo gives 0 for a missing file, so this also catches a step that reports success but
    // leaves nothing behind.
    if (QFileInfo(aTarget).size() <= 0) {
        std::fprintf(stderr, "no file: %s\n", qPrintable(aTarget));
        return -1;
    }
    return seconds;
}

// A new manager for each call keeps the queue to this one item. Success needs both a true return
// and an empty list of failed items.
bool Download(QWidget *aOwner, const QString &aUrl, const QString &aTarget)
{
    TKDownloadManager manager(aOwner);
    manager.Add(aUrl, aTarget);
    return manager.Download() && manager.FailedItems().isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_download <MB> <work folder> <server script> [rounds]\n");
        return 2;
    }
    const qint64 bytes = QString::fromLocal8Bit(argv[1]).toLongLong() * 1024 * 1024;
    const QString work = QString::fromLocal8Bit(argv[2]);
    const QString script = QString::fromLocal8Bit(argv[3]);
    const int rounds = argc > 4 ? std::max(1, atoi(argv[4])) : 5;
    QDir().mkpath(work + "/source");
    QDir().mkpath(work + "/target");
    const QString source = work + "/source/payload.bin";
    const QString target = work + "/target/payload.bin";
    // Size alone decides about reuse, so after a change to MakeSource an old payload must be
    // deleted by hand.
    if (QFileInfo(source).size() != bytes && !MakeSource(source, bytes))
        return 1;

    QProcess server;
    server.start("python3", {script, work + "/source"});
    // The script has to print its port as its first line and flush it, since its output is a pipe;
    // without any output within 10 seconds the program gives up.
    if (!server.waitForStarted() || !server.waitForReadyRead(10000))
        return 1;
    const int port = server.readLine().trimmed().toInt();
    const QString url = QStringLiteral("http://127.0.0.1:%1/files/payload.bin").arg(port);
    QWidget owner;

    // By turns, so that a busy machine slows each pair alike; the ratio is
    // the median of the rounds' own ratios.
    std::vector<double> curl, ours, cp, copy, httpRatios, copyRatios;
    const auto run = [](const QString &aProgram, const QStringList &aArguments) {
        return KBench::RunProgram(aProgram, aArguments);
    };
    for (int round = 0; round < rounds; ++round) {
        curl.push_back(TimeStep(target, [&] { return run("curl", {"-s", "-o", target, url}); }));
        ours.push_back(TimeStep(target, [&] { return Download(&owner, url, target); }));
        cp.push_back(TimeStep(target, [&] { return run("cp", {source, target}); }));
        copy.push_back(TimeStep(target, [&] { return Download(&owner, "file://" + source, target); }));
        // Catches the -1 of a failed step and also keeps zero out of the divisions below. On this
        // return the QProcess destructor ends the server.
        if (curl.back() <= 0 || ours.back() <= 0 || cp.back() <= 0 || copy.back() <= 0)
            return 1;
        httpRatios.push_back(ours.back() / curl.back());
        copyRatios.push_back(copy.back() / cp.back());
    }
    QFile::remove(target);
    server.kill();
    // Waits for the killed server, so that the QProcess is not destroyed while its process still
    // runs.
    server.waitForFinished();

    using KBench::Median;
    QTextStream out(stdout);
    out << QStringLiteral("size: %1 MB, medians of %2 rounds (curl and cp are processes; the download manager runs "
                          "in this one)\n")
               .arg(bytes / 1024 / 1024)
               .arg(rounds);
    out << QStringLiteral("http download: %1 s, curl -s -o: %2 s, ratio %3 (target <= 1.0)\n")
               .arg(Median(ours), 0, 'f', 3).arg(Median(curl), 0, 'f', 3).arg(Median(httpRatios), 0, 'f', 3);
    out << QStringLiteral("file:// copy:  %1 s, cp:          %2 s, ratio %3 (target <= 1.0)\n")
               .arg(Median(copy), 0, 'f', 3).arg(Median(cp), 0, 'f', 3).arg(Median(copyRatios), 0, 'f', 3);
    // QTextStream and printf buffer separately; without this flush the RESULT lines could come out
    // ahead of the text above.
    out.flush();
    // TimeStep gives seconds, hence the factor 1000 for milliseconds.
    KBench::Result("download_http", Median(ours) * 1000, "ms", "curl", Median(curl) * 1000, 1.0, Median(httpRatios));
    KBench::Result("copy_file_url", Median(copy) * 1000, "ms", "cp", Median(cp) * 1000, 1.0, Median(copyRatios));
    return 0;
}
