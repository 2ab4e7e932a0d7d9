#include "catalogue/Kovra.Launcher.DirectoryScan.h"

#include "infrastructure/Kovra.Utils.h"

#include <QFile>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr quint32 cAttrHidden = 0x02;
constexpr quint32 cAttrSystem = 0x04;

// How a folder's file system keeps the DOS hidden and system attributes.
enum class TAttrSource { None, FatIoctl, NtfsXattr, CifsXattr };

TAttrSource AttrSourceOf(int aDirFd)
{
    struct statfs fs;
    if (fstatfs(aDirFd, &fs) != 0)
        return TAttrSource::None;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case MSDOS_SUPER_MAGIC:
        return TAttrSource::FatIoctl;
    case 0x5346544eUL: // ntfs3
        return TAttrSource::NtfsXattr;
    case 0xFF534D42UL: // cifs
    case 0xFE534D42UL: // smb2
        return TAttrSource::CifsXattr;
    default:
        return TAttrSource::None;
    }
}

bool HasHiddenAttribute(TAttrSource aSource, int aDirFd, const QByteArray &aFolder,
                        const char *aName)
{
    quint32 attr = 0;
    switch (aSource) {
    case TAttrSource::None:
        return false;
    case TAttrSource::FatIoctl: {
        const int fd = openat(aDirFd, aName, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return false;
        if (ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attr) != 0)
            attr = 0;
        close(fd);
        break;
    }
    case TAttrSource::NtfsXattr:
    case TAttrSource::CifsXattr: {
        const QByteArray path = aFolder + '/' + aName;
        const char *key = aSource == TAttrSource::NtfsXattr ? "system.ntfs_attrib"
                                                             : "user.cifs.dosattrib";
        unsigned char raw[4] = {0, 0, 0, 0};
        const ssize_t got = getxattr(path.constData(), key, raw, sizeof raw);
        if (got <= 0)
            return false;
        // Both report the attribute word in little-endian order.
        attr = quint32(raw[0]) | quint32(raw[1]) << 8 | quint32(raw[2]) << 16 |
               quint32(raw[3]) << 24;
        break;
    }
    }
    return (attr & (cAttrHidden | cAttrSystem)) != 0;
}

