/*
 * Implements ASCII-only case folding, 1-based string cuts, an XDG autostart entry, time-stamped
 * file names, a sorted list that ignores case and a few POSIX file helpers. Comparisons that
 * ignore case fold through KAsciiUpper, so they do not depend on the locale, and the sorted list
 * relies on KCompareText giving 0 exactly where KSameText is true. AddToStartup parses the entry
 * file into a small record, decides from it whether the entry is the program's own, acts, and
 * parses the file again for its answer. Writing applies two layers of escaping that reading undoes
 * in reverse order.
 */
#include "infrastructure/Kovra.Utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// ASCII case folding

QString KAsciiUpperCase(const QString &aText)
{
    qsizetype i = 0;
    const qsizetype n = aText.size();
    const QChar *lData = aText.constData();
    while (i < n && KAsciiUpper(lData[i].unicode()) == lData[i].unicode())
        ++i;
    if (i == n)
        return aText; // shared, no copy
    // The units before i need no change, so only the rest is rewritten. The call to data()
    // detaches the copy, which keeps aText as it was.
    QString lResult = aText;
    QChar *lOut = lResult.data();
    for (; i < n; ++i)
        lOut[i] = QChar(KAsciiUpper(lOut[i].unicode()));
    return lResult;
}

QString KAsciiUpperCase(QStringView aText)
{
    // The storage may start uninitialised because the loop writes each of its units exactly once.
    QString lResult(aText.size(), Qt::Uninitialized);
    QChar *lOut = lResult.data();
    for (const QChar c : aText)
        *lOut++ = QChar(KAsciiUpper(c.unicode()));
    return lResult;
}

bool KSameText(const QString &a, const QString &b) { return KSameText(QStringView(a), QStringView(b)); }

bool KSameText(QStringView a, QStringView b)
{
    // Folding maps one unit to one unit, so texts of different length cannot be equal.
    if (a.size() != b.size())
        return false;
    if (a == b) // the usual case, and a vectorised comparison
        return true;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (KAsciiUpper(a.at(i).unicode()) != KAsciiUpper(b.at(i).unicode()))
            return false;
    return true;
}

