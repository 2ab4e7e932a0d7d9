#include "infrastructure/KIniFile.h"
#include "infrastructure/Kovra.Utils.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVector>

#include <algorithm>

namespace {

// Windows-1252 0x80..0x9F. The five bytes the code page leaves undefined map
// to the control characters of the same value, as Windows itself maps them,
// so every byte reads back and writes out unchanged.
const char16_t cAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// Byte for a character, or -1 when Windows-1252 cannot hold it.
int AnsiByteOf(char16_t aChar)
{
    if (aChar < 0x80 || (aChar >= 0xA0 && aChar <= 0xFF))
        return aChar;
    for (int i = 0; i < 32; ++i)
        if (cAnsiHigh[i] == aChar)
            return 0x80 + i;
    return -1;
}

// The blanks trimmed around names and values.
bool IsBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || u == '\t' || u == '\v' || u == '\f' || u == 0x1A;
}

QString TrimBlanks(const QString &aText)
{
    int b = 0;
    int e = aText.size();
    while (b < e && IsBlank(aText.at(b)))
        ++b;
    while (e > b && IsBlank(aText.at(e - 1)))
        --e;
    return aText.mid(b, e - b);
}

bool IsQuote(QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); }

bool IsEnclosedInQuotes(const QString &aText)
{
    return aText.size() >= 2 && IsQuote(aText.front()) && aText.front() == aText.back();
}

// A line break inside a name or value would split it into lines of their
// own (and could forge a key or section), so it is written as a blank.
QString OneLine(const QString &aText)
{
    if (!aText.contains(QLatin1Char('\r')) && !aText.contains(QLatin1Char('\n')))
        return aText;
    QString lText = aText;
    lText.replace(QLatin1String("\r\n"), QLatin1String(" "));
    lText.replace(QLatin1Char('\r'), QLatin1Char(' '));
    lText.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return lText;
}

// A section or key name as it reads back from its line.
QString NameOf(const QString &aName)
{
    // Names as the program writes them need no change: one pass to see that.
    bool lPlain = aName.isEmpty() || (!IsBlank(aName.front()) && !IsBlank(aName.back()));
    for (qsizetype i = 0; lPlain && i < aName.size(); ++i)
        lPlain = aName.at(i) != QLatin1Char('\r') && aName.at(i) != QLatin1Char('\n');
    return lPlain ? aName : TrimBlanks(OneLine(aName));
}

// A key that would not read back as that key from "key=value".
bool IsWritableKey(const QString &aKey)
{
    return !aKey.isEmpty() && aKey.front() != QLatin1Char('[') && aKey.front() != QLatin1Char(';') &&
           !aKey.contains(QLatin1Char('='));
}

// The text to put after "=" so that reading it back gives aValue exactly:
// a value that reading would trim or unquote is wrapped in one more pair of
// double quotes.
QString StoredValue(const QString &aValue)
{
    const QString lValue = OneLine(aValue);
    if (lValue.isEmpty())
        return lValue;
    if (IsBlank(lValue.front()) || IsBlank(lValue.back()) || IsEnclosedInQuotes(lValue))
        return QLatin1Char('"') + lValue + QLatin1Char('"');
    return lValue;
}

bool ParseInteger(QStringView aText, int &aValue)
{
    QStringView lText = aText;
    bool lNegative = false;
    if (lText.startsWith(QLatin1Char('-')) || lText.startsWith(QLatin1Char('+'))) {
        lNegative = lText.front() == QLatin1Char('-');
        lText = lText.mid(1);
    }
    int lBase = 10;
    if (lText.startsWith(QLatin1Char('$'))) {
        lBase = 16;
        lText = lText.mid(1);
    } else if (lText.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        lBase = 16;
        lText = lText.mid(2);
    }
    if (lText.isEmpty())
        return false;
    for (QChar c : lText) {
        const bool lDigit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool lHex = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!lDigit && !(lBase == 16 && lHex))
            return false;
    }
    bool lOk = false;
    const qlonglong lValue = lText.toLongLong(&lOk, lBase);
    if (!lOk)
        return false;
    const qlonglong lSigned = lNegative ? -lValue : lValue;
    if (lBase == 10 && (lSigned < INT_MIN || lSigned > INT_MAX))
        return false;
    if (lBase == 16) {
        // Hexadecimal spells the 32 bits, as "$FFFFFFFF" is -1.
        if (lValue > 0xFFFFFFFFLL)
            return false;
        aValue = int(quint32(lValue));
        if (lNegative)
            aValue = -aValue;
        return true;
    }
    aValue = int(lSigned);
    return true;
}

