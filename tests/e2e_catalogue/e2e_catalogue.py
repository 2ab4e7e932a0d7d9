#!/usr/bin/env python3
"""End-to-end tests of the catalogue as the user meets it: the tray menu
built from application groups, and a build started from it.

Each run starts its own Xvfb (on a free display) and trayer, copies the
launcher into a temporary folder, writes Group.kini beside it and drives it
with xdotool. Menu captions are read back from screenshots with tesseract.
Suites:

  menu    a Zip Files group of build archives and a Folder group: Alt+Q,
          then "Version 5" > "Version 5.2" > "Main Release" > the build
          ranges, and the Folder group's "Open Folder"
  launch  a build of a Zip Files group reached through "file://" with a
          copy-to folder: copied, unpacked once, run, listed in
          "Recent Items"; a second start asks before copying again and
          leaves the unpacked folder alone

Exit status: 0 passed, 1 failed, 77 a needed tool is missing (skipped).
"""

import difflib
import os
import stat
import subprocess
import sys
import threading
import time
import zipfile

# The X harness is shared with the launcher's own end-to-end tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
from kovra_x import (MENU_MARGINS, Failure, Launcher, WAIT, Stopped, close_menus, close_with_return,  # noqa: E402,F401
                     end_process, expect_line, find_line, normalise, ocr_window, open_menu_at, run_suites, step,
                     tray_icon, wait_for)


def write_groups(folder, groups):
    """Group.kini as the launcher writes it: sections of key=value, CR LF."""
    text = ""
    for name, keys in groups:
        text += "[%s]\r\n" % name
        for key, value in keys:
            text += "%s=%s\r\n" % (key, value)
    with open(os.path.join(folder, "Group.kini"), "w", encoding="utf-8", newline="") as f:
        f.write(text)


def make_zip(path, entries):
    """entries: (name, bytes, unix mode)."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 2, 3, 4, 6))
            info.create_system = 3  # Unix: the mode in external_attr counts
            info.external_attr = (stat.S_IFREG | mode) << 16
            # Random bytes do not shrink; storing them saves the test time.
            info.compress_type = zipfile.ZIP_STORED if len(data) > (1 << 20) else zipfile.ZIP_DEFLATED
            z.writestr(info, data)


class Ui:
    """The launcher's menus as seen on the screen."""

    def __init__(self, session, launcher, artifacts, prefix):
        self.session, self.launcher = session, launcher
        self.artifacts, self.prefix = artifacts, prefix
        self.shots = 0

    def shot(self, name):
        self.shots += 1
        return self.session.screenshot(
            os.path.join(self.artifacts, "%s-%02d-%s.png" % (self.prefix, self.shots, name)))

    def read_menu(self, menu, name):
        # Let the menu finish painting (a hover highlight, icons loading).
        time.sleep(0.4)
        shot = self.shot(name)
        lines = ocr_window(self.session, menu, shot, "menu", MENU_MARGINS)
        print("read %s: %s" % (name, [line.text for line in lines]), flush=True)
        return lines

    def expect(self, lines, caption, where):
        return expect_line(lines, caption, where)

    def open_submenu(self, menu, lines, caption, where, timeout=10.0):
        """Hovers the entry captioned caption; returns the sub-menu's window."""
        line = self.expect(lines, caption, where)
        before = {w.id for w in self.launcher.popups()}
        x, y = line.center()
        # Move in two steps inside the entry: Qt opens a sub-menu on hover
        # only after it saw the pointer move over the entry.
        self.session.move(menu.x + 8, y)
        self.session.move(x, y)

        def submenu():
            for w in self.launcher.popups():
                if w.id not in before:
                    return w
            return None

        sub = wait_for(submenu, "the sub-menu of %r" % caption, timeout)
        self.launcher.menus.add(sub.id)
        step("%r opens its sub-menu %r" % (caption, sub))
        return sub


# ---------------------------------------------------------------- menu

