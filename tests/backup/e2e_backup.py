#!/usr/bin/env python3
"""End-to-end test of backup and restore through the main window's menus.

A run starts its own Xvfb (on a free display) and trayer, copies the
launcher into a temporary folder with its settings files (a group, a
parameter, a note) and drives it with xdotool; menu captions are found with
tesseract. Settings > "Backup" writes one archive into Backups/ holding the
four files in order; the files are then changed on disk; Settings >
"Restore" opens the restore window, an archive is chosen with the keyboard,
Return asks "Are you sure you want to restore ?" (Return again is No and
changes nothing; Alt+Y restores); the files come back, the replaced ones are
kept as Old_..., and the main window's tree shows the restored group.

Exit status: 0 passed, 1 failed, 77 a needed tool is missing (skipped).
"""

import csv
import io
import os
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e"))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e_groups"))
from kovra_x import (run_suites, MENU_MARGINS, SCALE, Failure, Launcher, close_menus, find_line,  # noqa: E402
                     normalise, ocr_window, step, tray_icon, wait_for)
from e2e_groups import focus, titled  # noqa: E402

SAVED = {
    "Config.ini": b"[Basic]\r\nStartMinimized=0\r\n",
    "Group.kini": b"[Saved Group]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\n",
    "Params.kini": b"[saved param]\r\nParam_Type=0\r\nParam_Text=-a\r\n",
    "ClpBrd.kdat": b'[{"CPL_NAME":"saved note","CPL_DATA":"s"}]\r\n',
}
CHANGED = {
    "Config.ini": b"[Basic]\r\nStartMinimized=0\r\nRecentItemsCount=3\r\n",
    "Group.kini": b"[Changed Group]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\n",
    "Params.kini": b"[changed param]\r\nParam_Type=0\r\nParam_Text=-b\r\n",
    "ClpBrd.kdat": b'[{"CPL_NAME":"changed note","CPL_DATA":"c"}]\r\n',
}
ORDER = ["Config.ini", "Group.kini", "Params.kini", "ClpBrd.kdat"]


def write_files(folder, files):
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def shot_lines(session, artifacts, window, name, margins=(0, 0)):
    time.sleep(0.4)
    shot = session.screenshot(os.path.join(artifacts, "%s.png" % name))
    lines = ocr_window(session, window, shot, name, margins)
    print("read %s: %s" % (name, [line.text for line in lines]), flush=True)
    return lines