// File names are UTF-8 to Qt on Linux (QFile::decodeName). A name that is
// not valid UTF-8 cannot make the round trip, so a path built from it later
// would lead somewhere else: such names are refused.
bool DecodeName(const char *aRaw, qsizetype aSize, bool aAscii, QString &aName)
{
    if (aAscii) {
        aName = QString::fromLatin1(aRaw, aSize);
        return true;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    aName = decoder.decode(QByteArrayView(aRaw, aSize));
    return !decoder.hasError();
}

// Upper case of one UTF-16 unit; names are mostly ASCII, which needs no
// table look-up.
inline char16_t UpperUnit(char16_t aChar)
{
    if (aChar < 0x80)
        return KAsciiUpper(aChar);
    return static_cast<char16_t>(QChar::toUpper(aChar));
}

// Where an entry's sort key lies in the listing's key buffer (one buffer
// for all keys rather than a string each), and the entry's place in the
// listing. Sorting these moves no strings.
struct TSortKey {
    qsizetype Offset;
    qsizetype Length;
    qsizetype Stem; // where the name's extensions begin (ExtensionsStart)
    qsizetype Index;
};

// Appends the sort key of a name's bytes to aKeys, taking ASCII letters to
// upper case, and tells whether the name is plain ASCII. Other names get
// their key from the decoded name (ReplaceSortKey).
bool AppendAsciiSortKey(const char *aRaw, qsizetype aSize, std::vector<char16_t> &aKeys)
{
    const size_t start = aKeys.size();
    aKeys.resize(start + size_t(aSize));
    char16_t *out = aKeys.data() + start;
    unsigned char seen = 0;
    for (qsizetype i = 0; i < aSize; ++i) {
        const unsigned char c = static_cast<unsigned char>(aRaw[i]);
        seen |= c;
        out[i] = char16_t(c - (unsigned(c - 'a') < 26u ? 32 : 0));
    }
    return seen < 0x80;
}

void ReplaceSortKey(size_t aStart, const QString &aName, std::vector<char16_t> &aKeys)
{
    aKeys.resize(aStart + size_t(aName.size()));
    char16_t *out = aKeys.data() + aStart;
    for (const QChar c : aName)
        *out++ = UpperUnit(c.unicode());
}

inline bool IsDigit(char16_t aChar) { return aChar >= u'0' && aChar <= u'9'; }

inline bool IsAsciiLetter(char16_t aChar)
{
    return (aChar >= u'A' && aChar <= u'Z') || (aChar >= u'a' && aChar <= u'z');
}

// Where a name's trailing extensions begin: each a dot, a letter, then
// letters and digits (".zip", ".tar.gz"; not ".1234", a version part).
qsizetype ExtensionsStart(QStringView aName)
{
    qsizetype start = aName.size();
    qsizetype end = start;
    for (qsizetype i = end - 1; i >= 0; --i) {
        const char16_t c = aName.at(i).unicode();
        if (c == u'.') {
            if (i + 1 >= end || !IsAsciiLetter(aName.at(i + 1).unicode()))
                break;
            start = end = i;
        } else if (!IsAsciiLetter(c) && !IsDigit(c)) {
            break;
        }
    }
    return start;
}

// Case folded, digit runs by value; 0 when the texts differ at most in
// leading zeros.
int CompareNatural(QStringView aLeft, QStringView aRight)
{
    const qsizetype n = aLeft.size(), m = aRight.size();
    // Names in one folder mostly share a long start ("Setup_5.2.17."): it is
    // passed over at once, from the start of the digit run it may end in.
    qsizetype same = 0;
    const qsizetype shorter = std::min(n, m);
    while (same < shorter && aLeft.at(same) == aRight.at(same))
        ++same;
    while (same > 0 && IsDigit(aLeft.at(same - 1).unicode()))
        --same;
    qsizetype i = same, j = same;
    while (i < n && j < m) {
        const char16_t a = UpperUnit(aLeft.at(i).unicode());
        const char16_t b = UpperUnit(aRight.at(j).unicode());
        if (!IsDigit(a) || !IsDigit(b)) {
            if (a != b)
                return a < b ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        while (i < n && aLeft.at(i) == u'0')
            ++i;
        while (j < m && aRight.at(j) == u'0')
            ++j;
        qsizetype ei = i, ej = j;
        while (ei < n && IsDigit(aLeft.at(ei).unicode()))
            ++ei;
        while (ej < m && IsDigit(aRight.at(ej).unicode()))
            ++ej;
        // More significant digits is the larger number; as many: the first
        // digit that differs decides.
        if (ei - i != ej - j)
            return ei - i < ej - j ? -1 : 1;
        const int byDigits = aLeft.sliced(i, ei - i).compare(aRight.sliced(j, ej - j));
        if (byDigits != 0)
            return byDigits < 0 ? -1 : 1;
        i = ei;
        j = ej;
    }
    return i < n ? 1 : j < m ? -1 : 0;
}

// KCompareFileNames with each name's extensions already found (aLeftStem,
// aRightStem: where they begin), so that a listing finds them once per name.
int CompareFileNames(QStringView aLeft, qsizetype aLeftStem, QStringView aRight, qsizetype aRightStem)
{
    int result = CompareNatural(aLeft.first(aLeftStem), aRight.first(aRightStem));
    if (result == 0)
        result = CompareNatural(aLeft.sliced(aLeftStem), aRight.sliced(aRightStem));
    for (qsizetype i = 0; result == 0 && i < aLeft.size() && i < aRight.size(); ++i) {
        const char16_t a = UpperUnit(aLeft.at(i).unicode());
        const char16_t b = UpperUnit(aRight.at(i).unicode());
        if (a != b)
            result = a < b ? -1 : 1;
    }
    if (result == 0 && aLeft.size() != aRight.size())
        result = aLeft.size() < aRight.size() ? -1 : 1;
    return result;
}

} // namespace

int KCompareFileNames(QStringView aLeft, QStringView aRight)
{
    return CompareFileNames(aLeft, ExtensionsStart(aLeft), aRight, ExtensionsStart(aRight));
}

// ---- TKFileMask ----

TKFileMask::TKFileMask(const QString &aMask)
{
    const int n = aMask.size();
    FTokens.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QChar c = aMask.at(i);
        const QChar next = i + 1 < n ? aMask.at(i + 1) : QChar();
        if (c == QLatin1Char('?'))
            FTokens.append({TKind::DosQm, 0});
        else if (c == QLatin1Char('*'))
            FTokens.append({next == QLatin1Char('.') ? TKind::DosStar : TKind::Star, 0});
        else if (c == QLatin1Char('.') &&
                 (i + 1 == n || next == QLatin1Char('?') || next == QLatin1Char('*')))
            FTokens.append({TKind::DosDot, 0});
        else
            FTokens.append({TKind::Literal, UpperUnit(c.unicode())});
    }
    const auto is = [this](int aIndex, TKind aKind) { return FTokens.at(aIndex).Kind == aKind; };
    FMatchesEverything =
        (FTokens.size() == 1 && is(0, TKind::Star)) ||
        (FTokens.size() == 3 && is(0, TKind::DosStar) && is(1, TKind::DosDot) && is(2, TKind::Star));
    // "*.zip" and the like: a star, then letters only. A plain star takes
    // any start; a star before a dot cannot take the last dot, which then
    // lies in the letters, so either way the name need only end with them.
    FStarThenLiterals = FTokens.size() > 1 && (is(0, TKind::Star) || is(0, TKind::DosStar)) &&
                        std::all_of(FTokens.begin() + 1, FTokens.end(),
                                    [](const TToken &aToken) { return aToken.Kind == TKind::Literal; });
}

