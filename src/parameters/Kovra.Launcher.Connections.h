#pragma once
// The connections offered for connection parameters: the section names of
// another program's ini file whose "CONNECTION_STATE" is 2. The file is only
// ever read.

#include <QString>
#include <QStringList>

inline const char *const cConnectionState = "CONNECTION_STATE";
constexpr int cConnectionStateActive = 2;
// Below the machine-wide configuration folder.
inline const char *const cConnectionsFileSubPath = "Halvorth/R7/R7ConnectionIds.ini";
// Files larger than this are not read (the list stays empty): a real
// connections file is a few kilobytes.
constexpr qint64 cConnectionsFileMaxSize = 16 * 1024 * 1024;

// The first folder of XDG_CONFIG_DIRS (default "/etc/xdg/") +
// cConnectionsFileSubPath.
QString KDefaultConnectionsFile();
// The file a stored name stands for: the name, or the default when it is
// blank.
QString KConnectionsFileInEffect(const QString &aFileName);

class TKConnections {
public:
    TKConnections(); // empty list, empty file name, nothing read

    // Sorted ignoring ASCII case; a name differing from one already there
    // only in case is left out.
    const QStringList &Connections() const { return FItems; }
    QString GetItems(int aIndex) const { return FItems.at(aIndex); }
    int Count() const { return FItems.size(); }

    // The stored name, or KDefaultConnectionsFile() when it is blank.
    QString FileName() const;
    // The name as set (may be empty).
    QString StoredFileName() const { return FFileName; }
    // Stores the name and reads the file, unless it equals the stored name
    // exactly (then nothing is read).
    void SetFileName(const QString &aValue);

    // Rebuilds the list from FileName(). A missing, unreadable, over-large or
    // non-ini file gives an empty list (or what could be read), never an
    // error.
    void LoadConnections();

private:
    QStringList FItems;
    QString FFileName;
};
