#!/usr/bin/env python3
"""Hot key to a visible, focused menu in a sway (wlroots) Wayland session,
where the desktop's own key binding runs the launcher's command.

    bench_sway_hotkey.py --launcher PROGRAM [--rounds 9] [--catalogue]

The session is the end-to-end test's (tests/e2e_wayland/e2e_sway.py):
headless sway run as an unprivileged user, with "bindsym Alt+q exec
PROGRAM --menu". wtype presses Alt+Q; the time runs from sway's binding
event (the key matched, the command about to start) to sway's focus event
for the launcher's menu window, both read from one `swaymsg -t subscribe`
stream. It includes starting the second process that hands the request
over. --catalogue: the tray benchmark's 19,200 build archives in 40 Zip Files
groups (bench/tray/make_catalogue.py).

RESULT sway_hotkey_menu <median s> s - - - 0.1 <load>; exit 77 when a
program is missing.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e_wayland"))
sys.path.insert(0, os.path.join(here, "..", "common"))
import hotkey_report  # noqa: E402
import e2e_sway  # noqa: E402
from e2e_sway import Failure, Session, wait_for  # noqa: E402

MENU = "Launcher menu"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--catalogue", action="store_true", help="the 19,200-build catalogue")
    args = parser.parse_args()
    missing = [tool for tool in e2e_sway.TOOLS if not shutil.which(tool)]
    if missing or e2e_sway.qt_wayland_missing():
        print("sway bench: not installed:", " ".join(missing) or "qt6-wayland", "(scripts/setup.sh)", file=sys.stderr)
        return 77

    workdir = tempfile.mkdtemp(prefix="kovra-bench-sway-")
    os.chmod(workdir, 0o755)
    folder = os.path.join(workdir, "Kovra Launcher")
    os.makedirs(folder)
    if args.catalogue:
        subprocess.run([sys.executable, os.path.join(here, "..", "tray", "make_catalogue.py"), folder,
                        os.path.join(workdir, "builds")], check=True, stdout=subprocess.DEVNULL)
    launcher_path = os.path.join(folder, "Kovra_Launcher")
    shutil.copy2(args.launcher, launcher_path)
    session = Session(workdir, workdir, launcher_path)
    events = []
    try:
        pid = session.start([launcher_path], {"QT_QPA_PLATFORM": "wayland"}).pid
        watch = session.start(["swaymsg", "-t", "subscribe", "-m", '["binding", "window"]'],
                              stdout=subprocess.PIPE)

        def read():
            for line in watch.stdout:
                try:
                    event = json.loads(line)
                except ValueError:
                    continue
                events.append((time.monotonic(), event))

        threading.Thread(target=read, daemon=True).start()

        def menu_focused(since):
            return next((t for t, e in events[since:] if e.get("change") == "focus"
                         and (e.get("container") or {}).get("name") == MENU), None)

        def binding_at(since):
            return next((t for t, e in events[since:] if "binding" in e), None)

        def press():
            start = len(events)
            session.keys("-M", "alt", "q", "-m", "alt")
            return start

        # The first presses may come while the list is still built: the
        # launcher ignores them then, on purpose.
        def first_menu():
            start = press()
            try:
                return wait_for(lambda: menu_focused(start), "the menu", timeout=3.0)
            except Failure:
                return None

        wait_for(first_menu, "the first menu", timeout=180.0)
        times = []
        for _ in range(args.rounds):
            session.keys("-k", "Escape")
            wait_for(lambda: not [w for w in session.windows(pid) if w[0] == MENU], "the menu to close")
            start = press()
            shown = wait_for(lambda: menu_focused(start), "the menu after Alt+Q", timeout=10.0)
            pressed = binding_at(start)
            if pressed is None:
                raise Failure("sway reported no binding event")
            times.append((shown - pressed) * 1000)
        hotkey_report.report("sway (Wayland, bindsym to --menu)", "sway_hotkey_menu", times, args.catalogue)
        return 0
    except Failure as failure:
        print("sway bench failed:", failure, file=sys.stderr)
        return 1
    finally:
        session.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
