/*
 * Converts parameter text to hexadecimal digits and back. Writing tries the ANSI encoding first
 * and turns to prefixed UTF-8 when that would lose a character; reading looks for the prefix to
 * pick the decoder. Both ways of reading go through FromHexPrefix, whose empty result makes
 * KParamStrmToText fail.
 */
#include "parameters/Kovra.Launcher.ParamTextCodec.h"

#include "infrastructure/KIniFile.h"

namespace {

int HexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

QString ToHex(const QByteArray &aBytes)
{
    return QString::fromLatin1(aBytes.toHex().toUpper());
}

QByteArray FromHexPrefix(QStringView aValue)
{
    // The size is an upper bound, cut to what was written: "41G2" reserves two bytes, stops at
    // "G2" and returns the single byte 0x41.
    QByteArray lBytes(aValue.size() / 2, Qt::Uninitialized);
    char *lOut = lBytes.data();
    for (qsizetype i = 0; i + 1 < aValue.size(); i += 2) {
        const int lHigh = HexDigit(aValue.at(i));
        const int lLow = HexDigit(aValue.at(i + 1));
        if (lHigh < 0 || lLow < 0)
            break;
        *lOut++ = char(lHigh * 16 + lLow);
    }
    lBytes.truncate(lOut - lBytes.constData());
    return lBytes;
}

} // namespace

QString KParamTextToStrm(const QString &aText)
{
    bool lComplete = true;
    const QByteArray lAnsi = KIniFile::EncodeAnsi(aText, &lComplete);
    if (lComplete)
        return ToHex(lAnsi);
    return QLatin1String(cParamStrmUtf8Prefix) + ToHex(aText.toUtf8());
}

bool KParamStrmToText(const QString &aValue, QString &aText)
{
    const QLatin1String lPrefix(cParamStrmUtf8Prefix);
    if (aValue.startsWith(lPrefix, Qt::CaseInsensitive)) {
        const QByteArray lBytes = FromHexPrefix(QStringView(aValue).mid(lPrefix.size()));
        // On failure aText is left as the caller had it.
        if (lBytes.isEmpty())
            return false;
        aText = QString::fromUtf8(lBytes);
        return true;
    }
    const QByteArray lBytes = FromHexPrefix(aValue);
    if (lBytes.isEmpty())
        return false;
    aText = KIniFile::DecodeAnsi(lBytes);
    return true;
}
