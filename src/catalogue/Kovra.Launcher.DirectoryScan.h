#pragma once
// Folder listing with the rules the launcher's groups were designed for:
// wildcard masks matched ignoring case ("*.*" also finds names without a dot),
// names returned in case-insensitive order with numbers in them compared as
// numbers, hidden and system entries never returned. Linux (POSIX) only.

#include <QString>
#include <QVector>

struct TKFolderEntry {
    QString Name; // without folder
    bool IsFolder = false;
};

enum class TKSearchKind { FilesAndFolders, FilesOnly };

// A folder's identity on disk, links followed: two paths with the same
// identity lead to the same folder.
struct TKFolderId {
    quint64 Device = 0;
    quint64 Inode = 0;
    bool operator==(const TKFolderId &a) const { return Device == a.Device && Inode == a.Inode; }
};

// A wildcard mask with the semantics of the original platform's file search:
// "*" any run of characters, "?" one character (or none before a "." or at the
// end of the name), "*." names without an extension, "name.*" also "name";
// letters compared ignoring case.
class TKFileMask {
public:
    explicit TKFileMask(const QString &aMask);
    bool Matches(const QString &aName) const;
    bool MatchesEverything() const { return FMatchesEverything; }

private:
    enum class TKind : unsigned char { Literal, Star, DosStar, DosQm, DosDot };
    struct TToken {
        TKind Kind;
        char16_t Char; // upper case, for literals
    };
    QVector<TToken> FTokens;
    bool FMatchesEverything = false;
    bool FStarThenLiterals = false;
};

// Orders two names as a person reads a list of builds: letters compared
// ignoring case, runs of digits by their value (build 9 before build 10,
// version 1.9 before 1.10), a name's trailing extensions (".zip", ".tar.gz")
// only after the rest, so "x_5.2.zip" comes before "x_5.2.1.zip". Names
// equal by that are ordered by their characters (upper case), so "a01" comes
// before "a1". Negative, zero or positive as for QString::compare.
int KCompareFileNames(QStringView aLeft, QStringView aRight);

// The entries of aFolder whose names match aMask, sorted by
// KCompareFileNames (the original platform listed its folders in name order;
// here the order is ours to choose). aMask is taken relative to aFolder, so it
// may start with a sub-folder path ("sub/*.zip"). "." and "..", names
// starting with ".", entries with a hidden or system attribute (on file
// systems that keep one), names that do not survive the round trip through
// the file-name encoding, and anything that is neither a file nor a folder
// (links followed) are left out. A folder that does not exist, cannot be read
// or is a file gives no entries.
QVector<TKFolderEntry> KFindEntries(const QString &aFolder, const QString &aMask,
                                    TKSearchKind aKind);

// False when aFolder is not an existing folder.
bool KFolderIdentity(const QString &aFolder, TKFolderId &aId);