int KCompareText(const QString &a, const QString &b)
{
    // The first differing folded unit decides; if there is none, the shorter text sorts first.
    // Folding to capitals also places the characters between Z and a: "a_" comes after "ab",
    // because _ (0x5F) is above B (0x42).
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const ushort ca = KAsciiUpper(a.at(i).unicode());
        const ushort cb = KAsciiUpper(b.at(i).unicode());
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// ---------------------------------------------------------------------------
// String functions

bool StrStartsWith(const QString &aContent, const QString &aStart, bool aCaseSensitive)
{
    // When aStart is the longer text, left() gives all of aContent and the comparison fails on the
    // length.
    const QString lHead = aContent.left(aStart.size());
    return aCaseSensitive ? lHead == aStart : KSameText(lHead, aStart);
}

bool StrEndsWith(const QString &aContent, const QString &aEnd)
{
    if (aEnd.size() > aContent.size())
        return false;
    return aContent.right(aEnd.size()) == aEnd;
}

QString StrSubString(const QString &aContent, int aStart, int aEnd)
{
    // Both ends are inclusive, hence the + 1: 2..4 of "abcdef" counts 3 characters from index 1
    // and gives "bcd". The count uses aStart before it is raised to 1, so 0..2 also gives 3
    // characters, "abc".
    const int lCount = aEnd - aStart + 1;
    if (lCount <= 0)
        return QString();
    // Like a 1-based copy: a start before the text is taken as its first character.
    const int lFrom = std::max(aStart, 1) - 1;
    if (lFrom >= aContent.size())
        return QString();
    return aContent.mid(lFrom, lCount);
}

QString StrSubString(int aReverseCnt, const QString &aContent)
{
    // Cutting the whole length or more leaves an end below 1 and so an empty result: "abc" without
    // 3 characters asks for 1..0, a count of 0.
    return StrSubString(aContent, 1, aContent.size() - aReverseCnt);
}

// ---------------------------------------------------------------------------
// Auto-start entry

namespace {

const char *const cDesktopGroup = "[Desktop Entry]";
// Empty means no override, and KStartupExecutable then asks the application object.
QString gStartupExecutable;

// Characters that make the desktop entry's Exec argument need quoting.
bool NeedsExecQuoting(const QString &aPath)
{
    static const QString cReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    for (QChar c : aPath)
        if (cReserved.contains(c))
            return true;
    // An empty argument must be written as a pair of quotes, or it would vanish from the command
    // line.
    return aPath.isEmpty();
}

// The Exec value for a program started without arguments (desktop entry
// rules: argument quoting, "%" doubled, then the string escapes).
QString ExecValueFor(const QString &aPath)
{
    QString lArg = aPath;
    // A single percent sign starts a field code in Exec, so a literal one is doubled; SplitExec
    // halves it again.
    lArg.replace(QLatin1Char('%'), QLatin1String("%%"));
    if (NeedsExecQuoting(aPath)) {
        QString lQuoted;
        // Inside double quotes these four characters need a backslash. The path /opt/a$b becomes
        // "/opt/a\$b", quotes included.
        for (QChar c : lArg) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                lQuoted += QLatin1Char('\\');
            lQuoted += c;
        }
        lArg = QLatin1Char('"') + lQuoted + QLatin1Char('"');
    }
    // The second layer escapes the finished argument as a desktop string, so "/opt/a\$b" is stored
    // as "/opt/a\\$b". It must come last, because a reader undoes the string escapes before it
    // splits the arguments.
    QString lValue;
    for (QChar c : lArg) {
        if (c == QLatin1Char('\\'))
            lValue += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            lValue += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            lValue += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            lValue += QLatin1String("\\t");
        else
            lValue += c;
    }
    return lValue;
}

// Undoes the string layer of ExecValueFor. An unknown escape gives the character after the
// backslash, and a backslash at the very end is kept, as it has nothing to pair with.
QString UnescapeDesktopString(const QString &aValue)
{
    QString lResult;
    for (int i = 0; i < aValue.size(); ++i) {
        const QChar c = aValue.at(i);
        if (c == QLatin1Char('\\') && i + 1 < aValue.size()) {
            // The increment consumes the escaped character, so the second of two backslashes
            // cannot begin another escape.
            const QChar n = aValue.at(++i);
            switch (n.unicode()) {
            case 's': lResult += QLatin1Char(' '); break;
            case 'n': lResult += QLatin1Char('\n'); break;
            case 't': lResult += QLatin1Char('\t'); break;
            case 'r': lResult += QLatin1Char('\r'); break;
            default: lResult += n; break;
            }
        } else {
            lResult += c;
        }
    }
    return lResult;
}

// Splits an Exec value (already string-unescaped) into its arguments; an
// unterminated quote gives no arguments at all.
QStringList SplitExec(const QString &aExec)
{
    QStringList lArgs;
    QString lCurrent;
    // Tells an empty quoted argument, which counts as one, from a run of blanks, which yields
    // none.
    bool lHasArg = false;
    for (int i = 0; i < aExec.size(); ++i) {
        const QChar c = aExec.at(i);
        // A quoted part joins the text that touches it: a"b c"d is the one argument ab cd, since
        // lCurrent is cleared only at an unquoted blank.
        if (c == QLatin1Char('"')) {
            lHasArg = true;
            ++i;
            bool lClosed = false;
            for (; i < aExec.size(); ++i) {
                const QChar q = aExec.at(i);
                // Within quotes a backslash passes the next character through literally, so an
                // escaped quote does not end the part.
                if (q == QLatin1Char('\\') && i + 1 < aExec.size()) {
                    lCurrent += aExec.at(++i);
                } else if (q == QLatin1Char('"')) {
                    lClosed = true;
                    break;
                } else {
                    lCurrent += q;
                }
            }
            if (!lClosed)
                return QStringList();
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (lHasArg)
                lArgs << lCurrent;
            lCurrent.clear();
            lHasArg = false;
        } else {
            lCurrent += c;
            lHasArg = true;
        }
    }
    if (lHasArg)
        lArgs << lCurrent;
    // "%%" is a literal percent sign, quoted or not.
    for (QString &lArg : lArgs)
        lArg.replace(QLatin1String("%%"), QLatin1String("%"));
    return lArgs;
}

// What ReadEntry learns from an entry file. A file that cannot be opened leaves the defaults and
// so counts as absent.
struct TKAutoStartEntry {
    bool Exists = false;
    QStringList Exec; // arguments
    // Set by Hidden=true or X-GNOME-Autostart-enabled=false. Once set, no later line of the file
    // clears it.
    bool Disabled = false;
};

TKAutoStartEntry ReadEntry(const QString &aFileName)
{
    TKAutoStartEntry lEntry;
    QFile lFile(aFileName);
    if (!lFile.open(QIODevice::ReadOnly))
        return lEntry;
    lEntry.Exists = true;
    const QString lText = QString::fromUtf8(lFile.readAll());
    bool lInMainGroup = false;
    bool lExecSeen = false;
    for (QString lLine : lText.split(QLatin1Char('\n'))) {
        if (lLine.endsWith(QLatin1Char('\r')))
            lLine.chop(1);
        const QString lTrimmed = lLine.trimmed();
        if (lTrimmed.startsWith(QLatin1Char('['))) {
            // Any other group header ends the main group, so an Exec line belonging to a desktop
            // action is not taken for the program's.
            lInMainGroup = lTrimmed == QLatin1String(cDesktopGroup);
            continue;
        }
        if (!lInMainGroup || lTrimmed.startsWith(QLatin1Char('#')))
            continue;
        const int lEq = lLine.indexOf(QLatin1Char('='));
        if (lEq < 0)
            continue;
        const QString lKey = lLine.left(lEq).trimmed();
        const QString lValue = lLine.mid(lEq + 1).trimmed();
        // The first Exec of the main group wins. The string escapes are undone before the split,
        // the reverse of the order in ExecValueFor.
        if (lKey == QLatin1String("Exec") && !lExecSeen) {
            lExecSeen = true;
            lEntry.Exec = SplitExec(UnescapeDesktopString(lValue));
        } else if (lKey == QLatin1String("Hidden") && lValue == QLatin1String("true")) {
            lEntry.Disabled = true;
        } else if (lKey == QLatin1String("X-GNOME-Autostart-enabled") && lValue == QLatin1String("false")) {
            lEntry.Disabled = true;
        }
    }
    return lEntry;
}

bool PointsAt(const TKAutoStartEntry &aEntry, const QString &aExecutable)
{
    // Exactly one argument is required, as the same path followed by options is a different
    // command. The paths are compared as text, so another spelling of the path or a link to the
    // program does not match.
    return aEntry.Exists && aEntry.Exec.size() == 1 && aEntry.Exec.first() == aExecutable;
}

bool HoldsProgram(const TKAutoStartEntry &aEntry, const QString &aExecutable)
{
    // A disabled entry that points at the program does not hold it, yet it is not foreign either:
    // REG_ADD rewrites it as enabled, and REG_DELETE may remove it.
    return PointsAt(aEntry, aExecutable) && !aEntry.Disabled;
}

// An entry of our name that starts something else (another program, another
// copy, or this one with arguments) belongs to whoever wrote it.
bool IsForeign(const TKAutoStartEntry &aEntry, const QString &aExecutable)
{
    // An entry with no usable Exec arguments is neither foreign nor the program's own, so REG_ADD
    // replaces it and REG_DELETE leaves it.
    return aEntry.Exists && !aEntry.Exec.isEmpty() && !PointsAt(aEntry, aExecutable);
}

QString DesktopEscapeLine(const QString &aText)
{
    QString lText = aText;
    // Backslashes are doubled first, or those added for the line breaks would be doubled as well.
    // A raw line break in the caption would end the Name line, and the rest would be read as a
    // line of its own.
    lText.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    lText.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    lText.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return lText;
}

bool WriteEntry(const QString &aFileName, const QString &aCaption, const QString &aExecutable)
{
    QString lText;
    lText += QLatin1String(cDesktopGroup) + QLatin1Char('\n');
    lText += QLatin1String("Type=Application\n");
    lText += QLatin1String("Name=") + DesktopEscapeLine(aCaption) + QLatin1Char('\n');
    lText += QLatin1String("Exec=") + ExecValueFor(aExecutable) + QLatin1Char('\n');
    lText += QLatin1String("Terminal=false\n");
    lText += QLatin1String("X-GNOME-Autostart-enabled=true\n");
    lText += QLatin1String("X-GNOME-Autostart-Delay=") + QString::number(cAutoStartDelay) + QLatin1Char('\n');
    // QSaveFile writes to a temporary file that commit() renames over the target, so a failed
    // write leaves the previous entry in place. An error in write() makes commit() return false,
    // which is why its own result is not tested.
    QSaveFile lFile(aFileName);
    if (!lFile.open(QIODevice::WriteOnly))
        return false;
    lFile.write(lText.toUtf8());
    return lFile.commit();
}

bool IsValidCaption(const QString &aCaption)
{
    // The caption becomes a file name: a slash would point into another folder, and a null
    // character cannot be part of a name.
    return !aCaption.trimmed().isEmpty() && !aCaption.contains(QLatin1Char('/')) &&
           aCaption != QLatin1String(".") && aCaption != QLatin1String("..") &&
           !aCaption.contains(QChar(0));
}

} // namespace

