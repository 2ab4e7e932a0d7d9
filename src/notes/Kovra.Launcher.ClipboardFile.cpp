/*
 * Turns the bytes of the notes file into text, the text into a tree of notes, and one string at a
 * time back into JSON bytes. For reading, KDecodeClipboardFile picks the encoding and
 * KParseClipboardJSON runs a TKJSONReader over the result. The reader is one cursor moving
 * forward: a method starts where the previous one stopped and leaves the cursor just past what it
 * took, or throws EKClipboardFileError. KAppendJSONString writes through TKAnsiMap, which is built
 * from the same decoder the reading side uses, so both directions agree on the code page.
 */
#include "notes/Kovra.Launcher.ClipboardFile.h"

#include "infrastructure/KIniFile.h"

#include <QStringDecoder>

#include <vector>

// The message is kept twice: as UTF-8 in the base class for what(), and as a QString that
// Message() returns without converting back.
EKClipboardFileError::EKClipboardFileError(const QString &aMessage)
    : std::runtime_error(aMessage.toStdString()), FMessage(aMessage)
{
}

namespace {

const char16_t cNameKey[] = u"CPL_NAME";
const char16_t cDataKey[] = u"CPL_DATA";

// ---------------------------------------------------------------------------
// Windows-1252 for the writer: the characters the code page holds are the
// ones its decoder produces.

class TKAnsiMap {
public:
    TKAnsiMap()
    {
        // Only 0x80..0x9F go through the decoder; Byte() treats the rest of the code page as equal
        // to its code point. The loop below needs one character per byte, 32 in all.
        QByteArray lHigh;
        for (int b = 0x80; b <= 0x9F; ++b)
            lHigh.append(char(b));
        const QString lChars = KIniFile::DecodeAnsi(lHigh);
        for (int i = 0; i < 32; ++i)
            FHigh[i] = lChars.at(i).unicode();
    }
    // The byte of c, or -1 when the code page lacks it.
    int Byte(char16_t c) const
    {
        // U+0041 gives 0x41 and U+00E9 gives 0xE9 directly. U+20AC is outside both ranges, is
        // found at index 0 of the table and gives 0x80. The values 0x80..0x9F themselves also go
        // to the table, since those bytes stand for other characters.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            return c;
        for (int i = 0; i < 32; ++i)
            if (FHigh[i] == c)
                return 0x80 + i;
        return -1;
    }

private:
    char16_t FHigh[32];
};

const TKAnsiMap &AnsiMap()
{
    // Built on the first call and shared afterwards, so the decoding is not repeated for each
    // string written.
    static const TKAnsiMap lMap;
    return lMap;
}

// The result 0 means there is no short form; KAppendJSONString tests it that way both when it
// measures and when it writes.
char ShortEscape(char16_t c)
{
    switch (c) {
    case u'\b': return 'b';
    case u'\f': return 'f';
    case u'\n': return 'n';
    case u'\r': return 'r';
    case u'\t': return 't';
    default: return 0;
    }
}

const char cHex[] = "0123456789ABCDEF";

char *WriteUnicodeEscape(char *d, char16_t c)
{
    *d++ = '\\';
    *d++ = 'u';
    *d++ = cHex[(c >> 12) & 0xF];
    *d++ = cHex[(c >> 8) & 0xF];
    *d++ = cHex[(c >> 4) & 0xF];
    *d++ = cHex[c & 0xF];
    return d;
}

// ---------------------------------------------------------------------------
// Reader

class TKJSONReader {
public:
    // The text is borrowed, not copied, so it must outlive the reader. The strings put into the
    // document are copies and do not depend on it.
    explicit TKJSONReader(QStringView aText)
        : p(aText.utf16()), n(aText.size())
    {
    }

