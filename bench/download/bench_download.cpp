// Download and copy speed of the download manager, as ratios to curl and cp
// measured in the same run on the same files.
//
//   bench_download <size in MB> <work folder> <loopback server script>

#include "maintenance/Kovra.UI.Downloader.h"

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
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (file.write(block.constData(), qMin<qint64>(block.size(), aBytes - done)) < 0)
            return false;
    }
    return true;
}

bool Run(const QString &aProgram, const QStringList &aArguments)
{
    QProcess process;
    process.start(aProgram, aArguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Best of a few rounds: the figure least disturbed by the rest of the machine.
double Best(int aRounds, const QString &aTarget, const std::function<bool()> &aStep)
{
    double best = 1e30;
    for (int i = 0; i < aRounds; ++i) {
        QFile::remove(aTarget);
        Run("sync", {});
        QElapsedTimer timer;
        timer.start();
        if (!aStep()) {
            std::fprintf(stderr, "step failed\n");
            return -1;
        }
        best = std::min(best, timer.nsecsElapsed() / 1e9);
        if (QFileInfo(aTarget).size() <= 0) {
            std::fprintf(stderr, "no file: %s\n", qPrintable(aTarget));
            return -1;
        }
    }
    QFile::remove(aTarget);
    return best;
}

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
        std::fprintf(stderr, "usage: bench_download <MB> <work folder> <server script>\n");
        return 2;
    }
    const qint64 bytes = QString::fromLocal8Bit(argv[1]).toLongLong() * 1024 * 1024;
    const QString work = QString::fromLocal8Bit(argv[2]);
    const QString script = QString::fromLocal8Bit(argv[3]);
    const int rounds = 3;
    QDir().mkpath(work + "/source");
    QDir().mkpath(work + "/target");
    const QString source = work + "/source/payload.bin";
    const QString target = work + "/target/payload.bin";
    if (QFileInfo(source).size() != bytes && !MakeSource(source, bytes))
        return 1;

    QProcess server;
    server.start("python3", {script, work + "/source"});
    if (!server.waitForStarted() || !server.waitForReadyRead(10000))
        return 1;
    const int port = server.readLine().trimmed().toInt();
    const QString url = QStringLiteral("http://127.0.0.1:%1/files/payload.bin").arg(port);
    QWidget owner;

    const double curl = Best(rounds, target, [&] { return Run("curl", {"-s", "-o", target, url}); });
    const double ours = Best(rounds, target, [&] { return Download(&owner, url, target); });
    const double cp = Best(rounds, target, [&] { return Run("cp", {source, target}); });
    const double copy = Best(rounds, target, [&] { return Download(&owner, "file://" + source, target); });
    server.kill();
    server.waitForFinished();
    if (curl <= 0 || ours <= 0 || cp <= 0 || copy <= 0)
        return 1;

    QTextStream out(stdout);
    out << QStringLiteral("size: %1 MB, best of %2 rounds\n").arg(bytes / 1024 / 1024).arg(rounds);
    out << QStringLiteral("http download: %1 s, curl -s -o: %2 s, ratio %3 (target <= 1.05)\n")
               .arg(ours, 0, 'f', 3).arg(curl, 0, 'f', 3).arg(ours / curl, 0, 'f', 3);
    out << QStringLiteral("file:// copy:  %1 s, cp:          %2 s, ratio %3 (target <= 1.10)\n")
               .arg(copy, 0, 'f', 3).arg(cp, 0, 'f', 3).arg(copy / cp, 0, 'f', 3);
    return 0;
}