def suite_menu(session, args, workdir):
    builds = os.path.join(workdir, "builds")
    os.makedirs(builds)
    names = ["Setup_5.2.17.%d_x86.zip" % n for n in range(10, 17)] + ["Setup_5.2.18.3_x86.zip"]
    for name in names:
        make_zip(os.path.join(builds, name), [("readme.txt", b"build " + name.encode(), 0o644)])
    docs = os.path.join(workdir, "docs")
    os.makedirs(os.path.join(docs, "Manuals"))
    for rel in ("notes.txt", "todo.txt", os.path.join("Manuals", "guide.txt")):
        with open(os.path.join(docs, rel), "w") as f:
            f.write("text\n")

    folder = os.path.join(workdir, "Kovra Launcher")
    os.makedirs(folder)
    write_groups(folder, [
        ("Nightly Builds", [("Group_Type", 2), ("File_Mask", "*.zip"), ("Source_Folder", builds + "/"),
                            ("Target_Folder", os.path.join(workdir, "unpacked") + "/"),
                            ("Is_Fixed_Param", 1), ("Executable_Name", "run.sh"),
                            ("Is_MajorBranching", 1), ("Is_MinorBranching", 1), ("Is_ReleaseBranching", 1),
                            ("BranchingPrefix", "Setup_"), ("BranchingSufix", "_x86"),
                            ("BranchingMainBranch", 17), ("BranchingNoOfBuilds", 3)]),
        ("Documents", [("Group_Type", 1), ("File_Mask", "*;*.txt"), ("Source_Folder", docs + "/"),
                       ("Is_Fixed_Param", 1)]),
    ])
    launcher = Launcher(session, folder, args.launcher)
    try:
        wait_for(lambda: tray_icon(session, launcher), "the tray icon inside trayer's panel")
        ui = Ui(session, launcher, args.artifacts, "menu")
        menu = open_menu_at(session, launcher, 200, 150)
        top = ui.read_menu(menu, "tray-menu")
        for caption in ("Nightly Builds", "Documents", "Recent Items"):
            ui.expect(top, caption, "the tray menu")

        sub, lines = menu, top
        for caption in ("Nightly Builds", "Version 5", "Version 5.2"):
            sub = ui.open_submenu(sub, lines, caption, "the menu")
            lines = ui.read_menu(sub, caption.replace(" ", "-"))
        # The other release has a branch of its own, beside the main one.
        ui.expect(lines, "Release 18", '"Version 5.2"')
        main_release = ui.open_submenu(sub, lines, "Main Release", '"Version 5.2"')
        ranges = ui.read_menu(main_release, "Main-Release")
        if len(ranges) != 2:
            raise Failure('"Main Release" should hold two build ranges, read: %r' % [l.text for l in ranges])
        # Newest first, NoOfBuilds per range except the first, which takes
        # what is left over.
        for caption, builds_in_range in (("Builds [13-16]", (16, 15, 14, 13)), ("Builds [10-12]", (12, 11, 10))):
            ranged = ui.open_submenu(main_release, ranges, caption, '"Main Release"')
            entries = ui.read_menu(ranged, caption.replace(" ", "-").strip("[]").replace("[", ""))
            for build in builds_in_range:
                ui.expect(entries, "Setup_5.2.17.%d_x86" % build, repr(caption))
            if len(entries) != len(builds_in_range):
                raise Failure("%r should hold %d builds, read: %r" % (caption, len(builds_in_range),
                                                                    [l.text for l in entries]))

        documents = ui.open_submenu(menu, top, "Documents", "the tray menu")
        lines = ui.read_menu(documents, "Documents")
        # "Open Folder" first, then the sub-folder, then the files by name.
        tops = [ui.expect(lines, caption, '"Documents"').top for caption in ("Open Folder", "Manuals", "notes", "todo")]
        if tops != sorted(tops):
            raise Failure('"Documents" is out of order: %r' % [l.text for l in lines])
        manuals = ui.open_submenu(documents, lines, "Manuals", '"Documents"')
        lines = ui.read_menu(manuals, "Manuals")
        for caption in ("Open Folder", "guide"):
            ui.expect(lines, caption, '"Manuals"')
        close_menus(session, launcher)
    finally:
        launcher.close()


