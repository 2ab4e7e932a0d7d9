// The group file. Any bytes load without a crash; a file that loads is
// saved and loaded again, and every group comes back with the same values
// (what the first load made of the file is what the program keeps).

#include "fuzz_common.h"

#include "catalogue/Kovra.Launcher.Application.h"

namespace {

QStringList Values(const TKApplicationGroup &g)
{
    return {g.Name(), g.FixedParameter(), QString::number(g.ISFixedParameter()), g.ExecutableName(),
            g.FileMask(), g.SourceFolder(), g.SourceFolderPrefix(), g.SourceFolderCopyTo(), g.DestFolder(),
            QString::number(g.CreateFolder()), QString::number(g.SkipFromRecent()),
            QString::number(int(g.RunAsAdmin())), QString::number(g.GroupType()), g.DisplayLabel(),
            QString::number(g.IsMajorBranching()), QString::number(g.IsMinorBranching()),
            QString::number(g.IsReleaseBranching()), g.BranchingPrefix(), g.BranchingSufix(),
            QString::number(g.MainBranch()), QString::number(g.NoOfBuilds()), QString::number(g.CurrentBranch()),
            QString::number(g.CreateBranchFolder()), g.LastUsedParamName()};
}

QList<QStringList> All(const TKApplicationGroups &aGroups)
{
    QList<QStringList> out;
    for (const QString &name : aGroups.Keys()) {
        const TKApplicationGroupPtr g = aGroups.Find(name);
        FUZZ_CHECK(g);
        out << Values(*g);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    const QString path = FuzzWriteFile(QStringLiteral("Group.kini"),
                                       QByteArray(reinterpret_cast<const char *>(aData), int(aSize)));
    TKApplicationGroups groups;
    groups.LoadData(path);
    if (!groups.IsLoaded())
        return 0;
    const QString saved = FuzzScratch() + QStringLiteral("/Saved.kini");
    FUZZ_CHECK(groups.SaveData(saved));
    TKApplicationGroups again;
    again.LoadData(saved);
    FUZZ_CHECK(again.IsLoaded());
    FUZZ_CHECK(All(again) == All(groups));
    QFile::remove(saved);
    return 0;
}
