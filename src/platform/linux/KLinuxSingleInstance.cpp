#include "KLinuxSingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kplatform {

namespace {

// "007" and "7" are one display number, however long the digits run.
QString DisplayNumber(const QString &aDigits)
{
    int start = 0;
    while (start + 1 < aDigits.size() && aDigits.at(start) == QLatin1Char('0'))
        ++start;
    return aDigits.mid(start);
}

// Names by which an X client reaches a server on this machine.
bool IsThisMachine(const QString &aHost)
{
    if (aHost.isEmpty() || aHost == QLatin1String("unix") || aHost == QLatin1String("localhost")
        || aHost == QLatin1String("localhost.localdomain") || aHost == QLatin1String("::1")
        || aHost.startsWith(QLatin1String("127.")))
        return true;
    const QString own = QSysInfo::machineHostName().toLower();
    if (own.isEmpty())
        return false;
    if (aHost == own)
        return true;
    // "box" and "box.example.org" name one machine when one of them is short.
    const bool hostShort = !aHost.contains(QLatin1Char('.'));
    const bool ownShort = !own.contains(QLatin1Char('.'));
    return (hostShort || ownShort) && hostShort != ownShort
        && aHost.section(QLatin1Char('.'), 0, 0) == own.section(QLatin1Char('.'), 0, 0);
}

// Every character but A-Z, a-z, 0-9, ".", "_" and "-" becomes "_".
QString SafeNamePart(QString aText)
{
    for (QChar &c : aText) {
        const char16_t u = c.unicode();
        const bool safe = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                          u == '_' || u == '-';
        if (!safe)
            c = QLatin1Char('_');
    }
    return aText;
}

// ":0" and "far:10" become safe file-name parts.
QString DisplayPart(const QString &aDisplay)
{
    if (aDisplay.isEmpty())
        return LinuxSingleInstance::SessionKey(QProcessEnvironment::systemEnvironment());
    return SafeNamePart(LinuxSingleInstance::DisplayKey(aDisplay));
}

// A file name has room for about 255 bytes; a socket path deep in a folder
// tree may not fit, and its digest names it as well.
QString ShortEnough(const QString &aPart)
{
    if (aPart.size() <= 100)
        return aPart;
    return QString::fromLatin1(QCryptographicHash::hash(aPart.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// "<number>" or "<number>.<screen>", both decimal digits; aNumber is the
// first. (Plain loops: a regular expression here would bring the whole
// pattern engine into every idle launcher.)
bool ReadNumberAndScreen(QStringView aText, QStringView &aNumber)
{
    auto digits = [&aText](qsizetype aFrom) {
        qsizetype i = aFrom;
        while (i < aText.size() && aText[i].isDigit())
            ++i;
        return i;
    };
    const qsizetype number = digits(0);
    if (number == 0)
        return false;
    aNumber = aText.left(number);
    if (number == aText.size())
        return true;
    if (aText[number] != QLatin1Char('.'))
        return false;
    const qsizetype screen = digits(number + 1);
    return screen > number + 1 && screen == aText.size();
}

} // namespace

QString LinuxSingleInstance::DisplayKey(const QString &aDisplay)
{
    // The forms X clients accept: [protocol/][host]:number[.screen], with an
    // IPv6 host in brackets, or the path of the server's socket.
    const QLatin1String socketFolder("/tmp/.X11-unix/X");
    QStringView number;
    if (aDisplay.startsWith(socketFolder) &&
        ReadNumberAndScreen(QStringView(aDisplay).mid(socketFolder.size()), number))
        return QLatin1Char(':') + DisplayNumber(number.toString());
    const int colon = aDisplay.lastIndexOf(QLatin1Char(':'));
    if (colon < 0 || aDisplay.startsWith(QLatin1Char('/')))
        return aDisplay;
    if (!ReadNumberAndScreen(QStringView(aDisplay).mid(colon + 1), number))
        return aDisplay;
    QString host = aDisplay.left(colon).toLower();
    const int slash = host.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        const QString protocol = host.left(slash);
        host = host.mid(slash + 1);
        if (protocol == QLatin1String("unix"))
            host.clear();
    }
    if (host.size() >= 2 && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (IsThisMachine(host))
        host.clear();
    return host + QLatin1Char(':') + DisplayNumber(number.toString());
}

QString LinuxSingleInstance::SessionKey(const QProcessEnvironment &aEnvironment)
{
    QString wayland = aEnvironment.value(QStringLiteral("WAYLAND_DISPLAY"));
    if (wayland.isEmpty() && aEnvironment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland"))
        wayland = QStringLiteral("wayland-0"); // where Wayland clients look when the variable is unset
    if (!wayland.isEmpty()) {
        QString socket = wayland;
        if (!QDir::isAbsolutePath(socket)) {
            const QString runtime = aEnvironment.value(QStringLiteral("XDG_RUNTIME_DIR"));
            socket = runtime.isEmpty() ? socket : QDir(runtime).filePath(socket);
        }
        return ShortEnough(SafeNamePart(QStringLiteral("wayland-") + QDir::cleanPath(socket)));
    }
    const QString display = aEnvironment.value(QStringLiteral("DISPLAY"));
    if (display.isEmpty())
        return QStringLiteral("nodisplay");
    return ShortEnough(SafeNamePart(DisplayKey(display)));
}

LinuxSingleInstance::LinuxSingleInstance(const QString &aLockFolder, const QString &aDisplay)
    : FLockFolder(aLockFolder), FDisplay(DisplayPart(aDisplay))
{
}

LinuxSingleInstance::~LinuxSingleInstance()
{
    if (FFd >= 0)
        ::close(FFd);
}

QString LinuxSingleInstance::LockFilePath(const QString &aName) const
{
    const QString name = SafeNamePart(aName);
    if (!FLockFolder.isEmpty())
        return QDir(FLockFolder).filePath(QStringLiteral("%1-%2.lock").arg(name, FDisplay));
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("%1-%2.lock").arg(name, FDisplay));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2-%3.lock").arg(name).arg(::getuid()).arg(FDisplay));
}

bool LinuxSingleInstance::TryAcquire(const QString &aName)
{
    if (FFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(LockFilePath(aName));
    // O_NOFOLLOW: in the shared temporary folder another user could plant a
    // link in our place.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true; // no lock can be made here: better one start too many than none
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid()) {
        ::close(fd);
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    FFd = fd;
    return true;
}

} // namespace kplatform
