#!/usr/bin/env python3
"""End-to-end: the launcher's global hot keys in a KDE Plasma (KWin) Wayland
session, through the desktop portal's global shortcuts.

A headless KWin on a private session bus with the desktop portal and its KDE
back end (started by the bus on demand), a fresh home; the launcher runs as
a native Wayland client. The portal must bind Alt+Q and Ctrl+Alt+Q for it
(KDE's shortcut file says so); keys pressed through KWin's fake-input
protocol, as a keyboard would press them, open the menu and then the find
window, and a search with Return starts the item.

Windows are read from KWin itself (a KWin script lists them), the keys are
pressed by kovra_kwin_keys. Exit status 77 when a program is missing.
"""

import argparse
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from kovra_x import Failure, Stopped, _end_with_test, end_process, step, wait_for  # noqa: E402

WAIT = 20.0  # seconds; the machine may be busy building
KEY_ALT, KEY_CTRL, KEY_Q, KEY_ESC, KEY_RETURN = 56, 29, 16, 1, 28
MENU_CAPTION, FIND_CAPTION = "Launcher menu", "Find..."
PORTAL = "/usr/libexec/xdg-desktop-portal"
PORTAL_KDE = glob.glob("/usr/lib/*/libexec/xdg-desktop-portal-kde") + glob.glob("/usr/libexec/xdg-desktop-portal-kde")
QT6_WAYLAND = glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so")
# The KDE back end is a Qt 5 program.
QT5_WAYLAND = glob.glob("/usr/lib/*/qt5/plugins/platforms/libqwayland-generic.so")


def missing_programs(keys):
    missing = [tool for tool in ("kwin_wayland", "dbus-daemon", "gdbus") if not shutil.which(tool)]
    for path, name in ((PORTAL, "xdg-desktop-portal"), (keys, "kovra_kwin_keys")):
        if not os.access(path, os.X_OK):
            missing.append(name)
    for found, name in ((PORTAL_KDE, "xdg-desktop-portal-kde"), (QT6_WAYLAND, "qt6-wayland"),
                        (QT5_WAYLAND, "qtwayland5")):
        if not found:
            missing.append(name)
    return missing


class KWinSession:
    """KWin on a socket of its own, its session bus, home and runtime folder."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.children = []
        home = os.path.join(workdir, "home")
        runtime = os.path.join(workdir, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        self.socket = "kovra-kwin-%d" % os.getpid()
        env = {name: os.environ[name] for name in ("PATH", "LANG", "LC_ALL") if name in os.environ}
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   WAYLAND_DISPLAY=self.socket, XDG_CURRENT_DESKTOP="KDE", XDG_SESSION_TYPE="wayland",
                   # The KWin script's print() lines reach KWin's log.
                   QT_LOGGING_RULES="js.debug=true")
        self.env = env
        self.kwin_log_path = os.path.join(workdir, "kwin.log")
        # The bus starts the portal and its back end with this environment
        # (what dbus-update-activation-environment does in a real session).
        bus_log = open(os.path.join(workdir, "bus.log"), "wb")
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                                    stdout=subprocess.PIPE, stderr=bus_log, stdin=subprocess.DEVNULL,
                                    start_new_session=True, preexec_fn=_end_with_test)
        self.children.append(self.bus)
        address = self.bus.stdout.readline().decode().strip()
        if not address:
            raise Failure("the session bus did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        # /usr/bin/kwin_wayland carries a file capability that a sandbox may
        # refuse to run; a plain copy runs anywhere.
        kwin = os.path.join(workdir, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        kwin_env = dict(env, KWIN_COMPOSE="Q", KWIN_WAYLAND_NO_PERMISSION_CHECKS="1")
        self.kwin_log = open(self.kwin_log_path, "wb")
        self.kwin = subprocess.Popen([kwin, "--virtual", "--width", "1280", "--height", "800", "--socket", self.socket,
                                      "--no-lockscreen", "--no-kactivities"],
                                     env=kwin_env, stdout=self.kwin_log, stderr=self.kwin_log, stdin=subprocess.DEVNULL,
                                     start_new_session=True, preexec_fn=_end_with_test)
        self.children.append(self.kwin)
        wait_for(lambda: os.path.exists(os.path.join(runtime, self.socket)) and self.has_name("org.kde.KWin"),
                 "KWin to start")
        self.scripts = 0

    def gdbus(self, *args, check=True):
        result = subprocess.run(["gdbus", "call", "--session", *args], env=self.env, capture_output=True, text=True,
                                timeout=WAIT)
        if check and result.returncode != 0:
            raise Failure("gdbus %s: %s" % (" ".join(args[:4]), result.stderr.strip()))
        return result.stdout

    def has_name(self, name):
        if self.kwin.poll() is not None:
            raise Failure("KWin ended with status %s" % self.kwin.returncode)
        out = self.gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                         "org.freedesktop.DBus.NameHasOwner", name, check=False)
        return "true" in out

    def windows(self):
        """The windows KWin manages, as dictionaries, read by a KWin script."""
        self.scripts += 1
        tag = "KOVRA-%d" % self.scripts
        path = os.path.join(self.workdir, "list.js")
        with open(path, "w") as f:
            f.write("""var clients = workspace.clientList();
