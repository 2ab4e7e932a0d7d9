#pragma once
// The build-archive folder the catalogue benchmarks share: empty files named
// Setup_<major>.<minor>.<release>.<build>_x86.zip over 4 majors x 3 minors x
// 4 releases (main and current branch among them), builds numbered on
// within each branch, and the Zip Files group that lists them.

#include "catalogue/Kovra.Launcher.Application.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace KBench {

inline bool MakeBuildArchives(const QString &aFolder, int aCount)
{
    if (!QDir().mkpath(aFolder))
        return false;
    for (int i = 0; i < aCount; ++i) {
        const int major = 3 + i % 4;
        const int minor = (i / 4) % 3;
        const int release = 15 + (i / 12) % 4;
        const int build = 1000 + i / 48;
        QFile file(QDir(aFolder).filePath(
            QStringLiteral("Setup_%1.%2.%3.%4_x86.zip").arg(major).arg(minor).arg(release).arg(build)));
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(file.fileName()));
            return false;
        }
    }
    return true;
}

inline void SetUpBuildGroup(TKApplicationGroup &aGroup, const QString &aFolder, int aNoOfBuilds)
{
    aGroup.SetGroupType(cGroupType_ZipFiles);
    aGroup.SetSourceFolder(aFolder);
    aGroup.SetFileMask(QStringLiteral("*.zip"));
    aGroup.SetBranchingPrefix(QStringLiteral("Setup_"));
    aGroup.SetBranchingSufix(QStringLiteral("_x86"));
    aGroup.SetIsMajorBranching(true);
    aGroup.SetIsMinorBranching(true);
    aGroup.SetIsReleaseBranching(true);
    aGroup.SetMainBranch(17);
    aGroup.SetCurrentBranch(18);
    aGroup.SetNoOfBuilds(aNoOfBuilds);
}

} // namespace KBench
