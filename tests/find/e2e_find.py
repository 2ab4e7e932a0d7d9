#!/usr/bin/env python3
"""End-to-end test of the find window in a real X server (Xvfb, trayer):
a Zip Files group of builds reached through "file://" with a copy-to
folder, and enough other groups that the first list rebuild takes a few
seconds. While it runs, Ctrl+Alt+Q opens the find window at the pointer and
part of a build's version is typed: the window says "Updating..."; once the
rebuild has ended it lists the build (read back from the screen). Return
starts the build: copied, unpacked and run as when it is chosen in the tray
menu.

Exit status: 0 passed, 1 failed, 77 a needed tool is missing (skipped).
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e"))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e_catalogue"))
from kovra_x import (run_suites, Failure, Launcher, WAIT, find_line, normalise,  # noqa: E402
                     ocr_window, step, tray_icon, wait_for)
from e2e_catalogue import BUILD, SharedBuild, make_zip, marker_lines, write_groups  # noqa: E402

OTHER_BUILD = "Setup_5.2.16.1233_x86"
QUERY = "5.2.17"
TOOLS = 120  # 25 ms each in the rebuild: about three seconds


def run(session, args, workdir):
    build = SharedBuild(workdir)
    make_zip(os.path.join(build.share, OTHER_BUILD + ".zip"), [("run.sh", b"#!/bin/sh\nexit 3\n", 0o755)])

    folder = os.path.join(workdir, "Kovra Launcher")
    os.makedirs(folder)
    write_groups(folder, [build.group()] +
                 [("Tool %03d" % i, [("Group_Type", 0), ("Executable_Name", "/bin/true"), ("Is_Fixed_Param", 1)])
                  for i in range(TOOLS)])

    launcher = Launcher(session, folder, args.launcher)
    try:
        wait_for(lambda: tray_icon(session, launcher), "the tray icon inside trayer's panel")
        # The first list is built behind its task dialog; the find key works
        # meanwhile and searches the list before it (none yet).
        wait_for(lambda: launcher.dialogs(), "the first list rebuild's task dialog")
        x, y = 300, 200
        session.move(x, y)
        before = {w.id for w in launcher.popups()}
        session.key("ctrl+alt+q")

        def at_pointer():
            for w in launcher.popups():
                if w.id not in before and abs(w.x - x) <= 10 and abs(w.y - y) <= 10:
                    return w
            return None

        window = wait_for(at_pointer, "the find window at the pointer after Ctrl+Alt+Q")
        step("Ctrl+Alt+Q opens the find window at the pointer during the rebuild: %r" % window)
        session.run("xdotool", "type", "--delay", "80", QUERY)
        time.sleep(0.4)
        rebuilding = bool(launcher.dialogs())
        shot = session.screenshot(os.path.join(args.artifacts, "find-01-during-rebuild.png"))
        lines = ocr_window(session, window, shot, "find", (0, 0))
        print("read the find window: %r" % [l.text for l in lines], flush=True)
        if rebuilding:
            if not any("updating" in normalise(l.text) for l in lines):
                raise Failure('the window does not say "Updating..." during the rebuild; read %r'
                              % [l.text for l in lines])
            step('the window says "Updating..." while the list is rebuilt')
        else:
            print("note: the rebuild ended before the text was typed", flush=True)

        wait_for(lambda: not launcher.dialogs(), "the first list rebuild to end", 3 * WAIT)
        time.sleep(0.6)
        shot = session.screenshot(os.path.join(args.artifacts, "find-02-after-rebuild.png"))
        lines = ocr_window(session, window, shot, "find", (26, 0))
        print("read the find window: %r" % [l.text for l in lines], flush=True)
        if find_line(lines, BUILD) is None:
            raise Failure("%r is not among the results; read %r" % (BUILD, [l.text for l in lines]))
        if find_line(lines, OTHER_BUILD) is not None:
            raise Failure("%r is listed although it does not hold %r" % (OTHER_BUILD, QUERY))
        # What the X server shows, not only what the window believes (the
        # count stands left, under the pictures' margin cut off above).
        whole = ocr_window(session, window, shot, "find-status")
        if any("updating" in normalise(l.text) for l in whole) or find_line(whole, "1 found") is None:
            raise Failure('after the rebuild the window should say "1 found"; read %r' % [l.text for l in whole])
        step("once the rebuild ended the window lists %r for %r, and says 1 found" % (BUILD, QUERY))

        session.key("Return")
        wait_for(lambda: marker_lines(build.marker), "the program of the build to run (marker file)")
        window_now = session.window(window.id)
        if window_now and window_now.viewable:
            raise Failure("the find window is still on the screen after Return")
        build.check_first_start()
        if not launcher.alive():
            raise Failure("the launcher ended")
    finally:
        launcher.close()


def main():
    return run_suites(__doc__, {"find": run}, time_limit=170)


if __name__ == "__main__":
    sys.exit(main())