// Qt's UTF-16 decoder passes unpaired surrogates through and drops an odd
// last byte without reporting either; text like that would not survive a
// rewrite, so it does not count as decoded.
bool IsWholeUtf16(qsizetype aByteCount, const QString &aText)
{
    if (aByteCount % 2 != 0)
        return false;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= aText.size() || !aText.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

enum TLineKind { lkBlank, lkComment, lkSection, lkKey, lkOther };

// A line as read stays a place in the loaded text; only a line written here
// owns its text. Reading a large file thus costs no allocation per line.
struct TLine {
    TLineKind Kind = lkOther;
    bool Owned = false;
    QString Own;        // the text of a line written here
    qsizetype From = 0; // a line as read: its place in the loaded text
    qsizetype Size = 0;
    // Section or key name, and the key's value as read (trimmed, unquoted),
    // as places in the line's text.
    int NameFrom = 0, NameSize = 0, ValueFrom = 0, ValueSize = 0;
};

void ParseLine(QStringView aText, TLine &aLine)
{
    aLine.Kind = lkOther;
    aLine.NameFrom = aLine.NameSize = aLine.ValueFrom = aLine.ValueSize = 0;
    const int n = int(aText.size());
    int lStart = 0;
    while (lStart < n && IsBlank(aText.at(lStart)))
        ++lStart;
    if (lStart == n) {
        aLine.Kind = lkBlank;
        return;
    }
    const QChar lFirst = aText.at(lStart);
    if (lFirst == QLatin1Char(';')) {
        aLine.Kind = lkComment;
        return;
    }
    // [from, to) trimmed of blanks
    const auto lTrim = [&](int &aFrom, int &aTo) {
        while (aFrom < aTo && IsBlank(aText.at(aFrom)))
            ++aFrom;
        while (aTo > aFrom && IsBlank(aText.at(aTo - 1)))
            --aTo;
    };
    if (lFirst == QLatin1Char('[')) {
        const int lClose = int(aText.lastIndexOf(QLatin1Char(']')));
        if (lClose > lStart) {
            aLine.Kind = lkSection;
            int lFrom = lStart + 1, lTo = lClose;
            lTrim(lFrom, lTo);
            aLine.NameFrom = lFrom;
            aLine.NameSize = lTo - lFrom;
        }
        return;
    }
    const int lEq = int(aText.indexOf(QLatin1Char('='), lStart));
    if (lEq < 0)
        return;
    int lFrom = lStart, lTo = lEq;
    lTrim(lFrom, lTo);
    if (lTo == lFrom)
        return;
    aLine.Kind = lkKey;
    aLine.NameFrom = lFrom;
    aLine.NameSize = lTo - lFrom;
    lFrom = lEq + 1;
    lTo = n;
    lTrim(lFrom, lTo);
    if (lTo - lFrom >= 2 && IsQuote(aText.at(lFrom)) && aText.at(lFrom) == aText.at(lTo - 1)) {
        ++lFrom;
        --lTo;
    }
    aLine.ValueFrom = lFrom;
    aLine.ValueSize = lTo - lFrom;
}

// A line made here from its text.
TLine OwnedLine(const QString &aText)
{
    TLine lLine;
    lLine.Owned = true;
    lLine.Own = aText;
    ParseLine(lLine.Own, lLine);
    return lLine;
}

} // namespace

Q_DECLARE_TYPEINFO(TLine, Q_RELOCATABLE_TYPE);

struct KIniFile::TPrivate {
    QString FileName;
    QString Source; // the text as loaded, which the lines as read point into
    QVector<TLine> Lines;
    TEncoding Encoding = encAnsi;
    bool Existed = false;
    bool Whole = true;
    bool Cleared = false;
    bool Modified = false;
    QString Error;

    void Load();
    void Parse();

    QStringView Text(const TLine &aLine) const
    {
        return aLine.Owned ? QStringView(aLine.Own) : QStringView(Source).mid(aLine.From, aLine.Size);
    }
    QStringView Name(const TLine &aLine) const { return Text(aLine).mid(aLine.NameFrom, aLine.NameSize); }
    QStringView Value(const TLine &aLine) const { return Text(aLine).mid(aLine.ValueFrom, aLine.ValueSize); }

