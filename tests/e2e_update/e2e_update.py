#!/usr/bin/env python3
"""End-to-end test of the self-update as the user meets it.

A run starts its own Xvfb and trayer and an HTTP server on 127.0.0.1 that
publishes a version file and a signed package split by "zip -s": the
launcher's own executable with its version text changed to 1.0.1.33. The
launcher, copied into a scratch folder, is started there with its main
window shown; Help > "Check for update" is clicked, the question answered
Yes, "Application updated." acknowledged, and the launcher ends. The folder
then holds the new executable under the launcher's name and the old one as
"Old_Kovra_Launcher", byte for byte. The new executable is started, and its
own Help > "Check for update" says "You have the latest version 1.0.1.33".

Exit status: 0 passed, 1 failed, 77 a needed tool is missing (skipped).
"""

import csv
import functools
import http.server
import io
import os
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, os.pardir, os.pardir))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e"))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e_catalogue"))
from kovra_x import (TOOLS, run_suites, Failure, Launcher, close_menus, normalise,  # noqa: E402
                     ocr_window, step, tray_icon, wait_for)
from e2e_catalogue import Ui  # noqa: E402
from e2e_launcher import main_window, map_state  # noqa: E402

OLD, NEW = b"1.0.1.32", b"1.0.1.33"


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(root):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=root))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def publish(workdir, binary):
    """The server's folder, and the new executable's bytes."""
    with open(binary, "rb") as f:
        old = f.read()
    if old.count(OLD) < 1:
        raise Failure("the launcher does not hold its version text %r" % OLD)
    new = old.replace(OLD, NEW)
    pkg = os.path.join(workdir, "package")
    os.makedirs(pkg)
    exe = os.path.join(pkg, "Kovra_Launcher")
    with open(exe, "wb") as f:
        f.write(new)
    os.chmod(exe, 0o755)
    subprocess.run(["zip", "-q", "-s", "4m", "Launcher.zip", "Kovra_Launcher"], cwd=pkg, check=True, timeout=300)
    os.remove(exe)
    parts = sorted(name for name in os.listdir(pkg) if name.startswith("Launcher.z"))
    if len(parts) < 3:
        raise Failure("zip -s made only %r" % parts)
    script = os.path.join(SOURCE, "scripts", "update-signing.sh")
    key = os.path.join(workdir, "update-key.pem")
    public = subprocess.run(["bash", script, "keygen", key], check=True, capture_output=True, timeout=60)
    subprocess.run(["bash", script, "sign", key, pkg], check=True, capture_output=True, timeout=120)
    step("package: %s, signed" % ", ".join(sorted(os.listdir(pkg))))
    root = os.path.join(workdir, "server")
    os.makedirs(os.path.join(root, "Kovra_Licence"))
    shutil.copytree(pkg, os.path.join(root, "Downloads", "Launcher"))
    with open(os.path.join(root, "Kovra_Licence", "Kovra_App_Version.txt"), "wb") as f:
        f.write(b"Other_App=9000000\r\nKovra_Launcher=1000133\r\n")
    return root, public.stdout.decode().strip(), old, new


