"""Helpers for driving the launcher in a real X server.

Xvfb on a free display (it picks one: -displayfd), trayer as the tray host,
xdotool for keys and the pointer, xwininfo to look at windows, ImageMagick
for screenshots and tesseract to read menu captions back from them.
"""

import argparse
import csv
import ctypes
import difflib
import io
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

TOOLS = ["Xvfb", "trayer", "xdotool", "xwininfo", "import", "convert", "tesseract"]
WAIT = 20.0  # seconds; generous, the machine may be busy building


class Failure(Exception):
    pass


class Stopped(BaseException):
    """Time is up or the runner asked us to end: not caught where a
    Failure is expected and retried."""


def _end_with_test():
    """In a child before exec: killed when the test process ends, however
    it ends (a time-out of the test runner kills without asking)."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, 9)  # PR_SET_PDEATHSIG, SIGKILL
    except Exception:
        pass


def step(text):
    print("ok:", text, flush=True)


def missing_tools():
    return [tool for tool in TOOLS if not shutil.which(tool)]


def wait_for(predicate, what, timeout=WAIT, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def end_process(proc, timeout=10):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Window:
    def __init__(self, wid, x, y, width, height, viewable, override):
        self.id, self.x, self.y = wid, x, y
        self.width, self.height = width, height
        self.viewable, self.override = viewable, override

    def contains(self, x, y):
        return self.x <= x < self.x + self.width and self.y <= y < self.y + self.height

    def __repr__(self):
        return "0x%x %dx%d+%d+%d%s%s" % (self.id, self.width, self.height, self.x, self.y,
                                         " viewable" if self.viewable else "",
                                         " override-redirect" if self.override else "")


class XSession:
    """Xvfb with trayer on it; every child it starts is ended by close()."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.log = open(os.path.join(workdir, "x.log"), "wb")
        self.xvfb = self.trayer = None
        home = os.path.join(workdir, "home")
        runtime = os.path.join(workdir, "runtime")
        os.makedirs(home, exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.base_env = {k: v for k, v in os.environ.items()
                         if k not in ("WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XAUTHORITY", "QT_QPA_PLATFORM",
                                      "XDG_CONFIG_HOME", "XDG_DATA_HOME", "SESSION_MANAGER",
                                      "DBUS_SESSION_BUS_ADDRESS")}
        self.base_env.update(HOME=home, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
        # Two tests starting servers at once, or a server ending while another
        # starts, can leave a display whose socket nobody answers on: start
        # again on another display rather than fail the test.
        attempts = 3
        for attempt in range(1, attempts + 1):
            try:
                self._start_server()
                self._start_trayer()
                break
            except Failure as failure:
                step("X session attempt %d failed: %s" % (attempt, failure))
                self._end_children()
                if attempt == attempts:
                    raise
        step("Xvfb on %s with trayer (panel 0x%x)" % (self.display, self.panel))

    def _start_server(self):
        read_end, write_end = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                preexec_fn=_end_with_test)
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + WAIT
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
                if not ready:
                    raise Failure("Xvfb did not report its display")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise Failure("Xvfb ended before it reported a display")
                number += chunk
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.display = ":" + number.decode().strip()
        self.env = dict(self.base_env, DISPLAY=self.display)
        wait_for(self._server_answers, "Xvfb on %s to answer" % self.display, timeout=10, interval=0.2)

    def _server_answers(self):
        if self.xvfb.poll() is not None:
            raise Failure("Xvfb on %s ended (status %s)" % (self.display, self.xvfb.returncode))
        return subprocess.run(["xdpyinfo"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=10).returncode == 0

    def _start_trayer(self):
        self.trayer = subprocess.Popen(
            ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
             "--transparent", "false", "--tint", "0x808080", "--SetDockType", "true"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log, preexec_fn=_end_with_test)

        def panel():
            if self.trayer.poll() is not None:
                raise Failure("trayer ended (status %s) on %s" % (self.trayer.returncode, self.display))
            return self.find_panel()
        self.panel = wait_for(panel, "the trayer panel")

    def start_bus(self):
        """A private session bus for this session's programs; close() ends it."""
        out = subprocess.run(["dbus-daemon", "--session", "--print-address=1", "--print-pid=1", "--fork"],
                             env=self.env, stdin=subprocess.DEVNULL, capture_output=True, check=True,
                             timeout=10).stdout.decode().split()
        self.bus_pid = int(out[1])
        self.base_env["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"] = out[0]
        step("private session bus %s" % out[0])

    def _end_children(self):
        for proc in (self.trayer, self.xvfb):
            if proc is not None:
                end_process(proc, 5)
        self.trayer = self.xvfb = None
        if getattr(self, "bus_pid", None):
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            self.bus_pid = None

    def close(self):
        self._end_children()
        self.log.close()

    def run(self, *args, check=True, timeout=10):
        try:
            result = subprocess.run(list(args), env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                                    timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not finish within %d seconds" % (" ".join(args), timeout))
        if check and result.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace")))
        return result.stdout.decode(errors="replace")

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "60", *keys)

    def pointer(self):
        values = dict(part.split(":", 1) for part in self.run("xdotool", "getmouselocation").split() if ":" in part)
        return int(values["x"]), int(values["y"])

    def move(self, x, y):
        # --sync waits for the pointer to move, which never happens when it
        # is there already.
        if self.pointer() != (int(x), int(y)):
            self.run("xdotool", "mousemove", "--sync", str(int(x)), str(int(y)))

    def click(self, x, y):
        self.move(x, y)
        self.run("xdotool", "click", "1")

    def tree(self):
        """(depth, id, text) for every window below the root."""
        # A window that goes away while xwininfo walks the tree (a balloon,
        # a closing menu) makes it fail with BadDrawable: walk it again.
        for attempt in range(5):
            try:
                result = self.run("xwininfo", "-root", "-tree")
                break
            except Failure:
                if attempt == 4:
                    raise
                time.sleep(0.05)
        lines = []
        for line in result.splitlines():
            stripped = line.lstrip()
            if stripped.startswith("0x"):
                lines.append(((len(line) - len(stripped)) // 3, int(stripped.split()[0], 16), stripped))
        return lines

    def find_panel(self):
        for _, wid, text in self.tree():
            if '("panel" "trayer")' in text:
                return wid
        return None

    def subtree(self, root_id):
        lines, found, depth0 = self.tree(), [], None
        for depth, wid, _ in lines:
            if depth0 is not None:
                if depth <= depth0:
                    break
                found.append(wid)
            elif wid == root_id:
                depth0 = depth
        return found

    def window(self, wid):
        try:
            text = self.run("xwininfo", "-id", str(wid))
        except (Failure, subprocess.TimeoutExpired):
            return None  # gone meanwhile
        values = {}
        for line in text.splitlines():
            if ":" in line:
                name, _, value = line.partition(":")
                values[name.strip()] = value.strip()
        try:
            return Window(wid, int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                          int(values["Width"]), int(values["Height"]),
                          values.get("Map State") == "IsViewable",
                          values.get("Override Redirect State") == "yes")
        except (KeyError, ValueError):
            return None

    def top_level(self):
        ids = [wid for depth, wid, _ in self.tree() if depth == 1]
        return [w for w in (self.window(wid) for wid in ids) if w]

    def windows_of(self, pid):
        out = self.run("xdotool", "search", "--all", "--pid", str(pid), check=False)
        return {int(word) for word in out.split()}

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.run("import", "-window", "root", path, timeout=30)
        print("screenshot:", path, flush=True)
        return path


class Launcher:
    """The launcher binary copied into a folder of its own (its settings
    files live beside the executable), started there."""

    def __init__(self, session, folder, binary, name="launcher", args=()):
        self.session = session
        os.makedirs(folder, exist_ok=True)
        self.exe = os.path.join(folder, "Kovra_Launcher")
        if not os.path.exists(self.exe):
            shutil.copy2(binary, self.exe)
        self.log_path = os.path.join(session.workdir, name + ".log")
        self.log = open(self.log_path, "ab")
        self.menus = set()  # menu windows the test opened
        self.proc = subprocess.Popen([self.exe] + list(args), cwd=folder, env=session.env, stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=self.log, start_new_session=True,
                                     preexec_fn=_end_with_test)

    def alive(self):
        return self.proc.poll() is None

    def windows(self):
        return self.session.windows_of(self.proc.pid)

    def popups(self):
        """The launcher's viewable override-redirect windows (menus, balloons)."""
        mine = self.windows()
        return [w for w in self.session.top_level() if w.viewable and w.override and w.id in mine]

    def dialogs(self):
        """The launcher's viewable managed top-level windows."""
        mine = self.windows()
        return [w for w in self.session.top_level() if w.viewable and not w.override and w.id in mine]

    def close(self):
        if self.proc.poll() is None:
            # The whole session: programs the launcher started end with it.
            try:
                os.killpg(self.proc.pid, 15)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, 9)
                self.proc.wait()
        self.log.close()


def tray_icon(session, launcher):
    mine = launcher.windows()
    embedded = [wid for wid in session.subtree(session.panel) if wid in mine]
    return embedded[0] if embedded else None


def open_menu_at(session, launcher, x, y):
    """Alt+Q with the pointer at (x, y); returns the tray menu's window."""
    session.move(x, y)
    before = {w.id for w in launcher.popups()}
    session.key("alt+q")

    def at_pointer():
        # The tray balloon is a pop-up too; the menu is the one at the pointer.
        for w in launcher.popups():
            if w.id not in before and w.contains(x, y) and abs(w.x - x) <= 10 and abs(w.y - y) <= 10:
                return w
        return None

    # While the launcher rebuilds its list the hot key is ignored on purpose;
    # like a user, press again after a moment.
    deadline = time.monotonic() + 3 * WAIT
    menu = None
    while menu is None:
        try:
            menu = wait_for(at_pointer, "the tray menu at the pointer after Alt+Q", 3.0)
        except Failure as failure:
            if time.monotonic() > deadline:
                raise Failure("%s; pop-ups: %r" % (failure, launcher.popups()))
            session.key("alt+q")
    launcher.menus.add(menu.id)
    step("Alt+Q opens the tray menu at the pointer: %r" % menu)
    return menu


def close_menus(session, launcher):
    """Escape until every menu the test opened is closed."""
    def open_menus():
        return [w for w in (session.window(wid) for wid in launcher.menus) if w and w.viewable]

    for _ in range(8):
        if not open_menus():
            launcher.menus.clear()
            return
        session.key("Escape")
        time.sleep(0.3)
    left = open_menus()
    if left:
        raise Failure("the menus did not close on Escape: %r" % left)
    launcher.menus.clear()


# ---------------------------------------------------------------- reading text

_CONFUSABLE = str.maketrans({"|": "l", "{": "[", "(": "[", "}": "]", ")": "]", "—": "-", "–": "-",
                             "~": "-", "_": "", "’": "'", "‘": "'", "`": "'"})


def normalise(text):
    """Letter case, blanks and the marks OCR tends to confuse do not count."""
    text = text.lower().translate(_CONFUSABLE)
    return re.sub(r"\s+", "", text)


class OcrLine:
    def __init__(self, text, left, top, width, height):
        self.text, self.left, self.top, self.width, self.height = text, left, top, width, height

    def center(self):
        return self.left + self.width // 2, self.top + self.height // 2

    def __repr__(self):
        return "%r@%d,%d" % (self.text, self.left, self.top)


SCALE = 3


# A menu entry's picture sits left of its caption and a sub-menu's arrow
# right of it; OCR reads both as stray marks, so they are cut off.
MENU_MARGINS = (26, 22)


def _ocr_lines(session, crop, x0, y0):
    tsv = session.run("tesseract", crop, "-", "--psm", "6", "tsv", timeout=60)
    lines = {}
    for row in csv.DictReader(io.StringIO(tsv), delimiter="\t", quoting=csv.QUOTE_NONE):
        if row.get("level") != "5" or not row.get("text", "").strip():
            continue
        key = (row["block_num"], row["par_num"], row["line_num"])
        left, top = int(row["left"]), int(row["top"])
        right, bottom = left + int(row["width"]), top + int(row["height"])
        if key in lines:
            text, l0, t0, r0, b0 = lines[key]
            lines[key] = (text + " " + row["text"], min(l0, left), min(t0, top), max(r0, right), max(b0, bottom))
        else:
            lines[key] = (row["text"], left, top, right, bottom)
    return [OcrLine(text, x0 + left // SCALE, y0 + top // SCALE, (right - left) // SCALE, (bottom - top) // SCALE)
            for text, left, top, right, bottom in lines.values()]


def ocr_window(session, window, shot, name, margins=(0, 0)):
    """The text lines of a window as they are on screen, with their screen
    positions. The crop is scaled up (OCR reads small menu fonts poorly).
    Faint (disabled) captions are read from a second, black-and-white crop
    and added where the first one found nothing; the first read is better
    for everything else (highlighted entries, anti-aliased text)."""
    base = os.path.splitext(shot)[0] + "-" + name
    left_cut, right_cut = margins
    x0 = window.x + left_cut
    geometry = "%dx%d+%d+%d" % (window.width - left_cut - right_cut, window.height, x0, window.y)
    crop, faint = base + ".png", base + "-faint.png"
    for path, extra in ((crop, []), (faint, ["-threshold", "90%"])):
        session.run("convert", shot, "-crop", geometry, "+repage", "-colorspace", "Gray", *extra,
                    "-resize", "%d%%" % (SCALE * 100), path, timeout=30)
    result = _ocr_lines(session, crop, x0, window.y)
    for line in _ocr_lines(session, faint, x0, window.y):
        middle = line.top + line.height // 2
        if not any(other.top <= middle < other.top + max(other.height, 1) for other in result):
            result.append(line)
    result.sort(key=lambda line: line.top)
    return result


def find_line(lines, caption):
    """The OCR line that reads as caption: equal once normalised, or nearly
    equal for longer captions (one misread mark); None when it is not there."""
    want = normalise(caption)
    best, best_ratio = None, 0.0
    for line in lines:
        got = normalise(line.text)
        # A menu line may carry a picture read as a stray mark before the text.
        if got == want or (got.endswith(want) and len(got) - len(want) <= 2):
            return line
        ratio = difflib.SequenceMatcher(None, got, want).ratio()
        if ratio > best_ratio:
            best, best_ratio = line, ratio
    if len(want) >= 10 and best_ratio >= 0.92:
        return best
    return None


def expect_line(lines, caption, where):
    """The OCR line that reads as caption; a Failure naming what was read
    when there is none."""
    line = find_line(lines, caption)
    if line is None:
        raise Failure("%r is not in %s; read: %r" % (caption, where, [l.text for l in lines]))
    step("%r is in %s" % (caption, where))
    return line


def focus(session, window):
    """There is no window manager: the pointer goes over the window and the
    input focus is set on it."""
    session.move(window.x + window.width // 2, window.y + 12)
    session.run("xdotool", "windowfocus", "--sync", str(window.id), check=False)


def close_with_return(session, launcher, window, what):
    """Return on a dialog (its default button) until it closes; a key
    press may land before the focus does, so up to three."""
    for _ in range(3):
        focus(session, window)
        session.key("Return")
        try:
            wait_for(lambda: window.id not in {w.id for w in launcher.dialogs()}, what + " to close", 5.0)
            return
        except Failure:
            continue
    raise Failure("%s did not close on Return" % what)


def report_failure(session, failure, picture, workdir):
    """Prints why a suite failed, saves a picture of the screen, and shows
    the end of every log the run wrote."""
    print("FAILED:", failure, flush=True)
    if session:
        try:
            session.screenshot(picture)
        except Exception as e:  # the failure report matters more than the picture
            print("no screenshot:", e)
    for name in sorted(os.listdir(workdir)):
        if name.endswith(".log"):
            with open(os.path.join(workdir, name), errors="replace") as f:
                print("---- %s ----\n%s" % (name, f.read()[-4000:]))


def run_suites(description, suites, options=(), tools=TOOLS, prefix="kovra-e2e-", time_limit=270, errors=()):
    """The command line of an end-to-end test program; returns its exit
    status: 0 passed, 1 failed, 77 a needed tool is missing.

    suites maps a name to a function(session, args, workdir). With more than
    one, the first argument names the one to run; a single suite takes none.
    options are further required options, passed on in args; errors are
    further exception types that count as a failure of the suite."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    if len(suites) > 1:
        parser.add_argument("suite", choices=list(suites))
    parser.add_argument("--launcher", required=True)
    for option in options:
        parser.add_argument(option, required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    parser.add_argument("--time-limit", type=int, default=time_limit, help="seconds before the test gives up")
    args = parser.parse_args()
    if len(suites) == 1:
        args.suite = next(iter(suites))

    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        print("skipped: not installed:", " ".join(missing), "(run scripts/setup.sh)")
        return 77
    args.artifacts = os.path.abspath(args.artifacts)
    os.makedirs(args.artifacts, exist_ok=True)
    # Pictures of an earlier run would pass for this run's.
    for name in os.listdir(args.artifacts):
        if name.startswith((args.suite + "-", "failed-%s." % args.suite)) and name.endswith(".png"):
            os.remove(os.path.join(args.artifacts, name))

    # Fail (and clean up) before the test runner's time-out kills us, and
    # clean up when it asks us to end.
    def give_up(signum, _frame):
        raise Stopped("the test was stopped (signal %d)" % signum)

    signal.signal(signal.SIGALRM, give_up)
    signal.signal(signal.SIGTERM, give_up)
    signal.alarm(args.time_limit)

    workdir = tempfile.mkdtemp(prefix="%s%s-" % (prefix, args.suite))
    session = None
    try:
        session = XSession(workdir)
        suites[args.suite](session, args, workdir)
        print("passed:", args.suite)
        return 0
    except (Failure, Stopped) + tuple(errors) as failure:
        report_failure(session, failure, os.path.join(args.artifacts, "failed-%s.png" % args.suite), workdir)
        return 1
    finally:
        signal.alarm(0)
        if session:
            session.close()
        if args.keep:
            print("kept:", workdir)
        else:
            shutil.rmtree(workdir, ignore_errors=True)
