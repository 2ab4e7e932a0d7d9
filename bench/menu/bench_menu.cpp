// Times building the tray-menu model for a Zip Files group of 5,000 build
// archives (without the rebuild's fixed pauses) against the discovery of the
// same folder, both in this process, and prints the ratio. Target: menu
// model <= 0.05 x discovery. The archives' entries are made when their menu
// is first read; the time to read every menu once (all entries made) is
// printed too, outside the ratio.
//
//   bench_menu [archives=5000] [noOfBuilds=10] [rounds=5]

#include "catalogue/Kovra.Launcher.Application.h"
#include "shell/Kovra.Launcher.MenuModel.h"

#include "common/KBench.h"
#include "common/KBenchBuilds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <malloc.h>
#include <sys/resource.h>

namespace {
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}
} // namespace

int main(int argc, char **argv)
{
    // Memory freed by a round stays with the process, as in a launcher that
    // has run a while: neither half pays for pages another left behind or
    // gave back (the figures otherwise depend on which allocations came last).
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    QCoreApplication app(argc, argv);
    const int archives = KBench::IntArgument(argc, argv, 1, 5000);
    const int noOfBuilds = KBench::IntArgument(argc, argv, 2, 10, 0);
    const int rounds = KBench::IntArgument(argc, argv, 3, 9);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    if (!KBench::MakeBuildArchives(dir.path(), archives))
        return 1;
    TKApplicationGroups groups;
    auto group = groups.AddItem("Product");
    KBench::SetUpBuildGroup(*group, dir.path(), noOfBuilds);

    qint64 bestDiscovery = -1;
    qint64 bestMenu = -1;
    qint64 bestNaming = -1;
    qint64 bestFirstRead = -1;
    int entries = 0;
    std::vector<double> ratios;
    long discoveryFaults = 0;
    long menuFaults = 0;
    for (int round = 0; round < rounds; ++round) {
        long faults = MinorFaults();
        QElapsedTimer timer;
        timer.start();
        group->LoadApplications();
        const qint64 discovery = timer.nsecsElapsed();
        discoveryFaults += MinorFaults() - faults;

        TKAppListModel model;
        TKDirectRebuildContext context;
        faults = MinorFaults();
        timer.restart();
        const TKMenuNodePtr entry = TKMenuNode::Create(group->Name(), cIMG_GROUP);
        model.AddGroupEntry(QString(), entry);
        const int fixedCount = model.AddFolders(group, entry, context);
        model.AddApplications(group, entry, fixedCount, context);
        const qint64 menu = timer.nsecsElapsed();
        menuFaults += MinorFaults() - faults;

        // The part no menu can avoid: each file's version parts and build
        // number, derived once.
        timer.restart();
        qint64 sink = 0;
        for (const auto &a : group->Applications())
            sink += a->VersionName().size() + a->BuildNumber();
        const qint64 naming = timer.nsecsElapsed();
        if (sink == 42)
            std::printf("\n");

        std::function<int(const TKMenuNodePtr &)> count = [&](const TKMenuNodePtr &aNode) {
            int n = 0;
            for (const auto &item : aNode->Items())
                n += 1 + count(item);
            return n;
        };
        timer.restart();
        entries = count(entry);
        const qint64 firstRead = timer.nsecsElapsed();
        bestFirstRead = bestFirstRead < 0 ? firstRead : std::min(bestFirstRead, firstRead);
        ratios.push_back(double(menu) / double(discovery));
        bestDiscovery = bestDiscovery < 0 ? discovery : std::min(bestDiscovery, discovery);
        bestMenu = bestMenu < 0 ? menu : std::min(bestMenu, menu);
        bestNaming = bestNaming < 0 ? naming : std::min(bestNaming, naming);
    }
    group->ReleaseContents();

    std::printf("archives            %d (NoOfBuilds %d, best of %d rounds)\n", archives, noOfBuilds, rounds);
    std::printf("menu entries        %d\n", entries);
    std::printf("discovery           %.2f ms\n", bestDiscovery / 1e6);
    std::printf("menu model build    %.2f ms\n", bestMenu / 1e6);
    std::printf("naming alone        %.2f ms (VersionName + BuildNumber once per file)\n", bestNaming / 1e6);
    std::printf("every menu read     %.2f ms (all entries made, as when every menu was opened once)\n",
                bestFirstRead / 1e6);
    std::printf("ratio menu/discovery %.3f best, %.3f median of the rounds' ratios (target <= 0.05)\n",
                double(bestMenu) / double(bestDiscovery), KBench::Median(ratios));
    // Fresh pages touched per round: memory the allocator gave back to the
    // system between rounds and takes again costs time that the instruction
    // count does not show.
    std::printf("page faults/round   discovery %ld, menu %ld\n", discoveryFaults / rounds, menuFaults / rounds);
    std::printf("ratio naming/discovery %.3f\n", double(bestNaming) / double(bestDiscovery));
    // The ratio carried is the median of each round's own ratio: both halves
    // of a round ran back to back under the same load.
    KBench::Result("menu_model", bestMenu / 1e6, "ms", "discovery", bestDiscovery / 1e6, 0.05,
                   KBench::Median(ratios));
    return 0;
}