# ---------------------------------------------------------------- launch

BUILD = "Setup_5.2.17.1234_x86"
BLOB_SIZE = 256 << 20
RUN_SCRIPT = """#!/bin/sh
# Leaves a line for every start: where it ran and what it was given.
printf 'cwd=%%s argc=%%s args=%%s\\n' "$(pwd)" "$#" "$*" >> '%s'
"""


class DialogWatch(threading.Thread):
    """Screenshots every window of the launcher that comes up after the
    start (the download progress window may be up for a moment only)."""

    def __init__(self, ui, baseline):
        super().__init__(daemon=True)
        self.ui, self.seen, self.stop = ui, {}, threading.Event()
        self.baseline = baseline

    def run(self):
        session, pid = self.ui.session, self.ui.launcher.proc.pid
        while not self.stop.is_set():
            try:
                out = session.run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), check=False)
                for wid in (int(word) for word in out.split()):
                    if wid not in self.seen and wid not in self.baseline:
                        window = session.window(wid)
                        shot = session.screenshot(os.path.join(self.ui.artifacts, "launch-window-%x.png" % wid))
                        title = session.run("xdotool", "getwindowname", str(wid), check=False).strip()
                        text = ""
                        if window:  # read where it was, even if it is gone by now
                            text = " ".join(l.text for l in ocr_window(session, window, shot, "text"))
                        self.seen[wid] = (title, window, shot, text)
            except Exception as e:  # a window gone meanwhile; keep watching
                print("watch:", e, flush=True)
            time.sleep(0.01)

    def finish(self):
        self.stop.set()
        self.join(30)
        return self.seen


def navigate_to_build(ui, session, launcher):
    menu = open_menu_at(session, launcher, 200, 150)
    sub, lines = menu, ui.read_menu(menu, "tray-menu")
    for caption in ("Builds", "Version 5", "Version 5.2", "Main Release", "Builds [1234-1234]"):
        sub = ui.open_submenu(sub, lines, caption, "the menu")
        lines = ui.read_menu(sub, caption.replace(" ", "-").replace("[", "").replace("]", ""))
    return sub, ui.expect(lines, BUILD, "the build range")


def recent_items(ui, session, launcher, when, may_be_empty=False):
    menu = open_menu_at(session, launcher, 200, 150)
    top = ui.read_menu(menu, "tray-menu-%s" % when)
    try:
        recent = ui.open_submenu(menu, top, "Recent Items", "the tray menu", 3.0 if may_be_empty else 10.0)
    except Failure:
        if not may_be_empty:
            raise
        ui.shot("Recent-Items-%s" % when)
        close_menus(session, launcher)
        return []
    lines = ui.read_menu(recent, "Recent-Items-%s" % when)
    ui.expect(lines, "Clear", '"Recent Items"')
    close_menus(session, launcher)
    return lines


def new_dialogs(launcher, baseline):
    return [w for w in launcher.dialogs() if w.id not in baseline]


def start_build(ui, session, launcher, watch=False):
    """Clicks the build in the tray menu; returns the windows of the
    launcher that were there before (the main window stays mapped: there is
    no window manager to minimise it) and the watch of new ones."""
    _, entry = navigate_to_build(ui, session, launcher)
    baseline = {w.id for w in launcher.dialogs()}
    watcher = DialogWatch(ui, launcher.windows()) if watch else None
    if watcher:
        watcher.start()
    session.click(*entry.center())
    step("clicked %r" % BUILD)
    return baseline, watcher


def marker_lines(marker):
    if not os.path.exists(marker):
        return []
    with open(marker) as f:
        return f.read().splitlines()


