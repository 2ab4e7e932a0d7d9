// A backup of the four settings files with a 5 MB Group.kini and 10 MB of
// notes (KTakeBackup: retention, unique name, archive written and renamed)
// against "zip -q -j" of the same files, alternating, in the same run.
// Prints the ratio of the best and of the median times. Target: at most 1.

#include "maintenance/Kovra.Launcher.Backup.h"

#include "common/KBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

// Fills a settings folder with seeded text, then in each round times KTakeBackup inside this
// process and zip as a child process over the same list of files. The two timed lambdas leave wall
// time, CPU time and archive size in variables declared outside them, and the round's checks and
// printing read those afterwards. A failure on either side ends the program with status 1 before
// any RESULT line is printed. The RESULT line carries the medians; the best times are printed only
// for reading.
const char *const cWords[] = {"launcher", "build", "version", "release", "module", "kovra", "folder",
                              "program",  "archive", "group",  "param",   "note",   "text",  "server"};

// Whole sections are added until the size is reached and the excess is cut, so the length is
// exactly aSize and the last section may stop mid-line. The 256 spare bytes leave room for the
// section that overshoots. The 14 in the index is the length of cWords and must change with it.
QByteArray Groups(std::mt19937 &aRandom, qint64 aSize)
{
    QByteArray text;
    text.reserve(aSize + 256);
    for (int i = 0; text.size() < aSize; ++i)
        text += QStringLiteral("[Group %1]\r\nGroup_Type=%2\r\nSource_Folder=/srv/builds/%3/%4/\r\nFile_Mask=*.zip\r\n"
                               "Executable_Name=%5.exe\r\nDisplay_Label=%6\r\n")
                    .arg(i).arg(i % 3).arg(cWords[aRandom() % 14], cWords[aRandom() % 14], cWords[aRandom() % 14],
                                         cWords[aRandom() % 14])
                    .toLatin1();
    text.truncate(aSize);
    return text;
}

// Cuts to aSize - 1 and then adds the bracket, so the length is exactly aSize; the cut can fall
// inside an entry. Each entry has 40 words with a number from 0 to 999 behind each, which keeps
// the text from being one repeated block.
QByteArray Notes(std::mt19937 &aRandom, qint64 aSize)
{
    QByteArray text = "[";
    text.reserve(aSize + 1024);
    for (int i = 0; text.size() < aSize; ++i) {
        text += "{\"CPL_NAME\":\"note " + QByteArray::number(i) + "\",\"CPL_DATA\":\"";
        for (int w = 0; w < 40; ++w)
            text += QByteArray(cWords[aRandom() % 14]) + QByteArray::number(aRandom() % 1000) + ' ';
        text += "\"},";
    }
    text.truncate(aSize - 1);
    text += ']';
    return text;
}

using KBench::CpuSeconds;