    // First header line of each section name (folded), so that reading a
    // file of many sections stays linear.
    mutable QHash<QString, int> SectionIndex;
    mutable bool SectionIndexValid = false;
    mutable int LastHeader = -1; // line of the last header of the file
    // The section asked for last, as asked: a reader asks for one section's
    // keys one after the other.
    mutable QString LastAsked;
    mutable int LastAskedHeader = -1;
    mutable int LastAskedEnd = -1; // its SectionEnd once known, else -1
    void ForgetLastAsked() const
    {
        LastAsked.clear();
        LastAskedEnd = -1;
    }

    // Index of the first header of aSection, or -1.
    int FindSection(const QString &aSection) const
    {
        if (!SectionIndexValid) {
            SectionIndex.clear();
            LastHeader = -1;
            ForgetLastAsked();
            // Walking backwards leaves the first of duplicate names in place.
            for (int i = Lines.size() - 1; i >= 0; --i) {
                if (Lines.at(i).Kind == lkSection) {
                    SectionIndex.insert(KAsciiUpperCase(Name(Lines.at(i))), i);
                    LastHeader = std::max(LastHeader, i);
                }
            }
            SectionIndexValid = true;
        }
        if (!LastAsked.isNull() && LastAsked == aSection)
            return LastAskedHeader;
        LastAskedHeader = SectionIndex.value(KAsciiUpperCase(NameOf(aSection)), -1);
        LastAskedEnd = -1;
        LastAsked = aSection.isNull() ? QString(QLatin1String("")) : aSection;
        return LastAskedHeader;
    }
    void InsertLine(int aAt, const TLine &aLine)
    {
        Lines.insert(aAt, aLine);
        if (aLine.Kind == lkSection || aAt <= LastAskedHeader || aAt <= LastAskedEnd)
            ForgetLastAsked();
        if (!SectionIndexValid)
            return;
        // Lines added to the last section, as when a whole file is written
        // section by section, move no header.
        if (aAt <= LastHeader) {
            for (auto it = SectionIndex.begin(); it != SectionIndex.end(); ++it)
                if (it.value() >= aAt)
                    ++it.value();
            ++LastHeader;
        }
        if (aLine.Kind == lkSection) {
            LastHeader = std::max(LastHeader, aAt);
            const QString lKey = KAsciiUpperCase(Name(aLine));
            const auto lIt = SectionIndex.constFind(lKey);
            if (lIt == SectionIndex.constEnd() || lIt.value() > aAt)
                SectionIndex.insert(lKey, aAt);
        }
    }
    void RemoveLines(int aAt, int aCount)
    {
        Lines.remove(aAt, aCount);
        SectionIndexValid = false;
        ForgetLastAsked();
    }
    // One past the last line of the section whose header is at aHeader.
    int SectionEnd(int aHeader) const
    {
        if (aHeader == LastAskedHeader && LastAskedEnd >= 0 && !LastAsked.isNull())
            return LastAskedEnd;
        int i = aHeader + 1;
        while (i < Lines.size() && Lines.at(i).Kind != lkSection)
            ++i;
        if (aHeader == LastAskedHeader && !LastAsked.isNull())
            LastAskedEnd = i;
        return i;
    }
    int FindKey(const QString &aSection, const QString &aKey) const
    {
        const int lHeader = FindSection(aSection);
        if (lHeader < 0)
            return -1;
        const QString lKey = NameOf(aKey);
        const int lEnd = SectionEnd(lHeader);
        for (int i = lHeader + 1; i < lEnd; ++i) {
            const TLine &l = Lines.at(i);
            if (l.Kind == lkKey && l.NameSize == lKey.size() && KSameText(Name(l), lKey))
                return i;
        }
        return -1;
    }
};