bool TKFileMask::Matches(const QString &aName) const
{
    if (FMatchesEverything)
        return !aName.isEmpty();
    const int m = FTokens.size();
    if (FStarThenLiterals) {
        const qsizetype from = aName.size() - (m - 1);
        if (from < 0)
            return false;
        for (int j = 1; j < m; ++j)
            if (UpperUnit(aName.at(from + j - 1).unicode()) != FTokens.at(j).Char)
                return false;
        return true;
    }
    const int n = aName.size();
    const int lastDot = aName.lastIndexOf(QLatin1Char('.'));

    // The mask as a small automaton: the set of token positions reachable
    // after each character of the name.
    QVarLengthArray<char, 64> cur(m + 1), nxt(m + 1);
    std::fill(cur.begin(), cur.end(), 0);
    cur[0] = 1;
    const auto closure = [&](QVarLengthArray<char, 64> &aSet, int aPos) {
        const bool atEnd = aPos == n;
        const bool atDot = !atEnd && aName.at(aPos) == QLatin1Char('.');
        for (int j = 0; j < m; ++j) {
            if (!aSet[j])
                continue;
            switch (FTokens.at(j).Kind) {
            case TKind::Star:
            case TKind::DosStar:
                aSet[j + 1] = 1;
                break;
            case TKind::DosQm:
                if (atEnd || atDot)
                    aSet[j + 1] = 1;
                break;
            case TKind::DosDot:
                if (atEnd)
                    aSet[j + 1] = 1;
                break;
            case TKind::Literal:
                break;
            }
        }
    };
    closure(cur, 0);
    for (int i = 0; i < n; ++i) {
        std::fill(nxt.begin(), nxt.end(), 0);
        const char16_t raw = aName.at(i).unicode();
        const char16_t up = UpperUnit(raw);
        const bool isDot = raw == u'.';
        bool any = false;
        for (int j = 0; j < m; ++j) {
            if (!cur[j])
                continue;
            const TToken &t = FTokens.at(j);
            switch (t.Kind) {
            case TKind::Literal:
                if (t.Char == up)
                    nxt[j + 1] = any = 1;
                break;
            case TKind::Star:
                nxt[j] = any = 1;
                break;
            case TKind::DosStar:
                if (!(isDot && i == lastDot))
                    nxt[j] = any = 1;
                break;
            case TKind::DosQm:
                if (!isDot)
                    nxt[j + 1] = any = 1;
                break;
            case TKind::DosDot:
                if (isDot)
                    nxt[j + 1] = any = 1;
                break;
            }
        }
        if (!any)
            return false;
        closure(nxt, i + 1);
        std::swap(cur, nxt);
    }
    return cur[m] != 0;
}

