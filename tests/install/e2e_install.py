#!/usr/bin/env python3
"""Installing the launcher, as a user or a distribution would.

1. `cmake --install` into a fresh prefix puts exactly the executable, the
   desktop entry, the icon (SVG and PNG sizes) and the AppStream metadata
   there; the entry passes desktop-file-validate, the metadata
   `appstreamcli validate --no-net`, and the installed program answers
   --help.
2. CPack builds the Debian package; lintian finds no error in it.
3. As root, where the package is not installed already: apt-get installs the
   package file, the installed launcher starts in an X session with a tray,
   docks its icon and, ended as a session ends, writes its settings into the
   user's data folder (never beside /usr/bin/kovra-launcher); apt-get purge
   removes every file the package brought.

Exit status: 0 passed, 1 failed, 77 a needed tool is missing or not root.
"""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import kovra_x  # noqa: E402
from kovra_x import Failure, step, wait_for  # noqa: E402

APP_ID = "org.kovra.Launcher"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
EXPECTED = sorted(
    ["bin/kovra-launcher", "share/applications/%s.desktop" % APP_ID,
     "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID, "share/metainfo/%s.metainfo.xml" % APP_ID]
    + ["share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in ICON_SIZES])
PACKAGE = "kovra-launcher"


def run(*command, check=True, env=None, timeout=300):
    result = subprocess.run(list(command), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=env, timeout=timeout)
    if check and result.returncode != 0:
        raise Failure("%s ended with %d:\n%s" % (" ".join(command), result.returncode,
                                                 result.stdout.decode(errors="replace")[-3000:]))
    return result.stdout.decode(errors="replace")


def files_below(folder):
    found = []
    for root, _dirs, files in os.walk(folder):
        for name in files:
            found.append(os.path.relpath(os.path.join(root, name), folder))
    return sorted(found)


def check_prefix_install(build, workdir):
    prefix = os.path.join(workdir, "prefix")
    run("cmake", "--install", build, "--prefix", prefix)
    got = files_below(prefix)
    if got != EXPECTED:
        raise Failure("cmake --install put %s, expected %s" % (got, EXPECTED))
    step("cmake --install puts exactly %d files" % len(got))
    run("desktop-file-validate", os.path.join(prefix, "share/applications/%s.desktop" % APP_ID))
    step("the desktop entry passes desktop-file-validate")
    run("appstreamcli", "validate", "--no-net", os.path.join(prefix, "share/metainfo/%s.metainfo.xml" % APP_ID))
    step("the AppStream metadata passes appstreamcli validate --no-net")
    usage = run(os.path.join(prefix, "bin/kovra-launcher"), "--help")
    if "--menu" not in usage or "--find" not in usage:
        raise Failure("--help does not list --menu and --find:\n" + usage)
    step("the installed program answers --help")


def build_package(build, workdir):
    out = os.path.join(workdir, "package")
    run("cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out)
    debs = [n for n in os.listdir(out) if n.startswith(PACKAGE + "_") and n.endswith(".deb")]
    if len(debs) != 1:
        raise Failure("cpack made %s" % os.listdir(out))
    deb = os.path.join(out, debs[0])
    report = run("lintian", "--tag-display-limit", "0", deb, check=False)
    errors = [line for line in report.splitlines() if line.startswith("E:")]
    if errors:
        raise Failure("lintian reports errors:\n" + "\n".join(errors))
    step("%s built, lintian reports no error (%d other lines)" % (debs[0], len(report.splitlines())))
    return deb


def installed():
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", PACKAGE], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    return result.returncode == 0 and b"install ok installed" in result.stdout


def apt(*args):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    return run("apt-get", "-y", "-o", "Dpkg::Use-Pty=0", *args, env=env)


def start_installed(session, workdir):
    """The installed launcher in the session: docks its tray icon; ended by
    SIGTERM, it writes Config.ini into the user's data folder."""
    home = session.base_env["HOME"]
    log = open(os.path.join(workdir, "installed.log"), "ab")
    proc = subprocess.Popen(["/usr/bin/kovra-launcher"], cwd=home, env=session.env, stdin=subprocess.DEVNULL,
                            stdout=log, stderr=log, start_new_session=True)
    try:
        def docked():
            if proc.poll() is not None:
                raise Failure("the installed launcher ended (status %s)" % proc.returncode)
            mine = session.windows_of(proc.pid)
            return any(wid in mine for wid in session.subtree(session.panel))
        wait_for(docked, "the installed launcher's tray icon", timeout=20)
        step("the installed launcher runs and docks its tray icon")
        proc.send_signal(signal.SIGTERM)
        proc.wait(20)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        log.close()
    config = os.path.join(home, ".local/share/kovra-launcher/Config.ini")
    if not os.path.isfile(config):
        raise Failure("no settings in the user's data folder (%s)" % config)
    if os.path.exists("/usr/bin/Config.ini"):
        raise Failure("the installed launcher wrote /usr/bin/Config.ini")
    step("the installed launcher keeps its settings in ~/.local/share/kovra-launcher/")


def package(session, args, workdir):
    check_prefix_install(args.build, workdir)
    deb = build_package(args.build, workdir)
    if os.geteuid() != 0:
        step("skipped: installing the package needs root")
        raise SystemExit(77)
    if installed():
        step("skipped: %s is installed on this machine already; it is left alone" % PACKAGE)
        raise SystemExit(77)
    brought = []
    try:
        apt("install", "--no-install-recommends", deb)
        if not installed():
            raise Failure("apt-get install did not install %s" % PACKAGE)
        brought = [p for p in run("dpkg-query", "-L", PACKAGE).splitlines() if os.path.isfile(p)]
        if "/usr/bin/kovra-launcher" not in brought:
            raise Failure("the package holds no /usr/bin/kovra-launcher: %s" % brought)
        step("apt-get installed the package (%d files)" % len(brought))
        start_installed(session, workdir)
    finally:
        if installed():
            apt("purge", PACKAGE)
    left = [p for p in brought if os.path.exists(p)]
    if installed() or left:
        raise Failure("apt-get purge left %s" % (left or "the package installed"))
    step("apt-get purge removed every file of the package")


if __name__ == "__main__":
    sys.exit(kovra_x.run_suites(__doc__, {"package": package}, options=("--build",),
                                tools=list(kovra_x.TOOLS) + ["cpack", "lintian", "desktop-file-validate", "appstreamcli"],
                                prefix="kovra-install-", time_limit=500))
