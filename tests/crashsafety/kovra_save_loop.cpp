// Saves one of the launcher's settings files over and over with the
// program's own save code, so a test can kill it at any moment of a save.
//
//   kovra_save_loop <groups|params|notes|config> <file> once <0|1>
//       writes version 0 or 1 of that file once (the reference bytes);
//   kovra_save_loop <groups|params|notes|config> <file> serve
//       for each "0" or "1" read from standard input starts a process of
//       its own (fork, so the stores are built once) that tells "P<pid>\n"
//       and then writes that version, then the other, and so on until it
//       is killed. Before each save it writes "S" to standard output, after
//       it "E"; a failed save writes "F", the reason to standard error, and
//       ends with status 2. When that process has ended the server writes
//       "K\n" if SIGKILL ended it, else "X<wait status>\n".
//
// Both versions are of a realistic size and differ all through the file, so
// a file cut short or mixed from both never passes for either.

#include "catalogue/Kovra.Launcher.Application.h"
#include "notes/Kovra.Launcher.Clipboard.h"
#include "parameters/Kovra.Launcher.Parameter.h"
#include "shell/Kovra.Launcher.Config.h"

#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int cItemCount = 300;

// A file that does not exist: the stores save only what was loaded, and an
// empty load is the launcher's own first start.
QString NoFile(const QString &aFile) { return aFile + QStringLiteral(".never-there"); }

QString Tag(int aVersion, int aIndex)
{
    return QStringLiteral("%1%2").arg(aVersion == 0 ? QStringLiteral("old") : QStringLiteral("new-version-"))
        .arg(aIndex, 4, 10, QLatin1Char('0'));
}

using TSave = std::function<bool(QString &)>;

// The save of a store kept in an ini file, as the launcher calls it.
template <typename TStore>
TSave StoreSave(std::shared_ptr<TStore> aStore, const QString &aFile)
{
    return [aStore, aFile](QString &aError) {
        if (aStore->SaveData(aFile))
            return true;
        aError = aStore->SaveError();
        return false;
    };
}

TSave GroupsSaver(const QString &aFile, int aVersion)
{
    auto groups = std::make_shared<TKApplicationGroups>();
    groups->LoadData(NoFile(aFile));
    const int count = cItemCount + aVersion * 20;
    for (int i = 0; i < count; ++i) {
        const QString tag = Tag(aVersion, i);
        TKApplicationGroupPtr g = groups->AddItem(QStringLiteral("Group %1").arg(tag));
        g->SetGroupType(i % 3);
        g->SetExecutableName(QStringLiteral("bin/tool-%1").arg(tag));
        g->SetFileMask(QStringLiteral("*%1*.zip;*.7z").arg(i));
        g->SetSourceFolder(QStringLiteral("/srv/builds/%1/").arg(tag));
        g->SetDestFolder(QStringLiteral("/home/user/work/%1/").arg(tag));
        g->SetFixedParameter(QStringLiteral("--profile \"%1 äöü\" --port=%2").arg(tag).arg(8000 + i));
        g->SetISFixedParameter(i % 2 == aVersion);
        g->SetDisplayLabel(QStringLiteral("Label %1").arg(tag));
        g->SetNoOfBuilds(i % 17 + aVersion);
        g->SetMainBranch(aVersion + 5);
        g->SetBranchingPrefix(QStringLiteral("release-"));
    }
    return StoreSave(groups, aFile);
}

TSave ParamsSaver(const QString &aFile, int aVersion)
{
    auto params = std::make_shared<TKParameters>();
    params->LoadData(NoFile(aFile));
    const int count = cItemCount + aVersion * 25;
    for (int i = 0; i < count; ++i) {
        const QString tag = Tag(aVersion, i);
        TKParameterBase *p = params->AddItem(QStringLiteral("Param %1").arg(tag), i % 2);
        p->SetParameter(QStringLiteral("-user=%1 -db \"sales %2\" ; x=y €").arg(tag).arg(i));
        p->SetParamCategory(QStringLiteral("Category %1").arg(i % 9 + aVersion * 10));
    }
    return StoreSave(params, aFile);
}