    TKClipboardJSONDocument Document()
    {
        TKClipboardJSONDocument lDocument;
        SkipBlanks();
        // A valid value that is not an array is checked and dropped, and IsArray stays false; the
        // caller can so tell a wrong shape from broken JSON, which throws. Empty text ends in
        // SkipValue with "a value is missing".
        if (i < n && p[i] == u'[') {
            lDocument.IsArray = true;
            ReadArray(lDocument.Elements);
        } else {
            SkipValue();
        }
        SkipBlanks();
        // One value is the whole file: in "[] x" the x is an error, not ignored.
        if (i < n)
            Fail("there is text after the end of the JSON value", i);
        return lDocument;
    }

private:
    [[noreturn]] void Fail(const char *aWhy, qsizetype aAt) const
    {
        // The cursor counts from 0 and the message from 1, so a fault at the very start is
        // reported at character 1.
        throw EKClipboardFileError(QStringLiteral("%1 (at character %2)").arg(QLatin1String(aWhy)).arg(aAt + 1));
    }

    void SkipBlanks()
    {
        while (i < n && (p[i] == u' ' || p[i] == u'\t' || p[i] == u'\r' || p[i] == u'\n'))
            ++i;
    }

    void Expect(char16_t c, const char *aWhy)
    {
        SkipBlanks();
        if (i >= n || p[i] != c)
            Fail(aWhy, i);
        ++i;
    }

    // The top-level array, its object elements read, everything else checked.
    void ReadArray(QVector<TKClipboardJSONElement> &aElements)
    {
        ++i; // '['
        SkipBlanks();
        if (i < n && p[i] == u']') {
            ++i;
            return;
        }
        // After a comma the loop requires another value, so "[1,]" fails in SkipValue at the
        // closing bracket.
        for (;;) {
            SkipBlanks();
            TKClipboardJSONElement lElement;
            if (i < n && p[i] == u'{') {
                lElement.IsObject = true;
                ReadObject(lElement.Object);
            } else {
                // The element is still appended, with IsObject false, so an index in Elements
                // stays the position in the array.
                SkipValue();
            }
            aElements.append(std::move(lElement));
            SkipBlanks();
            if (i < n && p[i] == u',') {
                ++i;
                continue;
            }
            if (i < n && p[i] == u']') {
                ++i;
                return;
            }
            Fail(i < n ? "\",\" or \"]\" expected" : "the array is not closed", i);
        }
    }

    void ReadObject(TKClipboardJSONObject &aObject)
    {
        ++i; // '{'
        SkipBlanks();
        if (i < n && p[i] == u'}') {
            ++i;
            return;
        }
        for (;;) {
            SkipBlanks();
            // This also rejects a comma before the closing brace, since a name must follow it.
            if (i >= n || p[i] != u'"')
                Fail("a member name is missing", i);
            const QString lKey = ReadString();
            Expect(u':', "\":\" expected");
            SkipBlanks();
            // The flags, not the texts, record that a key was seen, so a first value that reads as
            // empty still wins over a later one. The repeated key falls through to SkipValue,
            // which checks its value all the same.
            if (!aObject.HasName && lKey == QStringView(cNameKey)) {
                aObject.HasName = true;
                aObject.Name = ReadMemberValue();
            } else if (!aObject.HasData && lKey == QStringView(cDataKey)) {
                aObject.HasData = true;
                aObject.Data = ReadMemberValue();
            } else {
                SkipValue();
            }
            SkipBlanks();
            if (i < n && p[i] == u',') {
                ++i;
                continue;
            }
            if (i < n && p[i] == u'}') {
                ++i;
                return;
            }
            Fail(i < n ? "\",\" or \"}\" expected" : "an object is not closed", i);
        }
    }

    // A string as its text, a number as its digits, anything else as "".
    QString ReadMemberValue()
    {
        // The caller has skipped the blanks. At the end of the text both tests fail and SkipValue
        // reports the missing value.
        if (i < n && p[i] == u'"')
            return ReadString();
        if (i < n && (p[i] == u'-' || (p[i] >= u'0' && p[i] <= u'9'))) {
            const qsizetype lStart = i;
            SkipNumber();
            // SkipNumber only moves the cursor; the stretch it passed is the text, so 1.50 stays
            // "1.50" and is not rounded or reformatted.
            return QStringView(p + lStart, i - lStart).toString();
        }
        SkipValue();
        return QString();
    }

