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
QString NameOf(const QString &aName) { return TrimBlanks(OneLine(aName)); }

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

bool ParseInteger(const QString &aText, int &aValue)
{
    QString lText = aText;
    bool lNegative = false;
    if (lText.startsWith(QLatin1Char('-')) || lText.startsWith(QLatin1Char('+'))) {
        lNegative = lText.front() == QLatin1Char('-');
        lText.remove(0, 1);
    }
    int lBase = 10;
    if (lText.startsWith(QLatin1Char('$'))) {
        lBase = 16;
        lText.remove(0, 1);
    } else if (lText.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        lBase = 16;
        lText.remove(0, 2);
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

struct TLine {
    TLineKind Kind = lkOther;
    QString Text;  // the line as it is written
    QString Name;  // section or key name
    QString Value; // key value as read (trimmed, unquoted)
};

TLine ParseLine(const QString &aText)
{
    TLine lLine;
    lLine.Text = aText;
    int lStart = 0;
    while (lStart < aText.size() && IsBlank(aText.at(lStart)))
        ++lStart;
    if (lStart == aText.size()) {
        lLine.Kind = lkBlank;
        return lLine;
    }
    const QChar lFirst = aText.at(lStart);
    if (lFirst == QLatin1Char(';')) {
        lLine.Kind = lkComment;
        return lLine;
    }
    if (lFirst == QLatin1Char('[')) {
        const int lClose = aText.lastIndexOf(QLatin1Char(']'));
        if (lClose > lStart) {
            lLine.Kind = lkSection;
            lLine.Name = TrimBlanks(aText.mid(lStart + 1, lClose - lStart - 1));
        }
        return lLine;
    }
    const int lEq = aText.indexOf(QLatin1Char('='), lStart);
    if (lEq < 0)
        return lLine;
    lLine.Name = TrimBlanks(aText.mid(lStart, lEq - lStart));
    if (lLine.Name.isEmpty())
        return lLine;
    lLine.Kind = lkKey;
    QString lValue = TrimBlanks(aText.mid(lEq + 1));
    if (IsEnclosedInQuotes(lValue))
        lValue = lValue.mid(1, lValue.size() - 2);
    lLine.Value = lValue;
    return lLine;
}

} // namespace

struct KIniFile::TPrivate {
    QString FileName;
    QVector<TLine> Lines;
    TEncoding Encoding = encAnsi;
    bool Existed = false;
    bool Whole = true;
    bool Cleared = false;
    bool Modified = false;
    QString Error;

    void Load();
    void Parse(const QString &aText);

    // First header line of each section name (folded), so that reading a
    // file of many sections stays linear.
    mutable QHash<QString, int> SectionIndex;
    mutable bool SectionIndexValid = false;
    mutable int LastHeader = -1; // line of the last header of the file

    // Index of the first header of aSection, or -1.
    int FindSection(const QString &aSection) const
    {
        if (!SectionIndexValid) {
            SectionIndex.clear();
            LastHeader = -1;
            // Walking backwards leaves the first of duplicate names in place.
            for (int i = Lines.size() - 1; i >= 0; --i) {
                if (Lines.at(i).Kind == lkSection) {
                    SectionIndex.insert(KAsciiUpperCase(Lines.at(i).Name), i);
                    LastHeader = std::max(LastHeader, i);
                }
            }
            SectionIndexValid = true;
        }
        return SectionIndex.value(KAsciiUpperCase(NameOf(aSection)), -1);
    }
    void InsertLine(int aAt, const TLine &aLine)
    {
        Lines.insert(aAt, aLine);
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
            const QString lKey = KAsciiUpperCase(aLine.Name);
            const auto lIt = SectionIndex.constFind(lKey);
            if (lIt == SectionIndex.constEnd() || lIt.value() > aAt)
                SectionIndex.insert(lKey, aAt);
        }
    }
    void RemoveLines(int aAt, int aCount)
    {
        Lines.remove(aAt, aCount);
        SectionIndexValid = false;
    }
    // One past the last line of the section whose header is at aHeader.
    int SectionEnd(int aHeader) const
    {
        int i = aHeader + 1;
        while (i < Lines.size() && Lines.at(i).Kind != lkSection)
            ++i;
        return i;
    }
    int FindKey(const QString &aSection, const QString &aKey) const
    {
        const int lHeader = FindSection(aSection);
        if (lHeader < 0)
            return -1;
        const QString lKey = NameOf(aKey);
        const int lEnd = SectionEnd(lHeader);
        for (int i = lHeader + 1; i < lEnd; ++i)
            if (Lines.at(i).Kind == lkKey && KSameText(Lines.at(i).Name, lKey))
                return i;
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

    QString lText;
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
    Parse(lText);
}

void KIniFile::TPrivate::Parse(const QString &aText)
{
    int lStart = 0;
    const int n = aText.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = aText.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            Lines.append(ParseLine(aText.mid(lStart, i - lStart)));
            if (c == QLatin1Char('\r') && i + 1 < n && aText.at(i + 1) == QLatin1Char('\n'))
                ++i;
            lStart = i + 1;
        }
    }
    if (lStart < n)
        Lines.append(ParseLine(aText.mid(lStart)));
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
            lResult << l.Name;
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
        if (l.Kind == lkKey && hTStringList::InCaseSensitiveIndexOf(lResult, l.Name) < 0)
            lResult << l.Name;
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
    return lIndex < 0 ? aDefault : d->Lines.at(lIndex).Value;
}

int KIniFile::ReadInteger(const QString &aSection, const QString &aKey, int aDefault) const
{
    const int lIndex = d->FindKey(aSection, aKey);
    if (lIndex < 0)
        return aDefault;
    int lValue = 0;
    return ParseInteger(d->Lines.at(lIndex).Value, lValue) ? lValue : aDefault;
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
    TLine lNew = ParseLine(lKey + QLatin1Char('=') + StoredValue(aValue));
    d->Modified = true;
    const int lHeader = d->FindSection(aSection);
    if (lHeader < 0) {
        d->InsertLine(d->Lines.size(), ParseLine(QLatin1Char('[') + NameOf(aSection) + QLatin1Char(']')));
        d->InsertLine(d->Lines.size(), lNew);
        return;
    }
    const int lEnd = d->SectionEnd(lHeader);
    for (int i = lHeader + 1; i < lEnd; ++i) {
        TLine &l = d->Lines[i];
        if (l.Kind == lkKey && KSameText(l.Name, lKey)) {
            // The file's own spelling of the key is kept.
            l = ParseLine(l.Name + QLatin1Char('=') + StoredValue(aValue));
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
    // What follows is a new file, written as one would be created.
    d->Encoding = encAnsi;
    d->Cleared = true;
    d->Modified = true;
}

QByteArray KIniFile::ToBytes() const
{
    QString lText;
    for (const TLine &l : d->Lines)
        lText += l.Text + QLatin1String("\r\n");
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
    QByteArray lBytes;
    lBytes.reserve(aText.size());
    bool lComplete = true;
    for (QChar c : aText) {
        const int b = AnsiByteOf(c.unicode());
        if (b < 0) {
            lComplete = false;
            lBytes.append('?');
        } else {
            lBytes.append(char(b));
        }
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