def words(session, shot, window, height):
    """Single words of a strip at the top of a window, with screen centres."""
    crop = shot[:-4] + "-strip.png"
    session.run("convert", shot, "-crop", "%dx%d+%d+%d" % (window.width, height, window.x, window.y), "+repage",
                "-colorspace", "Gray", "-resize", "300%", crop, timeout=30)
    tsv = session.run("tesseract", crop, "-", "--psm", "6", "tsv", timeout=60)
    found = []
    for row in csv.DictReader(io.StringIO(tsv), delimiter="\t", quoting=csv.QUOTE_NONE):
        if row.get("level") == "5" and row.get("text", "").strip():
            x = window.x + (int(row["left"]) + int(row["width"]) // 2) // 3
            y = window.y + (int(row["top"]) + int(row["height"]) // 2) // 3
            found.append((row["text"], x, y))
    return found


def check_for_update(ui, session, launcher):
    """Help > "Check for update" in the shown main window."""
    main = wait_for(lambda: main_window(session, launcher), "the main window")
    wait_for(lambda: map_state(session, main.id) == "IsViewable", "the main window on screen")
    time.sleep(1.0)
    found = words(session, ui.shot("main-window"), main, 40)
    helps = [(x, y) for text, x, y in found if normalise(text) == "help"]
    if not helps:
        raise Failure("no \"Help\" in the menu bar; read %r" % [t for t, _, _ in found])
    before = {w.id for w in launcher.popups()}
    session.click(*helps[0])
    menu = wait_for(lambda: next((w for w in launcher.popups() if w.id not in before), None), "the Help menu")
    launcher.menus.add(menu.id)
    lines = ui.read_menu(menu, "help-menu")
    entry = ui.expect(lines, "Check for update", "the Help menu")
    session.click(*entry.center())
    step('clicked Help > "Check for update"')
    return main


def next_box(session, launcher, main, seen, what, timeout=60.0):
    def box():
        for w in launcher.dialogs():
            if w.id != main.id and w.id not in seen:
                name = session.run("xdotool", "getwindowname", str(w.id), check=False).strip()
                if name.startswith("Launcher"):
                    return w
        return None
    w = wait_for(box, what, timeout)
    seen.add(w.id)
    time.sleep(0.5)
    return w


def answer(session, window, key):
    session.run("xdotool", "windowfocus", "--sync", str(window.id), check=False)
    session.key(key)


def read_box(ui, session, window, name):
    lines = ocr_window(session, window, ui.shot(name), name)
    text = " ".join(line.text for line in lines)
    print("read %s: %r" % (name, text), flush=True)
    return normalise(text)


def suite(session, args, workdir):
    root, public_key, old, new = publish(workdir, args.launcher)
    server = serve(root)
    folder = os.path.join(workdir, "Kovra Launcher")
    os.makedirs(folder)
    with open(os.path.join(folder, "Config.ini"), "wb") as f:
        f.write(b"[Basic]\r\nStartMinimized=0\r\n[Advanced]\r\nUpdateServerURL=http://127.0.0.1:%d\r\n"
                b"UpdatePublicKey=%s\r\n" % (server.server_address[1], public_key.encode()))
    exe = os.path.join(folder, "Kovra_Launcher")
    launcher = Launcher(session, folder, args.launcher)
    try:
        wait_for(lambda: tray_icon(session, launcher), "the tray icon inside trayer's panel")
        ui = Ui(session, launcher, args.artifacts, "update")
        main = check_for_update(ui, session, launcher)
        seen = set()
        question = next_box(session, launcher, main, seen, "the question about the new version")
        if "newversionofapplicationisavailable" not in read_box(ui, session, question, "question"):
            raise Failure("the first box is not the question about the new version")
        answer(session, question, "alt+y")
        step("answered Yes")
        done = next_box(session, launcher, main, seen, '"Application updated."', 180.0)
        if "applicationupdated" not in read_box(ui, session, done, "updated"):
            raise Failure('the box after the download does not say "Application updated."')
        answer(session, done, "Return")
        wait_for(lambda: not launcher.alive(), "the launcher to end after the update", 30.0)
        step("the launcher ended with status %s" % launcher.proc.returncode)
        if launcher.proc.returncode != 0:
            raise Failure("the launcher ended with status %s" % launcher.proc.returncode)
    finally:
        close_menus(session, launcher)
        launcher.close()

    with open(exe, "rb") as f:
        if f.read() != new:
            raise Failure("Kovra_Launcher is not the package's executable")
    with open(os.path.join(folder, "Old_Kovra_Launcher"), "rb") as f:
        if f.read() != old:
            raise Failure("Old_Kovra_Launcher is not the old executable")
    if not os.access(exe, os.X_OK):
        raise Failure("the new Kovra_Launcher is not executable")
    step("Kovra_Launcher is the new executable, Old_Kovra_Launcher the old one, byte for byte")

    launcher = Launcher(session, folder, args.launcher, name="launcher-new")
    try:
        wait_for(lambda: tray_icon(session, launcher), "the new launcher's tray icon")
        ui = Ui(session, launcher, args.artifacts, "update-new")
        main = check_for_update(ui, session, launcher)
        box = next_box(session, launcher, main, set(), "the new launcher's answer")
        text = read_box(ui, session, box, "latest")
        if normalise("You have the latest version 1.0.1.33") not in text:
            raise Failure("the new launcher does not report 1.0.1.33: %r" % text)
        step('the new launcher says "You have the latest version 1.0.1.33"')
        answer(session, box, "Return")
    finally:
        close_menus(session, launcher)
        launcher.close()
        server.shutdown()


def main():
    return run_suites(__doc__, {"update": suite}, tools=TOOLS + ["zip", "openssl"], time_limit=400,
                      errors=(subprocess.CalledProcessError,))


if __name__ == "__main__":
    sys.exit(main())
