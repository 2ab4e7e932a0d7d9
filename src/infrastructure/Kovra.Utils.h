#pragma once
// Small helpers shared by the whole program: string tests and cuts, the
// auto-start entry, unique time-stamped file names, safe freeing, and string
// lists that ignore the case of ASCII letters. Qt Core only.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// ---- Text compared ignoring the case of the ASCII letters only ----

// One UTF-16 unit with a-z turned into A-Z; every other unit unchanged.
constexpr char16_t KAsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c; }
// aText with a-z turned into A-Z; every other character unchanged. A text
// without a-z comes back shared, not copied.
QString KAsciiUpperCase(const QString &aText);
QString KAsciiUpperCase(QStringView aText);
bool KSameText(const QString &a, const QString &b);
bool KSameText(QStringView a, QStringView b);
// <0, 0, >0 like a comparison of KAsciiUpperCase(a) with KAsciiUpperCase(b).
int KCompareText(const QString &a, const QString &b);

// ---- String functions (positions are 1-based) ----

// The first Length(aStart) characters of aContent equal aStart; an empty
// aStart gives true. Without aCaseSensitive only ASCII letters ignore case.
bool StrStartsWith(const QString &aContent, const QString &aStart, bool aCaseSensitive = true);
// Case-sensitive; an empty aEnd gives true.
bool StrEndsWith(const QString &aContent, const QString &aEnd);
// Characters aStart..aEnd inclusive, clipped at the end; aEnd < aStart gives "".
QString StrSubString(const QString &aContent, int aStart, int aEnd);
// aContent without its last aReverseCnt characters.
QString StrSubString(int aReverseCnt, const QString &aContent);

template <typename T>
T IfThen(bool aCondition, const T &aTrueValue, const T &aFalseValue)
{
    return aCondition ? aTrueValue : aFalseValue;
}
// Lets string literals of different lengths be mixed.
inline QString IfThen(bool aCondition, const QString &aTrueValue, const QString &aFalseValue)
{
    return aCondition ? aTrueValue : aFalseValue;
}

// ---- Safe freeing: the reference is cleared first, then the object destroyed ----

template <typename T>
void KFreeAndNil(T *&aObj)
{
    T *lObj = aObj;
    aObj = nullptr;
    delete lObj;
}

template <typename T>
void KFreeAndNil(std::unique_ptr<T> &aObj)
{
    std::unique_ptr<T> lObj = std::move(aObj);
    aObj.reset();
    lObj.reset();
}

template <typename T>
void KFreeAndNil(std::shared_ptr<T> &aObj)
{
    std::shared_ptr<T> lObj = std::move(aObj);
    aObj.reset();
    lObj.reset();
}

// ---- Auto-start entry ----

enum eTRegistryType { REG_DELETE = 0, REG_ADD = 1, REG_READ = 2 };

// The caption of the program's own auto-start entry.
inline const char *const cAutoStartCaption = "Kovra_Launcher";
// Seconds the desktop waits before starting us, so the tray host is up first.
constexpr int cAutoStartDelay = 10;

// Manages the XDG autostart entry <config>/autostart/<aCaption>.desktop
// ($XDG_CONFIG_HOME or ~/.config). The entry "holds this program" when its
// Exec is exactly the full path of the running executable (and it is not
// disabled). REG_READ answers that; REG_ADD writes the entry unless it
// already holds this program; REG_DELETE removes it only when it points at
// this program. An entry whose Exec starts anything else is never touched
// (REG_ADD then gives false). Returns whether, after the action, the entry
// holds this program. A folder that cannot be created or written gives false.
bool AddToStartup(const QString &aCaption, eTRegistryType aRegtype);
// The folder holding the autostart entries (with trailing "/").
QString KAutoStartFolder();
// The executable that AddToStartup registers; empty restores the running
// program's own path. Lets tests register a fake program.
void KSetStartupExecutable(const QString &aPath);
QString KStartupExecutable();

// ---- Unique time-stamped file names ----

inline const char *const cUniqueFileFormat = "%s-%s";
inline const char *const cUniqueFileDateFormat = "yyyy_MMM_dd";
inline const char *const cUniqueFileTimeFormat = "HH_mm_ss"; // 24-hour hour, minutes, seconds

// aMoment as the time stamp of a unique name under aLocale: year, short
// month name, day, "-", hour (00-23), minutes, seconds, each half joined by
// "_" ("2017_Oct_12-14_05_33"). A "/" in a month name becomes "_".
QString KUniqueFileStamp(const QDateTime &aMoment, const QLocale &aLocale);

// aFolder + aPrefix + local time stamp (locale's short month name) + aExtn,
// for a name no file has yet. aFolder must end with "/". Throws
// std::runtime_error("Invalid folder") for a blank or missing folder.
QString GetUniqueFilename(const QString &aFolder, const QString &aExtn, const QString &aPrefix);

// ---- File modes ----

// The process's umask (permission bits only), read without changing it:
// setting it to look would briefly change it for every thread. 022 when the
// system does not tell.
unsigned KCurrentUmask();

// Flushes a file's content to the disk (links are not followed); false with
// errno set when the file cannot be opened or flushed.
bool KSyncFile(const QByteArray &aNativePath);
bool KSyncFile(const QString &aPath);
// Flushes a folder's entries, so that a rename into it survives a power
// loss. Best effort: a folder that cannot be opened is left as it is.
void KSyncFolder(const QString &aFolder);

// ---- String lists ----

// A sorted list of strings that ignores the case of ASCII letters and keeps
// no two entries that differ only in that case; the first spelling added wins.
class TKSortedStringList {
public:
    TKSortedStringList() = default;
    explicit TKSortedStringList(const QStringList &aItems);

    // Index of the entry; a duplicate is not added and gives the index of the
    // entry already there.
    int Add(const QString &aText);
    void AddStrings(const QStringList &aItems);
    int IndexOf(const QString &aText) const; // -1 when absent
    bool Contains(const QString &aText) const { return IndexOf(aText) >= 0; }
    void Delete(int aIndex);
    bool Remove(const QString &aText);
    void Clear() { FItems.clear(); }
    int Count() const { return FItems.size(); }
    bool IsEmpty() const { return FItems.isEmpty(); }
    const QString &operator[](int aIndex) const { return FItems.at(aIndex); }
    const QString &At(int aIndex) const { return FItems.at(aIndex); }
    const QStringList &Items() const { return FItems; }

    QStringList::const_iterator begin() const { return FItems.cbegin(); }
    QStringList::const_iterator end() const { return FItems.cend(); }

private:
    // Position where aText is or would go.
    int LowerBound(const QString &aText) const;
    QStringList FItems;
};

// Helpers on a string list, for lists of labels that must stay free of
// entries that differ only in case.
namespace hTStringList {
// First index from 0 whose entry equals aText ignoring ASCII case; -1 if none.
int InCaseSensitiveIndexOf(const QStringList &aList, const QString &aText);
int InCaseSensitiveIndexOf(const TKSortedStringList &aList, const QString &aText);
// Adds aText unless present ignoring case; returns the entry as the list holds it.
QString AddText(QStringList &aList, const QString &aText);
QString AddText(TKSortedStringList &aList, const QString &aText);
} // namespace hTStringList
