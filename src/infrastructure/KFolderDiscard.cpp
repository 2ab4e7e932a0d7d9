#include "infrastructure/KFolderDiscard.h"

#include <QByteArray>
#include <QFile>

#include <vector>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TFd {
public:
    explicit TFd(int aFd = -1) : FFd(aFd) {}
    ~TFd() { Reset(); }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    int Release()
    {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }
    void Reset(int aFd = -1)
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = aFd;
    }

private:
    int FFd;
};

bool IsOurFolder(const struct stat &aStat) { return S_ISDIR(aStat.st_mode) && aStat.st_uid == ::geteuid(); }

// Opens the folder aName below aDirFd without following a link, after giving
// ourselves the rights its deletion needs: a killed unpack can leave folders
// that are read-only or closed even to their owner.
int OpenForDeletion(int aDirFd, const char *aName)
{
    const TFd path(::openat(aDirFd, aName, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!path.Valid())
        return -1;
    struct stat st {};
    if (::fstat(path.Get(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0700) != 0700) {
        // fchmod refuses an O_PATH descriptor; its /proc entry names this
        // very folder, whatever happens to the name meanwhile.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(path.Get());
        ::chmod(self.constData(), 0700);
    }
    return ::openat(path.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool ListNames(int aDirFd, std::vector<QByteArray> &aNames)
{
    aNames.clear();
    // fdopendir takes over the descriptor and its position: give it its own.
    const int own = ::openat(aDirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return false;
    DIR *dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return false;
    }
    errno = 0;
    while (const struct dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            aNames.push_back(name);
    }
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
}

// Deletes everything inside the folder open as aRoot. One folder is open at
// a time, so no depth runs out of descriptors; coming back up, ".." must
// still be the folder we came down from.
bool EmptyFolder(int aRoot)
{
    struct TLevel {
        QByteArray Name; // of the folder below, in the parent
        dev_t Dev;       // the parent
        ino_t Ino;
    };
    std::vector<TLevel> levels;
    TFd current(::fcntl(aRoot, F_DUPFD_CLOEXEC, 0));
    if (!current.Valid())
        return false;
    std::vector<QByteArray> names;
    for (;;) {
        if (!ListNames(current.Get(), names))
            return false;
        bool descended = false;
        for (const QByteArray &name : names) {
            struct stat st {};
            if (::fstatat(current.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue;
                return false;
            }
            if (!S_ISDIR(st.st_mode)) {
                if (::unlinkat(current.Get(), name.constData(), 0) != 0 && errno != ENOENT)
                    return false;
                continue;
            }
            if (::unlinkat(current.Get(), name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
                continue;
            if (errno != ENOTEMPTY && errno != EEXIST && errno != EACCES && errno != EPERM)
                return false;
            struct stat here {};
            if (::fstat(current.Get(), &here) != 0)
                return false;
            const int child = OpenForDeletion(current.Get(), name.constData());
            if (child < 0)
                return false;
            levels.push_back({name, here.st_dev, here.st_ino});
            current.Reset(child);
            descended = true;
            break;
        }
        if (descended)
            continue;
        if (levels.empty())
            return true;
        TFd up(::openat(current.Get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat upStat {};
        if (!up.Valid() || ::fstat(up.Get(), &upStat) != 0 || upStat.st_dev != levels.back().Dev
            || upStat.st_ino != levels.back().Ino)
            return false;
        current.Reset(up.Release());
        if (::unlinkat(current.Get(), levels.back().Name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            return false;
        levels.pop_back();
    }
}

} // namespace

bool KDiscardFolder(const QString &aParent, const QString &aName)
{
    const QByteArray parent = QFile::encodeName(aParent);
    const QByteArray name = QFile::encodeName(aName);
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return false;
    const TFd parentFd(::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.Valid())
        return false;
    struct stat st {};
    if (::fstatat(parentFd.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !IsOurFolder(st))
        return false;

    const QByteArray hidden = name.startsWith('.') ? name : '.' + name;
    QByteArray bin = parent + '/' + hidden + ".discard-XXXXXX";
    if (!::mkdtemp(bin.data()))
        return false;
    const QByteArray binName = bin.mid(parent.size() + 1);
    const TFd binFd(::openat(parentFd.Get(), binName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!binFd.Valid())
        return false;
    if (::renameat(parentFd.Get(), name.constData(), binFd.Get(), "tree") != 0) {
        ::unlinkat(parentFd.Get(), binName.constData(), AT_REMOVEDIR);
        return false;
    }
    // The name may have been swapped since it was checked; what was moved is
    // what counts. Anything but our own folder goes back untouched.
    if (::fstatat(binFd.Get(), "tree", &st, AT_SYMLINK_NOFOLLOW) != 0 || !IsOurFolder(st)) {
        if (::renameat2(binFd.Get(), "tree", parentFd.Get(), name.constData(), RENAME_NOREPLACE) == 0)
            ::unlinkat(parentFd.Get(), binName.constData(), AT_REMOVEDIR);
        return false;
    }
    return EmptyFolder(binFd.Get()) && ::unlinkat(parentFd.Get(), binName.constData(), AT_REMOVEDIR) == 0;
}
