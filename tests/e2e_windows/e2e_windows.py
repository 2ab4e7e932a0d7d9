#!/usr/bin/env python3
"""End-to-end tests of the launcher's windows under real window managers
(openbox, xfwm4) in Xvfb with trayer, driven with xdotool, looked at with
xprop and xwininfo.

Suites:

  owner     openbox: the parameter editor (opened from the parameter
            browser over the main window) raises an error (a duplicate
            name): the error dialog is transient for the editor
            (WM_TRANSIENT_FOR) and stacked above it
            (_NET_CLIENT_LIST_STACKING), not behind it
  prompt    openbox: the note capture's name prompt, opened from the tray,
            is wide enough for its caption "Copy clipboard"
  find      no window manager: the find window's menu path line shows the
            underscores of a label (they sit below the baseline)
  restore   xfwm4: tray "Show/Hide" brings the hidden main window up in the
            normal state (WM_STATE Normal, no _NET_WM_STATE_HIDDEN), not
            minimised to a task-bar button

Exit status: 0 passed, 1 failed, 77 a needed tool is missing (skipped).
"""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
from kovra_x import (TOOLS, Failure, Launcher, _end_with_test, run_suites, step, tray_icon,  # noqa: E402
                     wait_for)

PARAMS = ("[Alpha]\r\nParam_Text_Strm=%s\r\nParam_Type=0\r\nParam_Category=Tools\r\nParam_Connection=DB1\r\n"
          "Param_Exclude_Additional=0\r\n" % "-x 1".encode("cp1252").hex().upper())