TSave NotesSaver(const QString &aFile, int aVersion)
{
    auto notes = std::make_shared<TKClipboardItems>(aFile);
    const int count = cItemCount + aVersion * 30;
    for (int i = 0; i < count; ++i) {
        const QString tag = Tag(aVersion, i);
        notes->AddItem(QStringLiteral("Note %1").arg(tag))
            ->SetData(QStringLiteral("SELECT * FROM orders WHERE id = %1;\r\n-- \"%2\" ‰ ✓\r\n").arg(i).arg(tag)
                          .repeated(1 + i % 4));
    }
    return [notes](QString &aError) {
        try {
            notes->Save();
            return true;
        } catch (const std::exception &e) {
            aError = QString::fromLocal8Bit(e.what());
            return false;
        }
    };
}

TSave ConfigSaver(const QString &aFile, int aVersion)
{
    TKBasicConfig basic;
    basic.AutoBackUpOnExit = aVersion == 1;
    basic.StartMinimized = aVersion == 0;
    basic.RunAsAdmin = aVersion == 1;
    basic.HotKey = aVersion == 0 ? cConfigDefaultHotKey : KTextToShortCut(QStringLiteral("Shift+Ctrl+F12"));
    basic.RecentItemsCount = aVersion == 0 ? 5 : 12;
    basic.GroupItems = aVersion == 0 ? cGroupVisible_None : cGroupVisible_CategoryOnly;
    basic.FileName = aVersion == 0 ? QString()
                                   : QStringLiteral("/opt/halvorth/shared configuration/R7/connections of the "
                                                    "department/R7ConnectionIds.ini");
    return [basic, aFile](QString &aError) { return KSaveConfig(aFile, basic, &aError); };
}

TSave MakeSaver(const char *aKind, const QString &aFile, int aVersion)
{
    if (std::strcmp(aKind, "groups") == 0)
        return GroupsSaver(aFile, aVersion);
    if (std::strcmp(aKind, "params") == 0)
        return ParamsSaver(aFile, aVersion);
    if (std::strcmp(aKind, "notes") == 0)
        return NotesSaver(aFile, aVersion);
    if (std::strcmp(aKind, "config") == 0)
        return ConfigSaver(aFile, aVersion);
    return nullptr;
}

void Tell(const char *aText, size_t aSize)
{
    while (aSize > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, aText, aSize);
        if (n > 0) {
            aText += n;
            aSize -= size_t(n);
        } else if (n < 0 && errno != EINTR) {
            _exit(3);
        }
    }
}

void Tell(char aMark) { Tell(&aMark, 1); }

void TellLine(const char *aFormat, long aValue)
{
    char line[32];
    const int size = std::snprintf(line, sizeof line, aFormat, aValue);
    Tell(line, size_t(size));
}

int Fail(const QString &aError)
{
    Tell('F');
    std::fprintf(stderr, "%s\n", aError.toLocal8Bit().constData());
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const bool once = argc == 5 && std::strcmp(argv[3], "once") == 0 &&
                      (std::strcmp(argv[4], "0") == 0 || std::strcmp(argv[4], "1") == 0);
    const bool serve = argc == 4 && std::strcmp(argv[3], "serve") == 0;
    if (!once && !serve) {
        std::fprintf(stderr, "usage: %s <groups|params|notes|config> <file> once <0|1>|serve\n", argv[0]);
        return 1;
    }
    const QString file = QString::fromLocal8Bit(argv[2]);
    TSave save[2] = {MakeSaver(argv[1], file, 0), MakeSaver(argv[1], file, 1)};
    if (!save[0]) {
        std::fprintf(stderr, "unknown kind %s\n", argv[1]);
        return 1;
    }
    QString error;
    if (once)
        return save[argv[4][0] - '0'](error) ? 0 : Fail(error);
    for (char first; ::read(STDIN_FILENO, &first, 1) == 1;) {
        if (first != '0' && first != '1')
            continue;
        const pid_t child = fork();
        if (child < 0)
            return Fail(QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (child == 0) {
            TellLine("P%ld\n", long(getpid()));
            for (int i = first - '0';; i ^= 1) {
                Tell('S');
                if (!save[i](error))
                    _exit(Fail(error));
                Tell('E');
            }
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            Tell("K\n", 2);
        else
            TellLine("X%ld\n", long(status));
    }
    return 0;
}
