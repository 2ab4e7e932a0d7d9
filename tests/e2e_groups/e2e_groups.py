#!/usr/bin/env python3
"""End-to-end tests of group management as the user meets it.

Each run starts its own Xvfb (on a free display) and trayer, copies the
launcher into a temporary folder and drives it with xdotool. Suites:

  editor  with the keyboard only: the tree's context menu key, "Add Group",
          a name typed, the type "Folder" chosen, the source folder typed
          into the folder picker, OK; the group is in Group.kini and in
          the tray menu (read back with tesseract), with its files
  drop    a folder and a program dragged together from a drag source (a
          real drag over the X server's drag-and-drop protocol, pressed
          and moved with xdotool) onto the main window: one editor after
          the other, each confirmed with Return; Group.kini holds a Folder
          group and an Application group as described, and the tray menu
          lists both

Exit status: 0 passed, 1 failed, 77 a needed tool is missing (skipped).
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
from kovra_x import (MENU_MARGINS, Failure, Launcher, Stopped, close_menus, close_with_return,  # noqa: E402,F401
                     expect_line, focus, ocr_window, open_menu_at, run_suites, step, tray_icon, wait_for)


def start(session, workdir, args, groups=b""):
    folder = os.path.join(workdir, "Kovra Launcher")
    os.makedirs(folder)
    with open(os.path.join(folder, "Config.ini"), "wb") as f:
        f.write(b"[Basic]\r\nStartMinimized=0\r\n")
    with open(os.path.join(folder, "Group.kini"), "wb") as f:
        f.write(groups)
    launcher = Launcher(session, folder, args.launcher)
    wait_for(lambda: tray_icon(session, launcher), "the tray icon inside trayer's panel")
    main = wait_for(lambda: titled(session, launcher, "Launcher"), "the main window")
    step("the main window is shown: %r" % main)

    # The first list rebuild runs behind a modal progress dialog that takes
    # the keys; the test starts once it has gone.
    def settled():
        if [w.id for w in launcher.dialogs()] != [main.id]:
            return False
        time.sleep(1.0)
        return [w.id for w in launcher.dialogs()] == [main.id]

    wait_for(settled, "the first list rebuild to end")
    return folder, launcher, main


def titled(session, launcher, title):
    """The launcher's viewable managed window whose title starts with title."""
    for w in launcher.dialogs():
        name = session.run("xdotool", "getwindowname", str(w.id), check=False).strip()
        if name == title or name.startswith(title + " "):
            return w
    return None


def groups_file(folder):
    path = os.path.join(folder, "Group.kini")
    with open(path, "rb") as f:
        return f.read().decode("utf-8", errors="replace")


def section(text, name):
    """The keys of one section of an ini text, or None."""
    keys, current = None, None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
            if current == name:
                keys = {}
            continue
        if current == name and "=" in line:
            key, _, value = line.partition("=")
            keys[key] = value
    return keys


def expect_keys(keys, expected, where):
    if keys is None:
        raise Failure("%s is not in Group.kini" % where)
    for key, value in expected.items():
        if keys.get(key) != value:
            raise Failure("%s: %s is %r, expected %r (section: %r)" % (where, key, keys.get(key), value, keys))
    step("%s in Group.kini: %s" % (where, ", ".join("%s=%s" % kv for kv in expected.items())))


def read_menu(session, launcher, artifacts, window, name):
    time.sleep(0.4)
    shot = session.screenshot(os.path.join(artifacts, "%s.png" % name))
    lines = ocr_window(session, window, shot, "menu", MENU_MARGINS)
    print("read %s: %s" % (name, [line.text for line in lines]), flush=True)
    return lines


def confirm_editor(session, launcher, artifacts, name):
    """Return on the next group editor (OK is its default button)."""
    editor = wait_for(lambda: titled(session, launcher, "Group Editor"), "the group editor")
    session.screenshot(os.path.join(artifacts, "%s.png" % name))
    close_with_return(session, launcher, editor, "the group editor")
    step("the group editor closed on Return")


# ---------------------------------------------------------------- editor