class WindowManager:
    def __init__(self, session, workdir, name):
        self.log = open(os.path.join(workdir, name + ".log"), "wb")
        # xfwm4 reads its settings through xfconf, a D-Bus service.
        command = (["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"]
                   if name == "xfwm4" else ["openbox"])
        # No accessibility bus: it would outlive the test.
        env = dict(session.env, NO_AT_BRIDGE="1")
        self.proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=self.log, start_new_session=True, preexec_fn=_end_with_test)
        wait_for(lambda: "window id" in session.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                 name + " to manage the screen")
        step("%s manages the screen" % name)

    def close(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
        self.log.close()


def prepare(workdir, start_minimized):
    folder = os.path.join(workdir, "launcher")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Config.ini"), "w", newline="") as f:
        f.write("[Basic]\r\nStartMinimized=%d\r\n" % int(start_minimized))
    with open(os.path.join(folder, "Params.kini"), "w", newline="", encoding="cp1252") as f:
        f.write(PARAMS)
    return folder


def name_of(session, wid):
    return session.run("xdotool", "getwindowname", str(wid), check=False).strip()


def shown(session, launcher, prefix):
    """The launcher's viewable client window whose title starts with prefix
    (under a window manager the clients sit inside its frames)."""
    for wid in launcher.windows():
        if name_of(session, wid).startswith(prefix):
            w = session.window(wid)
            if w and w.viewable and not w.override:
                return w
    return None


def wait_shown(session, launcher, prefix, what):
    try:
        w = wait_for(lambda: shown(session, launcher, prefix), what)
    except Failure:
        # The screen as it was (the failure report's picture comes after
        # the launcher has gone).
        session.screenshot(os.path.join(session.workdir, os.pardir, "waiting-%s.png" % prefix.split()[0]))
        titles = [name_of(session, wid) for wid in launcher.windows()]
        raise Failure("timed out waiting for %s; the launcher's windows: %r" % (what, [t for t in titles if t]))
    step("%s is on screen: %r" % (what, w))
    return w


def wait_list_built(session, launcher):
    wait_for(lambda: tray_icon(session, launcher), "the tray icon")
    time.sleep(0.5)
    wait_for(lambda: not shown(session, launcher, "Updating Menu"), "the list rebuild to end")


def activate(session, window):
    session.run("xdotool", "windowactivate", "--sync", str(window.id), check=False)
    time.sleep(0.3)


def tray_show_hide(session, launcher, at):
    """Opens the tray menu with the hot key at the pointer and chooses
    "Show/Hide" (the entry above "Exit", the last one)."""
    session.move(*at)
    before = {w.id for w in launcher.popups()}
    session.key("alt+q")
    wait_for(lambda: [w for w in launcher.popups() if w.id not in before], "the tray menu")
    session.key("Up", "Up", "Return")
    step("chose Show/Hide in the tray menu")


def prop(session, wid, name):
    return session.run("xprop", "-id", str(wid), name, check=False)


def suite_owner(session, args, workdir):
    wm = WindowManager(session, workdir, "openbox")
    launcher = Launcher(session, prepare(workdir, False), args.launcher)
    try:
        wait_list_built(session, launcher)
        main = wait_shown(session, launcher, "Launcher", "the main window")
        activate(session, main)
        session.key("ctrl+p")
        browser = wait_shown(session, launcher, "Parameter Browser", "the parameter browser")
        # The grid's popup menu: "Add" is its first entry.
        before = {w.id for w in launcher.popups()}
        session.move(browser.x + 150, browser.y + browser.height // 2)
        session.run("xdotool", "click", "3")
        wait_for(lambda: [w for w in launcher.popups() if w.id not in before], "the grid's popup menu")
        session.key("Down", "Return")
        editor = wait_shown(session, launcher, "Parameter Editor", "the parameter editor")
        activate(session, editor)
        # A name the store holds: the editor's OK fails with an error. The
        # name box is the second row (the category comes first).
        session.click(editor.x + editor.width * 2 // 3, editor.y + 49)
        session.run("xdotool", "type", "--delay", "60", "Alpha")
        session.key("Return")
        dialog = wait_shown(session, launcher, "Quarnel [Launcher]", "the error dialog")
        time.sleep(0.5)
        session.screenshot(os.path.join(args.artifacts, "owner-error-over-editor.png"))

        transient = prop(session, dialog.id, "WM_TRANSIENT_FOR")
        if "window id #" not in transient or int(transient.split("#")[1].split()[0], 16) != editor.id:
            raise Failure("the error dialog is not transient for the editor (0x%x): %r" % (editor.id, transient))
        step("the error dialog is transient for the editor: %s" % transient.strip())
        stacking = session.run("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
        order = [int(word.strip(","), 16) for word in stacking.split("#", 1)[1].split()]
        if dialog.id not in order or editor.id not in order or order.index(dialog.id) < order.index(editor.id):
            raise Failure("the error dialog is not stacked above the editor: %s" % stacking.strip())
        step("the error dialog is stacked above the editor")
        activate(session, dialog)
        session.key("Return")
        wait_for(lambda: not shown(session, launcher, "Quarnel [Launcher]"), "the error dialog to close")
        if not shown(session, launcher, "Parameter Editor"):
            raise Failure("the editor closed with the error dialog")
        step("OK closes the error dialog; the editor keeps its input")
    finally:
        launcher.close()
        wm.close()


def suite_prompt(session, args, workdir):
    wm = WindowManager(session, workdir, "openbox")
    launcher = Launcher(session, prepare(workdir, True), args.launcher)
    try:
        wait_list_built(session, launcher)
        # The note capture from the tray: the main window and the name prompt.
        subprocess.run(["xclip", "-selection", "clipboard"], input=b"note text", env=session.env, check=True,
                       timeout=10)
        session.move(600, 400)
        before = {w.id for w in launcher.popups()}
        session.key("alt+q")
        wait_for(lambda: [w for w in launcher.popups() if w.id not in before], "the tray menu")
        # Notes > Add From Clipboard: Down passes "Find..." and lands on
        # "Notes" (the separators and "Favorite" are skipped).
        session.key("Down", "Down", "Right", "Return")
        prompt = wait_shown(session, launcher, "Copy clipboard", "the note name prompt")
        time.sleep(0.5)
        session.screenshot(os.path.join(args.artifacts, "prompt-note-name.png"))
        # openbox shows the caption whole from about 230 pixels on (its
        # buttons and icon besides); narrower, it reads "Copy c… board".
        if prompt.width < 230:
            raise Failure("the note prompt is %d pixels wide: its caption is cut" % prompt.width)
        step("the note name prompt is %d pixels wide" % prompt.width)
        activate(session, prompt)
        session.key("Escape")
        wait_for(lambda: not shown(session, launcher, "Copy clipboard"), "the prompt to close")
    finally:
        launcher.close()
        wm.close()


def suite_restore(session, args, workdir):
    wm = WindowManager(session, workdir, "xfwm4")
    launcher = Launcher(session, prepare(workdir, True), args.launcher)
    try:
        wait_list_built(session, launcher)
        tray_show_hide(session, launcher, (600, 400))
        main = wait_shown(session, launcher, "Launcher", "the main window")
        time.sleep(1.0)  # the window manager may minimise it right after mapping it
        state = prop(session, main.id, "_NET_WM_STATE")
        wm_state = prop(session, main.id, "WM_STATE")
        session.screenshot(os.path.join(args.artifacts, "restore-shown.png"))
        if "_NET_WM_STATE_HIDDEN" in state or "Normal" not in wm_state:
            raise Failure("Show/Hide left the main window minimised: %s %s" % (state.strip(), wm_state.strip()))
        window = session.window(main.id)
        if not window or not window.viewable:
            raise Failure("the main window is not viewable after Show/Hide: %r" % window)
        step("the main window is shown restored: %s" % state.strip())
    finally:
        launcher.close()
        wm.close()


LABEL = "L" + "_" * 20


def suite_find(session, args, workdir):
    folder = prepare(workdir, True)
    tools = os.path.join(workdir, "tools")
    os.makedirs(tools)
    with open(os.path.join(folder, "Group.kini"), "w", newline="") as f:
        f.write("[Tool]\r\nGroup_Type=0\r\nExecutable_Name=t.sh\r\nIs_Fixed_Param=1\r\nSource_Folder=%s/\r\n"
                "Display_Label=%s\r\n" % (tools, LABEL))
    launcher = Launcher(session, folder, args.launcher)
    try:
        wait_list_built(session, launcher)
        session.move(300, 200)
        before = {w.id for w in launcher.popups()}
        session.key("ctrl+alt+q")
        window = wait_for(lambda: [w for w in launcher.popups() if w.id not in before], "the find window")[0]
        session.run("xdotool", "type", "--delay", "80", "tool")
        time.sleep(1.0)
        shot = session.screenshot(os.path.join(args.artifacts, "find-underscores.png"))
        raw = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (window.width, window.height, window.x, window.y),
                              "-colorspace", "Gray", "-depth", "8", "gray:-"], capture_output=True, check=True,
                             timeout=30).stdout
        width = window.width
        rows = [raw[y * width:(y + 1) * width] for y in range(len(raw) // width)]
        # The found row is the current one: light text on the selection's
        # darker colour, which fills the row to its right end.
        selected = [row for row in rows if 60 <= row[width - 12] <= 180]
        if not selected:
            raise Failure("no selected row in the find window")
        longest = 0
        for row in selected:
            run = 0
            for value in row[30:width - 12]:
                run = run + 1 if value >= 200 else 0
                longest = max(longest, run)
        # Twenty underscores in a row make a stroke of about 100 pixels; the
        # caption's letters make none longer than a few.
        if longest < 60:
            raise Failure("the path line %r is cut: its longest stroke is %d pixels" % (LABEL, longest))
        step("the path line shows its underscores (a stroke of %d pixels)" % longest)
        session.key("Escape")
    finally:
        launcher.close()


def main():
    tools = TOOLS + ["openbox", "xfwm4", "dbus-run-session", "xprop", "xclip"]
    return run_suites(__doc__, {"owner": suite_owner, "prompt": suite_prompt, "restore": suite_restore,
                                  "find": suite_find},
                      tools=tools, prefix="kovra-e2e-windows-")


if __name__ == "__main__":
    sys.exit(main())