// ---- Listing ----

QVector<TKFolderEntry> KFindEntries(const QString &aFolder, const QString &aMask,
                                    TKSearchKind aKind)
{
    QString folder = aFolder;
    QString pattern = aMask;
    const int slash = aMask.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        folder += aMask.left(slash + 1);
        pattern = aMask.mid(slash + 1);
    }
    if (pattern.isEmpty() || folder.isEmpty())
        return {};
    const TKFileMask mask(pattern);

    QByteArray folderBytes = QFile::encodeName(folder);
    while (folderBytes.size() > 1 && folderBytes.endsWith('/'))
        folderBytes.chop(1);
    DIR *dir = opendir(folderBytes.constData());
    if (!dir)
        return {};
    const int dirFd = dirfd(dir);
    const TAttrSource attrSource = AttrSourceOf(dirFd);

    QVector<TKFolderEntry> found;
    std::vector<TSortKey> order;
    std::vector<char16_t> keys;
    keys.reserve(4096);
    size_t keysKept = 0; // the keys of the entries taken; a left-out one's key is dropped
    while (const dirent *de = readdir(dir)) {
        const char *raw = de->d_name;
        if (raw[0] == '.') // ".", ".." and hidden names
            continue;
        keys.resize(keysKept);
        const size_t offset = keysKept;
        const qsizetype size = qsizetype(std::strlen(raw));
        const bool ascii = AppendAsciiSortKey(raw, size, keys);
        QString name;
        if (!DecodeName(raw, size, ascii, name) || !mask.Matches(name))
            continue;
        if (!ascii)
            ReplaceSortKey(offset, name, keys);

        bool isFolder = false;
        if (de->d_type == DT_DIR) {
            isFolder = true;
        } else if (de->d_type != DT_REG) {
            struct stat st;
            if (fstatat(dirFd, raw, &st, 0) != 0) // dangling link
                continue;
            if (S_ISDIR(st.st_mode))
                isFolder = true;
            else if (!S_ISREG(st.st_mode))
                continue;
        }
        if (isFolder && aKind == TKSearchKind::FilesOnly)
            continue;
        if (HasHiddenAttribute(attrSource, dirFd, folderBytes, raw))
            continue;
        keysKept = keys.size();
        const qsizetype length = qsizetype(keysKept - offset);
        order.push_back({qsizetype(offset), length, ExtensionsStart(QStringView(keys.data() + offset, length)),
                         found.size()});
        found.append({std::move(name), isFolder});
    }
    closedir(dir);

    const char16_t *const keyText = keys.data();
    TKFolderEntry *const entries = found.data();
    std::sort(order.begin(), order.end(), [keyText, entries](const TSortKey &a, const TSortKey &b) {
        const int byKey = CompareFileNames(QStringView(keyText + a.Offset, a.Length), a.Stem,
                                           QStringView(keyText + b.Offset, b.Length), b.Stem);
        if (byKey != 0)
            return byKey < 0;
        // Names that differ only in case cannot share a folder on the original
        // platform; order them steadily all the same.
        return QString::compare(entries[a.Index].Name, entries[b.Index].Name, Qt::CaseSensitive) < 0;
    });
    QVector<TKFolderEntry> result;
    result.reserve(found.size());
    for (const TSortKey &k : order)
        result.append(std::move(entries[k.Index]));
    return result;
}

bool KFolderIdentity(const QString &aFolder, TKFolderId &aId)
{
    if (aFolder.isEmpty())
        return false;
    struct stat st;
    if (stat(QFile::encodeName(aFolder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    aId.Device = quint64(st.st_dev);
    aId.Inode = quint64(st.st_ino);
    return true;
}
