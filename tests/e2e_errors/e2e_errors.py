#!/usr/bin/env python3
"""End-to-end tests of the error dialog in a real X server (Xvfb with
trayer), driven with xdotool, windows looked at with xwininfo.

The error is a real one: the notes file "ClpBrd.kdat" is a folder, so the
notes cannot be loaded when the launcher starts; the launcher starts
minimised, so its window sits in the tray when the error comes.

Suites:

  ok         the dialog is shown folded while the main window is shown;
             Alt+D unfolds it; the copy button puts the details on the
             clipboard (read back with xclip): message, version, the stack
             naming the routine that raised, with its source line; OK hides
             the main window again and the launcher goes on
  mail       "Send Error Report" answered No: the desktop's opener (a
             stand-in xdg-open on PATH) gets the mail link to the contact
             from Config.ini [Advanced]; the clipboard keeps the user's text;
             the main window hides again
  terminate  "Terminate" ends the launcher (status 0) without the Exit
             command's settings save

Exit status: 0 passed, 1 failed, 77 a needed tool is missing (skipped).
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
from kovra_x import TOOLS, run_suites, Failure, Launcher, step, wait_for  # noqa: E402

# As xwininfo -tree shows a window: its name, then its class.
DIALOG_TITLE = ' "Quarnel [Launcher]": ('
MAIN_TITLE = ' "Launcher": ('
FOLDED_HEIGHT = 252    # the folded marker's bottom + 29
UNFOLDED_HEIGHT = 560  # the unfolded marker's bottom + 29

CONFIG = ("[Basic]\r\nAutoBackUpOnExit=0\r\nStartMinimized=1\r\nImediateUpdate=1\r\nRunAsAdmin=0\r\n"
          "HotKey=Alt+Q\r\nRecentItemsCount=5\r\nGroupItems=0\r\nFileName=\r\n"
          "[Advanced]\r\nDeveloperContact=helpdesk@example.org\r\n")


class Stopped(BaseException):
    pass


def hidden(window):
    return window is None or not window.viewable


def titled(session, launcher, title):
    """The launcher's top-level window with that title (viewable or not)."""
    mine = launcher.windows()
    for depth, wid, text in session.tree():
        if depth == 1 and wid in mine and title in text:
            return session.window(wid)
    return None


def prepare(workdir):
    folder = os.path.join(workdir, "launcher")
    os.makedirs(os.path.join(folder, "ClpBrd.kdat"))
    with open(os.path.join(folder, "Config.ini"), "w", newline="") as f:
        f.write(CONFIG)
    return folder


def wait_for_dialog(session, launcher):
    def shown():
        w = titled(session, launcher, DIALOG_TITLE)
        return w if w and w.viewable else None

    dialog = wait_for(shown, "the error dialog")
    main = titled(session, launcher, MAIN_TITLE)
    if not main or not main.viewable:
        raise Failure("the main window is not shown while the error dialog is: %r" % main)
    step("the error dialog is shown (%r) with the main window (%r)" % (dialog, main))
    if dialog.height != FOLDED_HEIGHT:
        raise Failure("the dialog opened %d pixels high, not folded (%d)" % (dialog.height, FOLDED_HEIGHT))
    return dialog


def keys_to(session, window, *keys):
    """Keys typed into window: with no window manager, the keyboard focus
    is given to it explicitly (the main window shown with the dialog may
    have asked for it)."""
    session.move(window.x + 20, window.y + 20)
    session.run("xdotool", "windowfocus", "--sync", str(window.id))
    session.key(*keys)


def unfold(session, launcher, dialog):
    keys_to(session, dialog, "alt+d")
    wait_for(lambda: (titled(session, launcher, DIALOG_TITLE) or dialog).height == UNFOLDED_HEIGHT,
             "the dialog to unfold on Alt+D")
    step("Alt+D unfolds the dialog to %d pixels" % UNFOLDED_HEIGHT)
    return titled(session, launcher, DIALOG_TITLE)