for (var i = 0; i < clients.length; i++) {
    var c = clients[i];
    print("%(tag)s|" + c.pid + "|" + (workspace.activeClient === c) + "|" + c.caption);
}
print("%(tag)s-END");
""" % {"tag": tag})
        name = "kovra-list-%d" % self.scripts
        self.gdbus("--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method",
                   "org.kde.kwin.Scripting.loadScript", path, name)
        self.gdbus("--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method", "org.kde.kwin.Scripting.start")

        def listed():
            with open(self.kwin_log_path, errors="replace") as f:
                lines = [line.split("js: ", 1)[-1].strip() for line in f if tag in line]
            return lines if tag + "-END" in lines else None

        lines = wait_for(listed, "KWin's window list")
        self.gdbus("--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method",
                   "org.kde.kwin.Scripting.unloadScript", name, check=False)
        found = []
        for line in lines:
            parts = line.split("|", 3)
            if len(parts) == 4:
                found.append({"pid": int(parts[1]), "active": parts[2] == "true", "caption": parts[3]})
        return found

    def close(self):
        # The portal, its back end and whatever else the bus started end
        # with the bus's session (they lose their bus).
        for child in reversed(self.children):
            end_process(child)
        self.kwin_log.close()


def write_program_folder(folder, marker):
    os.makedirs(folder)
    probe = os.path.join(folder, "kovra-probe.sh")
    with open(probe, "w") as f:
        f.write("#!/bin/sh\necho started > '%s'\n" % marker)
    os.chmod(probe, 0o755)
    with open(os.path.join(folder, "Config.ini"), "wb") as f:
        f.write(b"[Basic]\r\nStartMinimized=1\r\nHotKey=Alt+Q\r\n[Advanced]\r\nFindHotKey=Ctrl+Alt+Q\r\n")
    with open(os.path.join(folder, "Group.kini"), "wb") as f:
        f.write(b"[Kovra Probe]\r\nGroup_Type=0\r\nExecutable_Name=" + probe.encode() +
                b"\r\nIs_Fixed_Param=1\r\nRun_As_Admin=0\r\n")


def bound_keys(session):
    """The launcher's keys in KDE's shortcut file, by the portal session's
    token: {"menu": "Alt+Q", ...}."""
    path = os.path.join(session.env["XDG_CONFIG_HOME"], "kglobalshortcutsrc")
    if not os.path.exists(path):
        return {}
    keys, inside = {}, False
    with open(path, errors="replace") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                inside = line == "[kovra_launcher]"
            elif inside and "=" in line and not line.startswith("_k_"):
                name, value = line.split("=", 1)
                keys[name] = value.split(",", 1)[0]
    return keys


def run(args, workdir):
    session = KWinSession(workdir)
    try:
        step("KWin runs on %s" % session.socket)
        folder = os.path.join(workdir, "launcher")
        marker = os.path.join(workdir, "started")
        write_program_folder(folder, marker)
        exe = os.path.join(folder, "Kovra_Launcher")
        shutil.copy2(args.launcher, exe)
        log = open(os.path.join(workdir, "launcher.log"), "wb")
        launcher = subprocess.Popen([exe], cwd=folder, env=dict(session.env, QT_QPA_PLATFORM="wayland"),
                                    stdout=log, stderr=log, stdin=subprocess.DEVNULL, start_new_session=True,
                                    preexec_fn=_end_with_test)
        session.children.append(launcher)

        keys = wait_for(lambda: (lambda k: k if {"menu", "find"} <= set(k) else None)(bound_keys(session)),
                        "the portal to bind the launcher's keys")
        if keys["menu"] != "Alt+Q" or keys["find"] != "Ctrl+Alt+Q":
            raise Failure("the desktop bound %r" % keys)
        step("the portal bound Alt+Q and Ctrl+Alt+Q")

        def press(*chords):
            subprocess.run([args.keys, *chords], env=session.env, check=True, timeout=WAIT)

        def active_window_of_launcher(caption):
            for window in session.windows():
                if window["pid"] == launcher.pid and window["active"] and window["caption"] == caption:
                    return window
            return None

        def pressed_until(chord, caption, what):
            # While the launcher builds its list the key does nothing, on
            # purpose: press again until the window comes.
            deadline = time.monotonic() + WAIT
            while time.monotonic() < deadline:
                if launcher.poll() is not None:
                    raise Failure("the launcher ended with status %s" % launcher.returncode)
                press(chord)
                try:
                    return wait_for(lambda: active_window_of_launcher(caption), what, timeout=2.0)
                except Failure:
                    pass
            raise Failure("timed out waiting for %s; windows: %r" % (what, session.windows()))

        pressed_until("%d+%d" % (KEY_ALT, KEY_Q), MENU_CAPTION, "Alt+Q to open the launcher's menu")
        step("Alt+Q opened the menu, focused")
        press(str(KEY_ESC))
        wait_for(lambda: not active_window_of_launcher(MENU_CAPTION), "Escape to close the menu")

        pressed_until("%d+%d+%d" % (KEY_CTRL, KEY_ALT, KEY_Q), FIND_CAPTION, "Ctrl+Alt+Q to open the find window")
        step("Ctrl+Alt+Q opened the find window, focused")
        subprocess.run([args.keys, "--text", "probe"], env=session.env, check=True, timeout=WAIT)
        press(str(KEY_RETURN))
        wait_for(lambda: os.path.exists(marker), "Return to start the item found")
        step("a search and Return started the item")
    finally:
        session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--keys", required=True, help="the kovra_kwin_keys program")
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    parser.add_argument("--time-limit", type=int, default=110)
    args = parser.parse_args()
    missing = missing_programs(args.keys)
    if missing:
        print("skipped: not installed:", " ".join(missing), "(run scripts/setup.sh)")
        return 77

    def give_up(signum, _frame):
        raise Stopped("the test was stopped (signal %d)" % signum)

    signal.signal(signal.SIGALRM, give_up)
    signal.signal(signal.SIGTERM, give_up)
    signal.alarm(args.time_limit)
    os.makedirs(args.artifacts, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix="kovra-e2e-kwin-")
    try:
        run(args, workdir)
        print("passed: kwin")
        return 0
    except (Failure, Stopped) as failure:
        print("FAILED:", failure, flush=True)
        for name in ("launcher.log", "kwin.log", "bus.log"):
            path = os.path.join(workdir, name)
            if os.path.exists(path):
                shutil.copy(path, os.path.join(args.artifacts, name))
                with open(path, errors="replace") as f:
                    print("---- %s ----\n%s" % (name, f.read()[-3000:]))
        return 1
    finally:
        signal.alarm(0)
        if args.keep:
            print("kept:", workdir)
        else:
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
