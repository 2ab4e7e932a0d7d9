#!/usr/bin/env python3
"""End-to-end tests of the launcher in a real X server.

Each run starts Xvfb on a free display (Xvfb picks it: -displayfd) and the
tray host trayer, then drives the programs with xdotool and looks at the
windows with xwininfo. Suites:

  hotkey    the platform layer's global hot key, through a small probe
            program: grab, NumLock/CapsLock, a grab held by another program
  launcher  the built launcher, run from a copy in a temporary folder (so
            its settings files land there): tray icon, Alt+Q menu at the
            pointer (also with NumLock on), second start, Exit
  ending    how the launcher ends: SIGTERM, SIGINT and SIGHUP with the main
            window hidden, shown, under a modal window and during a list
            rebuild (exit status, groups saved, settings left alone); the
            hidden main window stays unmapped after a rebuild

Exit status: 0 passed, 1 failed, 77 a needed tool is missing (skipped).
"""

import hashlib
import os
import select
import shutil
import signal
import subprocess
import sys
import time

import kovra_x
from kovra_x import Failure, Window, end_process, run_suites, step, tray_icon, wait_for

TOOLS = ["Xvfb", "trayer", "xdotool", "xwininfo", "import"]
WAIT = 20.0  # seconds; generous, the machine may be busy building

EXPECTED_CONFIG = (
    b"[Basic]\r\n"
    b"AutoBackUpOnExit=0\r\n"
    b"StartMinimized=1\r\n"
    b"ImediateUpdate=1\r\n"
    b"RunAsAdmin=0\r\n"
    b"HotKey=Alt+Q\r\n"
    b"RecentItemsCount=5\r\n"
    b"GroupItems=0\r\n"
    b"FileName=\r\n"
)


class LineReader:
    """Lines of a child's standard output, read with a time-out."""

    def __init__(self, proc):
        self.proc, self.buffer = proc, b""

    def line(self, what, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.proc.stdout], [], [], max(0.0, left))
            if not ready:
                raise Failure("timed out waiting for " + what)
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                raise Failure("the program ended while waiting for %s (status %s)" % (what, self.proc.wait()))
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.decode(errors="replace")



def start_probe(session, args, key="Alt+Q"):
    proc = subprocess.Popen([args.probe, key], env=session.env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=session.log)
    return proc, LineReader(proc)


def suite_hotkey(session, args, _workdir):
    first, first_out = start_probe(session, args)
    try:
        line = first_out.line("the probe's registration")
        if line != "registered":
            raise Failure("the first probe could not grab Alt+Q: " + line)
        step("Alt+Q grabbed on the root window")

        for locks, label in (([], "no lock"), (["Num_Lock"], "NumLock on"),
                             (["Caps_Lock"], "NumLock and CapsLock on")):
            if locks:
                session.key(*locks)
            session.key("alt+q")
            line = first_out.line("activation with " + label)
            if line != "activated":
                raise Failure("expected an activation with %s, got %r" % (label, line))
            step("Alt+Q activates with " + label)
        session.key("Caps_Lock", "Num_Lock")

        # xdotool binds a key that the keyboard map lacks to a spare keycode
        # and back, so the probe sees two keyboard-mapping changes.
        session.key("ssharp")
        session.key("alt+q")
        line = first_out.line("activation after a keyboard-mapping change")
        if line != "activated":
            raise Failure("expected an activation after a keyboard-mapping change, got %r" % line)
        step("Alt+Q still activates after the keyboard mapping changed")

        # A layout where Q sits on another key (AZERTY): the grab must follow.
        if shutil.which("setxkbmap"):
            for layout in ("fr", "us"):
                session.run("setxkbmap", layout)
                # The probe grabs again once it has heard of the new layout;
                # a press before that is simply not grabbed, so press again.
                deadline = time.monotonic() + WAIT
                while True:
                    session.key("alt+q")
                    try:
                        line = first_out.line("activation with the %s layout" % layout, 3.0)
                        break
                    except Failure:
                        if time.monotonic() > deadline:
                            raise
                if line != "activated":
                    raise Failure("expected an activation with the %s layout, got %r" % (layout, line))
                step("Alt+Q follows the keyboard layout (%s)" % layout)

        second, second_out = start_probe(session, args)
        try:
            line = second_out.line("the second probe's answer")
            expected = "refused: The hot key Alt+Q is already used by another program."
            if line != expected:
                raise Failure("a grab held by another program gave %r, expected %r" % (line, expected))
            step("a second program is told plainly that Alt+Q is taken")
        finally:
            second.stdin.close()
            second.wait(10)
    finally:
        first.stdin.close()
        first.wait(10)

    third, third_out = start_probe(session, args)
    try:
        line = third_out.line("the third probe's registration")
        if line != "registered":
            raise Failure("the grab was not released when its holder ended: " + line)
        step("the grab is free again once its holder has ended")
    finally:
        third.stdin.close()
        third.wait(10)