void KIniFile::TPrivate::Load()
{
    if (FileName.isEmpty())
        return;
    const QFileInfo lInfo(FileName);
    if (!lInfo.exists() && !lInfo.isSymLink())
        return;
    Existed = true;
    QFile lFile(FileName);
    if (lInfo.isDir() || !lFile.open(QIODevice::ReadOnly)) {
        Whole = false;
        Error = QStringLiteral("Cannot read %1: %2").arg(FileName, lInfo.isDir() ? QStringLiteral("it is a folder") : lFile.errorString());
        return;
    }
    const QByteArray lBytes = lFile.readAll();
    if (lFile.error() != QFileDevice::NoError) {
        Whole = false;
        Error = QStringLiteral("Cannot read %1: %2").arg(FileName, lFile.errorString());
    }

    QString &lText = Source;
    auto Decode = [&](QStringConverter::Encoding aEnc, int aBomSize, const char *aName) {
        QStringDecoder lDecoder(aEnc, QStringConverter::Flag::Stateless);
        const QByteArrayView lBody = QByteArrayView(lBytes).sliced(aBomSize);
        lText = lDecoder.decode(lBody);
        const bool lUtf16 = aEnc != QStringConverter::Utf8;
        if (lDecoder.hasError() || (lUtf16 && !IsWholeUtf16(lBody.size(), lText))) {
            Whole = false;
            Error = QStringLiteral("%1 is not valid %2 text").arg(FileName, QLatin1String(aName));
        }
    };
    if (lBytes.startsWith("\xEF\xBB\xBF")) {
        Encoding = encUtf8;
        Decode(QStringConverter::Utf8, 3, "UTF-8");
    } else if (lBytes.startsWith("\xFF\xFE")) {
        Encoding = encUtf16LE;
        Decode(QStringConverter::Utf16LE, 2, "UTF-16");
    } else if (lBytes.startsWith("\xFE\xFF")) {
        Encoding = encUtf16BE;
        Decode(QStringConverter::Utf16BE, 2, "UTF-16");
    } else {
        Encoding = encAnsi;
        lText = DecodeAnsi(lBytes);
    }
    Parse();
}

void KIniFile::TPrivate::Parse()
{
    // CR LF, LF and a lone CR each end a line.
    const QStringView lText(Source);
    const qsizetype n = lText.size();
    const auto lAdd = [&](qsizetype aFrom, qsizetype aTo) {
        TLine lLine;
        lLine.From = aFrom;
        lLine.Size = aTo - aFrom;
        ParseLine(lText.mid(aFrom, aTo - aFrom), lLine);
        Lines.append(lLine);
    };
    qsizetype lStart = 0;
    const QChar *const lChars = lText.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = lChars[i].unicode();
        if (c > u'\r' || (c != u'\r' && c != u'\n'))
            continue;
        lAdd(lStart, i);
        if (c == u'\r' && i + 1 < n && lChars[i + 1] == QLatin1Char('\n'))
            ++i;
        lStart = i + 1;
    }
    if (lStart < n)
        lAdd(lStart, n);
}

KIniFile::KIniFile(const QString &aFileName) : d(std::make_unique<TPrivate>())
{
    d->FileName = aFileName;
    d->Load();
}

KIniFile::~KIniFile() = default;

QString KIniFile::FileName() const { return d->FileName; }
bool KIniFile::LoadedWhole() const { return d->Whole; }
bool KIniFile::FileExisted() const { return d->Existed; }
QString KIniFile::ErrorString() const { return d->Error; }
bool KIniFile::IsModified() const { return d->Modified; }
KIniFile::TEncoding KIniFile::Encoding() const { return d->Encoding; }

void KIniFile::SetEncoding(TEncoding aEncoding)
{
    if (d->Encoding != aEncoding) {
        d->Encoding = aEncoding;
        d->Modified = true;
    }
}

QStringList KIniFile::ReadSections() const
{
    QStringList lResult;
    for (const TLine &l : d->Lines)
        if (l.Kind == lkSection)
            lResult << d->Name(l).toString();
    return lResult;
}

QStringList KIniFile::ReadSection(const QString &aSection) const
{
    QStringList lResult;
    const int lHeader = d->FindSection(aSection);
    if (lHeader < 0)
        return lResult;
    const int lEnd = d->SectionEnd(lHeader);
    for (int i = lHeader + 1; i < lEnd; ++i) {
        const TLine &l = d->Lines.at(i);
        if (l.Kind != lkKey)
            continue;
        const QString lName = d->Name(l).toString();
        if (hTStringList::InCaseSensitiveIndexOf(lResult, lName) < 0)
            lResult << lName;
    }
    return lResult;
}

bool KIniFile::SectionExists(const QString &aSection) const { return !ReadSection(aSection).isEmpty(); }

