// KIniFile's file: loading and decoding it, the document encoded back into
// bytes, the atomic rewrite, and the one-change writers.

#include "infrastructure/KIniFile.h"
#include "infrastructure/KIniFile.Lines.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

using namespace kinifile;

namespace {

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
            // Steps over the low half just checked. Without this the next turn would take it for
            // an unpaired one and refuse valid text: the pair D83D DE00 would fail at DE00.
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

// Fills Source and Lines from the file and notes the outcome in Existed, Whole and Error. With an
// empty name or a missing file the defaults stand: no lines, and Whole still true. After a failed
// read or decode, what text there is still gets parsed, so it can be looked at; Whole being false
// is what keeps UpdateFile from writing it back.
void KIniFile::TPrivate::Load()
{
    if (FileName.isEmpty())
        return;
    const QFileInfo lInfo(FileName);
    // exists() follows a link, so a link to a missing target looks like no file at all. The second
    // test sends such a link on to the open below, whose failure clears Whole.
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
    // readAll returns whatever it got, so only error() tells a broken read from the end of the
    // file.
    if (lFile.error() != QFileDevice::NoError) {
        Whole = false;
        Error = QStringLiteral("Cannot read %1: %2").arg(FileName, lFile.errorString());
    }

    QString &lText = Source;
    // The body starts after the byte order mark, which ToBytes puts back itself. Success leaves
    // Whole and Error alone, so a read failure noted above still counts.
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
        // Every byte has a character here, so unlike the marked encodings this one cannot fail to
        // decode.
        Encoding = encAnsi;
        lText = DecodeAnsi(lBytes);
    }
    Parse();
}

// Cuts Source into Lines, each holding only its offset and length, so Source must stay unchanged
// as long as such lines exist. "a=1", CR LF, CR LF, "b=2" gives lines at 0 (size 3), 5 (size 0)
// and 7 (size 3). Lines are appended, so the list has to be empty at the start.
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
        // Both line ends are at or below CR, so one comparison passes over nearly all text.
        if (c > u'\r' || (c != u'\r' && c != u'\n'))
            continue;
        lAdd(lStart, i);
        if (c == u'\r' && i + 1 < n && lChars[i + 1] == QLatin1Char('\n'))
            ++i;
        lStart = i + 1;
    }
    // A final line break opens no further line. If it did, each load and save would add a blank
    // line at the end, since ToBytes ends every line with CR LF.
    if (lStart < n)
        lAdd(lStart, n);
}

// Builds the bytes from Lines, not from what was loaded: line ends all become CR LF, and a last
// line that had none gets one.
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
        // A character outside the code page comes back as '?', so those bytes are dropped and the
        // text is encoded again as UTF-8. Encoding cannot change in this const method; UpdateFile
        // does that after the save.
        bool lComplete = false;
        const QByteArray lBytes = EncodeAnsi(lText, &lComplete);
        if (lComplete)
            return lBytes;
        return QByteArray("\xEF\xBB\xBF") + lText.toUtf8();
    }
    case encUtf8:
        return QByteArray("\xEF\xBB\xBF") + lText.toUtf8();
    case encUtf16LE: {
        // The encoder writes no byte order mark unless told to, so the mark is put in front by
        // hand.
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
    // After a partial load the document may lack lines the file still has, and saving would lose
    // them.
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
    // Buffered data may fail to reach the disk as late as commit, so both results count. The error
    // text is taken before cancelWriting, which sets an error of its own.
    if (lFile.write(lBytes) != lBytes.size() || !lFile.commit()) {
        d->Error = QStringLiteral("Unable to write to %1: %2").arg(d->FileName, lFile.errorString());
        lFile.cancelWriting();
        return false;
    }
    // The mark shows that ToBytes fell back to UTF-8. Encoding follows, as a fresh load would find
    // it, and later saves stay UTF-8 even once the character is gone.
    if (d->Encoding == encAnsi && lBytes.startsWith("\xEF\xBB\xBF"))
        d->Encoding = encUtf8;
    // Reached only after a successful commit. A failed save leaves Modified and Cleared as they
    // were, so it can be tried again.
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
    // Nothing to delete means no rewrite. That is a success only if the load was whole, as an
    // unread part could still hold the key.
    if (!lIni.ValueExists(aSection, aKey))
        return lIni.LoadedWhole();
    lIni.DeleteKey(aSection, aKey);
    return lIni.UpdateFile();
}

bool KIniFile::EraseSectionFrom(const QString &aFileName, const QString &aSection)
{
    KIniFile lIni(aFileName);
    lIni.EraseSection(aSection);
    // Asks IsModified, not SectionExists, because the latter is false for a header without keys,
    // and such a section is to be erased too.
    if (!lIni.IsModified())
        return lIni.LoadedWhole();
    return lIni.UpdateFile();
}