class SharedBuild:
    """A build archive on a share reached through "file://", and the Zip
    Files group "Builds" that copies it into a copy-to folder and unpacks it
    into its branch folder: the folders, the archive (its run.sh leaves a
    line in the marker file for each start) and where the copy and the
    unpacked build must end up."""

    def __init__(self, workdir, more_entries=()):
        self.share = os.path.join(workdir, "share")
        self.copy_to = os.path.join(workdir, "copy to")
        self.dest = os.path.join(workdir, "dest")
        for d in (self.share, self.copy_to, self.dest):
            os.makedirs(d)
        self.workdir = workdir
        self.marker = os.path.join(workdir, "marker.txt")
        self.archive = os.path.join(self.share, BUILD + ".zip")
        make_zip(self.archive, [("run.sh", (RUN_SCRIPT % self.marker).encode(), 0o755),
                                ("data/levels.txt", b"1 2 3\n", 0o644)] + list(more_entries))
        self.branch = os.path.join(self.dest, "Version 5.x", "Version 5.2", "Main Release")
        self.target = os.path.join(self.branch, BUILD)
        self.copied = os.path.join(self.copy_to, BUILD + ".zip")
        self.expected_run = "cwd=%s argc=0 args=" % os.path.realpath(self.target)

    def group(self):
        return ("Builds", [("Group_Type", 2), ("File_Mask", "*.zip"), ("Source_Folder", self.share + "/"),
                           ("Source_Folder_Prefix", "file://"), ("Source_Folder_CopyTo", self.copy_to + "/"),
                           ("Target_Folder", self.dest + "/"), ("Executable_Name", "run.sh"),
                           ("Is_Fixed_Param", 1), ("Fixed_Param", ""), ("Create_Folder", 1), ("Run_As_Admin", 0),
                           ("Is_MajorBranching", 1), ("Is_MinorBranching", 1), ("Is_ReleaseBranching", 1),
                           ("BranchingPrefix", "Setup_"), ("BranchingSufix", "_x86"), ("BranchingMainBranch", 17),
                           ("BranchingNoOfBuilds", 3), ("BranchingCreateFolder", 1)])

    def check_first_start(self):
        """After the first start: the archive copied whole, unpacked into its
        branch folder alone (run.sh executable) and its program run once,
        there, without arguments."""
        with open(self.archive, "rb") as a, open(self.copied, "rb") as b:
            if a.read() != b.read():
                raise Failure("the copy in the copy-to folder differs from the source archive")
        step("the archive was copied into the copy-to folder")
        run_sh = os.path.join(self.target, "run.sh")
        if not (os.path.isfile(run_sh) and os.access(run_sh, os.X_OK)):
            raise Failure("%s is missing or not executable" % run_sh)
        with open(os.path.join(self.target, "data", "levels.txt"), "rb") as f:
            if f.read() != b"1 2 3\n":
                raise Failure("data/levels.txt was not unpacked as stored")
        if sorted(os.listdir(self.branch)) != [BUILD]:
            raise Failure("the branch folder holds %r, expected only the build's folder" % os.listdir(self.branch))
        step("unpacked into %s (run.sh executable)" % os.path.relpath(self.target, self.workdir))
        time.sleep(0.5)  # a second run would show by now
        runs = marker_lines(self.marker)
        if runs != [self.expected_run]:
            raise Failure("the program ran as %r, expected %r" % (runs, [self.expected_run]))
        step("the program ran once, in the unpacked folder: %r" % runs[0])


def answer_no(session, launcher, box):
    """Return on the question: its default button is No."""
    close_with_return(session, launcher, box, "the question")


