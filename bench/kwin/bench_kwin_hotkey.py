#!/usr/bin/env python3
"""Hot key to a visible, focused menu in a KDE Plasma (KWin) Wayland session,
through the desktop portal's global shortcuts.

    bench_kwin_hotkey.py --launcher PROGRAM --keys kovra_kwin_keys [--rounds 9] [--catalogue]

--catalogue: the launcher holds the tray benchmark's large catalogue (19,200
build archives in 40 Zip Files groups, bench/tray/make_catalogue.py), as the
X11 figure was taken with.

The session is the end-to-end test's (tests/e2e_wayland/e2e_kwin.py): a
headless KWin on a private bus with the portal. Alt+Q is pressed through
KWin's fake-input protocol; the time runs from KWin having the key down
(kovra_kwin_keys --stamp) to KWin activating the launcher's menu window (a
KWin script prints the moment). The median is printed beside the X11
figure of bench/RESULTS.md (xdotool to a mapped menu, tray benchmark).

RESULT kwin_hotkey_menu <median s> s - - - 0.1 <load>; exit 77 when a
program is missing.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e_wayland"))
sys.path.insert(0, os.path.join(here, "..", "common"))
import hotkey_report  # noqa: E402
import e2e_kwin  # noqa: E402
from e2e_kwin import KEY_ALT, KEY_ESC, KEY_Q, MENU_CAPTION, Failure, KWinSession, wait_for  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--keys", required=True)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--catalogue", action="store_true", help="the 19,200-build catalogue")
    args = parser.parse_args()
    missing = e2e_kwin.missing_programs(args.keys)
    if missing:
        print("kwin bench: not installed:", " ".join(missing), "(scripts/setup.sh)", file=sys.stderr)
        return 77

    workdir = tempfile.mkdtemp(prefix="kovra-bench-kwin-")
    session = KWinSession(workdir)
    try:
        folder = os.path.join(workdir, "launcher")
        e2e_kwin.write_program_folder(folder, os.path.join(workdir, "started"))
        if args.catalogue:
            subprocess.run([sys.executable, os.path.join(here, "..", "tray", "make_catalogue.py"), folder,
                            os.path.join(workdir, "builds")], check=True, stdout=subprocess.DEVNULL)
        exe = os.path.join(folder, "Kovra_Launcher")
        shutil.copy2(args.launcher, exe)
        log = open(os.path.join(workdir, "launcher.log"), "wb")
        launcher = subprocess.Popen([exe], cwd=folder, env=dict(session.env, QT_QPA_PLATFORM="wayland"),
                                    stdout=log, stderr=log, stdin=subprocess.DEVNULL, start_new_session=True)
        session.children.append(launcher)
        wait_for(lambda: {"menu", "find"} <= set(e2e_kwin.bound_keys(session)), "the portal to bind the keys")

        # KWin prints each activation with its own clock's milliseconds.
        script = os.path.join(workdir, "activations.js")
        with open(script, "w") as f:
            f.write('workspace.clientActivated.connect(function (c) {\n'
                    '    if (c) print("KOVRA-ACT|" + Date.now() + "|" + c.caption);\n});\n')
        session.gdbus("--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method",
                      "org.kde.kwin.Scripting.loadScript", script, "kovra-activations")
        session.gdbus("--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method",
                      "org.kde.kwin.Scripting.start")
        seen = [0]

        def next_menu_activation():
            with open(session.kwin_log_path, errors="replace") as f:
                lines = [line for line in f if "KOVRA-ACT|" in line]
            for line in lines[seen[0]:]:
                seen[0] += 1
                parts = line.strip().split("KOVRA-ACT|", 1)[1].split("|", 1)
                if len(parts) == 2 and parts[1] == MENU_CAPTION:
                    return float(parts[0])
            return None

        def press_menu_key():
            out = subprocess.run([args.keys, "--stamp", "%d+%d" % (KEY_ALT, KEY_Q)], env=session.env,
                                 capture_output=True, text=True, check=True).stdout
            return float(out.split()[0])

        # The first press may come while the list is still built: the key
        # is ignored then, on purpose.
        def first_menu():
            press_menu_key()
            try:
                return wait_for(next_menu_activation, "the menu", timeout=2.0)
            except Failure:
                return None

        wait_for(first_menu, "the first menu", timeout=120.0)
        times = []
        for _ in range(args.rounds):
            subprocess.run([args.keys, str(KEY_ESC)], env=session.env, check=True)
            time.sleep(0.5)
            next_menu_activation()  # whatever came with the closing
            pressed = press_menu_key()
            shown = wait_for(next_menu_activation, "the menu after Alt+Q", timeout=10.0)
            times.append(shown - pressed)
        hotkey_report.report("KWin (Wayland, desktop portal)", "kwin_hotkey_menu", times, args.catalogue)
        return 0
    except Failure as failure:
        print("kwin bench failed:", failure, file=sys.stderr)
        return 1
    finally:
        session.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
