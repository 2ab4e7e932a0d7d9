#!/usr/bin/env python3
"""End-to-end test of a launch through the parameter browser.

A Zip Files group without a fixed parameter: the build is picked from the
tray menu, the parameter browser opens, a parameter is chosen by typing part
of its name into the search box, an additional switch is ticked in the
switch button's menu, Return starts the build. The build's program is a
small script that writes each argument it got on a line of its own, so the
test sees exactly how the composed command line was split.

Exit status: 0 passed, 1 failed, 77 a needed tool is missing (skipped).
"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e"))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e_catalogue"))
from kovra_x import (Failure, Launcher, close_menus, ocr_window, run_suites, step, tray_icon,  # noqa: E402
                     wait_for)
from e2e_catalogue import BUILD, Ui, make_zip, navigate_to_build, write_groups  # noqa: E402

ARGS_SCRIPT = """#!/bin/sh
# One line per argument, then a line that says the list is complete.
for a in "$@"; do printf '%%s\\n' "$a"; done > '%s.part'
mv '%s.part' '%s'
"""


def strm(text):
    """Param_Text_Strm: the text's Windows-1252 bytes as upper-case hex."""
    return text.encode("cp1252").hex().upper()


def write_params(folder):
    sections = [
        ("Alpha", [("Param_Text_Strm", strm("-x 1")), ("Param_Type", 0), ("Param_Category", "Tools"),
                   ("Param_Connection", "DB1"), ("Param_Exclude_Additional", 0)]),
        ("Beta", [("Param_Text_Strm", strm(" --mode 'two words' ")), ("Param_Type", 0),
                  ("Param_Category", "Tools"), ("Param_Connection", "DB2"), ("Param_Exclude_Additional", 0)]),
        ("Verbose", [("Param_Text_Strm", strm("/V")), ("Param_Type", 1), ("Param_Category", ""),
                     ("Param_Default_Include", 0)]),
    ]
    text = ""
    for name, keys in sections:
        text += "[%s]\r\n" % name + "".join("%s=%s\r\n" % (k, v) for k, v in keys)
    with open(os.path.join(folder, "Params.kini"), "w", encoding="cp1252", newline="") as f:
        f.write(text)


def window_name(session, wid):
    return session.run("xdotool", "getwindowname", str(wid), check=False).strip()