def suite_ok(session, args, workdir):
    folder = prepare(workdir)
    launcher = Launcher(session, folder, args.launcher)
    try:
        dialog = wait_for_dialog(session, launcher)
        dialog = unfold(session, launcher, dialog)

        # The copy button: the tall flat button at the strip's right.
        session.click(dialog.x + 8 + 484 + 26, dialog.y + 8 + 8 + 80)

        def copied():
            text = session.run("xclip", "-o", "-selection", "clipboard", check=False, timeout=5)
            return text if "Launcher Version: " in text else None

        text = wait_for(copied, "the details on the clipboard")
        lines = text.split("\n")
        folder_name = os.path.join(folder, "ClpBrd.kdat")
        expected = 'Cannot open the notes file "%s": it is a folder' % folder_name
        if lines[0] != expected:
            raise Failure("first line %r, expected %r" % (lines[0], expected))
        at = lines.index("Launcher Version: 1.0.1.32") if "Launcher Version: 1.0.1.32" in lines else -1
        if at not in (1, 2) or lines[at + 1] != "":
            raise Failure("no version line and empty line after the message:\n" + text)
        frames = lines[at + 2:]
        if not frames or "TKClipboardItems::Load()" not in frames[0] or "Kovra.Launcher.Clipboard.cpp" not in frames[0]:
            raise Failure("the stack does not start at the raise with its source line:\n" + text)
        step("the copied details: %r, then %d frames, the first %r" % (lines[:at + 1], len(frames), frames[0]))

        keys_to(session, dialog, "Return")  # OK is the default button
        wait_for(lambda: hidden(titled(session, launcher, DIALOG_TITLE)), "the dialog to close")
        wait_for(lambda: hidden(titled(session, launcher, MAIN_TITLE)), "the main window to hide again")
        time.sleep(1.0)
        if not hidden(titled(session, launcher, MAIN_TITLE)) or not launcher.alive():
            raise Failure("after OK the main window must stay hidden and the launcher go on")
        step("OK closes the dialog, hides the main window again, and the launcher goes on")
    finally:
        launcher.close()


def suite_mail(session, args, workdir):
    folder = prepare(workdir)
    bin_dir = os.path.join(workdir, "bin")
    os.makedirs(bin_dir)
    opened = os.path.join(workdir, "opened.txt")
    opener = os.path.join(bin_dir, "xdg-open")
    with open(opener, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' % opened)
    os.chmod(opener, 0o755)
    session.env["PATH"] = bin_dir + os.pathsep + session.env.get("PATH", "/usr/bin:/bin")
    launcher = Launcher(session, folder, args.launcher)
    try:
        dialog = unfold(session, launcher, wait_for_dialog(session, launcher))
        # The user's own text on the clipboard, held by xclip.
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"the user's own text", env=session.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10, check=True)
        session.click(dialog.x + 8 + 75, dialog.y + 502 + 14)  # Send Error Report

        def question():
            w = titled(session, launcher, ' "Confirm": (')
            return w if w and w.viewable else None

        box = wait_for(question, "the question whether to copy the details")
        keys_to(session, box, "alt+n")
        wait_for(lambda: os.path.exists(opened), "the mail link to reach the desktop's opener")
        time.sleep(0.3)
        with open(opened) as f:
            link = f.read().strip()
        expected = "mailto:helpdesk@example.org?subject=Laucnher%20Exception%20Report"
        if link != expected:
            raise Failure("the opener got %r, expected %r" % (link, expected))
        wait_for(lambda: hidden(titled(session, launcher, DIALOG_TITLE)), "the dialog to close")
        wait_for(lambda: hidden(titled(session, launcher, MAIN_TITLE)), "the main window to hide again")
        kept = session.run("xclip", "-o", "-selection", "clipboard", check=False, timeout=5)
        if kept != "the user's own text":
            raise Failure("No changed the clipboard to %r" % kept)
        step("No: the opener got %s, the clipboard kept the user's text, the window hid again" % link)
    finally:
        launcher.close()


def suite_terminate(session, args, workdir):
    folder = prepare(workdir)
    launcher = Launcher(session, folder, args.launcher)
    try:
        dialog = unfold(session, launcher, wait_for_dialog(session, launcher))
        session.click(dialog.x + 266 + 46, dialog.y + 502 + 14)  # Terminate
        # The program ends as at any end: the notes are saved, and the notes
        # file (a folder here) cannot be written, which the launcher says in
        # a box of its own on the way out.
        answered = []

        def ended():
            if not launcher.alive():
                return True
            box = titled(session, launcher, MAIN_TITLE)
            if box and box.viewable and box.id not in answered:
                answered.append(box.id)
                keys_to(session, box, "Return")
            return False

        wait_for(ended, "the launcher to end on Terminate")
        status = launcher.proc.wait()
        if status != 0:
            raise Failure("the launcher ended with status %d" % status)
        with open(os.path.join(folder, "Config.ini"), newline="") as f:
            if f.read() != CONFIG:
                raise Failure("Terminate wrote Config.ini")
        step("Terminate ends the launcher with status 0 (%d box on the way out) and leaves Config.ini alone"
             % len(answered))
    finally:
        launcher.close()


def main():
    tools = [tool for tool in TOOLS if tool != "tesseract"] + ["xclip"]
    return run_suites(__doc__, {"ok": suite_ok, "mail": suite_mail, "terminate": suite_terminate},
                      tools=tools, time_limit=170)


if __name__ == "__main__":
    sys.exit(main())