void KSetStartupExecutable(const QString &aPath) { gStartupExecutable = aPath; }

QString KStartupExecutable()
{
    if (!gStartupExecutable.isEmpty())
        return gStartupExecutable;
    return QCoreApplication::applicationFilePath();
}

QString KAutoStartFolder()
{
    QString lBase = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Relative values are invalid by the base directory rules.
    if (lBase.isEmpty() || !QDir::isAbsolutePath(lBase))
        lBase = QDir::homePath() + QLatin1String("/.config");
    if (!lBase.endsWith(QLatin1Char('/')))
        lBase += QLatin1Char('/');
    return lBase + QLatin1String("autostart/");
}

bool AddToStartup(const QString &aCaption, eTRegistryType aRegtype)
{
    if (!IsValidCaption(aCaption))
        return false;
    const QString lFolder = KAutoStartFolder();
    // This runs before the action is looked at, so REG_READ also creates a missing folder.
    if (!QDir().mkpath(lFolder))
        return false;
    const QString lFileName = lFolder + aCaption + QLatin1String(".desktop");
    const QString lExecutable = KStartupExecutable();
    if (lExecutable.isEmpty())
        return false;

    const TKAutoStartEntry lEntry = ReadEntry(lFileName);
    switch (aRegtype) {
    case REG_READ:
        return HoldsProgram(lEntry, lExecutable);
    case REG_DELETE:
        // An entry of that name that starts another program is not ours to remove.
        if (PointsAt(lEntry, lExecutable))
            QFile::remove(lFileName);
        break;
    // Writes when the entry is missing, disabled or without arguments. One that already holds the
    // program is left as it is, and so is a foreign one.
    case REG_ADD:
        if (!HoldsProgram(lEntry, lExecutable) && !IsForeign(lEntry, lExecutable))
            WriteEntry(lFileName, aCaption, lExecutable);
        break;
    }
    // The file is read back instead of relying on the results of the removal or the write. After
    // REG_DELETE, false is therefore the normal answer, and true means the entry is still there.
    return HoldsProgram(ReadEntry(lFileName), lExecutable);
}

