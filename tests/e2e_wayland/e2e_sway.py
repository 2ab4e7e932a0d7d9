#!/usr/bin/env python3
"""End-to-end test of the launcher as a native Wayland client of a headless
sway, with a session bus of its own:

  - with no tray host the main window is there from the start;
  - a StatusNotifierWatcher that comes up after the launcher receives the
    tray item, whose exported menu (com.canonical.dbusmenu GetLayout) lists
    the tray menu's entries, and so does the next one when it restarts;
  - sway's binding Alt+Q runs "launcher --menu": the menu opens as a
    floating window smaller than the output, and the keyboard walks the
    sub-menus of a Zip Files group to a build, which is unpacked and run
    with its fixed parameter;
  - Ctrl+Alt+Q runs "launcher --find": the find window floats likewise, and
    typing part of the build's name and Return starts it again.

sway refuses to run as root, so when the test runs as root the compositor,
the bus, the launcher and the key presser all run as the unprivileged user
65534 in a folder of their own. Keys are pressed with wtype (one run per
sequence: a new virtual keyboard takes the focus away for a moment, which
closes open sub-menus). Exit status: 0 passed, 1 failed, 77 a needed program
is missing.
"""

import argparse
import glob
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e"))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e_catalogue"))
from kovra_x import WAIT, Failure, _end_with_test, end_process, step, wait_for  # noqa: E402
from e2e_catalogue import BUILD, RUN_SCRIPT, make_zip, write_groups  # noqa: E402

TOOLS = ["sway", "swaymsg", "wtype", "dbus-daemon", "dbus-send", "setpriv"]
USER = 65534
OUTPUT = (1280, 800)
PARAMETER = "--from-sway"


def qt_wayland_missing():
    return not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so")