// A short write counts as a failure too, since the byte count must match the whole array.
bool Write(const QString &aFile, const QByteArray &aBytes)
{
    QFile file(aFile);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(aBytes) == aBytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    // Set by WorkFolder only when no folder is given. It must live in main's scope, because
    // destroying it deletes the files being timed.
    std::unique_ptr<QTemporaryDir> tmp;
    QCoreApplication app(argc, argv);
    const QString work = KBench::WorkFolder(argc, argv, tmp);
    // IntArgument raises 0 or a negative number to 1, so Best and Median below get at least one
    // value.
    const int runs = KBench::IntArgument(argc, argv, 2, 5);
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (zip.isEmpty()) {
        fprintf(stderr, "zip is not installed (apt-get install zip)\n");
        return 1;
    }
    const QString folder = work + QStringLiteral("/settings/");
    QDir().mkpath(folder);
    // One generator feeds Groups and then Notes, in the order fixed by the || chain, so swapping
    // those two writes changes both texts.
    std::mt19937 random(20261216);
    QByteArray params;
    for (int i = 0; i < 500; ++i)
        params += "[Param " + QByteArray::number(i) + "]\r\nParam_Type=0\r\nParam_Category=Tools\r\nParam_Text_Strm=2D"
            + QByteArray::number(i) + "\r\n";
    if (!Write(folder + QStringLiteral("Config.ini"), "[Basic]\r\nAutoBackUpOnExit=1\r\nStartMinimized=0\r\n")
        || !Write(folder + QStringLiteral("Group.kini"), Groups(random, 5 * 1024 * 1024))
        || !Write(folder + QStringLiteral("Params.kini"), params)
        || !Write(folder + QStringLiteral("ClpBrd.kdat"), Notes(random, 10 * 1024 * 1024))) {
        fprintf(stderr, "cannot write the settings files\n");
        return 1;
    }
    const QStringList files = KBackupFileNames();
    qint64 total = 0;
    for (const QString &name : files)
        total += QFileInfo(folder + name).size();
    printf("settings: %.1f MB in %lld files\n", total / 1048576.0, static_cast<long long>(files.size()));

    const QString zipOut = work + QStringLiteral("/zip-out.zip");
    std::vector<qint64> ours, theirs;
    qint64 oursSize = 0, zipSize = 0;
    for (int run = 0; run < runs; ++run) {
        QDir(folder + QStringLiteral("Backups")).removeRecursively();
        // zip updates an archive that already exists, so a leftover from the last round would
        // change what is timed.
        QFile::remove(zipOut);
        qint64 a = -1, b = -1;
        double cpuOurs = 0, cpuZip = 0;
        auto ourRun = [&] {
            // The CPU readings lie outside the timer. RUSAGE_SELF covers all threads of this
            // process, so the CPU figure can exceed the wall time.
            const double before = CpuSeconds(RUSAGE_SELF);
            QElapsedTimer timer;
            timer.start();
            const QString archive = KTakeBackup(folder).Archive;
            a = timer.nsecsElapsed();
            cpuOurs = CpuSeconds(RUSAGE_SELF) - before;
            oursSize = QFileInfo(archive).size();
        };
        auto zipRun = [&] {
            QStringList zipArgs{QStringLiteral("-q"), QStringLiteral("-j"), zipOut};
            for (const QString &name : files)
                zipArgs << folder + name;
            // The children's usage is a running total that grows once a child has been waited for.
            // QProcess::execute waits, so the difference is this zip run alone.
            const double before = CpuSeconds(RUSAGE_CHILDREN);
            QElapsedTimer timer;
            timer.start();
            const int code = QProcess::execute(zip, zipArgs);
            b = timer.nsecsElapsed();
            cpuZip = CpuSeconds(RUSAGE_CHILDREN) - before;
            // execute returns a negative code when zip cannot start or crashes, so this catches
            // those cases as well as zip's own errors.
            if (code != 0)
                b = -1;
            zipSize = QFileInfo(zipOut).size();
        };
        // Alternate who goes first so neither always meets a warm cache.
        try {
            // With the default 5 runs the backup goes first in runs 0, 2 and 4, zip in 1 and 3.
            if (run % 2 == 0) {
                ourRun();
                zipRun();
            } else {
                zipRun();
                ourRun();
            }
        } catch (const KBackupError &error) {
            fprintf(stderr, "backup failed: %s\n", qPrintable(error.Message()));
            return 1;
        }
        // Checked before the values are stored, so both lists hold complete pairs and no failed
        // time reaches the ratio.
        if (b < 0) {
            fprintf(stderr, "zip failed\n");
            return 1;
        }
        ours.push_back(a);
        theirs.push_back(b);
        printf("run %d: backup %.3f s (cpu %.2f s, %.2f MB), zip -q -j %.3f s (cpu %.2f s, %.2f MB), ratio %.3f\n",
               run + 1, a / 1e9, cpuOurs, oursSize / 1048576.0, b / 1e9, cpuZip, zipSize / 1048576.0,
               double(a) / double(b));
        fflush(stdout);
    }
    // The two bests may come from different runs: 100 and 120 against 110 and 90 give 100 / 90 =
    // 1.11, a ratio no single run had.
    const qint64 bestOurs = KBench::Best(ours), bestTheirs = KBench::Best(theirs);
    const qint64 medOurs = KBench::Median(ours), medTheirs = KBench::Median(theirs);
    printf("best:   backup %.3f s, zip -q -j %.3f s, ratio %.3f (target <= 1)\n", bestOurs / 1e9, bestTheirs / 1e9,
           double(bestOurs) / double(bestTheirs));
    printf("median: backup %.3f s, zip -q -j %.3f s, ratio %.3f\n", medOurs / 1e9, medTheirs / 1e9,
           double(medOurs) / double(medTheirs));
    // Nanoseconds / 1e6 are milliseconds. No ratio is passed, so Result divides the two medians
    // itself.
    KBench::Result("backup", medOurs / 1e6, "ms", "zip", medTheirs / 1e6, 1.0);
    return 0;
}