    // At the opening quote.
    QString ReadString()
    {
        const qsizetype lOpen = i++;
        qsizetype lRun = i;
        // A string without escapes is taken in one copy. At a backslash or the end of the text the
        // slower loop below takes over, with lRun still at the start of what has not been copied.
        while (i < n && p[i] != u'"' && p[i] != u'\\')
            ++i;
        if (i < n && p[i] == u'"') {
            const QString lText = QStringView(p + lRun, i - lRun).toString();
            ++i;
            return lText;
        }
        QString lText;
        for (;;) {
            // The error names the opening quote, because the end of the file would say nothing
            // about which string was left open.
            if (i >= n)
                Fail("a string is not closed", lOpen);
            const char16_t c = p[i];
            if (c == u'"') {
                lText.append(QStringView(p + lRun, i - lRun));
                ++i;
                return lText;
            }
            if (c != u'\\') {
                ++i;
                continue;
            }
            // Plain stretches are copied whole between escapes. In a\tb the "a" is appended here,
            // then the tab, and lRun moves past the escape so that "b" is appended at the closing
            // quote.
            lText.append(QStringView(p + lRun, i - lRun));
            lText.append(QChar(ReadEscape()));
            lRun = i;
        }
    }

    // At the backslash; returns the character it stands for.
    char16_t ReadEscape()
    {
        const qsizetype lAt = i;
        if (i + 1 >= n)
            Fail("a string is not closed", lAt);
        const char16_t e = p[i + 1];
        i += 2;
        switch (e) {
        case u'"': return u'"';
        case u'\\': return u'\\';
        case u'/': return u'/';
        case u'b': return u'\b';
        case u'f': return u'\f';
        case u'n': return u'\n';
        case u'r': return u'\r';
        case u't': return u'\t';
        case u'u': {
            char16_t lValue = 0;
            for (int k = 0; k < 4; ++k, ++i) {
                if (i >= n)
                    Fail("a \\u escape is cut short", lAt);
                const char16_t h = p[i];
                // Set whenever the shift below is reached, since Fail does not return.
                int d;
                if (h >= u'0' && h <= u'9')
                    d = h - u'0';
                else if (h >= u'a' && h <= u'f')
                    d = h - u'a' + 10;
                else if (h >= u'A' && h <= u'F')
                    d = h - u'A' + 10;
                else
                    Fail("a \\u escape needs four hexadecimal digits", lAt);
                // Each digit moves the earlier ones up four bits: 00E9 goes 0, 0, 0xE, 0xE9. Four
                // digits fill the 16 bits, so nothing is lost. One escape is one UTF-16 unit; a
                // pair is put together by ReadString appending its two halves in turn.
                lValue = char16_t((lValue << 4) | d);
            }
            return lValue;
        }
        default:
            Fail("a string holds an escape JSON does not know", lAt);
        }
    }

    void SkipString()
    {
        // Keeps the rules of ReadString without building the text. Escapes go through ReadEscape
        // so that \" does not end the string and a bad escape is an error in skipped members too.
        const qsizetype lOpen = i++;
        for (;;) {
            while (i < n && p[i] != u'"' && p[i] != u'\\')
                ++i;
            if (i >= n)
                Fail("a string is not closed", lOpen);
            if (p[i] == u'"') {
                ++i;
                return;
            }
            ReadEscape();
        }
    }

    // Includes the check for the end of the text, which lets SkipNumber read p[i] right after a
    // true result.
    bool Digit() const { return i < n && p[i] >= u'0' && p[i] <= u'9'; }