# ---------------------------------------------------------------- launcher

def folder_state(folder):
    state = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            info = os.stat(path)
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            state[os.path.relpath(path, folder)] = (info.st_size, info.st_mtime_ns, digest)
    return state


class Launcher:
    def __init__(self, session, folder, name):
        self.session = session
        self.exe = os.path.join(folder, "Kovra_Launcher")
        self.log = open(os.path.join(session.workdir, name + ".log"), "wb")
        self.proc = subprocess.Popen([self.exe], cwd=folder, env=session.env, stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=self.log)

    def alive(self):
        return self.proc.poll() is None

    def windows(self):
        return self.session.windows_of(self.proc.pid)

    def close(self):
        end_process(self.proc)
        self.log.close()



def open_menu_at(session, launcher, x, y, label):
    session.run("xdotool", "mousemove", "--sync", str(x), str(y))
    before = {w.id for w in session.top_level() if w.viewable}
    session.key("alt+q")

    def popups():
        mine = launcher.windows()
        return [w for w in session.top_level()
                if w.viewable and w.override and w.id not in before and w.id in mine]

    def at_pointer():
        # The tray balloon is a pop-up too; the menu is the one at the pointer.
        for w in popups():
            if w.contains(x, y) and abs(w.x - x) <= 10 and abs(w.y - y) <= 10:
                return w
        return None

    # While the launcher rebuilds its list (it does at start) the hot key is
    # ignored on purpose; like a user, press again after a moment.
    deadline = time.monotonic() + WAIT
    menu = None
    while menu is None:
        try:
            menu = wait_for(at_pointer, "the tray menu at the pointer after Alt+Q (" + label + ")", 3.0)
        except Failure as failure:
            if time.monotonic() > deadline:
                raise Failure("%s; new pop-ups: %r" % (failure, popups()))
            session.key("alt+q")
    step("Alt+Q opens the tray menu at the pointer (%s): %r" % (label, menu))
    return menu


def close_menu(session, menu):
    session.key("Escape")

    def closed():
        w = session.window(menu.id)
        return w is None or not w.viewable

    wait_for(closed, "the menu to close on Escape")


def suite_launcher(session, args, _workdir):
    folder = os.path.join(session.workdir, "Kovra Launcher")  # a blank in the path on purpose
    os.makedirs(folder)
    shutil.copy2(args.launcher, os.path.join(folder, "Kovra_Launcher"))
    first = Launcher(session, folder, "first")
    try:
        icon = wait_for(lambda: tray_icon(session, first), "the tray icon inside trayer's panel")
        step("the launcher's tray icon is embedded in trayer (0x%x)" % icon)

        menu = open_menu_at(session, first, 400, 300, "no lock")
        session.screenshot(os.path.join(args.artifacts, "launcher-tray-menu.png"))
        close_menu(session, menu)

        session.key("Num_Lock")
        try:
            menu = open_menu_at(session, first, 520, 340, "NumLock on")
            close_menu(session, menu)
        finally:
            session.key("Num_Lock")

        check_second_start(session, args, folder, first)
        exit_from_tray_menu(session, folder, first)
    finally:
        first.close()


