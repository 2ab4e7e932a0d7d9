"""The report of the Wayland hot-key benchmarks (bench/kwin, bench/sway):
the median beside the X11 figure of bench/RESULTS.md, the machine's load,
and the RESULT line bench/run.sh collects."""

import os
import statistics

HERE = os.path.dirname(os.path.abspath(__file__))


def x11_figure():
    try:
        with open(os.path.join(HERE, "..", "RESULTS.md")) as f:
            for line in f:
                if line.startswith("| tray_hotkey_menu |"):
                    return line.split("|")[2].strip()
    except OSError:
        pass
    return "not measured"


def report(what, result_name, times_ms, catalogue):
    """Prints the figures of times_ms (one per press, in milliseconds)."""
    median = statistics.median(times_ms)
    load = open("/proc/loadavg").read().split()[0]
    print("%s%s: hot key to a visible, focused menu: median %.1f ms, max %.1f ms over %d presses (load %s); "
          "X11 (xdotool to a mapped menu, bench/RESULTS.md): %s"
          % (what, " with 19,200 builds" if catalogue else "", median, max(times_ms), len(times_ms), load,
             x11_figure()))
    print("RESULT %s %.3f s - - - 0.1 %s" % (result_name, median / 1000, load))