bool KIniFile::ValueExists(const QString &aSection, const QString &aKey) const
{
    return d->FindKey(aSection, aKey) >= 0;
}

QString KIniFile::ReadString(const QString &aSection, const QString &aKey, const QString &aDefault) const
{
    const int lIndex = d->FindKey(aSection, aKey);
    return lIndex < 0 ? aDefault : d->Value(d->Lines.at(lIndex)).toString();
}

int KIniFile::ReadInteger(const QString &aSection, const QString &aKey, int aDefault) const
{
    const int lIndex = d->FindKey(aSection, aKey);
    if (lIndex < 0)
        return aDefault;
    int lValue = 0;
    return ParseInteger(d->Value(d->Lines.at(lIndex)), lValue) ? lValue : aDefault;
}

bool KIniFile::ReadBool(const QString &aSection, const QString &aKey, bool aDefault) const
{
    return ReadInteger(aSection, aKey, aDefault ? 1 : 0) != 0;
}

void KIniFile::WriteString(const QString &aSection, const QString &aKey, const QString &aValue)
{
    const QString lKey = NameOf(aKey);
    if (!IsWritableKey(lKey))
        return;
    const TLine lNew = OwnedLine(lKey + QLatin1Char('=') + StoredValue(aValue));
    d->Modified = true;
    const int lHeader = d->FindSection(aSection);
    if (lHeader < 0) {
        d->InsertLine(d->Lines.size(), OwnedLine(QLatin1Char('[') + NameOf(aSection) + QLatin1Char(']')));
        d->InsertLine(d->Lines.size(), lNew);
        return;
    }
    const int lEnd = d->SectionEnd(lHeader);
    for (int i = lHeader + 1; i < lEnd; ++i) {
        const TLine &l = d->Lines.at(i);
        if (l.Kind == lkKey && KSameText(d->Name(l), lKey)) {
            // The file's own spelling of the key is kept.
            d->Lines[i] = OwnedLine(d->Name(l).toString() + QLatin1Char('=') + StoredValue(aValue));
            return;
        }
    }
    int lAfter = lHeader;
    for (int i = lHeader + 1; i < lEnd; ++i)
        if (d->Lines.at(i).Kind != lkBlank)
            lAfter = i;
    d->InsertLine(lAfter + 1, lNew);
}

void KIniFile::WriteInteger(const QString &aSection, const QString &aKey, int aValue)
{
    WriteString(aSection, aKey, QString::number(aValue));
}

