// KIniFile's text codec: Windows-1252 both ways, every byte kept.

#include "infrastructure/KIniFile.h"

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

} // namespace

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
