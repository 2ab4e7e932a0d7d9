#!/usr/bin/env python3
"""End-to-end tests of the launcher command in a real X server (Xvfb with
trayer): "Kovra_Launcher --menu" and "--find" started as a second process,
as a key binding of the desktop would start them.

Suites:

  menu    with a session bus: the running launcher opens its tray menu at
          the pointer, the command ends with status 0 and no message box
  socket  the same without a session bus (the local socket in the runtime
          folder carries the request)
  find    with a session bus: "--find" opens the find window
  twice   two "--menu" at once: both end with 0, one menu, one launcher
  cold    no launcher running: "--menu" starts it and its menu opens once
          the list is built

Exit status: 0 passed, 1 failed, 77 a needed tool is missing (skipped).
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
from kovra_x import TOOLS, WAIT, Failure, Launcher, close_menus, run_suites, step, tray_icon, wait_for  # noqa: E402

POINTER = (420, 300)


def prepare(workdir):
    folder = os.path.join(workdir, "launcher")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Config.ini"), "w", newline="") as f:
        f.write("[Basic]\r\nStartMinimized=1\r\n")
    return folder


def command(session, folder, *args):
    """The launcher's command as a second process; its exit status. A
    message box ("already running") would keep it from ending."""
    try:
        result = subprocess.run([os.path.join(folder, "Kovra_Launcher")] + list(args), cwd=folder,
                                env=session.env, stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
    except subprocess.TimeoutExpired:
        raise Failure("Kovra_Launcher %s did not end (a message box?)" % " ".join(args))
    if result.returncode != 0:
        raise Failure("Kovra_Launcher %s ended with %d: %s" % (" ".join(args), result.returncode,
                                                            result.stderr.decode(errors="replace")))
    return result.returncode


def instances(folder):
    """The processes running this copy of the launcher."""
    exe = os.path.realpath(os.path.join(folder, "Kovra_Launcher"))
    found = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % pid) == exe:
                    found.append(int(pid))
            except OSError:
                pass
    return found


def menus_at_pointer(launcher, before=()):
    x, y = POINTER
    return [w for w in launcher.popups()
            if w.id not in before and w.contains(x, y) and abs(w.x - x) <= 10 and abs(w.y - y) <= 10]


def menu_by_command(session, launcher, folder):
    """--menu until the menu opens: while the launcher builds its list the
    request is ignored, as the hot key is."""
    session.move(*POINTER)
    deadline = time.monotonic() + 3 * WAIT
    while True:
        before = {w.id for w in launcher.popups()}
        command(session, folder, "--menu")
        try:
            menu = wait_for(lambda: menus_at_pointer(launcher, before), "the tray menu after --menu", 3.0)[0]
            break
        except Failure:
            if time.monotonic() > deadline:
                raise
    launcher.menus.add(menu.id)
    step("--menu ended with 0 and opened the tray menu at the pointer: %r" % menu)
    return menu


def only_one(folder, launcher):
    running = instances(folder)
    if running != [launcher.proc.pid]:
        raise Failure("expected only the launcher %d running, found %r" % (launcher.proc.pid, running))
    if launcher.dialogs():
        raise Failure("the launcher shows a window: %r" % launcher.dialogs())
    step("one launcher runs, showing no window")


def started(session, workdir, args, bus):
    if bus:
        session.start_bus()
    folder = prepare(workdir)
    launcher = Launcher(session, folder, args.launcher)
    wait_for(lambda: tray_icon(session, launcher), "the tray icon")
    return folder, launcher


def suite_menu(session, args, workdir, bus=True):
    folder, launcher = started(session, workdir, args, bus)
    try:
        menu_by_command(session, launcher, folder)
        only_one(folder, launcher)
        if not bus:
            runtime = session.env["XDG_RUNTIME_DIR"]
            sockets = [name for name in os.listdir(runtime) if name.endswith(".socket")]
            if not any(name.startswith("Kovra_Launcher-") for name in sockets):
                raise Failure("no socket of the launcher in %s: %r" % (runtime, os.listdir(runtime)))
            step("the request went through the socket %s" % sockets)
        close_menus(session, launcher)
    finally:
        launcher.close()


def suite_socket(session, args, workdir):
    suite_menu(session, args, workdir, bus=False)


def suite_find(session, args, workdir):
    folder, launcher = started(session, workdir, args, True)
    try:
        menu = menu_by_command(session, launcher, folder)
        close_menus(session, launcher)
        before = {w.id for w in launcher.popups()}
        command(session, folder, "--find")
        window = wait_for(lambda: [w for w in launcher.popups() if w.id not in before], "the find window")[0]
        if (window.width, window.height) == (menu.width, menu.height):
            raise Failure("--find opened the tray menu, not the find window: %r" % window)
        step("--find opened the find window: %r" % window)
        only_one(folder, launcher)
        session.key("Escape")
    finally:
        launcher.close()


def suite_twice(session, args, workdir):
    folder, launcher = started(session, workdir, args, True)
    try:
        menu_by_command(session, launcher, folder)  # the list is built
        close_menus(session, launcher)
        exe = os.path.join(folder, "Kovra_Launcher")
        both = [subprocess.Popen([exe, "--menu"], cwd=folder, env=session.env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT) for _ in range(2)]
        for proc in both:
            try:
                out, _ = proc.communicate(timeout=WAIT)
            except subprocess.TimeoutExpired:
                proc.kill()
                raise Failure("a quick second --menu did not end")
            if proc.returncode != 0:
                raise Failure("a quick --menu ended with %d: %s" % (proc.returncode, out.decode(errors="replace")))
        step("two --menu at once both ended with 0")
        wait_for(lambda: menus_at_pointer(launcher), "a tray menu")
        time.sleep(1.0)
        menus = [w for w in launcher.popups() if w.width > 100 and w.height > 100]
        if len(menus) != 1 or not launcher.alive():
            raise Failure("expected one menu of a live launcher, found %r" % menus)
        step("one menu: %r" % menus)
        only_one(folder, launcher)
        launcher.menus.add(menus[0].id)
        close_menus(session, launcher)
    finally:
        launcher.close()


def suite_cold(session, args, workdir):
    session.start_bus()
    folder = prepare(workdir)
    session.move(*POINTER)
    launcher = Launcher(session, folder, args.launcher, args=["--menu"])
    try:
        menu = wait_for(lambda: menus_at_pointer(launcher), "the tray menu of the launcher started by --menu",
                        timeout=3 * WAIT)[0]
        step("--menu without a launcher started one and opened its menu: %r" % menu)
        wait_for(lambda: tray_icon(session, launcher), "the tray icon")
        only_one(folder, launcher)
        launcher.menus.add(menu.id)
        close_menus(session, launcher)
    finally:
        launcher.close()


if __name__ == "__main__":
    sys.exit(run_suites(__doc__, {"menu": suite_menu, "socket": suite_socket, "find": suite_find,
                                  "twice": suite_twice, "cold": suite_cold},
                        tools=TOOLS + ["dbus-daemon"], prefix="kovra-command-", time_limit=170))