def check_second_start(session, args, folder, first):
    before = folder_state(folder)
    second = Launcher(session, folder, "second")
    try:
        def message_box():
            top = {w.id: w for w in session.top_level()}
            for wid in second.windows():
                w = top.get(wid)
                if w and w.viewable and not w.override:
                    return w
            return None

        box = wait_for(message_box, "the second start's message window")
        title = session.run("xdotool", "getwindowname", str(box.id)).strip()
        if title != "Launcher":
            raise Failure("the second start's message window is titled %r, expected 'Launcher'" % title)
        if not second.alive():
            raise Failure("the second start ended before its message was answered")
        session.screenshot(os.path.join(args.artifacts, "launcher-second-start.png"))
        step("a second start shows its message window %r" % box)

        # Answer it with Return, as a user would; focus first (no window manager).
        for attempt in range(3):
            session.run("xdotool", "mousemove", "--sync", str(box.x + box.width // 2),
                        str(box.y + box.height // 2), check=False)
            session.run("xdotool", "windowfocus", str(box.id), check=False)
            session.key("Return")
            try:
                second.proc.wait(5 + 5 * attempt)
                break
            except subprocess.TimeoutExpired:
                continue
        if second.alive():
            raise Failure("the second start did not end after its message was answered")
        step("the second start ended (status %d)" % second.proc.returncode)
    finally:
        second.close()

    after = folder_state(folder)
    if after != before:
        changed = sorted(set(before.items()) ^ set(after.items()))
        raise Failure("the second start changed files: %r" % changed)
    if not first.alive():
        raise Failure("the first launcher ended when the second one started")
    step("the second start wrote no file; the first keeps running")


def exit_from_tray_menu(session, folder, first):
    config = os.path.join(folder, "Config.ini")
    if os.path.exists(config):
        raise Failure("Config.ini was written before Exit")
    menu = open_menu_at(session, first, 400, 300, "for Exit")
    # "Exit" is the last entry of the tray menu.
    session.run("xdotool", "mousemove", "--sync", str(menu.x + 30), str(menu.y + menu.height - 8))
    session.run("xdotool", "click", "1")
    try:
        first.proc.wait(WAIT)
    except subprocess.TimeoutExpired:
        raise Failure("the launcher did not end after Exit")
    step("Exit ends the launcher (status %d)" % first.proc.returncode)
    if not os.path.exists(config):
        raise Failure("Exit did not write Config.ini")
    with open(config, "rb") as f:
        content = f.read()
    if content != EXPECTED_CONFIG:
        raise Failure("Config.ini after Exit is %r, expected %r" % (content, EXPECTED_CONFIG))
    step("Exit wrote Config.ini with the defaults in order")


# ---------------------------------------------------------------- ending

END_WAIT = 5.0  # seconds a signal may take to end the launcher


def write_groups(folder, count):
    path = os.path.join(folder, "Group.kini")
    with open(path, "wb") as f:
        for i in range(count):
            f.write(b"[Tool %03d]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\n" % i)
    return path


def file_identity(path):
    """Changes when the file is replaced (the launcher writes a new file and
    renames it into place) or rewritten."""
    try:
        info = os.stat(path)
    except FileNotFoundError:
        return None
    with open(path, "rb") as f:
        return info.st_ino, info.st_mtime_ns, f.read()


def window_named(session, launcher, title, managed=True):
    for wid in launcher.windows():
        w = session.window(wid)
        if w is None or w.override == managed:
            continue
        # Qt adds " — <application name>" to the titles of dialogs.
        if session.run("xdotool", "getwindowname", str(wid), check=False).strip().startswith(title):
            return w
    return None


def main_window(session, launcher):
    """The launcher's main window, mapped or not: titled "Launcher", with its
    fixed 360-pixel-wide client area."""
    for wid in launcher.windows():
        w = session.window(wid)
        if w and not w.override and w.width == 360 and w.height >= 480:
            if session.run("xdotool", "getwindowname", str(wid), check=False).strip() == "Launcher":
                return w
    return None


def map_state(session, wid):
    for line in session.run("xwininfo", "-id", str(wid)).splitlines():
        if line.strip().startswith("Map State:"):
            return line.split(":", 1)[1].strip()
    return None


def start_launcher(session, binary, name, groups, config=None):
    folder = os.path.join(session.workdir, name)
    os.makedirs(folder)
    if config is not None:
        with open(os.path.join(folder, "Config.ini"), "wb") as f:
            f.write(config)
    write_groups(folder, groups)
    launcher = kovra_x.Launcher(session, folder, binary, name)
    return folder, launcher


def expect_end(session, launcher, folder, how, config_before, groups, send):
    """send() ends the launcher (a signal, a menu click); it must end with
    status 0 within END_WAIT seconds, without opening any window meanwhile,
    having saved the groups and, as Exit does, written Config.ini (the
    defaults, or the shown window's settings when config_before held them)."""
    group_file = os.path.join(folder, "Group.kini")
    groups_before = file_identity(group_file)
    windows_before = {w.id for w in launcher.dialogs()}
    send()
    deadline = time.monotonic() + END_WAIT
    new_windows = set()
    while launcher.alive() and time.monotonic() < deadline:
        new_windows |= {w.id for w in launcher.dialogs()} - windows_before
        time.sleep(0.1)
    if launcher.alive():
        titles = [session.run("xdotool", "getwindowname", str(wid), check=False).strip() for wid in new_windows]
        raise Failure("%s: the launcher still runs after %.0f seconds (windows opened meanwhile: %r)"
                      % (how, END_WAIT, titles))
    status = launcher.proc.returncode
    if status != 0:
        raise Failure("%s: the launcher ended with status %d, expected 0" % (how, status))
    if new_windows:
        raise Failure("%s: %d window(s) opened on the way out" % (how, len(new_windows)))
    after = file_identity(group_file)
    if after is None or after[:2] == groups_before[:2]:
        raise Failure("%s: Group.kini was not written at the end" % how)
    sections = [line for line in after[2].split(b"\r\n") if line.startswith(b"[")]
    if len(sections) != groups:
        raise Failure("%s: Group.kini holds %d groups after the end, expected %d" % (how, len(sections), groups))
    config = file_identity(os.path.join(folder, "Config.ini"))
    expected = EXPECTED_CONFIG if config_before is None else EXPECTED_CONFIG.replace(b"StartMinimized=1",
                                                                                      b"StartMinimized=0")
    if config is None or config[:2] == (config_before or (None, None))[:2]:
        raise Failure("%s: Config.ini was not written at the end of the session" % how)
    # An existing key keeps its place in the file; only the values count.
    if sorted(config[2].split(b"\r\n")) != sorted(expected.split(b"\r\n")):
        raise Failure("%s: Config.ini at the end is %r, expected %r" % (how, config[2], expected))
    step("%s: ended with status 0, Group.kini with its %d groups and Config.ini written" % (how, groups))


def signal_sender(launcher, number):
    return lambda: launcher.proc.send_signal(number)


def suite_ending(session, args, _workdir):
    shown = b"[Basic]\r\nStartMinimized=0\r\n"
    # One copy for every run: the build may be linking the original anew.
    binary = os.path.join(session.workdir, "Kovra_Launcher")
    shutil.copy2(args.launcher, binary)

    # Start Minimized: the rebuild at start shows the window minimized while
    # it runs; afterwards the X server must not show it (the window manager
    # would put it in the task bar).
    folder, launcher = start_launcher(session, binary, "minimized", 3)
    try:
        menu = kovra_x.open_menu_at(session, launcher, 400, 300)  # answers once the rebuild is over
        kovra_x.close_menus(session, launcher)
        window = wait_for(lambda: main_window(session, launcher), "the main window to exist")
        wait_for(lambda: map_state(session, window.id) == "IsUnMapped",
                 "the hidden main window to be unmapped after the rebuild (it is %s)" % map_state(session, window.id),
                 5.0)
        for _ in range(10):  # and it stays so
            time.sleep(0.15)
            state = map_state(session, window.id)
            if state != "IsUnMapped":
                raise Failure("the hidden main window became %s after the rebuild" % state)
        step("with Start Minimized the main window is unmapped after the rebuild (0x%x)" % window.id)
        expect_end(session, launcher, folder, "SIGHUP, main window hidden", None, 3,
                   signal_sender(launcher, signal.SIGHUP))
    finally:
        launcher.close()

    # Main window shown: its close box only hides, which must not keep a
    # signal from ending the program.
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        name = signal.Signals(number).name
        folder, launcher = start_launcher(session, binary, "shown-" + name, 2, shown)
        try:
            kovra_x.open_menu_at(session, launcher, 400, 300)
            kovra_x.close_menus(session, launcher)
            window = wait_for(lambda: main_window(session, launcher), "the main window")
            wait_for(lambda: map_state(session, window.id) == "IsViewable", "the main window to be shown")
            expect_end(session, launcher, folder, name + ", main window shown",
                       file_identity(os.path.join(folder, "Config.ini")), 2, signal_sender(launcher, number))
        finally:
            launcher.close()

    # A modal window open over the shown main window (File > Parameters).
    folder, launcher = start_launcher(session, binary, "modal", 2, shown)
    try:
        kovra_x.open_menu_at(session, launcher, 400, 300)
        kovra_x.close_menus(session, launcher)
        window = wait_for(lambda: main_window(session, launcher), "the main window")
        wait_for(lambda: map_state(session, window.id) == "IsViewable", "the main window to be shown")

        def modal():
            others = [w for w in launcher.dialogs() if w.id != window.id]
            return others[0] if others else None

        for attempt in range(3):
            session.run("xdotool", "windowfocus", "--sync", str(window.id), check=False)
            session.key("ctrl+p")
            try:
                box = wait_for(modal, "a modal window after Ctrl+P", 5.0)
                break
            except Failure:
                if attempt == 2:
                    raise
        step("a modal window is open over the main window: %r" % box)
        expect_end(session, launcher, folder, "SIGTERM, modal window open",
                   file_identity(os.path.join(folder, "Config.ini")), 2, signal_sender(launcher, signal.SIGTERM))
    finally:
        launcher.close()

    # A rebuild running behind its task dialog: cancelled and waited for,
    # never the question that the dialog's Cancel button asks.
    many = 400  # 25 ms each: ten seconds of rebuilding
    folder, launcher = start_launcher(session, binary, "rebuilding", many)
    try:
        wait_for(lambda: window_named(session, launcher, "Updating Menu"), "the \"Updating Menu\" task dialog")
        time.sleep(1.0)
        step("the rebuild of %d groups is running" % many)
        expect_end(session, launcher, folder, "SIGTERM during a rebuild", None, many,
                   signal_sender(launcher, signal.SIGTERM))
    finally:
        launcher.close()


# ---------------------------------------------------------------- main

def main():
    return run_suites(__doc__, {"hotkey": suite_hotkey, "launcher": suite_launcher, "ending": suite_ending},
                      options=["--probe"], tools=TOOLS)



if __name__ == "__main__":
    sys.exit(main())
