/*
 * Adds groups of three types to a catalogue the caller owns, and turns menu and tree nodes back
 * into strings so that a test can compare a whole level with one QStringList. The group makers
 * hand back the new group, so a test can still adjust it before a rebuild reads it. Files made
 * with Touch have to exist before the rebuild looks into the folder. The readers change nothing
 * and look at one level only.
 */
#pragma once
// Small helpers shared by the menu tests: groups made in code, folders made
// in a temporary directory, and readers that turn menu nodes into text.

#include "catalogue/Kovra.Launcher.Application.h"
#include "shell/Kovra.Launcher.MenuModel.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace menutest {

inline TKApplicationGroupPtr AddAppGroup(TKApplicationGroups &aGroups, const QString &aName,
                                         const QString &aLabel = QString(), const QString &aExe = QStringLiteral("tool.exe"))
{
    auto group = aGroups.AddItem(aName);
    group->SetGroupType(cGroupType_Application);
    group->SetDisplayLabel(aLabel);
    group->SetExecutableName(aExe);
    return group;
}

inline TKApplicationGroupPtr AddFolderGroup(TKApplicationGroups &aGroups, const QString &aName, const QString &aFolder,
                                            const QString &aMask = QStringLiteral("*.*"))
{
    auto group = aGroups.AddItem(aName);
    group->SetGroupType(cGroupType_Folder);
    group->SetSourceFolder(aFolder);
    group->SetFileMask(aMask);
    group->SetCreateFolder(false);
    return group;
}

// A Zip Files group shaped like the build folders the launcher is made for:
// prefix "Setup_", suffix "_x86", main branch 17, current branch 18.
inline TKApplicationGroupPtr AddZipGroup(TKApplicationGroups &aGroups, const QString &aName, const QString &aFolder,
                                         int aNoOfBuilds, bool aBranching = true)
{
    auto group = aGroups.AddItem(aName);
    group->SetGroupType(cGroupType_ZipFiles);
    group->SetSourceFolder(aFolder);
    group->SetFileMask(QStringLiteral("*.zip"));
    group->SetBranchingPrefix(QStringLiteral("Setup_"));
    group->SetBranchingSufix(QStringLiteral("_x86"));
    // One flag switches all three branching levels together.
    group->SetIsMajorBranching(aBranching);
    group->SetIsMinorBranching(aBranching);
    group->SetIsReleaseBranching(aBranching);
    group->SetMainBranch(17);
    group->SetCurrentBranch(18);
    group->SetNoOfBuilds(aNoOfBuilds);
    return group;
}

inline void Touch(const QString &aPath)
{
    // QFile::open creates no folders, so the parents come first. An existing file is emptied, as
    // WriteOnly truncates.
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile file(aPath);
    file.open(QIODevice::WriteOnly);
}

inline QString CaptionOf(const TKMenuNodePtr &aNode)
{
    return aNode->IsSeparator() ? QStringLiteral("-") : aNode->Caption();
}

inline QStringList Captions(const TKMenuNodePtr &aMenu)
{
    QStringList result;
    for (const auto &item : aMenu->Items())
        result << CaptionOf(item);
    return result;
}

// The top-level entries the rebuild placed above PMItemAppSep.
inline QStringList TopEntries(const TKAppListModel &aModel)
{
    QStringList result;
    for (const auto &item : aModel.TrayMenu()->Items()) {
        // Both tests are needed: the name alone could also match a group's entry. Without such a
        // separator, every entry is returned.
        if (item->IsFixed() && item->Name() == QLatin1String(cPMItemAppSep))
            break;
        result << CaptionOf(item);
    }
    return result;
}

// Searches direct children only. The first of several equal captions wins, and nullptr means there
// is none.
inline TKMenuNodePtr Child(const TKMenuNodePtr &aMenu, const QString &aCaption)
{
    for (const auto &item : aMenu->Items())
        if (item->Caption() == aCaption)
            return item;
    return nullptr;
}

inline QStringList TreeTexts(const TKTreeNodePtr &aNode)
{
    QStringList result;
    for (const auto &child : aNode->Children())
        result << child->Text();
    return result;
}

} // namespace menutest
