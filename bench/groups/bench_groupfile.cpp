// Loads and saves group files of 250 and 2,000 groups. Prints medians, the
// time per group at both sizes (their ratio stays near 1 while the ini layer
// scales linearly) and the load time against a plain read of the same bytes;
// then loading and saving the larger file against Python's configparser
// reading and writing it (a process, so its start counts; ours runs in this
// process, as in the launcher).

#include "catalogue/Kovra.Launcher.Application.h"

#include "common/KBench.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int cRuns = 7;

double MedianMs(const std::function<void()> &aWork)
{
    std::vector<double> times;
    for (int i = 0; i < cRuns; ++i)
        times.push_back(KBench::TimeMs(aWork));
    return KBench::Median(times);
}

struct TResult {
    double Save, Load, Read;
};

TResult Measure(const QString &aPath, int aGroups)
{
    TKApplicationGroups groups;
    groups.LoadData(aPath); // missing file: an empty, loaded collection
    for (int i = 0; i < aGroups; ++i) {
        const auto g = groups.AddItem(QStringLiteral("Product %1 builds").arg(i));
        g->SetGroupType(i % 3);
        g->SetSourceFolder(QStringLiteral("/srv/builds/product%1").arg(i));
        g->SetFileMask(QStringLiteral("*.zip;*.7z"));
        g->SetDisplayLabel(QStringLiteral("Label %1").arg(i % 20));
    }
    TResult r;
    r.Save = MedianMs([&] { groups.SaveData(aPath); });
    r.Load = MedianMs([&] {
        TKApplicationGroups loaded;
        loaded.LoadData(aPath);
        if (loaded.Count() != aGroups)
            std::fprintf(stderr, "lost groups\n");
    });
    r.Read = MedianMs([&] {
        QFile f(aPath);
        if (f.open(QIODevice::ReadOnly))
            f.readAll();
    });
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const TResult small = Measure(dir.filePath(QStringLiteral("small.kini")), 250);
    const TResult large = Measure(dir.filePath(QStringLiteral("large.kini")), 2000);
    std::printf("groups  save ms  load ms  read ms\n");
    std::printf("%6d %8.2f %8.2f %8.2f\n", 250, small.Save, small.Load, small.Read);
    std::printf("%6d %8.2f %8.2f %8.2f\n", 2000, large.Save, large.Load, large.Read);
    std::printf("per-group time, 2000 vs 250: save %.2f, load %.2f (1.0 = linear)\n",
                (large.Save / 2000) / (small.Save / 250), (large.Load / 2000) / (small.Load / 250));
    std::printf("load vs plain read of the file at 2000 groups: %.1f\n", large.Load / std::max(large.Read, 0.001));

    const QString source = dir.filePath(QStringLiteral("large.kini"));
    const QString pythonOut = dir.filePath(QStringLiteral("python.ini"));
    const QString oursOut = dir.filePath(QStringLiteral("ours.kini"));
    const QString script = QStringLiteral(
        "import configparser,sys\n"
        "c=configparser.RawConfigParser(strict=False)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1],encoding='cp1252')\n"
        "with open(sys.argv[2],'w',encoding='cp1252') as f: c.write(f)\n");
    const KBench::TComparison both = KBench::Compare(
        cRuns, [&] { KBench::RunProgram(QStringLiteral("python3"), {QStringLiteral("-c"), script, source, pythonOut}); },
        [&] {
            TKApplicationGroups loaded;
            loaded.LoadData(source);
            loaded.SaveData(oursOut);
        });
    std::printf("load+save of 2000 groups: ours %.2f ms, python3 configparser read+write %.2f ms, ratio %.2f\n",
                both.WorkMs, both.ReferenceMs, both.Ratio);
    KBench::Result("groupfile_load_save", both.WorkMs, "ms", "python3-configparser", both.ReferenceMs, 1.0, both.Ratio);
    return 0;
}