// ---------------------------------------------------------------------------
// Unique file names

QString KUniqueFileStamp(const QDateTime &aMoment, const QLocale &aLocale)
{
    // Only the month name is the locale's: the C locale writes the numbers,
    // so they are 0-9 also where the locale has digits of its own.
    QString lMonth = aLocale.toString(aMoment.date(), QStringLiteral("MMM"));
    lMonth.replace(QLatin1Char('\''), QStringLiteral("''")); // quoted as literal text below
    QString lPattern = QString::asprintf(cUniqueFileFormat, cUniqueFileDateFormat, cUniqueFileTimeFormat);
    // As quoted literal text, the month's letters are not read as format fields. For October in
    // English the pattern becomes yyyy_'Oct'_dd-HH_mm_ss.
    lPattern.replace(QStringLiteral("MMM"), QLatin1Char('\'') + lMonth + QLatin1Char('\''));
    QString lStamp = QLocale::c().toString(aMoment, lPattern);
    // A month name must never add a folder level.
    lStamp.replace(QLatin1Char('/'), QLatin1Char('_'));
    return lStamp;
}

QString GetUniqueFilename(const QString &aFolder, const QString &aExtn, const QString &aPrefix)
{
    if (aFolder.trimmed().isEmpty() || !QFileInfo(aFolder).isDir())
        throw std::runtime_error("Invalid folder");
    QString lExtn = aExtn;
    if (!lExtn.isEmpty() && !lExtn.startsWith(QLatin1Char('.')))
        lExtn.prepend(QLatin1Char('.'));
    const QLocale lLocale;
    QString lCandidate;
    // exists() follows links and gives false for a dangling one, so isSymLink() is asked too. No
    // file is created here; the name is free only as of this check.
    do {
        // The pause blocks the calling thread before each try, the first included. The stamp
        // changes once a second, so a taken name is normally followed by a new one within about
        // ten tries.
        QThread::msleep(100);
        lCandidate = aFolder + aPrefix + KUniqueFileStamp(QDateTime::currentDateTime(), lLocale) + lExtn;
    } while (QFileInfo::exists(lCandidate) || QFileInfo(lCandidate).isSymLink());
    return lCandidate;
}

// ---------------------------------------------------------------------------
// String lists

TKSortedStringList::TKSortedStringList(const QStringList &aItems) { AddStrings(aItems); }

int TKSortedStringList::LowerBound(const QString &aText) const
{
    // The binary search needs FItems sorted by KCompareText, an order each change to the list must
    // keep. The result can equal the list's size, so callers check it before reading an entry.
    const auto lIt = std::lower_bound(FItems.cbegin(), FItems.cend(), aText,
                                      [](const QString &a, const QString &b) { return KCompareText(a, b) < 0; });
    return int(lIt - FItems.cbegin());
}

