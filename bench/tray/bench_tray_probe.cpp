// Starts a tray program and watches it from outside, in an X server with a
// tray host: the time until its tray icon sits in the host's panel, its
// resident memory once it has settled, and (optionally) the time from a hot
// key to its menu on the screen. The same watcher serves the launcher and
// its bare peer, so both are measured alike.
//
//   bench_tray_probe --panel <window id> [--settle <s>] [--hotkey <runs>]
//                    [--log <file>] [--cwd <folder>] -- <program> [args]
//
// Prints "key value" lines: embedded_ms, rss_kb, pss_kb, and with --hotkey
// hotkey_tool_ms (starting xdotool alone), hotkey_first_ms, hotkey_median_ms,
// hotkey_max_ms, rss_after_menu_kb.
// The icon counts as embedded when a window of the program's process
// (_NET_WM_PID) is viewable inside the panel; the menu counts as shown when
// a new override-redirect window of the process is viewable. Keys go
// through xdotool (XTest), so the time includes starting it.

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point aStart)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - aStart).count();
}

void Sleep(int aMs) { std::this_thread::sleep_for(std::chrono::milliseconds(aMs)); }

[[noreturn]] void Fail(const std::string &aText)
{
    std::fprintf(stderr, "bench_tray_probe: %s\n", aText.c_str());
    std::exit(1);
}