def menu_bar_word(session, artifacts, main, caption):
    """Screen position of one word of the menu bar (OCR reads the bar as one
    line, so words are looked at one by one)."""
    focus(session, main)
    time.sleep(0.4)
    shot = session.screenshot(os.path.join(artifacts, "menubar-%s.png" % normalise(caption)))
    crop = os.path.join(artifacts, "menubar-%s-crop.png" % normalise(caption))
    height = 40
    session.run("convert", shot, "-crop", "%dx%d+%d+%d" % (main.width, height, main.x, main.y), "+repage",
                "-colorspace", "Gray", "-resize", "%d%%" % (SCALE * 100), crop, timeout=30)
    tsv = session.run("tesseract", crop, "-", "--psm", "6", "tsv", timeout=60)
    words = []
    for row in csv.DictReader(io.StringIO(tsv), delimiter="\t", quoting=csv.QUOTE_NONE):
        if row.get("level") == "5" and row.get("text", "").strip():
            words.append(row["text"])
            if normalise(row["text"]) == normalise(caption):
                x = main.x + (int(row["left"]) + int(row["width"]) // 2) // SCALE
                y = main.y + (int(row["top"]) + int(row["height"]) // 2) // SCALE
                return x, y
    raise Failure("%r is not in the menu bar; read: %r" % (caption, words))


def settled(launcher, main):
    """No window but the main one, for a second (the list rebuild's
    progress dialog takes the keys while it is up)."""
    if [w.id for w in launcher.dialogs()] != [main.id]:
        return False
    time.sleep(1.0)
    return [w.id for w in launcher.dialogs()] == [main.id]


def menu_command(session, launcher, artifacts, main, menu_caption, entry_caption):
    """Clicks a caption of the main window's menu bar, then an entry of the
    menu that opens."""
    x, y = menu_bar_word(session, artifacts, main, menu_caption)
    before = {w.id for w in launcher.popups()}
    session.click(x, y)
    menu = wait_for(lambda: next((w for w in launcher.popups() if w.id not in before), None),
                    'the "%s" menu' % menu_caption)
    launcher.menus.add(menu.id)
    entries = shot_lines(session, artifacts, menu, "menu-%s" % normalise(entry_caption), MENU_MARGINS)
    entry = find_line(entries, entry_caption)
    if entry is None:  # the shortcut is read on the same line ("Exit Alt+F4")
        entry = next((l for l in entries if normalise(l.text).startswith(normalise(entry_caption) + "alt")
                      or normalise(l.text).startswith(normalise(entry_caption) + "ctr")), None)
    if entry is None:
        raise Failure("%r is not in the %r menu; read: %r" % (entry_caption, menu_caption,
                                                            [l.text for l in entries]))
    session.click(*entry.center())
    wait_for(lambda: menu.id not in {w.id for w in launcher.popups()}, "the menu to close", 5.0)
    launcher.menus.discard(menu.id)
    step('chose %s > "%s"' % (menu_caption, entry_caption))


def tree_shows(session, artifacts, main, name, caption):
    lines = shot_lines(session, artifacts, main, name)
    return find_line(lines, caption) is not None


def start(session, args, folder):
    launcher = Launcher(session, folder, args.launcher)
    wait_for(lambda: tray_icon(session, launcher), "the tray icon inside trayer's panel")
    main = wait_for(lambda: titled(session, launcher, "Launcher"), "the main window")
    wait_for(lambda: settled(launcher, main), "the first list rebuild to end")
    return launcher, main


def archives_in(backups):
    if not os.path.isdir(backups):
        return []
    return sorted(n for n in os.listdir(backups) if n.startswith("Kovra_Launcher_") and n.endswith(".zip"))


def check_archive(path, expected):
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
        names = [info.filename for info in infos]
        if names != ORDER:
            raise Failure("%s holds %r, expected %r" % (path, names, ORDER))
        for info in infos:
            if info.compress_type != zipfile.ZIP_DEFLATED:
                raise Failure("%s is not deflated" % info.filename)
            if archive.read(info) != expected[info.filename]:
                raise Failure("%s in %s differs from the file" % (info.filename, path))


def suite(session, args, workdir):
    folder = os.path.join(workdir, "Kovra Launcher")
    os.makedirs(folder)
    write_files(folder, SAVED)
    backups = os.path.join(folder, "Backups")
    launcher, main = start(session, args, folder)
    try:
        if not tree_shows(session, args.artifacts, main, "tree-start", "Saved Group"):
            raise Failure('the tree does not show "Saved Group" at start')

        # ---- backup
        menu_command(session, launcher, args.artifacts, main, "Settings", "Backup")
        archives = wait_for(lambda: archives_in(backups), "an archive in Backups/")
        if len(archives) != 1 or len(os.listdir(backups)) != 1:
            raise Failure("Backups/ holds %r, expected one archive" % os.listdir(backups))
        check_archive(os.path.join(backups, archives[0]), SAVED)
        step("Backup wrote %s with the four files, deflated, in order" % archives[0])
        if not launcher.alive() or len(launcher.dialogs()) != 1:
            raise Failure("the backup showed a window or ended the launcher")

        # ---- Auto backup on, then Exit: one more archive, taken before
        # Exit wrote Config.ini
        menu_command(session, launcher, args.artifacts, main, "Settings", "Auto backup")
        menu_command(session, launcher, args.artifacts, main, "File", "Exit")
        wait_for(lambda: not launcher.alive(), "the launcher to end after Exit")
        archives = archives_in(backups)
        if len(archives) != 2:
            raise Failure("after Exit with Auto backup, Backups/ holds %r" % os.listdir(backups))
        for name in archives:
            check_archive(os.path.join(backups, name), SAVED)
        if b"AutoBackUpOnExit=1" not in (read(os.path.join(folder, "Config.ini")) or b""):
            raise Failure("Exit did not write AutoBackUpOnExit=1: %r" % read(os.path.join(folder, "Config.ini")))
        step("Exit with Auto backup on took a second archive of the files as they were before Exit wrote them")
    finally:
        close_menus(session, launcher)
        launcher.close()

    # ---- changed files, as another program (or a mistake) would leave them
    write_files(folder, CHANGED)
    launcher, main = start(session, args, folder)
    try:
        if not tree_shows(session, args.artifacts, main, "tree-changed", "Changed Group"):
            raise Failure('the tree does not show "Changed Group" after the change')
        step('the launcher started again with the changed files: the tree shows "Changed Group"')

        # ---- restore, answered No first
        menu_command(session, launcher, args.artifacts, main, "Settings", "Restore")
        window = wait_for(lambda: titled(session, launcher, "Restore"), 'the "Restore" window')
        lines = shot_lines(session, args.artifacts, window, "restore-window")
        # "Restore" is disabled (faint) until an archive is chosen.
        for caption in ("Select", "Close"):
            if not any(normalise(caption) in normalise(l.text) for l in lines):
                raise Failure("the restore window shows no %r: %r" % (caption, [l.text for l in lines]))
        focus(session, window)
        session.key("Down")  # the list has the focus: its first entry
        lines = shot_lines(session, args.artifacts, window, "restore-chosen")
        stamp = archives[0][len("Kovra_Launcher_"):]
        if not any(normalise(stamp)[:12] in normalise(l.text) for l in lines):
            raise Failure("the list does not show %r: %r" % (stamp, [l.text for l in lines]))
        step("the restore window lists %s" % stamp)

        def question():
            for w in launcher.dialogs():
                if w.id not in (main.id, window.id):
                    return w
            return None

        session.key("Return")
        box = wait_for(question, "the question after Return")
        lines = shot_lines(session, args.artifacts, box, "question")
        if not any("areyousure" in normalise(l.text) for l in lines):
            raise Failure("the question reads %r" % [l.text for l in lines])
        focus(session, box)
        session.key("Return")  # No is the default
        wait_for(lambda: question() is None, "the question to close on Return")
        time.sleep(0.5)
        if read(os.path.join(folder, "Group.kini")) != CHANGED["Group.kini"] or \
                os.path.exists(os.path.join(folder, "Old_Group.kini")):
            raise Failure("answering No (the default) restored something")
        if titled(session, launcher, "Restore") is None:
            raise Failure("the restore window closed after No")
        step("Return on the question is No: nothing changed, the window stays")

        # ---- restore, answered Yes
        focus(session, window)
        session.key("Return")
        box = wait_for(question, "the question after Return")
        focus(session, box)
        session.key("alt+y")
        wait_for(lambda: titled(session, launcher, "Restore") is None, "the restore window to close")
        for name in ORDER:
            if read(os.path.join(folder, name)) != SAVED[name]:
                raise Failure("%s was not restored: %r" % (name, read(os.path.join(folder, name))))
        for name in ORDER[:3]:
            if read(os.path.join(folder, "Old_" + name)) != CHANGED[name]:
                raise Failure("Old_%s does not hold the replaced file" % name)
        if os.path.exists(os.path.join(folder, "Old_ClpBrd.kdat")):
            raise Failure("the notes got an Old_ copy")
        leftovers = [n for n in os.listdir(folder) if n.startswith(".")]
        if leftovers:
            raise Failure("the restore left %r" % leftovers)
        step("Yes restored the four files and kept Old_Config.ini, Old_Group.kini, Old_Params.kini")

        wait_for(lambda: settled(launcher, main), "the list rebuild after the restore")
        wait_for(lambda: tree_shows(session, args.artifacts, main, "tree-after", "Saved Group"),
                 'the tree to show "Saved Group"', 20.0, 1.0)
        if tree_shows(session, args.artifacts, main, "tree-after-2", "Changed Group"):
            raise Failure('the tree still shows "Changed Group"')
        step("the main window's tree shows the restored group")
        if not launcher.alive():
            raise Failure("the launcher ended")
    finally:
        close_menus(session, launcher)
        launcher.close()
    # Shutting down saved what the launcher held: the restored groups and notes.
    if b"[Saved Group]" not in (read(os.path.join(folder, "Group.kini")) or b""):
        raise Failure("after shutdown Group.kini is %r" % read(os.path.join(folder, "Group.kini")))
    if b"saved note" not in (read(os.path.join(folder, "ClpBrd.kdat")) or b""):
        raise Failure("after shutdown ClpBrd.kdat is %r" % read(os.path.join(folder, "ClpBrd.kdat")))
    step("after shutdown the restored groups and notes are still on disk")


def main():
    return run_suites(__doc__, {"backup": suite})


if __name__ == "__main__":
    sys.exit(main())