int TKSortedStringList::Add(const QString &aText)
{
    const int lIndex = LowerBound(aText);
    if (lIndex < FItems.size() && KSameText(FItems.at(lIndex), aText))
        return lIndex;
    FItems.insert(lIndex, aText);
    return lIndex;
}

void TKSortedStringList::AddStrings(const QStringList &aItems)
{
    // One sort instead of an insertion each: the same list as adding them
    // one by one (entries already there, then the earlier of duplicates,
    // win), without moving the list's tail once per entry. Exact repeats
    // (a category named by thousands of parameters) go first, cheaply.
    QSet<QString> lSeen;
    lSeen.reserve(aItems.size());
    for (const QString &s : aItems) {
        // This catches only exact repeats within aItems. Other casings, and entries that were in
        // FItems before, are left to unique() below.
        if (lSeen.contains(s))
            continue;
        lSeen.insert(s);
        FItems.append(s);
    }
    // The sort must be stable, as the order of arrival decides which spelling stays. With "Beta"
    // in the list, adding "alpha" and "BETA" sorts to alpha, Beta, BETA, and unique() then keeps
    // alpha, Beta.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const QString &a, const QString &b) { return KCompareText(a, b) < 0; });
    // unique() compares neighbours only, so it depends on the sort having put equal entries side
    // by side.
    FItems.erase(std::unique(FItems.begin(), FItems.end(),
                             [](const QString &a, const QString &b) { return KSameText(a, b); }),
                 FItems.end());
}

int TKSortedStringList::IndexOf(const QString &aText) const
{
    const int lIndex = LowerBound(aText);
    return (lIndex < FItems.size() && KSameText(FItems.at(lIndex), aText)) ? lIndex : -1;
}

void TKSortedStringList::Delete(int aIndex)
{
    // An index out of range is ignored, so the -1 of a failed IndexOf does no harm here.
    if (aIndex >= 0 && aIndex < FItems.size())
        FItems.removeAt(aIndex);
}

bool TKSortedStringList::Remove(const QString &aText)
{
    const int lIndex = IndexOf(aText);
    if (lIndex < 0)
        return false;
    FItems.removeAt(lIndex);
    return true;
}

namespace hTStringList {

int InCaseSensitiveIndexOf(const QStringList &aList, const QString &aText)
{
    // A plain list has no order to rely on, so it is searched from the front.
    for (int i = 0; i < aList.size(); ++i)
        if (KSameText(aList.at(i), aText))
            return i;
    return -1;
}

int InCaseSensitiveIndexOf(const TKSortedStringList &aList, const QString &aText)
{
    // The sorted list has no two entries equal ignoring case, so the first match is the only one.
    return InCaseSensitiveIndexOf(aList.Items(), aText);
}

QString AddText(QStringList &aList, const QString &aText)
{
    const int lIndex = InCaseSensitiveIndexOf(aList, aText);
    // The stored spelling is returned, which may differ from aText: with "Red" in the list, adding
    // "RED" returns "Red" and changes nothing.
    if (lIndex >= 0)
        return aList.at(lIndex);
    aList.append(aText);
    return aText;
}

QString AddText(TKSortedStringList &aList, const QString &aText)
{
    const int lIndex = InCaseSensitiveIndexOf(aList, aText);
    if (lIndex >= 0)
        return aList.At(lIndex);
    // The entry may land anywhere in the order, so it is fetched by the index Add returns.
    return aList.At(aList.Add(aText));
}

} // namespace hTStringList

bool KSyncFile(const QByteArray &aNativePath)
{
    // A read-only descriptor is enough for fsync. O_NOFOLLOW makes the call fail if the last part
    // of the path is a link, and O_CLOEXEC keeps the descriptor from programs started meanwhile.
    const int fd = ::open(aNativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    // close() may overwrite errno, so the value from fsync is saved and put back for the caller.
    // It has a meaning only when the result is false.
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

bool KSyncFile(const QString &aPath)
{
    return KSyncFile(QFile::encodeName(aPath));
}

void KSyncFolder(const QString &aFolder)
{
    // O_DIRECTORY makes the open fail for anything but a folder. Unlike in KSyncFile, a link is
    // followed here.
    const int fd = ::open(QFile::encodeName(aFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

unsigned KCurrentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines)
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The label takes six characters and the value is octal: "Umask:" followed by a
                // tab and 0022 parses to 18, which is 022.
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return value & 0777;
            }
    }
    return 022;
}