class TX {
public:
    TX()
    {
        FConnection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(FConnection))
            Fail("cannot connect to the X server ($DISPLAY)");
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        FPidAtom = Atom("_NET_WM_PID");
    }
    ~TX() { xcb_disconnect(FConnection); }
    xcb_window_t Root() const { return FRoot; }

    xcb_atom_t Atom(const char *aName)
    {
        auto *reply = xcb_intern_atom_reply(FConnection, xcb_intern_atom(FConnection, 0, strlen(aName), aName), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return atom;
    }

    std::vector<xcb_window_t> Children(xcb_window_t aWindow)
    {
        std::vector<xcb_window_t> result;
        auto *reply = xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, aWindow), nullptr);
        if (!reply)
            return result;
        const xcb_window_t *children = xcb_query_tree_children(reply);
        result.assign(children, children + xcb_query_tree_children_length(reply));
        free(reply);
        return result;
    }

    void Descendants(xcb_window_t aWindow, std::vector<xcb_window_t> &aOut)
    {
        for (xcb_window_t child : Children(aWindow)) {
            aOut.push_back(child);
            Descendants(child, aOut);
        }
    }

    // The pid a window names, cached (0: none or gone).
    pid_t PidOf(xcb_window_t aWindow)
    {
        auto found = FPids.find(aWindow);
        if (found != FPids.end())
            return found->second;
        pid_t pid = 0;
        auto *reply = xcb_get_property_reply(
            FConnection, xcb_get_property(FConnection, 0, aWindow, FPidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        if (reply && xcb_get_property_value_length(reply) >= 4)
            pid = pid_t(*static_cast<const uint32_t *>(xcb_get_property_value(reply)));
        free(reply);
        if (pid != 0)
            FPids[aWindow] = pid; // a window without one may get it later
        return pid;
    }

    bool Viewable(xcb_window_t aWindow, bool *aOverride = nullptr)
    {
        auto *reply = xcb_get_window_attributes_reply(FConnection, xcb_get_window_attributes(FConnection, aWindow),
                                                      nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        if (aOverride)
            *aOverride = reply && reply->override_redirect;
        free(reply);
        return viewable;
    }

    // Viewable override-redirect top-level windows of aPid.
    std::set<xcb_window_t> Popups(pid_t aPid)
    {
        std::set<xcb_window_t> result;
        for (xcb_window_t w : Children(FRoot)) {
            if (PidOf(w) != aPid)
                continue;
            bool override = false;
            if (Viewable(w, &override) && override)
                result.insert(w);
        }
        return result;
    }

private:
    xcb_connection_t *FConnection = nullptr;
    xcb_window_t FRoot = 0;
    xcb_atom_t FPidAtom = XCB_ATOM_NONE;
    std::map<xcb_window_t, pid_t> FPids;
};

pid_t Spawn(const std::vector<std::string> &aArguments, const std::string &aLog, const std::string &aCwd,
            bool aOwnSession)
{
    std::vector<char *> argv;
    for (const auto &a : aArguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        Fail("fork failed");
    if (pid == 0) {
        if (aOwnSession)
            setsid();
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        const int log = aLog.empty() ? open("/dev/null", O_WRONLY)
                                     : open(aLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        if (!aCwd.empty() && chdir(aCwd.c_str()) != 0)
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int RunTool(const std::vector<std::string> &aArguments)
{
    const pid_t pid = Spawn(aArguments, std::string(), std::string(), false);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Alive(pid_t aPid)
{
    int status = 0;
    return waitpid(aPid, &status, WNOHANG) == 0;
}

long CpuTicks(pid_t aPid)
{
    std::ifstream in("/proc/" + std::to_string(aPid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) { // field 3 is the state
        if (i == 14)
            utime = std::atol(field.c_str());
        if (i == 15) {
            stime = std::atol(field.c_str());
            break;
        }
    }
    return utime + stime;
}

long ProcKb(const std::string &aFile, const char *aKey)
{
    std::ifstream in(aFile);
    std::string line;
    const size_t keyLength = strlen(aKey);
    while (std::getline(in, line))
        if (line.compare(0, keyLength, aKey) == 0 && line.size() > keyLength && line[keyLength] == ':')
            return std::atol(line.c_str() + keyLength + 1);
    return -1;
}

struct TMemory {
    long Rss = -1;
    long Pss = -1;
};

TMemory Memory(pid_t aPid)
{
    const std::string base = "/proc/" + std::to_string(aPid) + "/";
    return {ProcKb(base + "status", "VmRSS"), ProcKb(base + "smaps_rollup", "Pss")};
}

// Waits until the process used no processor time for aQuietMs, at least
// aMinimumMs in all; false when it ended or aLimitMs passed.
bool Settle(pid_t aPid, int aMinimumMs, int aQuietMs, int aLimitMs)
{
    const auto start = Clock::now();
    long last = CpuTicks(aPid);
    auto quietSince = Clock::now();
    while (MsSince(start) < aLimitMs) {
        Sleep(100);
        if (!Alive(aPid))
            return false;
        const long now = CpuTicks(aPid);
        if (now != last) {
            last = now;
            quietSince = Clock::now();
        } else if (MsSince(quietSince) >= aQuietMs && MsSince(start) >= aMinimumMs) {
            return true;
        }
    }
    return false;
}

void End(pid_t aPid)
{
    kill(-aPid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (waitpid(aPid, &status, WNOHANG) == aPid)
            return;
        Sleep(100);
    }
    kill(-aPid, SIGKILL);
    waitpid(aPid, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
    xcb_window_t panel = 0;
    int settleMs = 3000;
    int hotkeyRuns = 0;
    std::string log, cwd;
    std::vector<std::string> program;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                Fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--panel")
            panel = xcb_window_t(std::strtoul(next().c_str(), nullptr, 0));
        else if (a == "--settle")
            settleMs = int(std::atof(next().c_str()) * 1000);
        else if (a == "--hotkey")
            hotkeyRuns = std::atoi(next().c_str());
        else if (a == "--log")
            log = next();
        else if (a == "--cwd")
            cwd = next();
        else if (a == "--") {
            program.assign(argv + i + 1, argv + argc);
            break;
        } else
            Fail("unknown option " + a);
    }
    if (!panel || program.empty())
        Fail("usage: bench_tray_probe --panel <id> [--settle s] [--hotkey runs] [--log f] [--cwd d] -- program");

    TX x;
    const auto start = Clock::now();
    const pid_t pid = Spawn(program, log, cwd, true);
    double embeddedMs = -1;
    while (MsSince(start) < 60000) {
        std::vector<xcb_window_t> inside;
        x.Descendants(panel, inside);
        for (xcb_window_t w : inside)
            if (x.PidOf(w) == pid && x.Viewable(w)) {
                embeddedMs = MsSince(start);
                break;
            }
        if (embeddedMs >= 0 || !Alive(pid))
            break;
        Sleep(2);
    }
    if (embeddedMs < 0) {
        End(pid);
        Fail("the tray icon did not appear in the panel");
    }
    std::printf("embedded_ms %.1f\n", embeddedMs);
    std::fflush(stdout);

    if (!Settle(pid, settleMs, 1500, 120000)) {
        End(pid);
        Fail("the program did not settle (or ended)");
    }
    // A few readings apart; the last one counts (the allocator may still
    // hand memory back right after the last work).
    TMemory memory;
    for (int i = 0; i < 3; ++i) {
        Sleep(300);
        memory = Memory(pid);
    }
    std::printf("rss_kb %ld\npss_kb %ld\n", memory.Rss, memory.Pss);
    std::fflush(stdout);

    if (hotkeyRuns > 0) {
        RunTool({"xdotool", "mousemove", "400", "300"});
        // What starting xdotool alone costs (a pointer move to where it is):
        // part of every hot-key figure below, none of the launcher's.
        std::vector<double> tool;
        for (int i = 0; i < 5; ++i) {
            const auto started = Clock::now();
            RunTool({"xdotool", "mousemove", "400", "300"});
            tool.push_back(MsSince(started));
        }
        std::sort(tool.begin(), tool.end());
        std::printf("hotkey_tool_ms %.1f\n", tool[tool.size() / 2]);
        std::vector<double> times;
        for (int run = 0; run < hotkeyRuns; ++run) {
            const std::set<xcb_window_t> before = x.Popups(pid);
            const auto pressed = Clock::now();
            RunTool({"xdotool", "key", "alt+q"});
            xcb_window_t menu = 0;
            while (!menu && MsSince(pressed) < 10000) {
                for (xcb_window_t w : x.Popups(pid))
                    if (!before.count(w))
                        menu = w;
                if (!menu)
                    Sleep(1);
            }
            if (!menu) {
                End(pid);
                Fail("the hot key did not show the menu");
            }
            times.push_back(MsSince(pressed));
            RunTool({"xdotool", "key", "Escape"});
            const auto closing = Clock::now();
            while (x.Popups(pid).count(menu) && MsSince(closing) < 5000)
                Sleep(5);
            Sleep(300);
        }
        const double first = times.front();
        std::sort(times.begin(), times.end());
        std::printf("hotkey_first_ms %.1f\nhotkey_median_ms %.1f\nhotkey_max_ms %.1f\n", first,
                    times[times.size() / 2], times.back());
        Settle(pid, 500, 1000, 10000);
        std::printf("rss_after_menu_kb %ld\n", Memory(pid).Rss);
    }
    End(pid);
    return 0;
}
