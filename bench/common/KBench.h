#pragma once
// Timing shared by the benchmarks. Medians rather than means: a busy machine
// (the build runs beside them) adds outliers, never removes time.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace KBench {

inline double TimeMs(const std::function<void()> &aWork)
{
    QElapsedTimer timer;
    timer.start();
    aWork();
    return timer.nsecsElapsed() / 1e6;
}

// The upper middle value for an even count.
template <typename T> T Median(std::vector<T> aValues)
{
    std::sort(aValues.begin(), aValues.end());
    return aValues[aValues.size() / 2];
}

template <typename T> T Best(const std::vector<T> &aValues)
{
    return *std::min_element(aValues.begin(), aValues.end());
}

// One run first to warm the caches, then the median of aRuns.
inline double MedianMs(int aRuns, const std::function<void()> &aWork)
{
    aWork();
    std::vector<double> times;
    for (int i = 0; i < aRuns; ++i)
        times.push_back(TimeMs(aWork));
    return Median(times);
}

struct TComparison {
    double ReferenceMs;
    double WorkMs;
    double Ratio; // median of the ratios of runs made back to back
};

// Alternates the two so that a busy machine slows both alike; one warm-up
// run of each first.
inline TComparison Compare(int aRuns, const std::function<void()> &aReference, const std::function<void()> &aWork)
{
    aReference();
    aWork();
    std::vector<double> reference, work, ratios;
    for (int i = 0; i < aRuns; ++i) {
        reference.push_back(TimeMs(aReference));
        work.push_back(TimeMs(aWork));
        ratios.push_back(work.back() / reference.back());
    }
    return {Median(reference), Median(work), Median(ratios)};
}

// User and system time of this process (RUSAGE_SELF) or of its waited-for
// children (RUSAGE_CHILDREN), in seconds.
inline double CpuSeconds(int aWho)
{
    struct rusage usage {};
    getrusage(aWho, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The whole-number argument at aIndex (at least aLeast), or aDefault when
// there is none.
inline int IntArgument(int argc, char **argv, int aIndex, int aDefault, int aLeast = 1)
{
    return argc > aIndex ? std::max(aLeast, atoi(argv[aIndex])) : aDefault;
}

// Widget benchmarks draw on the offscreen platform unless told otherwise;
// call before the application object is made.
inline void UseOffscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Where a benchmark writes its files: the folder named by its first argument
// (made when missing, kept afterwards, so a large input is made only once),
// else a temporary folder that lives as long as aTemporary.
inline QString WorkFolder(int argc, char **argv, std::unique_ptr<QTemporaryDir> &aTemporary)
{
    if (argc > 1) {
        const QString folder = QString::fromLocal8Bit(argv[1]);
        QDir().mkpath(folder);
        return folder;
    }
    aTemporary = std::make_unique<QTemporaryDir>();
    return aTemporary->path();
}

// Runs a program to its end; true when it ended normally with a status of at
// most aHighestStatus (grep ends with 1 when nothing matched). aOutput takes
// its standard output, else it goes to the null device.
inline bool RunProgram(const QString &aProgram, const QStringList &aArguments, QByteArray *aOutput = nullptr,
                       int aHighestStatus = 0)
{
    QProcess process;
    if (!aOutput)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(aProgram, aArguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() > aHighestStatus) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(aProgram), process.readAllStandardError().constData());
        return false;
    }
    if (aOutput)
        *aOutput = process.readAllStandardOutput();
    return true;
}

// grep -ci -F over aFile: the number of lines holding aText; -1 on failure.
inline int GrepCount(const QString &aText, const QString &aFile)
{
    QByteArray out;
    if (!RunProgram(QStringLiteral("grep"), {QStringLiteral("-ci"), QStringLiteral("-F"), QStringLiteral("--"), aText, aFile},
                    &out, 1))
        return -1;
    return out.trimmed().toInt();
}

// The 1-minute load average when called (what else ran beside the figure).
inline QByteArray LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "-";
    return file.readLine().split(' ').value(0, "-");
}

// One figure for bench/run.sh, as bench/README.md describes:
//   RESULT <name> <value> <unit> <peer> <peer value> <ratio> <target> <load>
// aTarget bounds the ratio (no peer: the value itself); below 0: none.
// aRatio: the ratio when it is not aValue / aPeerValue (the median of the
// ratios of runs made back to back, say).
inline void Result(const char *aName, double aValue, const char *aUnit, const char *aPeer, double aPeerValue,
                   double aTarget, double aRatio = -1)
{
    const QByteArray target = aTarget < 0 ? QByteArray("-") : QByteArray::number(aTarget);
    std::printf("RESULT %s %.3f %s %s %.3f %.3f %s %s\n", aName, aValue, aUnit, aPeer, aPeerValue,
                aRatio < 0 ? aValue / aPeerValue : aRatio, target.constData(), LoadAverage().constData());
    std::fflush(stdout);
}

inline void Result(const char *aName, double aValue, const char *aUnit, double aTarget)
{
    const QByteArray target = aTarget < 0 ? QByteArray("-") : QByteArray::number(aTarget);
    std::printf("RESULT %s %.3f %s - - - %s %s\n", aName, aValue, aUnit, target.constData(),
                LoadAverage().constData());
    std::fflush(stdout);
}

} // namespace KBench