    void SkipNumber()
    {
        // The caller must stand on a minus sign or a digit; the first read is not checked against
        // the end.
        const qsizetype lStart = i;
        if (p[i] == u'-')
            ++i;
        if (!Digit())
            Fail("a number is malformed", lStart);
        // A leading zero stands alone. In 012 the number ends after the 0, and the caller then
        // fails on the 1, where it expects a comma or a closing bracket.
        if (p[i] == u'0')
            ++i;
        else
            while (Digit())
                ++i;
        if (i < n && p[i] == u'.') {
            ++i;
            if (!Digit())
                Fail("a number is malformed", lStart);
            while (Digit())
                ++i;
        }
        if (i < n && (p[i] == u'e' || p[i] == u'E')) {
            ++i;
            if (i < n && (p[i] == u'+' || p[i] == u'-'))
                ++i;
            if (!Digit())
                Fail("a number is malformed", lStart);
            while (Digit())
                ++i;
        }
    }

    void SkipLiteral(QStringView aWord)
    {
        // The length is compared first, so the view never reaches past the text.
        if (n - i < aWord.size() || QStringView(p + i, aWord.size()) != aWord)
            Fail("a value is not JSON", i);
        i += aWord.size();
    }

    // One value of any kind, checked but not kept. Walks nested arrays and
    // objects with a stack of its own, so no depth of nesting exhausts ours.
    void SkipValue()
    {
        // The top entry decides whether a comma is followed by a key or by a bare value, and which
        // bracket may close. For {"a":[1]} the stack goes "{", "{[", then "{" at the square
        // bracket and empty at the brace, which ends the walk.
        std::vector<char16_t> lOpen; // '[' or '{' of the containers entered
        for (;;) {
            SkipBlanks();
            if (i >= n)
                Fail("a value is missing", i);
            const char16_t c = p[i];
            if (c == u'"') {
                SkipString();
            } else if (c == u'-' || (c >= u'0' && c <= u'9')) {
                SkipNumber();
            } else if (c == u't') {
                SkipLiteral(u"true");
            } else if (c == u'f') {
                SkipLiteral(u"false");
            } else if (c == u'n') {
                SkipLiteral(u"null");
            } else if (c == u'[' || c == u'{') {
                ++i;
                SkipBlanks();
                const char16_t lClose = c == u'[' ? u']' : u'}';
                if (i < n && p[i] == lClose) {
                    // An empty container is a finished value, so it is not pushed and goes
                    // straight on to the part after a value.
                    ++i;
                } else {
                    lOpen.push_back(c);
                    if (c == u'{')
                        SkipKey();
                    continue;
                }
            } else {
                Fail("a value is not JSON", i);
            }
            // After a value: close what ends here, or go on to the next value.
            for (;;) {
                if (lOpen.empty())
                    return;
                SkipBlanks();
                if (i >= n)
                    Fail(lOpen.back() == u'[' ? "an array is not closed" : "an object is not closed", i);
                if (p[i] == u',') {
                    ++i;
                    if (lOpen.back() == u'{')
                        SkipKey();
                    break;
                }
                if (p[i] == (lOpen.back() == u'[' ? u']' : u'}')) {
                    ++i;
                    lOpen.pop_back();
                    // A closed container is itself a value of its parent, so the same checks run
                    // again one level up.
                    continue;
                }
                Fail(lOpen.back() == u'[' ? "\",\" or \"]\" expected" : "\",\" or \"}\" expected", i);
            }
        }
    }

    // Leaves the cursor after the colon; SkipValue skips the blanks before the value.
    void SkipKey()
    {
        SkipBlanks();
        if (i >= n || p[i] != u'"')
            Fail("a member name is missing", i);
        SkipString();
        Expect(u':', "\":\" expected");
    }