def suite_launch(session, args, workdir):
    # Big enough that copying and unpacking take a moment (the progress
    # window gets a chance to show).
    build = SharedBuild(workdir, [("payload.txt", b"as built\n", 0o644),
                                  ("data/blob.bin", os.urandom(BLOB_SIZE), 0o644)])
    folder = os.path.join(workdir, "Kovra Launcher")
    os.makedirs(folder)
    write_groups(folder, [build.group()])
    branch, target, copied, marker = build.branch, build.target, build.copied, build.marker

    launcher = Launcher(session, folder, args.launcher)
    try:
        wait_for(lambda: tray_icon(session, launcher), "the tray icon inside trayer's panel")
        ui = Ui(session, launcher, args.artifacts, "launch")
        # The list starts empty with every run and the sub-menu with it.
        # Hovering the entry now must not keep its sub-menu from opening once
        # the first start has filled it.
        lines = recent_items(ui, session, launcher, "before", may_be_empty=True)
        if find_line(lines, BUILD) is not None:
            raise Failure('"Recent Items" lists the build before it was ever started: %r' % [l.text for l in lines])
        step('"Recent Items" does not list the build before the first start')

        # ---- first start: copy, unpack, run
        baseline, watch = start_build(ui, session, launcher, watch=True)
        try:
            wait_for(lambda: marker_lines(marker), "the program of the build to run (marker file)")
        finally:
            seen = watch.finish()
        for title, w, shot, text in seen.values():
            print("a window of the launcher showed during the start: %r %r %r (%s)" % (title, w, text, shot),
                  flush=True)
        if not seen:
            print("note: the download window was not caught on screen (the copy was quicker)", flush=True)
        leftover = new_dialogs(launcher, baseline)
        if leftover:
            ui.shot("unexpected-window")
            raise Failure("a window is still open after the start: %r" % leftover)

        build.check_first_start()
        expected = build.expected_run

        # ---- the start is listed in "Recent Items"
        lines = recent_items(ui, session, launcher, "after")
        ui.expect(lines, BUILD, '"Recent Items"')

        # ---- second start: asked before copying again, not unpacked again
        with open(os.path.join(target, "payload.txt"), "w") as f:
            f.write("changed after unpacking\n")
        copy_stat = os.stat(copied)
        baseline, _ = start_build(ui, session, launcher)
        box = wait_for(lambda: (new_dialogs(launcher, baseline) or [None])[0], "the question about copying again")
        time.sleep(0.5)
        shot = ui.shot("download-again")
        text = normalise(" ".join(l.text for l in ocr_window(session, box, shot, "box")))
        print("read the question: %r" % text, flush=True)
        question = normalise("The file already exsit, do you want to download again ?")
        # A misread mark or two is OCR's; the word with the typo must be there.
        matcher = difflib.SequenceMatcher(None, question, text)
        matched = sum(block.size for block in matcher.get_matching_blocks())
        if "alreadyexsit" not in text or matched < 0.9 * len(question):
            raise Failure("the question reads %r, expected %r" % (text, question))
        step("the second start asks %r" % "The file already exsit, do you want to download again ?")
        answer_no(session, launcher, box)
        step("answered No with the keyboard")

        wait_for(lambda: len(marker_lines(marker)) >= 2, "the program to run a second time")
        time.sleep(0.5)
        runs = marker_lines(marker)
        if runs != [expected, expected]:
            raise Failure("after the second start the program ran as %r" % runs)
        with open(os.path.join(target, "payload.txt")) as f:
            if f.read() != "changed after unpacking\n":
                raise Failure("the second start unpacked the build again over the changed payload.txt")
        after = os.stat(copied)
        if (after.st_ino, after.st_mtime_ns, after.st_size) != (copy_stat.st_ino, copy_stat.st_mtime_ns,
                                                                copy_stat.st_size):
            raise Failure("the copy was made again although the answer was No")
        if sorted(os.listdir(branch)) != [BUILD]:
            raise Failure("the branch folder holds %r after the second start" % os.listdir(branch))
        if new_dialogs(launcher, baseline):
            ui.shot("unexpected-window-2")
            raise Failure("a window is still open after the second start: %r" % new_dialogs(launcher, baseline))
        step("the second start ran the program again without copying or unpacking")
        ui.shot("after-second-start")
    finally:
        launcher.close()



# ---------------------------------------------------------------- main

def main():
    return run_suites(__doc__, {"menu": suite_menu, "launch": suite_launch})



if __name__ == "__main__":
    sys.exit(main())