def suite(session, args, workdir):
    share = os.path.join(workdir, "share")
    dest = os.path.join(workdir, "dest")
    os.makedirs(share)
    os.makedirs(dest)
    marker = os.path.join(workdir, "argv.txt")
    make_zip(os.path.join(share, BUILD + ".zip"),
             [("run.sh", (ARGS_SCRIPT % (marker, marker, marker)).encode(), 0o755)])
    folder = os.path.join(workdir, "Kovra Launcher")
    os.makedirs(folder)
    write_groups(folder, [
        ("Builds", [("Group_Type", 2), ("File_Mask", "*.zip"), ("Source_Folder", share + "/"),
                    ("Target_Folder", dest + "/"), ("Executable_Name", "run.sh"),
                    # No fixed parameter: the text names the browser's category.
                    ("Is_Fixed_Param", 0), ("Fixed_Param", "tools"), ("Create_Folder", 1), ("Run_As_Admin", 0),
                    ("Is_MajorBranching", 1), ("Is_MinorBranching", 1), ("Is_ReleaseBranching", 1),
                    ("BranchingPrefix", "Setup_"), ("BranchingSufix", "_x86"), ("BranchingMainBranch", 17),
                    ("BranchingNoOfBuilds", 3), ("BranchingCreateFolder", 1)]),
    ])
    write_params(folder)
    # The main window stays hidden: the browser must stand on its own.
    with open(os.path.join(folder, "Config.ini"), "w", newline="") as f:
        f.write("[Basic]\r\nStartMinimized=1\r\n")

    launcher = Launcher(session, folder, args.launcher)
    try:
        wait_for(lambda: tray_icon(session, launcher), "the tray icon inside trayer's panel")
        ui = Ui(session, launcher, args.artifacts, "params")
        _, entry = navigate_to_build(ui, session, launcher)
        baseline = {w.id for w in launcher.dialogs()}
        session.click(*entry.center())
        step("clicked %r in the tray menu" % BUILD)

        def browser():
            for w in launcher.dialogs():
                if w.id not in baseline and window_name(session, w.id).startswith("Parameter Browser"):
                    return w
            return None

        win = wait_for(browser, "the parameter browser")
        title = window_name(session, win.id)
        # The desktop may append the program's name after a dash.
        if not title.startswith("Parameter Browser [%s]" % BUILD):
            raise Failure("the browser is titled %r" % title)
        step("the parameter browser is on screen (mapped and viewable): %r %r" % (title, win))
        # A window of its own for the task bar: a normal window, transient
        # for no other (the main window is hidden).
        props = session.run("xprop", "-id", str(win.id), "WM_TRANSIENT_FOR", "_NET_WM_WINDOW_TYPE", check=False)
        if "WM_TRANSIENT_FOR(WINDOW)" in props or "_NET_WM_WINDOW_TYPE_NORMAL" not in props:
            raise Failure("the browser is not a window of its own: %r" % props)
        main_windows = [w for w in launcher.dialogs() if w.id != win.id]
        if main_windows:
            raise Failure("another window of the launcher is on screen: %r" % main_windows)
        step("the browser is a normal window transient for none, the main window hidden")
        close_menus(session, launcher)
        if os.path.exists(marker):
            raise Failure("the program ran before a parameter was chosen")

        session.run("xdotool", "windowfocus", "--sync", str(win.id), check=False)
        time.sleep(0.3)
        # The search box has the focus: typing filters the table.
        session.run("xdotool", "type", "--delay", "80", "bet")
        time.sleep(0.5)
        ui.shot("typed")

        # The arrow of the switch button, at the right end of the search
        # strip under the menu bar, opens the tick menu of the switches.
        menu_bar = win.height - 352
        before = {w.id for w in launcher.popups()}
        session.click(win.x + win.width - 10, win.y + menu_bar + 17)

        def tick_menu():
            for w in launcher.popups():
                if w.id not in before:
                    return w
            return None

        menu = wait_for(tick_menu, "the menu of the additional parameters", 10.0)
        launcher.menus.add(menu.id)
        step("the switch button opens its menu %r" % menu)
        lines = ui.read_menu(menu, "switches")
        if not any("verbose" in line.text.lower() for line in lines):
            print("note: OCR did not read 'Verbose' in the menu: %r" % [l.text for l in lines], flush=True)
        session.key("Down", "Return")
        wait_for(lambda: menu.id not in {w.id for w in launcher.popups()}, "the menu to close", 5.0)
        step("ticked the first switch")
        shot = ui.shot("ready")
        try:
            text = " ".join(l.text for l in ocr_window(session, win, shot, "browser"))
            print("read the browser: %r" % text, flush=True)
        except Failure as e:
            print("note: could not read the browser: %s" % e, flush=True)

        session.run("xdotool", "windowfocus", "--sync", str(win.id), check=False)
        session.key("Return")
        step("pressed Return (the browser's OK)")

        wait_for(lambda: os.path.exists(marker), "the build's program to run (argument file)")
        with open(marker) as f:
            argv = f.read().splitlines()
        expected = ["/V", "--mode", "two words", "-a", "DB2"]
        if argv != expected:
            raise Failure("the program got %r, expected %r" % (argv, expected))
        step("the program got the composed command line as arguments: %r" % argv)
        target = os.path.join(dest, "Version 5.x", "Version 5.2", "Main Release", BUILD)
        if not os.path.isfile(os.path.join(target, "run.sh")):
            raise Failure("the build was not unpacked into %s" % target)
        wait_for(lambda: browser() is None, "the browser to close after the start", 10.0)
        step("the browser closed after the start")

        # The chosen parameter is the group's last used one, in Group.kini
        # once the launcher has ended (the desktop's end request).
        launcher.close()
        with open(os.path.join(folder, "Group.kini"), encoding="utf-8", errors="replace") as f:
            groups = f.read()
        if "Last_Used_Param=Beta" not in groups.replace("\r", "").split("\n"):
            raise Failure("Group.kini does not hold Last_Used_Param=Beta:\n%s" % groups)
        step("Group.kini keeps Beta as the last used parameter")
    finally:
        launcher.close()


def main():
    return run_suites(__doc__, {"params": suite})


if __name__ == "__main__":
    sys.exit(main())