class Session:
    """dbus-daemon and sway, run as USER when the test runs as root."""

    def __init__(self, workdir, artifacts, launcher_path):
        self.workdir, self.artifacts = workdir, artifacts
        self.procs = []
        self.as_user = []
        if os.getuid() == 0:
            self.as_user = ["setpriv", "--reuid=%d" % USER, "--regid=%d" % USER, "--clear-groups", "--"]
        self.runtime = os.path.join(workdir, "runtime")
        self.home = os.path.join(workdir, "home")
        for folder in (self.runtime, self.home):
            os.makedirs(folder)
        os.chmod(self.runtime, 0o700)
        self.log = open(os.path.join(artifacts, "session.log"), "w")
        config = os.path.join(workdir, "sway.conf")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution %dx%d\n" % OUTPUT)
            f.write("bindsym Alt+q exec '%s' --menu\n" % launcher_path)
            f.write("bindsym Ctrl+Alt+q exec '%s' --find\n" % launcher_path)
        self.own(workdir)
        bus = os.path.join(self.runtime, "bus")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                    "XDG_RUNTIME_DIR": self.runtime, "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + bus,
                    "XDG_CURRENT_DESKTOP": "sway", "XDG_SESSION_TYPE": "wayland", "LANG": "C.UTF-8"}
        self.start(["dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus])
        wait_for(lambda: os.path.exists(bus), "the session bus")
        self.sway = self.start(["sway", "-c", config],
                               {"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                                "WLR_RENDERER": "pixman"})

        def sockets():
            ipc = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
            wayland = [n for n in os.listdir(self.runtime) if re.fullmatch(r"wayland-\d+", n)]
            return (ipc[0], wayland[0]) if ipc and wayland else None

        ipc, display = wait_for(sockets, "sway's sockets")
        self.env.update({"SWAYSOCK": ipc, "WAYLAND_DISPLAY": display})
        step("sway on %s (%dx%d), session bus %s" % (display, OUTPUT[0], OUTPUT[1], bus))

    def own(self, path):
        if not self.as_user:
            return
        for root, dirs, files in os.walk(path):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.lchown(name, USER, USER)

    def start(self, args, extra=None, stdout=None):
        env = dict(self.env, **(extra or {}))
        proc = subprocess.Popen(self.as_user + args, env=env, stdin=subprocess.PIPE if stdout else subprocess.DEVNULL,
                                stdout=stdout or self.log, stderr=self.log, preexec_fn=_end_with_test,
                                universal_newlines=True)
        self.procs.append(proc)
        return proc

    def run(self, *args):
        return subprocess.run(self.as_user + list(args), env=self.env, stdout=subprocess.PIPE, stderr=self.log,
                              universal_newlines=True, timeout=30, check=True).stdout

    def keys(self, *args):
        """One wtype run; it waits first, as its first key is lost otherwise."""
        self.run("wtype", "-s", "300", *args)

    def windows(self, pid):
        """The windows of process pid in sway's tree: (name, rect, floating)."""
        found = []

        def walk(node, floating):
            if node.get("pid") == pid:
                found.append((node.get("name"), node.get("rect"), floating))
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)

        walk(json.loads(self.run("swaymsg", "-t", "get_tree")), False)
        return found

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                if proc.stdin:
                    proc.stdin.close()
                end_process(proc, 5)
        self.log.close()


def expect_floating(session, pid, name, what):
    """The window named name floats, smaller than the output."""
    def window():
        return next((w for w in session.windows(pid) if w[0] == name), None)

    _, rect, floating = wait_for(window, what)
    if not floating:
        raise Failure("%s is tiled, not floating: %r" % (what, rect))
    if rect["width"] >= OUTPUT[0] or rect["height"] >= OUTPUT[1] or rect["width"] < 50 or rect["height"] < 50:
        raise Failure("%s is not a small window on the %dx%d output: %r" % (what, OUTPUT[0], OUTPUT[1], rect))
    step("%s floats at %r" % (what, rect))
    return window


def menu_labels(session, service, path):
    """The labels of the menu the tray item at service/path exports."""
    reply = session.run("dbus-send", "--session", "--print-reply", "--dest=" + service, path,
                        "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierItem", "string:Menu")
    menu = re.search(r'object path "([^"]+)"', reply)
    if not menu:
        raise Failure("the tray item names no menu: %r" % reply)
    layout = session.run("dbus-send", "--session", "--print-reply", "--dest=" + service, menu.group(1),
                         "com.canonical.dbusmenu.GetLayout", "int32:0", "int32:-1", "array:string:")
    return re.findall(r'string "label"\s+variant\s+string "([^"]*)"', layout)


def start_watcher(session, path):
    """Starts the stand-in StatusNotifierWatcher; returns the words of its
    first registration ("registered", service, path)."""
    watcher = session.start([path], stdout=subprocess.PIPE)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(l) for l in watcher.stdout], daemon=True).start()

    def next_line(what):
        try:
            return lines.get(timeout=WAIT).strip()
        except queue.Empty:
            raise Failure("timed out waiting for " + what)

    if next_line("the stand-in StatusNotifierWatcher") != "watching":
        raise Failure("the stand-in StatusNotifierWatcher did not start")
    line = next_line("the tray item to register").split()
    if len(line) != 3 or line[0] != "registered":
        raise Failure("the watcher read %r instead of a registration" % line)
    return line


def marker_lines(marker):
    if not os.path.exists(marker):
        return []
    with open(marker) as f:
        return f.read().splitlines()


def run(args, workdir):
    builds = os.path.join(workdir, "builds")
    dest = os.path.join(workdir, "dest")
    folder = os.path.join(workdir, "Kovra Launcher")
    for d in (builds, dest, folder):
        os.makedirs(d)
    marker = os.path.join(workdir, "marker.txt")
    make_zip(os.path.join(builds, BUILD + ".zip"), [("run.sh", (RUN_SCRIPT % marker).encode(), 0o755)])
    write_groups(folder, [
        ("Builds", [("Group_Type", 2), ("File_Mask", "*.zip"), ("Source_Folder", builds + "/"),
                    ("Target_Folder", dest + "/"), ("Executable_Name", "run.sh"), ("Is_Fixed_Param", 1),
                    ("Fixed_Param", PARAMETER), ("Create_Folder", 1), ("Run_As_Admin", 0),
                    ("Is_MajorBranching", 1), ("Is_MinorBranching", 1), ("Is_ReleaseBranching", 1),
                    ("BranchingPrefix", "Setup_"), ("BranchingSufix", "_x86"), ("BranchingMainBranch", 17),
                    ("BranchingNoOfBuilds", 3), ("BranchingCreateFolder", 1)])])
    launcher_path = os.path.join(folder, "Kovra_Launcher")
    shutil.copy2(args.launcher, launcher_path)
    watcher_path = os.path.join(workdir, "kovra_sni_watcher")
    shutil.copy2(args.watcher, watcher_path)
    target = os.path.join(dest, "Version 5.x", "Version 5.2", "Main Release", BUILD)
    expected = "cwd=%s argc=1 args=%s" % (os.path.realpath(target), PARAMETER)

    session = Session(workdir, args.artifacts, launcher_path)
    try:
        # setpriv execs the launcher in place: the process is the launcher.
        pid = session.start([launcher_path], {"QT_QPA_PLATFORM": "wayland"}).pid

        # ---- no tray host yet: the main window is the way in
        main = wait_for(lambda: [w for w in session.windows(pid) if w[0] == "Launcher"],
                        "the main window (no tray host)")
        step("with no tray host the main window shows at start: %r" % (main[0],))

        # ---- a panel comes up: the tray item registers, its menu is exported
        line = start_watcher(session, watcher_path)
        step("the tray item registered with the watcher started after the launcher: %s %s" % (line[1], line[2]))
        labels = menu_labels(session, line[1], line[2])
        print("exported menu: %r" % labels, flush=True)
        for label in ("Find...", "Builds", "Recent Items", "Show/Hide", "E_xit"):
            if label not in labels:
                raise Failure("the exported tray menu lacks %r: %r" % (label, labels))
        step("the exported menu lists the tray menu's entries")
        # The panel restarts: its new watcher receives the item too.
        watcher = session.procs[-1]
        watcher.stdin.close()
        end_process(watcher, 5)
        line = start_watcher(session, watcher_path)
        step("after the watcher restarted the tray item registered again: %s %s" % (line[1], line[2]))

        # ---- Alt+Q: the menu in a floating window, walked with the keyboard
        session.keys("-M", "alt", "q", "-m", "alt")
        menu = expect_floating(session, pid, "Launcher menu", "the menu window")
        # "Find...", then the group; each level of the group holds one entry,
        # which Right opens with its first entry current.
        session.keys("-k", "Down", "-s", "150", "-k", "Down", "-s", "150",
                     *sum((["-k", "Right", "-s", "500"] for _ in range(5)), []), "-k", "Return", "-s", "300")
        wait_for(lambda: marker_lines(marker), "the build to run (marker file)")
        time.sleep(0.5)  # a second run would show by now
        if marker_lines(marker) != [expected]:
            raise Failure("the build ran as %r, expected %r" % (marker_lines(marker), [expected]))
        step("the keyboard chose %s in the menu window: unpacked and run as %r" % (BUILD, expected))
        wait_for(lambda: not menu(), "the menu window to close after the choice")

        # ---- Ctrl+Alt+Q: the find window, likewise
        session.keys("-M", "ctrl", "-M", "alt", "q", "-m", "alt", "-m", "ctrl")
        find = expect_floating(session, pid, "Find...", "the find window")
        session.keys("17.1234", "-s", "500", "-k", "Return", "-s", "300")
        wait_for(lambda: len(marker_lines(marker)) >= 2, "the build to run again from the find window")
        if marker_lines(marker) != [expected, expected]:
            raise Failure("after the find window the build ran as %r" % marker_lines(marker))
        wait_for(lambda: not find(), "the find window to close after the choice")
        step("the find window started the build again and closed")
    finally:
        session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--watcher", required=True, help="the stand-in StatusNotifierWatcher")
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if qt_wayland_missing():
        missing.append("Qt's Wayland platform (qt6-wayland)")
    if missing:
        print("skipped: missing %s" % ", ".join(missing), flush=True)
        return 77
    os.makedirs(args.artifacts, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix="kovra-e2e-sway-")
    started = time.monotonic()
    try:
        run(args, workdir)
    except Failure as failure:
        print("FAILED:", failure, flush=True)
        print("logs in", args.artifacts, flush=True)
        return 1
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print("passed in %.1f s" % (time.monotonic() - started), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