void KIniFile::WriteBool(const QString &aSection, const QString &aKey, bool aValue)
{
    WriteString(aSection, aKey, aValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void KIniFile::DeleteKey(const QString &aSection, const QString &aKey)
{
    // Every line of the key goes, so no older duplicate surfaces in its place.
    for (int i = d->FindKey(aSection, aKey); i >= 0; i = d->FindKey(aSection, aKey)) {
        d->RemoveLines(i, 1);
        d->Modified = true;
    }
}

void KIniFile::EraseSection(const QString &aSection)
{
    for (int lHeader = d->FindSection(aSection); lHeader >= 0; lHeader = d->FindSection(aSection)) {
        d->RemoveLines(lHeader, d->SectionEnd(lHeader) - lHeader);
        d->Modified = true;
    }
}

void KIniFile::Clear()
{
    d->RemoveLines(0, d->Lines.size());
    d->Source.clear();
    // What follows is a new file, written as one would be created.
    d->Encoding = encAnsi;
    d->Cleared = true;
    d->Modified = true;
}

QByteArray KIniFile::ToBytes() const
{
    qsizetype lSize = 0;
    for (const TLine &l : d->Lines)
        lSize += d->Text(l).size() + 2;
    QString lText;
    lText.reserve(lSize);
    for (const TLine &l : d->Lines) {
        lText += d->Text(l);
        lText += QLatin1String("\r\n");
    }
    switch (d->Encoding) {
    case encAnsi: {
        bool lComplete = false;
        const QByteArray lBytes = EncodeAnsi(lText, &lComplete);
        if (lComplete)
            return lBytes;
        return QByteArray("\xEF\xBB\xBF") + lText.toUtf8();
    }
    case encUtf8:
        return QByteArray("\xEF\xBB\xBF") + lText.toUtf8();
    case encUtf16LE: {
        QStringEncoder lEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        return QByteArray("\xFF\xFE") + QByteArray(lEncoder.encode(lText));
    }
    case encUtf16BE: {
        QStringEncoder lEncoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        return QByteArray("\xFE\xFF") + QByteArray(lEncoder.encode(lText));
    }
    }
    return QByteArray();
}

bool KIniFile::UpdateFile()
{
    if (!d->Whole && !d->Cleared) {
        d->Error = QStringLiteral("%1 was not read completely; it is left as it is").arg(d->FileName);
        return false;
    }
    const QByteArray lBytes = ToBytes();
    QSaveFile lFile(d->FileName);
    if (!lFile.open(QIODevice::WriteOnly)) {
        d->Error = QStringLiteral("Unable to write to %1: %2").arg(d->FileName, lFile.errorString());
        return false;
    }
    if (lFile.write(lBytes) != lBytes.size() || !lFile.commit()) {
        d->Error = QStringLiteral("Unable to write to %1: %2").arg(d->FileName, lFile.errorString());
        lFile.cancelWriting();
        return false;
    }
    if (d->Encoding == encAnsi && lBytes.startsWith("\xEF\xBB\xBF"))
        d->Encoding = encUtf8;
    d->Existed = true;
    d->Whole = true;
    d->Cleared = false;
    d->Modified = false;
    d->Error.clear();
    return true;
}

bool KIniFile::WriteStringTo(const QString &aFileName, const QString &aSection, const QString &aKey,
                             const QString &aValue)
{
    KIniFile lIni(aFileName);
    lIni.WriteString(aSection, aKey, aValue);
    return lIni.UpdateFile();
}

bool KIniFile::WriteIntegerTo(const QString &aFileName, const QString &aSection, const QString &aKey,
                              int aValue)
{
    return WriteStringTo(aFileName, aSection, aKey, QString::number(aValue));
}

bool KIniFile::WriteBoolTo(const QString &aFileName, const QString &aSection, const QString &aKey, bool aValue)
{
    return WriteStringTo(aFileName, aSection, aKey, aValue ? QStringLiteral("1") : QStringLiteral("0"));
}

bool KIniFile::DeleteKeyFrom(const QString &aFileName, const QString &aSection, const QString &aKey)
{
    KIniFile lIni(aFileName);
    if (!lIni.ValueExists(aSection, aKey))
        return lIni.LoadedWhole();
    lIni.DeleteKey(aSection, aKey);
    return lIni.UpdateFile();
}

bool KIniFile::EraseSectionFrom(const QString &aFileName, const QString &aSection)
{
    KIniFile lIni(aFileName);
    lIni.EraseSection(aSection);
    if (!lIni.IsModified())
        return lIni.LoadedWhole();
    return lIni.UpdateFile();
}

QString KIniFile::DecodeAnsi(const QByteArray &aBytes)
{
    // Most files hold no byte of 0x80..0x9F, where the code page and
    // Latin-1 differ; Qt's Latin-1 decoder is much faster than the loop.
    const uchar *lRaw = reinterpret_cast<const uchar *>(aBytes.constData());
    if (std::none_of(lRaw, lRaw + aBytes.size(), [](uchar b) { return b >= 0x80 && b <= 0x9F; }))
        return QString::fromLatin1(aBytes);
    QString lText;
    lText.resize(aBytes.size());
    QChar *lOut = lText.data();
    for (int i = 0; i < aBytes.size(); ++i) {
        const uchar b = uchar(aBytes.at(i));
        lOut[i] = (b >= 0x80 && b <= 0x9F) ? QChar(cAnsiHigh[b - 0x80]) : QChar(b);
    }
    return lText;
}

QByteArray KIniFile::EncodeAnsi(const QString &aText, bool *aComplete)
{
    QByteArray lBytes(aText.size(), Qt::Uninitialized);
    char *lOut = lBytes.data();
    bool lComplete = true;
    for (QChar c : aText) {
        const int b = AnsiByteOf(c.unicode());
        if (b < 0)
            lComplete = false;
        *lOut++ = b < 0 ? '?' : char(b);
    }
    if (aComplete)
        *aComplete = lComplete;
    return lBytes;
}

bool KIniFile::IsAnsiRepresentable(const QString &aText)
{
    for (QChar c : aText)
        if (AnsiByteOf(c.unicode()) < 0)
            return false;
    return true;
}
