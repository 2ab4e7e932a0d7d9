// Addresses: local ones ("file://" or a plain path) and their files, the
// form a request carries, and the protocols a request may use.

#include "Kovra.Launcher.Transfer.h"

#include "maintenance/KCurlLibrary.h"

#include <QFileInfo>

#include <cctype>
#include <cstring>

namespace {
const QString cFilePrefix = QStringLiteral("file://");
} // namespace

bool KIsLocalUrl(const QString &aUrl)
{
    return aUrl.startsWith(cFilePrefix, Qt::CaseInsensitive) || !aUrl.contains(QLatin1String("://"));
}

QString KLocalPath(const QString &aUrl)
{
    QString path = aUrl;
    if (path.startsWith(cFilePrefix, Qt::CaseInsensitive)) {
        const int at = path.indexOf(cFilePrefix); // the first exact occurrence
        path.remove(at >= 0 ? at : 0, cFilePrefix.size());
    }
    return path;
}

qint64 KLocalFileSize(const QString &aUrl)
{
    const QFileInfo info(KLocalPath(aUrl));
    // An empty file gives 0, so -1 is left to mean a missing file or a folder.
    return info.exists() && !info.isDir() ? info.size() : -1;
}

QByteArray KRequestUrl(const QString &aUrl)
{
    const QByteArray raw = aUrl.toUtf8();
    // Scheme, user and host stay as they are; what follows names a file.
    const int scheme = raw.indexOf("://");
    // Without a scheme the whole text is encoded; with a scheme but no slash after the host there
    // is nothing to encode and the address is returned unchanged.
    const int start = scheme < 0 ? 0 : raw.indexOf('/', scheme + 3);
    if (start < 0)
        return raw;
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    static const char cHex[] = "0123456789ABCDEF";
    QByteArray out = raw.left(start);
    out.reserve(raw.size() + 16);
    for (int i = start; i < raw.size(); ++i) {
        const char c = raw.at(i);
        const auto u = static_cast<unsigned char>(c);
        // A "%" stays only before two hex digits, so "a%20b" is not encoded twice while "100%"
        // becomes "100%25". "#" is not in the list and turns into "%23", part of the file name.
        // The null test is needed because strchr also finds the terminator.
        const bool keep = (u < 0x80 && std::isalnum(u)) || (c != '\0' && std::strchr("-._~!$&'()*+,;=:@/?", c)) ||
                          (c == '%' && i + 2 < raw.size() && isHex(raw.at(i + 1)) && isHex(raw.at(i + 2)));
        if (keep) {
            out += c;
        } else {
            // Works byte by byte on UTF-8: a space (0x20) becomes "%20", and "é" becomes "%C3%A9".
            out += '%';
            out += cHex[u >> 4];
            out += cHex[u & 0x0F];
        }
    }
    return out;
}

bool KLimitProtocols(const std::function<bool(eTProtocolOption aOption, const char *aList, long aMask)> &aSet)
{
    const long mask = CURLPROTO_HTTP | CURLPROTO_HTTPS;
    // Each option is tried as text first and as a mask only when that is refused. Both the first
    // request and redirects must end up limited, otherwise the result is false.
    for (const eTProtocolOption option : {eTProtocolOption::epoProtocols, eTProtocolOption::epoRedirProtocols})
        if (!aSet(option, "http,https", 0) && !aSet(option, nullptr, mask))
            return false;
    return true;
}
