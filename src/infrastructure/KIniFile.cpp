// KIniFile: the document in memory, read and changed by section and key.

#include "infrastructure/KIniFile.h"
#include "infrastructure/KIniFile.Lines.h"
#include "infrastructure/Kovra.Utils.h"

#include <QStringList>

using namespace kinifile;

namespace {

// Reads an optional sign, an optional "$" or "0x", then digits up to the end of the text. aValue
// is set only when the result is true.
bool ParseInteger(QStringView aText, int &aValue)
{
    QStringView lText = aText;
    bool lNegative = false;
    if (lText.startsWith(QLatin1Char('-')) || lText.startsWith(QLatin1Char('+'))) {
        lNegative = lText.front() == QLatin1Char('-');
        lText = lText.mid(1);
    }
    // The base is 10 unless a prefix says otherwise, so a leading zero means nothing: "010" is
    // ten.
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
    // toLongLong would accept blanks or another sign by itself. This check refuses them, so "--5"
    // is not a number.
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
    // The sign is applied in 64 bits, before the range test: 2147483648 does not fit an int, but
    // "-2147483648" does.
    const qlonglong lSigned = lNegative ? -lValue : lValue;
    if (lBase == 10 && (lSigned < INT_MIN || lSigned > INT_MAX))
        return false;
    // The limit here is 32 bits, not INT_MAX: "$FFFFFFFF" passes, "$100000000" does not.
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

} // namespace

// A failed load does not show here; the caller has to ask LoadedWhole().
KIniFile::KIniFile(const QString &aFileName) : d(std::make_unique<TPrivate>())
{
    d->FileName = aFileName;
    d->Load();
}

// Defined here because unique_ptr needs the complete TPrivate to delete it, and the header only
// declares that type.
KIniFile::~KIniFile() = default;

QString KIniFile::FileName() const { return d->FileName; }
bool KIniFile::LoadedWhole() const { return d->Whole; }
bool KIniFile::FileExisted() const { return d->Existed; }
QString KIniFile::ErrorString() const { return d->Error; }
bool KIniFile::IsModified() const { return d->Modified; }
KIniFile::TEncoding KIniFile::Encoding() const { return d->Encoding; }

// Only the way ToBytes encodes changes; the lines in memory are the same text in any encoding.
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
    // Name() is a view into the document, so toString() makes a copy that outlives later changes.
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
        // A repeated key is listed once, under its first spelling, which is the line FindKey
        // returns.
        if (hTStringList::InCaseSensitiveIndexOf(lResult, lName) < 0)
            lResult << lName;
    }
    return lResult;
}

// Only the first section of that name counts; keys in a later duplicate do not make it exist.
bool KIniFile::SectionExists(const QString &aSection) const { return !ReadSection(aSection).isEmpty(); }

bool KIniFile::ValueExists(const QString &aSection, const QString &aKey) const
{
    return d->FindKey(aSection, aKey) >= 0;
}

QString KIniFile::ReadString(const QString &aSection, const QString &aKey, const QString &aDefault) const
{
    const int lIndex = d->FindKey(aSection, aKey);
    // The default stands in for a missing key only: "key=" gives an empty text.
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
    // The default goes through as 1 or 0, so a value that is no number, such as "true", also
    // yields aDefault.
    return ReadInteger(aSection, aKey, aDefault ? 1 : 0) != 0;
}

// Ends in one of three ways: a new section at the end of the file, the key's line replaced, or a
// line added to the section. A refused key returns before Modified is set.
void KIniFile::WriteString(const QString &aSection, const QString &aKey, const QString &aValue)
{
    const QString lKey = NameOf(aKey);
    if (!IsWritableKey(lKey))
        return;
    const TLine lNew = OwnedLine(lKey + QLatin1Char('=') + StoredValue(aValue));
    d->Modified = true;
    const int lHeader = d->FindSection(aSection);
    if (lHeader < 0) {
        // Lines.size() is read anew for each insert, so the key lands right below its header.
        d->InsertLine(d->Lines.size(), OwnedLine(QLatin1Char('[') + NameOf(aSection) + QLatin1Char(']')));
        d->InsertLine(d->Lines.size(), lNew);
        return;
    }
    const int lEnd = d->SectionEnd(lHeader);
    for (int i = lHeader + 1; i < lEnd; ++i) {
        const TLine &l = d->Lines.at(i);
        // Replacing a line by another key line moves no header and changes no count, so the
        // section index stays valid without InsertLine.
        if (l.Kind == lkKey && KSameText(d->Name(l), lKey)) {
            // The file's own spelling of the key is kept.
            d->Lines[i] = OwnedLine(d->Name(l).toString() + QLatin1Char('=') + StoredValue(aValue));
            return;
        }
    }
    // Finds the last line that is not blank, so the blank lines before the next section stay below
    // the new key. With the header at 4, keys at 5 and 6, a blank at 7 and the next header at 8,
    // the key goes in at 7. In a section without such lines it follows the header.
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
        // Removal shifts the lines below and drops the index, so the loop searches afresh each
        // time. It stays within the first section of that name.
        d->RemoveLines(i, 1);
        d->Modified = true;
    }
}

void KIniFile::EraseSection(const QString &aSection)
{
    for (int lHeader = d->FindSection(aSection); lHeader >= 0; lHeader = d->FindSection(aSection)) {
        // Comments and blank lines up to the next header go too. The next duplicate, if there is
        // one, is then the first and is found by the next turn.
        d->RemoveLines(lHeader, d->SectionEnd(lHeader) - lHeader);
        d->Modified = true;
    }
}

void KIniFile::Clear()
{
    // Lines and Source go together: a line as read would otherwise point into text that is gone.
    d->RemoveLines(0, d->Lines.size());
    d->Source.clear();
    // What follows is a new file, written as one would be created.
    d->Encoding = encAnsi;
    // Lets UpdateFile replace a file that was not read completely. Whole is not touched, so
    // LoadedWhole() still tells of the failed load until a save succeeds.
    d->Cleared = true;
    d->Modified = true;
}
