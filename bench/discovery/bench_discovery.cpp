// Times discovery against find(1) over the same trees in the same run:
// a Folder group over 20,000 files in 500 folders, and a Zip Files group over
// a folder of 5,000 build archives. Prints medians and ratios.

#include "catalogue/Kovra.Launcher.Application.h"

#include "common/KBench.h"
#include "common/KBenchBuilds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace KBench;

// Creates two sets of empty files, points an application group at each, and compares
// LoadApplications with find in two ways: called in this process, and by starting this same
// program again with a "--scan-" argument. Such a child leaves main through ScanOnce before any
// files are made. The groups keep what their last timed load found, so the counts are taken after
// the timing. Those counts are checked against the constants below, and a mismatch ends the
// program with status 2.
constexpr int cRuns = 9;
constexpr int cTopFolders = 20;
constexpr int cSubFoldersPerTop = 24; // 20 + 20 * 24 = 500 folders
constexpr int cFilesPerFolder = 40;   // 500 * 40 = 20,000 files
constexpr int cBuildArchives = 5000;

// Opening for writing is enough to create the file; the destructor closes it.
bool MakeEmptyFile(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::WriteOnly);
}

// aFolder must end with a slash, as the name is simply appended. Every third file gets the prefix
// "A " and the extensions rotate: in folder 3, i = 7 gives "Document 3-007.txt" and i = 9 gives "A
// Document 3-009.exe".
bool MakeFilesIn(const QString &aFolder, int aFolderNo)
{
    static const char *const extensions[] = {".pdf", ".doc", ".txt", ".zip", ".exe"};
    for (int i = 0; i < cFilesPerFolder; ++i) {
        const QString name = QStringLiteral("%1Document %2-%3%4")
                                 .arg(i % 3 == 0 ? QStringLiteral("A ") : QString())
                                 .arg(aFolderNo)
                                 .arg(i, 3, 10, QLatin1Char('0'))
                                 .arg(QLatin1String(extensions[i % 5]));
        if (!MakeEmptyFile(aFolder + name))
            return false;
    }
    return true;
}

// Folder numbers run on through the whole tree, so no two files share a name: Project 00 is folder
// 0 with parts 1 to 24, Project 01 is folder 25 and its part_00 is 26.
bool BuildTree(const QString &aRoot)
{
    int folderNo = 0;
    for (int t = 0; t < cTopFolders; ++t) {
        const QString top = aRoot + QStringLiteral("Project %1/").arg(t, 2, 10, QLatin1Char('0'));
        // The folder has to exist first, because opening a file does not create its parent.
        if (!QDir().mkpath(top) || !MakeFilesIn(top, folderNo++))
            return false;
        for (int s = 0; s < cSubFoldersPerTop; ++s) {
            const QString sub = top + QStringLiteral("part_%1/").arg(s, 2, 10, QLatin1Char('0'));
            if (!QDir().mkpath(sub) || !MakeFilesIn(sub, folderNo++))
                return false;
        }
    }
    return true;
}

void SetUpTreeGroup(TKApplicationGroup &aGroup, const QString &aFolder)
{
    aGroup.SetGroupType(cGroupType_Folder);
    aGroup.SetSourceFolder(aFolder);
    aGroup.SetFileMask(QStringLiteral("*.*"));
}

// find's figure includes starting a process, ours (in the running
// launcher) does not; this mode makes ours a process too: one discovery of
// the group and the end.
int ScanOnce(const QString &aKind, const QString &aFolder)
{
    const auto group = std::make_shared<TKApplicationGroup>();
    group->SetName(QStringLiteral("Scan"));
    // main lets through anything that starts with "--scan-", so every other kind is handled as the
    // build archives.
    if (aKind == QLatin1String("--scan-tree"))
        SetUpTreeGroup(*group, aFolder);
    else
        SetUpBuildGroup(*group, aFolder, 10);
    // Nothing is counted or printed, so the parent times just start, load and exit.
    group->LoadApplications();
    return 0;
}

