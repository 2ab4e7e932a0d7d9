// Times, in the same run and alternating with the reference so that a busy
// machine slows both alike, one keystroke in the find window (the search of
// the find index and the refill of the result list) over the tray menu of a
// Zip Files group of 20,000 build archives (the menu benchmark's naming),
// against grep -ci -F of the same text over the captions written one per
// line to a file. Target: ratio <= 0.5. Also prints the find index's memory
// per entry beyond the menu model (target: <= 200 bytes) and the time the
// window takes to open.
//
//   bench_find [archives=20000] [noOfBuilds=10]

#include "catalogue/Kovra.Launcher.Application.h"
#include "shell/Kovra.Launcher.FindIndex.h"
#include "shell/Kovra.Launcher.MenuModel.h"
#include "shell/Kovra.Launcher.UI.FindWindow.h"
#include "shell/Kovra.Launcher.UI.Images.h"

#include "common/KBench.h"
#include "common/KBenchBuilds.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace KBench;

constexpr int cRuns = 11;

} // namespace

int main(int argc, char **argv)
{
    UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int archives = IntArgument(argc, argv, 1, 20000);
    const int noOfBuilds = IntArgument(argc, argv, 2, 10, 0);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    // As the menu benchmark's folder.
    if (!MakeBuildArchives(dir.filePath(QStringLiteral("share")), archives))
        return 1;
    TKApplicationGroups groups;
    auto group = groups.AddItem("Product");
    SetUpBuildGroup(*group, dir.filePath(QStringLiteral("share/")), noOfBuilds);

    TKAppListModel model;
    model.SetPauses(0, 0);
    TKDirectRebuildContext context;
    model.UpdateApplicationListInBackGround(groups, context);

    double buildMs = 0;
    std::shared_ptr<TKFindIndex> index;
    buildMs = TimeMs([&] { index = std::make_shared<TKFindIndex>(model.TrayMenu()); });
    if (index->Count() != archives) {
        std::fprintf(stderr, "the index holds %d entries of %d\n", index->Count(), archives);
        return 1;
    }

    // The captions, one per line, for grep.
    const QString captions = dir.filePath(QStringLiteral("captions.txt"));
    {
        QFile file(captions);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(captions));
            return 1;
        }
        for (int i = 0; i < index->Count(); ++i)
            file.write((index->Caption(i) + QLatin1Char('\n')).toUtf8());
    }

    TKFindWindow::TServices services;
    services.Index = [&]() -> std::shared_ptr<const TKFindIndex> { return index; };
    services.IsUpdating = [] { return false; };
    services.Icon = [](const TKMenuNode &aNode) { return TKImageList20::Instance().Icon(aNode.ImageIndex()); };
    TKFindWindow window(services);
    window.PopupAt(QPoint(100, 100));
    QCoreApplication::processEvents();

    std::printf("Find over %d builds (NoOfBuilds %d); medians of %d runs after one warm-up\n", archives, noOfBuilds,
                cRuns);
    std::printf("  index built in %.1f ms; %zu bytes, %.1f bytes per entry beyond the menu model (target <= 200)\n",
                buildMs, index->MemoryBytes(), double(index->MemoryBytes()) / index->Count());
    std::printf("  %-14s %6s %6s %8s %10s %9s %7s\n", "text", "found", "grep", "grep ms", "window ms", "index ms",
                "ratio");
    const QStringList searches{QStringLiteral("s"),           QStringLiteral("5.2.17"), QStringLiteral("5.2.17.1200"),
                               QStringLiteral("17.12"),       QStringLiteral("x86"),    QStringLiteral("setup_6.1.18"),
                               QStringLiteral("nothing here")};
    double worst = 0;
    TComparison worstKey{};
    for (const QString &text : searches) {
        // A keystroke: the text one letter shorter is in the box (not
        // timed), the last letter comes; the search runs and the list is
        // filled again.
        const QString before = text.left(text.size() - 1);
        int grepFound = 0;
        auto grep = [&] { grepFound = GrepCount(text, captions); };
        std::vector<double> grepMs, windowMs, indexMs, ratios;
        int found = 0;
        for (int i = 0; i <= cRuns; ++i) {
            window.edtFind->setText(before);
            QCoreApplication::processEvents();
            const double g = TimeMs(grep);
            const double w = TimeMs([&] {
                window.edtFind->setText(text);
                QCoreApplication::processEvents();
            });
            const double s = TimeMs([&] { found = index->Find(text).Total; });
            if (i == 0)
                continue; // warm-up
            grepMs.push_back(g);
            windowMs.push_back(w);
            indexMs.push_back(s);
            ratios.push_back(w / g);
        }
        const double ratio = Median(ratios);
        if (ratio > worst)
            worstKey = {Median(grepMs), Median(windowMs), ratio};
        worst = std::max(worst, ratio);
        std::printf("  %-14s %6d %6d %8.2f %10.2f %9.2f %7.3f\n", qPrintable(text), found, grepFound,
                    Median(grepMs), Median(windowMs), Median(indexMs), ratio);
    }
    std::printf("  worst ratio window/grep %.3f (target <= 0.5)\n", worst);
    Result("find_search_worst", worstKey.WorkMs, "ms", "grep", worstKey.ReferenceMs, 0.5, worstKey.Ratio);

    // Opening: what the hot key does once the list is built (one frame at
    // 60 Hz is 16.7 ms).
    std::vector<double> openMs;
    for (int i = 0; i <= cRuns; ++i) {
        window.close();
        QCoreApplication::processEvents();
        const double o = TimeMs([&] {
            window.PopupAt(QPoint(100 + i, 100));
            QCoreApplication::processEvents();
        });
        if (i > 0)
            openMs.push_back(o);
    }
    std::printf("  opening the window %.2f ms (one frame: 16.7 ms)\n", Median(openMs));
    return 0;
}
