#pragma once
// Private to the sources of KIniFile: the ini file as a list of lines. The
// rules for blanks, quotes, names and values, a line as read or written,
// and the document (KIniFile::TPrivate) with its index of sections.

#include "infrastructure/KIniFile.h"
#include "infrastructure/Kovra.Utils.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <QVector>

#include <algorithm>

namespace kinifile {

// Blanks, quotes, names and values (KIniFile.Lines.cpp, with their rules).
bool IsBlank(QChar c);
QString TrimBlanks(const QString &aText);
bool IsQuote(QChar c);
bool IsEnclosedInQuotes(const QString &aText);
QString OneLine(const QString &aText);
QString NameOf(const QString &aName);
bool IsWritableKey(const QString &aKey);
QString StoredValue(const QString &aValue);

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

void ParseLine(QStringView aText, TLine &aLine);
TLine OwnedLine(const QString &aText);

} // namespace kinifile

Q_DECLARE_TYPEINFO(kinifile::TLine, Q_RELOCATABLE_TYPE);

// The document below names the line model unqualified.
using kinifile::lkKey;
using kinifile::lkSection;
using kinifile::NameOf;
using kinifile::TLine;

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