def suite_editor(session, args, workdir):
    docs = os.path.join(workdir, "my docs")
    os.makedirs(docs)
    with open(os.path.join(docs, "notes.txt"), "w") as f:
        f.write("text\n")
    folder, launcher, main = start(session, workdir, args)
    try:
        # The tree has the focus in the main window; the context menu key
        # opens its menu, whose first entry is "Add Group".
        focus(session, main)
        before = {w.id for w in launcher.popups()}
        session.key("Menu")
        menu = wait_for(lambda: next((w for w in launcher.popups() if w.id not in before), None),
                        "the tree's context menu")
        launcher.menus.add(menu.id)
        session.key("Down", "Return")
        editor = wait_for(lambda: titled(session, launcher, "Group Editor"), "the group editor")
        step("the context menu's first entry opens the group editor: %r" % editor)
        focus(session, editor)
        # Name; then Tab past the category, the Run as Admin box and the
        # executable to the type, where Up picks "Folder"; then Tab past the
        # prefix and the source box to the source's "..." button.
        session.run("xdotool", "type", "--delay", "60", "My Docs")
        session.key("Tab", "Tab", "Tab", "Tab", "Up", "Tab", "Tab", "Tab", "space")
        picker = wait_for(lambda: titled(session, launcher, "Select a folder"), "the folder picker")
        step("the folder picker opened: %r" % picker)
        focus(session, picker)
        session.run("xdotool", "type", "--delay", "30", docs)
        session.screenshot(os.path.join(args.artifacts, "editor-picker.png"))
        for _ in range(3):
            session.key("Return")
            try:
                wait_for(lambda: picker.id not in {w.id for w in launcher.dialogs()}, "the picker to close", 5.0)
                break
            except Failure:
                focus(session, picker)  # a completion list may have taken the first Return
        else:
            raise Failure("the folder picker did not close on Return")
        session.screenshot(os.path.join(args.artifacts, "editor-filled.png"))
        focus(session, editor)
        session.key("Return")
        wait_for(lambda: editor.id not in {w.id for w in launcher.dialogs()}, "the editor to close on Return")
        step("OK (Return) closed the editor")

        keys = wait_for(lambda: section(groups_file(folder), "My Docs"), "the group's section in Group.kini")
        expect_keys(keys, {"Group_Type": "1", "Source_Folder": docs + "/", "File_Mask": "*.*",
                           "Executable_Name": ""}, '"My Docs"')

        menu = open_menu_at(session, launcher, 200, 150)
        lines = read_menu(session, launcher, args.artifacts, menu, "editor-tray-menu")
        line = expect_line(lines, "My Docs", "the tray menu")
        x, y = line.center()
        before = {w.id for w in launcher.popups()}
        session.move(menu.x + 8, y)
        session.move(x, y)
        sub = wait_for(lambda: next((w for w in launcher.popups() if w.id not in before), None),
                       'the sub-menu of "My Docs"')
        launcher.menus.add(sub.id)
        lines = read_menu(session, launcher, args.artifacts, sub, "editor-my-docs")
        expect_line(lines, "notes", '"My Docs"')
        close_menus(session, launcher)
    finally:
        launcher.close()


# ---------------------------------------------------------------- drop

def suite_drop(session, args, workdir):
    reports = os.path.join(workdir, "Reports 2026")
    os.makedirs(reports)
    with open(os.path.join(reports, "q1.txt"), "w") as f:
        f.write("text\n")
    bin_dir = os.path.join(workdir, "bin")
    os.makedirs(bin_dir)
    tool = os.path.join(bin_dir, "tool.sh")
    with open(tool, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(tool, 0o755)
    folder, launcher, main = start(session, workdir, args, b"[Existing]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\n")
    source = subprocess.Popen([args.drag_source, reports, tool], env=session.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        if source.stdout.readline().strip() != b"ready":
            raise Failure("the drag source did not start")
        src = wait_for(lambda: next((session.window(wid) for wid in session.windows_of(source.pid)
                                     if session.window(wid) and session.window(wid).viewable
                                     and session.window(wid).width == 120), None), "the drag source's window")
        step("drag source at %r" % src)
        # Press on the source, move in steps over the tree, release there.
        session.move(src.x + 60, src.y + 40)
        session.run("xdotool", "mousedown", "1")
        target = (main.x + main.width // 2, main.y + main.height // 2)
        for i in range(1, 11):
            session.run("xdotool", "mousemove", str(src.x + 60 + (target[0] - src.x - 60) * i // 10),
                        str(src.y + 40 + (target[1] - src.y - 40) * i // 10))
            time.sleep(0.1)
        time.sleep(0.5)
        session.run("xdotool", "mouseup", "1")
        line = source.stdout.readline().decode().strip()
        if line != "dropped 1":
            raise Failure("the drag ended with %r, expected a copy (dropped 1)" % line)
        step("the launcher took the drop: %s" % line)

        confirm_editor(session, launcher, args.artifacts, "drop-editor-1")
        # The list is rebuilt only once every editor has closed.
        confirm_editor(session, launcher, args.artifacts, "drop-editor-2")
        text = wait_for(lambda: groups_file(folder) if section(groups_file(folder), "tool.sh") else None,
                        "both groups in Group.kini")
        expect_keys(section(text, "Reports 2026"),
                    {"Group_Type": "1", "Source_Folder": reports + "/", "Create_Folder": "0",
                     "Skip_From_Recent": "1", "Is_Fixed_Param": "1", "Fixed_Param": "", "File_Mask": "*.*",
                     "Executable_Name": ""}, '"Reports 2026"')
        expect_keys(section(text, "tool.sh"),
                    {"Group_Type": "0", "Executable_Name": "tool.sh", "Source_Folder": bin_dir + "/",
                     "File_Mask": "", "Target_Folder": "", "Source_Folder_CopyTo": ""}, '"tool.sh"')
        expect_keys(section(text, "Existing"), {"Executable_Name": "/bin/true"}, '"Existing" (kept)')

        menu = open_menu_at(session, launcher, 200, 150)
        lines = read_menu(session, launcher, args.artifacts, menu, "drop-tray-menu")
        for caption in ("Reports 2026", "tool.sh", "Existing"):
            expect_line(lines, caption, "the tray menu")
        close_menus(session, launcher)
    finally:
        if source.poll() is None:
            source.kill()
        source.wait()
        launcher.close()


# ---------------------------------------------------------------- main

def main():
    return run_suites(__doc__, {"editor": suite_editor, "drop": suite_drop}, options=["--drag-source"],
                      prefix="kovra-e2e-groups-")



if __name__ == "__main__":
    sys.exit(main())
