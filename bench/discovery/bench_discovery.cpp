// Times discovery against find(1) over the same trees in the same run:
// a Folder group over 20,000 files in 500 folders, and a Zip Files group over
// a folder of 5,000 build archives. Prints medians and ratios.

#include "catalogue/Kovra.Launcher.Application.h"

#include "common/KBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace KBench;

constexpr int cRuns = 9;
constexpr int cTopFolders = 20;
constexpr int cSubFoldersPerTop = 24; // 20 + 20 * 24 = 500 folders
constexpr int cFilesPerFolder = 40;   // 500 * 40 = 20,000 files
constexpr int cBuildArchives = 5000;

bool MakeEmptyFile(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::WriteOnly);
}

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

bool BuildTree(const QString &aRoot)
{
    int folderNo = 0;
    for (int t = 0; t < cTopFolders; ++t) {
        const QString top = aRoot + QStringLiteral("Project %1/").arg(t, 2, 10, QLatin1Char('0'));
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

bool BuildArchives(const QString &aFolder)
{
    if (!QDir().mkpath(aFolder))
        return false;
    for (int i = 0; i < cBuildArchives; ++i) {
        const int major = 5 + i / 2500;
        const int minor = (i / 500) % 5;
        const int release = 15 + (i / 100) % 5;
        const int build = 1000 + i;
        const QString name =
            QStringLiteral("Setup_%1.%2.%3.%4_x86.zip").arg(major).arg(minor).arg(release).arg(build);
        if (!MakeEmptyFile(aFolder + name))
            return false;
    }
    return true;
}

void RunFind(const QString &aRoot)
{
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), {aRoot});
    if (!find.waitForFinished(-1) || find.exitCode() != 0)
        std::fprintf(stderr, "find failed\n");
}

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
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString work = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path()) + QLatin1Char('/');
    const QString tree = work + QStringLiteral("tree/");
    const QString builds = work + QStringLiteral("builds/");
    QDir(tree).removeRecursively();
    QDir(builds).removeRecursively();
    if (!BuildTree(tree) || !BuildArchives(builds)) {
        std::fprintf(stderr, "cannot build the test trees under %s\n", qPrintable(work));
        return 1;
    }

    // Folder group over the tree
    auto folder = std::make_shared<TKApplicationGroup>();
    folder->SetName(QStringLiteral("Tree"));
    folder->SetGroupType(cGroupType_Folder);
    folder->SetSourceFolder(tree);
    folder->SetFileMask(QStringLiteral("*.*"));
    const TComparison treeTimes = Compare(cRuns, [&] { RunFind(tree); }, [&] { folder->LoadApplications(); });
    int files = 0, folders = 0;
    CountTree(*folder, files, folders);

    // Zip Files group over the build archives
    auto zip = std::make_shared<TKApplicationGroup>();
    zip->SetName(QStringLiteral("Builds"));
    zip->SetGroupType(cGroupType_ZipFiles);
    zip->SetSourceFolder(builds);
    zip->SetFileMask(QStringLiteral("*.zip"));
    zip->SetBranchingPrefix(QStringLiteral("Setup_"));
    zip->SetBranchingSufix(QStringLiteral("_x86"));
    zip->SetIsMajorBranching(true);
    zip->SetIsMinorBranching(true);
    zip->SetIsReleaseBranching(true);
    zip->SetMainBranch(17);
    zip->SetCurrentBranch(18);
    zip->SetNoOfBuilds(10);
    const TComparison buildTimes = Compare(cRuns, [&] { RunFind(builds); }, [&] { zip->LoadApplications(); });
    // The names the menu asks for, once per archive.
    int withBuild = 0;
    const double namingMs = MedianMs(cRuns, [&] {
        withBuild = 0;
        for (const TKApplicationPtr &a : zip->Applications()) {
            const qsizetype named = a->MajorVersionName().size() + a->MinorVersionName().size() +
                                    a->ReleaseVersionName().size();
            if (named > 0 && a->BuildNumber() != cInvalidBuildNumber)
                ++withBuild;
        }
    });

    const int archives = zip->Count();
    std::printf("Discovery benchmark (medians of %d runs after one warm-up, find and discovery"
                " run by turns)\n", cRuns);
    std::printf("Folder group \"*.*\": %d files, %d folders found\n", files, folders);
    std::printf("  find:      %8.2f ms\n", treeTimes.ReferenceMs);
    std::printf("  discovery: %8.2f ms\n", treeTimes.WorkMs);
    std::printf("  ratio discovery/find: %.2f (target <= 1.5)\n", treeTimes.Ratio);
    std::printf("Zip Files group \"*.zip\": %d archives found\n", archives);
    std::printf("  find:      %8.2f ms\n", buildTimes.ReferenceMs);
    std::printf("  discovery: %8.2f ms\n", buildTimes.WorkMs);
    std::printf("  ratio discovery/find: %.2f\n", buildTimes.Ratio);
    std::printf("  branch names and build numbers of all %d archives: %.2f ms (%d with a build)\n",
                archives, namingMs, withBuild);

    folder->ReleaseContents();
    zip->ReleaseContents();
    const bool complete = files == cTopFolders * (1 + cSubFoldersPerTop) * cFilesPerFolder &&
                          folders == cTopFolders * (1 + cSubFoldersPerTop) &&
                          archives == cBuildArchives && withBuild == cBuildArchives;
    if (!complete)
        std::fprintf(stderr, "discovery did not find the whole tree\n");
    return complete ? 0 : 2;
}
