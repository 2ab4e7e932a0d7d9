#pragma once
// The update protocol: the version file on the update server, the package
// files beside it, and the names the downloaded files and the set-aside
// executable take in the program folder.
//
//   GetAppVersionFromSite("Kovra_Launcher", KUpdateVersionUrl(base))  -> "1000133"
//   KListPackageParts(...)        on the fetch worker: main file, signature, .z01 ...
//   KVerifyPackageSignature(...)  before anything is touched (UpdateSignature.h)
//   KInstallUpdate(...)           set aside, unpack, put back on failure (UpdateInstall.h)

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class IKDownloadManager;

// An update step that failed; Message() is what the user is shown.
class EKUpdateError : public std::runtime_error {
public:
    explicit EKUpdateError(const QString &aMessage) : std::runtime_error(aMessage.toStdString()), FMessage(aMessage) {}
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// ---- This build ----
// The application code under which the version file lists this program.
inline const char *const cUniqueAppCode = "Kovra_Launcher";
// "1.0.1.32": kept as data of its own in the executable.
QString KAppVersionText();
// KVersionNumber(KAppVersionText()).
int KAppVersionNumber();
// "a.b.c.d" as the version file writes it: a*1000000 + b*100000 + c*100 + d
// (1.0.1.32 is 1000132); -1 for a text that is not four numbers.
int KVersionNumber(const QString &aVersionText);

// ---- Server addresses (aBaseUrl: the "UpdateServerURL" setting) ----
QString KUpdateVersionUrl(const QString &aBaseUrl);
QString KUpdatePackageUrl(const QString &aBaseUrl);          // ".../Launcher.zip"
QString KUpdatePartUrl(const QString &aBaseUrl, int aNumber); // ".../Launcher.z01"
QString KUpdateSignatureUrl(const QString &aBaseUrl);        // ".../Launcher.zip.sig"

// ---- Local names beside the executable ----
QString KUpdatePackageFile(const QString &aExecutable);          // exe + ".zip"
QString KUpdatePartFile(const QString &aExecutable, int aNumber); // exe + ".z01"
QString KUpdateSignatureFile(const QString &aExecutable);        // exe + ".zip.sig"
QString KSetAsideFile(const QString &aExecutable);               // folder + "Old_" + name

// ---- The version file ----
// Time-outs of the version read (the whole request) and of each HEAD request
// for a package part; tests shorten them.
void KSetUpdateTimeouts(int aVersionReadMs, int aPartRequestMs);
int KVersionReadTimeout();
int KPartRequestTimeout();
// The largest version file read; a longer answer is an error.
constexpr qint64 cMaxVersionFileSize = 1024 * 1024;

// The value of aUniqueAppCode among the name=value lines of aText (see
// GetAppVersionFromSite); empty when there is no such entry.
QString KAppVersionFromText(const QByteArray &aText, const QString &aUniqueAppCode);
// Reads the version file at aLink and returns the value stored for
// aUniqueAppCode: the lines are sorted ignoring case (duplicates kept) and
// the first line of that name wins. Raises EKUpdateError with
// "Cannot connect to server.\r\n\r\n" followed by the reason, also for a
// missing or empty value ("Application code is not valid").
QString GetAppVersionFromSite(const QString &aUniqueAppCode, const QString &aLink);

// ---- Package parts ----
// One probe of a part's address: the HTTP status, or an exception when the
// request fails (no such part, no connection).
using TKPartProbe = std::function<long(const QString &aUrl)>;
// The probe the program uses: KHttpHeadStatus with the part time-out,
// cancelled as soon as aCancelPending says so.
TKPartProbe KHeadPartProbe(std::function<bool()> aCancelPending);
// Fills aManager with the package files: the main file and its signature
// (an optional item: a missing one is told by the signature check) without a
// request, then .z01, .z02, ... for as long as the probe answers, at most
// 999 parts. The manager's run will end at the first file that fails.
// A status of 200 adds the part (deleting a leftover file of its local name;
// when that fails, "Cannot delete the file." ends the list), another status
// adds nothing. The first failed probe ends the list; so does a pending
// cancel, which returns true (the caller accepts it).
bool KListPackageParts(const QString &aBaseUrl, const QString &aExecutable, IKDownloadManager &aManager,
                       const TKPartProbe &aProbe, const std::function<bool()> &aCancelPending);
// The local part files an item list holds, in the order the signature
// covers them: .z01, .z02, ... and the main file last.
QStringList KPackageFilesInOrder(const QString &aExecutable, const QStringList &aTargets);
