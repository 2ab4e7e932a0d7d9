#!/usr/bin/env python3
"""End-to-end test of the notes as the user meets them.

A run starts its own Xvfb (on a free display) and trayer, copies the
launcher into a temporary folder and starts it there (hidden in the tray).
Text goes on the CLIPBOARD selection with xclip, other text on the PRIMARY
selection; "Notes" > "Add From Clipboard" in the tray menu asks for a name
("Copy clipboard"), the note lands in ClpBrd.kdat beside the launcher
(checked byte for byte), the main window is hidden again, and "Notes" >
"View/Edit Notes" opens the "Note Browser", where typing part of the name,
and with F4 part of the text, finds the note.

Exit status: 0 passed, 1 failed, 77 a needed tool is missing (skipped).
"""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e"))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e_catalogue"))
from kovra_x import (TOOLS, Failure, Launcher, close_menus, find_line, normalise,  # noqa: E402
                     ocr_window, open_menu_at, run_suites, step, tray_icon, wait_for)
from e2e_catalogue import Ui  # noqa: E402
from e2e_launcher import main_window, map_state, window_named  # noqa: E402

CLIPBOARD_TEXT = "e2e clipboard text\nsecond line \u00fcn\u00efcode \u0416"
PRIMARY_TEXT = "selected only, never captured"
NAME = "E2E note"
# Windows-1252, one line, CR LF; the character the code page lacks escaped.
EXPECTED_FILE = (b'[{"CPL_NAME":"E2E note","CPL_DATA":"e2e clipboard text\\nsecond line \xfcn\xefcode \\u0416"}]'
                 b"\r\n")


def put_on_selection(session, selection, text):
    """xclip keeps serving the selection in the background until another
    program takes it or the X server ends."""
    subprocess.run(["xclip", "-selection", selection, "-i"], input=text.encode("utf-8"), env=session.env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10, check=True)
    got = session.run("xclip", "-selection", selection, "-o")
    if got != text:
        raise Failure("the %s selection holds %r, expected %r" % (selection, got, text))
    step("%s selection: %r" % (selection, text))


def focus(session, window):
    # No window manager gives the focus; the test does, as a click would.
    session.run("xdotool", "windowfocus", "--sync", str(window.id), check=False)


def pick_notes_entry(ui, session, launcher, caption):
    menu = open_menu_at(session, launcher, 200, 150)
    top = ui.read_menu(menu, "tray-menu")
    notes = ui.open_submenu(menu, top, "Notes", "the tray menu")
    lines = ui.read_menu(notes, "Notes")
    entry = ui.expect(lines, caption, '"Notes"')
    session.click(*entry.center())
    step("clicked %r" % caption)


def read_window(ui, session, window, name):
    time.sleep(0.5)
    shot = ui.shot(name)
    lines = ocr_window(session, window, shot, name)
    print("read %s: %s" % (name, [line.text for line in lines]), flush=True)
    return lines


def contains(lines, text):
    want = normalise(text)
    return any(want in normalise(line.text) for line in lines)


def suite(session, args, workdir):
    folder = os.path.join(workdir, "Kovra Launcher")
    os.makedirs(folder)
    note_file = os.path.join(folder, "ClpBrd.kdat")
    launcher = Launcher(session, folder, args.launcher)
    try:
        wait_for(lambda: tray_icon(session, launcher), "the tray icon inside trayer's panel")
        ui = Ui(session, launcher, args.artifacts, "notes")
        put_on_selection(session, "clipboard", CLIPBOARD_TEXT)
        put_on_selection(session, "primary", PRIMARY_TEXT)

        # ---- capture
        main = wait_for(lambda: main_window(session, launcher), "the main window (unmapped)")
        # The first list rebuild maps it for a moment; then it goes to the tray.
        wait_for(lambda: map_state(session, main.id) != "IsViewable", "the main window to go to the tray")
        pick_notes_entry(ui, session, launcher, "Add From Clipboard")
        dialog = wait_for(lambda: window_named(session, launcher, "Copy clipboard"), 'the "Copy clipboard" dialog')
        lines = read_window(ui, session, dialog, "name-dialog")
        if not contains(lines, "Name"):
            raise Failure('the dialog does not ask for a "Name": %r' % [l.text for l in lines])
        focus(session, dialog)
        session.key("ctrl+a")
        session.run("xdotool", "type", "--delay", "40", NAME)
        session.key("Return")
        step("named the note %r" % NAME)
        wait_for(lambda: os.path.exists(note_file), "ClpBrd.kdat beside the launcher")
        with open(note_file, "rb") as f:
            content = f.read()
        if content != EXPECTED_FILE:
            raise Failure("ClpBrd.kdat holds %r, expected %r" % (content, EXPECTED_FILE))
        step("ClpBrd.kdat holds the clipboard's text (not the primary selection's), byte for byte")
        wait_for(lambda: map_state(session, main.id) != "IsViewable", "the main window to be hidden again", 5.0)
        step("the main window is hidden again")

        # ---- the browser
        pick_notes_entry(ui, session, launcher, "View/Edit Notes")
        browser = wait_for(lambda: window_named(session, launcher, "Note Browser"), 'the "Note Browser"')
        focus(session, browser)
        session.run("xdotool", "type", "--delay", "60", "e2e")
        lines = read_window(ui, session, browser, "browser-name-search")
        for text in (NAME, "e2e clipboard text"):
            if not contains(lines, text):
                raise Failure("the browser does not show %r after typing part of the name: %r"
                              % (text, [l.text for l in lines]))
        step("typing part of the name lists the note and shows its text")

        # Ctrl+A is the text box's "Select All" wherever the focus is; F3
        # selects the search text.
        session.key("F3")
        session.run("xdotool", "type", "--delay", "60", "second line")
        lines = read_window(ui, session, browser, "browser-text-search-off")
        if contains(lines, NAME):
            raise Failure("a search for the text found the note without \"Search in data\"")
        session.key("F4")
        lines = read_window(ui, session, browser, "browser-text-search-on")
        if not contains(lines, NAME):
            raise Failure("with F4 (\"Search in data\") the note is not found by its text: %r"
                          % [l.text for l in lines])
        step('F4 ("Search in data") finds the note by its text')

        session.key("Escape")
        wait_for(lambda: window_named(session, launcher, "Note Browser") is None
                 or map_state(session, browser.id) != "IsViewable", "the browser to close on Escape", 5.0)
        step("Escape closes the browser")
        if not launcher.alive():
            raise Failure("the launcher ended")
    finally:
        close_menus(session, launcher)
        launcher.close()


def main():
    return run_suites(__doc__, {"notes": suite}, tools=TOOLS + ["xclip"])



if __name__ == "__main__":
    sys.exit(main())