    const char16_t *p;
    qsizetype n;
    // Index of the next unread character, in UTF-16 units like n.
    qsizetype i = 0;
};

bool IsWholeUtf16(qsizetype aBytes, const QString &aText)
{
    // An odd count means the last unit is only half there.
    if (aBytes % 2 != 0)
        return false;
    // An unpaired surrogate decodes without complaint but is no text.
    for (qsizetype k = 0; k < aText.size(); ++k) {
        const QChar c = aText.at(k);
        // D83D followed by DE00 is accepted and passed as one; D83D at the end or before a letter
        // is refused, and so is DE00 with no high half before it.
        if (c.isHighSurrogate()) {
            if (k + 1 >= aText.size() || !aText.at(k + 1).isLowSurrogate())
                return false;
            ++k;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

QString KDecodeClipboardFile(const QByteArray &aBytes)
{
    struct TMark {
        const char *Bytes;
        int Size;
        QStringConverter::Encoding Encoding;
        const char *Name;
    };
    static const TMark cMarks[] = {{"\xEF\xBB\xBF", 3, QStringConverter::Utf8, "UTF-8"},
                                   {"\xFF\xFE", 2, QStringConverter::Utf16LE, "UTF-16"},
                                   {"\xFE\xFF", 2, QStringConverter::Utf16BE, "UTF-16"}};
    // The marks differ in their first byte, so at most one matches and their order does not
    // matter.
    for (const TMark &lMark : cMarks) {
        if (!aBytes.startsWith(QByteArrayView(lMark.Bytes, lMark.Size)))
            continue;
        // Stateless makes a sequence cut off at the end of the bytes an error instead of being
        // held back for a next call.
        QStringDecoder lDecoder(lMark.Encoding, QStringConverter::Flag::Stateless);
        // The mark is cut off first so that it does not become the first character of the text. A
        // file of nothing but a mark gives empty text.
        const QByteArrayView lBody = QByteArrayView(aBytes).sliced(lMark.Size);
        const QString lText = lDecoder.decode(lBody);
        const bool lUtf16 = lMark.Encoding != QStringConverter::Utf8;
        if (lDecoder.hasError() || (lUtf16 && !IsWholeUtf16(lBody.size(), lText)))
            throw EKClipboardFileError(QStringLiteral("its bytes are not valid %1 text").arg(QLatin1String(lMark.Name)));
        return lText;
    }
    return KIniFile::DecodeAnsi(aBytes);
}

TKClipboardJSONDocument KParseClipboardJSON(QStringView aText)
{
    return TKJSONReader(aText).Document();
}

void KAppendJSONString(QByteArray &aOut, QStringView aText)
{
    const TKAnsiMap &lAnsi = AnsiMap();
    const char16_t *s = aText.utf16();
    const qsizetype n = aText.size();
    // Measured first, so the buffer grows once per string.
    qsizetype lSize = 2;
    // Starts from 2 for the quotes. This loop must pick the same form for each character as the
    // writing loop below, which stores through a bare pointer without a bounds check. For the text
    // a, quote, U+0001 the size is 2 + 1 + 2 + 6 = 11.
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = s[k];
        if (c >= 0x20 && c < 0x80)
            lSize += (c == u'"' || c == u'\\') ? 2 : 1;
        else if (c < 0x20)
            lSize += ShortEscape(c) ? 2 : 6;
        else
            lSize += lAnsi.Byte(c) >= 0 ? 1 : 6;
    }
    const qsizetype lPos = aOut.size();
    // Growing at least to double keeps many appends to one buffer cheap: with a capacity of 100
    // and a need of 101 it reserves 200.
    if (lPos + lSize > aOut.capacity())
        aOut.reserve(qMax(lPos + lSize, 2 * aOut.capacity()));
    aOut.resize(lPos + lSize);
    // Taken after the resize, which may move the buffer; the bytes already in aOut stay in front.
    char *d = aOut.data() + lPos;
    *d++ = '"';
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = s[k];
        if (c >= 0x20 && c < 0x80) {
            if (c == u'"' || c == u'\\')
                *d++ = '\\';
            *d++ = char(c);
        } else if (c < 0x20) {
            if (const char e = ShortEscape(c)) {
                *d++ = '\\';
                *d++ = e;
            } else {
                d = WriteUnicodeEscape(d, c);
            }
        } else {
            const int b = lAnsi.Byte(c);
            if (b >= 0)
                *d++ = char(b);
            else
                d = WriteUnicodeEscape(d, c);
        }
    }
    *d++ = '"';
}
