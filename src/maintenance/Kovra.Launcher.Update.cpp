#include "maintenance/Kovra.Launcher.Update.h"

#include "infrastructure/Kovra.Utils.h"
#include "maintenance/Kovra.Launcher.DownloadManager.h"
#include "maintenance/Kovra.Launcher.Transfer.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>

// The version text lives in the data of the executable as plain bytes, so a
// build's version can be read (and a test build's changed) without a debugger.
extern const char cAppVersion[];
const char cAppVersion[] = "1.0.1.32";

namespace {

const char *const cVersionPath = "/Kovra_Licence/Kovra_App_Version.txt";
const char *const cPackagePath = "/Downloads/Launcher/Launcher.zip";
const char *const cPartPath = "/Downloads/Launcher/Launcher.z%1";
const char *const cSignatureSuffix = ".sig";
const char *const cAgent = "Kovra_Launcher";

// A server that answers every number (with 200 or another success) would
// keep the probing going for ever; no real package has this many parts.
constexpr int cMaxParts = 999;

std::atomic<int> gVersionReadMs{15000};
std::atomic<int> gPartRequestMs{10000};

QString Base(const QString &aBaseUrl)
{
    QString base = aBaseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString PartSuffix(int aNumber) { return QStringLiteral("%1").arg(aNumber, 2, 10, QLatin1Char('0')); }

} // namespace

QString KAppVersionText() { return QString::fromLatin1(cAppVersion); }

int KAppVersionNumber() { return KVersionNumber(KAppVersionText()); }

int KVersionNumber(const QString &aVersionText)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d)\\.(\\d{1,3})\\.(\\d{1,2})$"));
    const auto match = re.match(aVersionText);
    if (!match.hasMatch())
        return -1;
    return match.captured(1).toInt() * 1000000 + match.captured(2).toInt() * 100000 +
           match.captured(3).toInt() * 100 + match.captured(4).toInt();
}

QString KUpdateVersionUrl(const QString &aBaseUrl) { return Base(aBaseUrl) + QLatin1String(cVersionPath); }
QString KUpdatePackageUrl(const QString &aBaseUrl) { return Base(aBaseUrl) + QLatin1String(cPackagePath); }
QString KUpdatePartUrl(const QString &aBaseUrl, int aNumber)
{
    return Base(aBaseUrl) + QString::fromLatin1(cPartPath).arg(PartSuffix(aNumber));
}
QString KUpdateSignatureUrl(const QString &aBaseUrl)
{
    return KUpdatePackageUrl(aBaseUrl) + QLatin1String(cSignatureSuffix);
}

QString KUpdatePackageFile(const QString &aExecutable) { return aExecutable + QStringLiteral(".zip"); }
QString KUpdatePartFile(const QString &aExecutable, int aNumber)
{
    return aExecutable + QStringLiteral(".z") + PartSuffix(aNumber);
}
QString KUpdateSignatureFile(const QString &aExecutable)
{
    return KUpdatePackageFile(aExecutable) + QLatin1String(cSignatureSuffix);
}
QString KSetAsideFile(const QString &aExecutable)
{
    const QFileInfo info(aExecutable);
    QString folder = info.path();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("Old_") + info.fileName();
}

void KSetUpdateTimeouts(int aVersionReadMs, int aPartRequestMs)
{
    gVersionReadMs = aVersionReadMs;
    gPartRequestMs = aPartRequestMs;
}
int KVersionReadTimeout() { return gVersionReadMs; }
int KPartRequestTimeout() { return gPartRequestMs; }

QString KAppVersionFromText(const QByteArray &aText, const QString &aUniqueAppCode)
{
    QStringList lines;
    for (const QByteArray &raw : aText.split('\n')) {
        QByteArray line = raw;
        if (line.endsWith('\r'))
            line.chop(1);
        lines << QString::fromUtf8(line);
    }
    // Several lines of the same name: the one sorted first wins, so the
    // order of the file does not matter.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const QString &a, const QString &b) { return KCompareText(a, b) < 0; });
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && KSameText(line.left(eq), aUniqueAppCode))
            return line.mid(eq + 1);
    }
    return QString();
}

QString GetAppVersionFromSite(const QString &aUniqueAppCode, const QString &aLink)
{
    try {
        const QByteArray text =
            KHttpGet(aLink, QString::fromLatin1(cAgent), KVersionReadTimeout(), cMaxVersionFileSize);
        const QString value = KAppVersionFromText(text, aUniqueAppCode);
        if (value.isEmpty())
            throw EKUpdateError(QStringLiteral("Application code is not valid"));
        return value;
    } catch (const EKUpdateError &error) {
        throw EKUpdateError(QStringLiteral("Cannot connect to server.\r\n\r\n") + error.Message());
    } catch (const std::exception &error) {
        throw EKUpdateError(QStringLiteral("Cannot connect to server.\r\n\r\n") + QString::fromUtf8(error.what()));
    }
}

TKPartProbe KHeadPartProbe(std::function<bool()> aCancelPending)
{
    return [cancel = std::move(aCancelPending)](const QString &aUrl) {
        return KHttpHeadStatus(aUrl, QString::fromLatin1(cAgent), KPartRequestTimeout(), cancel);
    };
}

bool KListPackageParts(const QString &aBaseUrl, const QString &aExecutable, IKDownloadManager &aManager,
                       const TKPartProbe &aProbe, const std::function<bool()> &aCancelPending)
{
    // A package lacking a part cannot be installed: the download ends there.
    aManager.SetStopAtFirstFailure(true);
    aManager.Add(KUpdatePackageUrl(aBaseUrl), KUpdatePackageFile(aExecutable));
    // A package without a signature is refused with its own message after
    // the download; the server's 404 for it is no error of its own.
    aManager.AddOptional(KUpdateSignatureUrl(aBaseUrl), KUpdateSignatureFile(aExecutable));
    // A file left by an earlier update must not stand in for one that this
    // download fails to bring.
    for (const QString &file : {KUpdatePackageFile(aExecutable), KUpdateSignatureFile(aExecutable)})
        if (QFileInfo::exists(file) && !QFile::remove(file))
            throw EKUpdateError(QStringLiteral("Cannot delete the file."));
    for (int n = 1; n <= cMaxParts; ++n) {
        if (aCancelPending && aCancelPending())
            return true;
        const QString url = KUpdatePartUrl(aBaseUrl, n);
        const QString target = KUpdatePartFile(aExecutable, n);
        try {
            if (aProbe(url) != 200)
                continue;
            aManager.Add(url, target);
            if (QFileInfo::exists(target) && !QFile::remove(target))
                throw EKUpdateError(QStringLiteral("Cannot delete the file."));
        } catch (...) {
            // No such part (or one that cannot be cleared): the list ends here.
            break;
        }
    }
    return aCancelPending && aCancelPending();
}

QStringList KPackageFilesInOrder(const QString &aExecutable, const QStringList &aTargets)
{
    QStringList files;
    for (int n = 1; n <= cMaxParts; ++n) {
        const QString part = KUpdatePartFile(aExecutable, n);
        if (aTargets.contains(part))
            files << part;
    }
    files << KUpdatePackageFile(aExecutable);
    return files;
}
