#pragma once
// The notes file "ClpBrd.kdat" as text: one JSON array of note objects on one
// line. Our own reader and writer, because the file's rules are narrower and
// wider than a general JSON library's:
//
// Writing: no blanks between tokens; in strings only '"' and '\' and the
// control characters U+0000..U+001F are escaped (\b \f \n \r \t, else
// \u00XX); every other character stands as it is, except one that
// Windows-1252 cannot hold, which is written as \uXXXX (a pair of them for a
// character beyond U+FFFF). The bytes are Windows-1252 without a byte order
// mark, the line ends in CR LF.
//
// Reading: a UTF-8 or UTF-16 byte order mark selects that encoding, else the
// bytes are Windows-1252. Blanks (space, tab, CR, LF) may stand around every
// token. Strings take the escapes \" \\ \/ \b \f \n \r \t \uXXXX and every
// other character as it stands, raw line breaks and control characters
// included. A number is kept as its text; true, false, null, arrays and
// objects as member values read as the empty text. Keys match exactly; the
// first of a repeated key counts. Anything else makes the whole file
// unreadable. Nesting has no depth limit (it is walked without recursion).

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVector>

#include <stdexcept>

// The members a note object holds, as read.
struct TKClipboardJSONObject {
    bool HasName = false;
    QString Name; // "CPL_NAME"
    bool HasData = false;
    QString Data; // "CPL_DATA"
};

// One element of the file's top-level array.
struct TKClipboardJSONElement {
    bool IsObject = false;
    TKClipboardJSONObject Object;
};

// The file's JSON value: either the top-level array, or some other value.
struct TKClipboardJSONDocument {
    bool IsArray = false;
    QVector<TKClipboardJSONElement> Elements;
};

// The file is not readable as the notes file: its text is not JSON by the
// rules above, or its content is not an array of note objects.
class EKClipboardFileError : public std::runtime_error {
public:
    explicit EKClipboardFileError(const QString &aMessage);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// Bytes of the file -> text, by the byte order mark. Throws
// EKClipboardFileError when the bytes are not valid in the encoding their
// mark names.
QString KDecodeClipboardFile(const QByteArray &aBytes);

// Parses aText as one JSON value. Throws EKClipboardFileError (naming the
// character position, 1-based) when it is not JSON by the reading rules.
TKClipboardJSONDocument KParseClipboardJSON(QStringView aText);

// Appends aText as a JSON string literal (quotes included) to aOut, in
// Windows-1252 bytes (see Writing above).
void KAppendJSONString(QByteArray &aOut, QStringView aText);
