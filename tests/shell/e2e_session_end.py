#!/usr/bin/env python3
"""End of a desktop session, on the real program.

The launcher is copied into a scratch folder with a "Config.ini" that asks
for the automatic backup and leaves most keys out, started on Qt's offscreen
platform with a runtime folder of its own, and sent SIGTERM once it holds
its single-instance lock (it has then passed its first activation). It must
end by itself, as Exit ends it: an archive in Backups/ holding the settings
as they were, then "Config.ini" written with every key. A second copy
started meanwhile ends with its message and writes nothing.

Exit status: 0 passed, 1 failed.
"""

import argparse
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

BEFORE = b"[Basic]\r\nAutoBackUpOnExit=1\r\nRecentItemsCount=7\r\n"
KEYS = [b"AutoBackUpOnExit=1", b"StartMinimized=", b"ImediateUpdate=", b"RunAsAdmin=", b"HotKey=Alt+Q",
        b"RecentItemsCount=7", b"GroupItems=", b"FileName="]


def lock_held(path):
    """Whether another process holds the flock on path."""
    try:
        fd = os.open(path, os.O_RDWR)
    except OSError:
        return False
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        fcntl.flock(fd, fcntl.LOCK_UN)
        return False
    except OSError:
        return True
    finally:
        os.close(fd)


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    os.makedirs(args.artifacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="kovra-session-end-")
    failures = []
    try:
        program = os.path.join(work, "program")
        runtime = os.path.join(work, "runtime")
        os.makedirs(program)
        os.makedirs(runtime, mode=0o700)
        launcher = os.path.join(program, "Kovra_Launcher")
        shutil.copy2(args.launcher, launcher)
        config = os.path.join(program, "Config.ini")
        with open(config, "wb") as f:
            f.write(BEFORE)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(work, "config"))
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        log = open(os.path.join(args.artifacts, "launcher.log"), "wb")
        proc = subprocess.Popen([launcher], cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT)
        def holds_lock():
            return any(lock_held(os.path.join(runtime, name)) for name in os.listdir(runtime)
                       if name.startswith("Kovra_Launcher") and name.endswith(".lock"))

        if not wait_for(holds_lock, 60):
            failures.append("the launcher never took its single-instance lock")
        else:
            # A second copy: its message box is answered by nobody, so it is
            # ended the way the desktop would end it.
            second = subprocess.Popen([launcher], cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT)
            time.sleep(1.0)
            second.send_signal(signal.SIGTERM)
            try:
                second.wait(30)
            except subprocess.TimeoutExpired:
                second.kill()
                failures.append("the second copy did not end on SIGTERM")
            with open(config, "rb") as f:
                if f.read() != BEFORE:
                    failures.append("the second copy wrote Config.ini")
            if os.path.exists(os.path.join(program, "Backups")):
                failures.append("the second copy made a backup")

            proc.send_signal(signal.SIGTERM)
        try:
            code = proc.wait(30)
            if code != 0:
                failures.append("the launcher ended with status %d" % code)
        except subprocess.TimeoutExpired:
            proc.kill()
            failures.append("the launcher did not end on SIGTERM")
        log.close()
        with open(config, "rb") as f:
            after = f.read()
        for key in KEYS:
            if key not in after:
                failures.append("Config.ini lacks %r after SIGTERM: %r" % (key, after))
        backups = os.path.join(program, "Backups")
        archives = sorted(os.listdir(backups)) if os.path.isdir(backups) else []
        if len(archives) != 1:
            failures.append("expected one automatic backup, found %r" % archives)
        else:
            with zipfile.ZipFile(os.path.join(backups, archives[0])) as archive:
                if archive.read("Config.ini") != BEFORE:
                    failures.append("the backup does not hold Config.ini as it was before the end")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure, flush=True)
    print("PASS" if not failures else "FAILED", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
