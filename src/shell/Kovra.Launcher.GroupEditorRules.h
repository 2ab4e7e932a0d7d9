#pragma once
// What the group editor decides without a window: which boxes a group type
// enables or empties, the texts the editor gives back when a box comes back,
// the characters the name box takes, which names a group may have, and the
// settings of a group made from a dropped path. Qt Core only.

#include "catalogue/Kovra.Launcher.Application.h"
#include "infrastructure/KSectionName.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// One box under a group type: disabled boxes are emptied, enabled boxes get
// the text last typed into them back.
struct TKTypeBoxRule {
    bool Enabled = true;
    bool operator==(const TKTypeBoxRule &aOther) const { return Enabled == aOther.Enabled; }
};

// The states a group type gives the editor's controls. The four boxes are
// applied in the order of the fields: file mask, destination, copy-to,
// executable.
struct TKGroupTypeRules {
    bool CreateFolderEnabled = true;
    bool BranchingEnabled = true;
    TKTypeBoxRule FileMask;
    TKTypeBoxRule DestFolder;
    TKTypeBoxRule SourceFolderCopyTo;
    TKTypeBoxRule Executable;
};

// The rules of cGroupType_Application, _Folder or _ZipFiles; any other value
// is treated as Zip Files (the type that enables everything).
TKGroupTypeRules KGroupTypeRules(int aGroupType);

// The last non-blank text of each box that a type change may empty.
struct TKRememberedTexts {
    QString Executable;
    QString DestFolder;
    QString FileMask;
    QString SourceFolderCopyTo;
};

// A box's change: its field takes the text unless the text is blank, so
// emptying a box by hand keeps what it held before.
void KRememberText(QString &aField, const QString &aText);

// The characters the name and category boxes let through when typed:
// Backspace, the blank, ".", digits, ASCII letters and "_".
bool KGroupNameKeyAccepted(QChar aChar);

// Caption of the three-state "Run as Admin" box.
QString KRunAsAdminCaption(TCheckBoxState aState);

inline const char *const cTemplateExists = "A template with same name already exist.";

// A name as the group file can keep it: blanks around it dropped (the file
// drops them too, so "Docs " and "Docs" would share one section). The rule
// of every section name (infrastructure/KSectionName.h).
inline QString KGroupNameOnEntry(const QString &aText) { return KSectionNameOnEntry(aText); }
// Why a name (already trimmed) cannot name a group or a template, or empty.
// A line break, another control character or "]" would break the section
// header of the group file and lose the group at the next save.
inline QString KGroupNameProblem(const QString &aName) { return KSectionNameProblem(aName); }

// What a new group made from a dropped path starts with.
struct TKGroupFromPath {
    QString Name;         // the last component of the path (with extension)
    bool IsFolder = false;
    int GroupType = cGroupType_Application;
    QString SourceFolder; // the folder itself, or the file's folder with its closing "/"
    QString Executable;   // the file name, for a file
};
// The last component of a path, closing delimiters ignored ("/a/Docs/" is
// "Docs"); empty for "/" and for an empty path.
QString KPathLastComponent(const QString &aPath);
TKGroupFromPath KGroupFromPath(const QString &aPath, bool aIsFolder);

// Dropped addresses turned into local paths. Addresses that are not local
// files, and paths that no longer exist or are folders that cannot be read,
// are left out with a line of explanation each.
struct TKDroppedPaths {
    QStringList Paths;
    QStringList Problems;
};
TKDroppedPaths KDroppedPaths(const QList<QUrl> &aUrls);