// Adds to the totals, so the caller must set them to 0 first. The group passed in is not itself
// counted as a folder; each sub-item is, at every depth.
void CountTree(TKApplicationGroup &aGroup, int &aFiles, int &aFolders)
{
    aFiles += aGroup.Count();
    if (!aGroup.HasSubItems())
        return;
    for (const QString &name : aGroup.SubItems().Keys()) {
        ++aFolders;
        CountTree(*aGroup.SubItems().Find(name), aFiles, aFolders);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Must stay ahead of the set-up: a child that got past this would take "--scan-tree" as its
    // work folder and start the whole benchmark again.
    if (argc == 3 && QByteArray(argv[1]).startsWith("--scan-"))
        return ScanOnce(QString::fromLatin1(argv[1]), QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString work = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path()) + QLatin1Char('/');
    const QString tree = work + QStringLiteral("tree/");
    const QString builds = work + QStringLiteral("builds/");
    // In a named work folder the subfolders tree and builds are erased on every start. Files left
    // from a run with other constants would spoil the exact counts checked at the end.
    QDir(tree).removeRecursively();
    QDir(builds).removeRecursively();
    if (!BuildTree(tree) || !MakeBuildArchives(builds, cBuildArchives) || !QDir().mkpath(work + QStringLiteral("empty"))) {
        std::fprintf(stderr, "cannot build the test trees under %s\n", qPrintable(work));
        return 1;
    }
    const QString self = QCoreApplication::applicationFilePath();
    // No output buffer is passed, so find's listing goes to the null device.
    const auto find = [](const QString &aRoot) { RunProgram(QStringLiteral("find"), {aRoot}); };
    const auto scan = [&](const char *aKind, const QString &aRoot) {
        RunProgram(self, {QString::fromLatin1(aKind), aRoot});
    };

    // Folder group over the tree: in the running program, and as a process
    // of its own as find is.
    auto folder = std::make_shared<TKApplicationGroup>();
    folder->SetName(QStringLiteral("Tree"));
    SetUpTreeGroup(*folder, tree);
    // Compare loads the same group ten times, one warm-up and nine timed. A load must therefore
    // replace the earlier contents, or the counts below come out too high.
    const TComparison treeTimes = Compare(cRuns, [&] { find(tree); }, [&] { folder->LoadApplications(); });
    const TComparison treeProcess = Compare(cRuns, [&] { find(tree); }, [&] { scan("--scan-tree", tree); });
    int files = 0, folders = 0;
    CountTree(*folder, files, folders);

    // Zip Files group over the build archives
    auto zip = std::make_shared<TKApplicationGroup>();
    zip->SetName(QStringLiteral("Builds"));
    // The limit of 10 builds is not expected to reduce Count(): the final check wants all 5,000
    // archives.
    SetUpBuildGroup(*zip, builds, 10);
    const TComparison buildTimes = Compare(cRuns, [&] { find(builds); }, [&] { zip->LoadApplications(); });
    const TComparison buildProcess = Compare(cRuns, [&] { find(builds); }, [&] { scan("--scan-builds", builds); });
    // An empty process: what starting this program costs before any work.
    const TComparison startOnly = Compare(cRuns, [&] { find(work + QStringLiteral("empty")); },
                                          [&] { scan("--scan-tree", work + QStringLiteral("empty")); });
    // The names the menu asks for, once per archive.
    int withBuild = 0;
    const double namingMs = MedianMs(cRuns, [&] {
        // Reset in each pass, as MedianMs makes ten of them; otherwise the count would end at
        // 50,000 instead of 5,000.
        withBuild = 0;
        for (const TKApplicationPtr &a : zip->Applications()) {
            // The sizes feed the test below, so the three naming calls are part of the result and
            // cannot be dropped as unused work.
            const qsizetype named = a->MajorVersionName().size() + a->MinorVersionName().size() +
                                    a->ReleaseVersionName().size();
            if (named > 0 && a->BuildNumber() != cInvalidBuildNumber)
                ++withBuild;
        }
    });

    const int archives = zip->Count();
    std::printf("Discovery benchmark (medians of %d runs after one warm-up, find and discovery"
                " run by turns; find is a process, discovery once in this process and once as a process"
                " of its own)\n", cRuns);
    std::printf("Folder group \"*.*\": %d files, %d folders found\n", files, folders);
    std::printf("  find:      %8.2f ms\n", treeTimes.ReferenceMs);
    std::printf("  discovery: %8.2f ms in process (ratio %.2f), %.2f ms as a process (ratio %.2f against find's %.2f ms)\n",
                treeTimes.WorkMs, treeTimes.Ratio, treeProcess.WorkMs, treeProcess.Ratio, treeProcess.ReferenceMs);
    std::printf("Zip Files group \"*.zip\": %d archives found\n", archives);
    std::printf("  find:      %8.2f ms\n", buildTimes.ReferenceMs);
    std::printf("  discovery: %8.2f ms in process (ratio %.2f), %.2f ms as a process (ratio %.2f against find's %.2f ms)\n",
                buildTimes.WorkMs, buildTimes.Ratio, buildProcess.WorkMs, buildProcess.Ratio, buildProcess.ReferenceMs);
    std::printf("Starting either on an empty folder: find %.2f ms, this program %.2f ms\n", startOnly.ReferenceMs,
                startOnly.WorkMs);
    std::printf("  branch names and build numbers of all %d archives: %.2f ms (%d with a build)\n",
                archives, namingMs, withBuild);

    // The ratio is passed explicitly because the median of the ratios can differ from the ratio of
    // the medians. With find at 10, 20, 30 and discovery at 12, 10, 33 the ratios are 1.2, 0.5 and
    // 1.1, median 1.1, while the medians give 12 / 20 = 0.6.
    Result("discovery_tree", treeTimes.WorkMs, "ms", "find", treeTimes.ReferenceMs, 1.0, treeTimes.Ratio);
    Result("discovery_tree_as_process", treeProcess.WorkMs, "ms", "find", treeProcess.ReferenceMs, 1.0, treeProcess.Ratio);
    Result("discovery_builds", buildTimes.WorkMs, "ms", "find", buildTimes.ReferenceMs, 1.0, buildTimes.Ratio);
    Result("discovery_builds_as_process", buildProcess.WorkMs, "ms", "find", buildProcess.ReferenceMs, 1.0, buildProcess.Ratio);

    folder->ReleaseContents();
    zip->ReleaseContents();
    // Expects 20 * 25 * 40 = 20,000 files and 20 * 25 = 500 folders, the 20 top folders included.
    // Each archive must also have a branch name and a valid build number.
    const bool complete = files == cTopFolders * (1 + cSubFoldersPerTop) * cFilesPerFolder &&
                          folders == cTopFolders * (1 + cSubFoldersPerTop) &&
                          archives == cBuildArchives && withBuild == cBuildArchives;
    if (!complete)
        std::fprintf(stderr, "discovery did not find the whole tree\n");
    // Status 2 means wrong counts, 1 a failed set-up. The RESULT lines are already out by now, so
    // a caller has to look at the status as well.
    return complete ? 0 : 2;
}
