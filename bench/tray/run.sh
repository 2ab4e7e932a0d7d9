#!/usr/bin/env bash
# Start to tray icon and idle memory of the launcher against a bare Qt tray
# program (bench_tray), and the launcher's memory and hot-key menu time with
# a large catalogue (19,200 build archives in 40 Zip Files groups).
#
#   run.sh [rounds=3]
#
# Each program starts in a folder of its own with empty settings and a
# temporary HOME / XDG_CONFIG_HOME / XDG_RUNTIME_DIR, so the user's settings
# stay untouched. Needs Xvfb and trayer unless $DISPLAY already shows a
# trayer panel; xdotool for the hot key. Build folder: $KOVRA_BUILD_DIR or
# build/ (built under /tmp/kovra-build.lock when flock is there).
#
# Besides the readable report, one line per figure for bench/run.sh:
#   RESULT <name> <value> <unit> <peer> <peer value> <ratio> <target> <load>
# ratio = value / peer value, target = the ratio's upper bound; a figure
# without a peer has "-" for peer, peer value and ratio, and its target
# bounds the value itself. load = the 1-minute load average when measured.
# The hot-key figure is the median time from starting "xdotool key alt+q"
# to the menu's window on the screen, less the median time xdotool takes
# to start and run alone.
set -euo pipefail
rounds=${1:-3}
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${KOVRA_BUILD_DIR:-$here/build}

for tool in xdotool xwininfo python3; do
  command -v "$tool" >/dev/null || { echo "tray bench: $tool is not installed (scripts/setup.sh)" >&2; exit 77; }
done

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
lock=()
command -v flock >/dev/null && lock=(flock /tmp/kovra-build.lock)
log=$(mktemp)
if ! "${lock[@]}" cmake --build "$build" --target bench_tray bench_tray_probe kovra-launcher -j"$(nproc)" >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
peer="$build/bench/tray/bench_tray"
probe="$build/bench/tray/bench_tray_probe"
launcher="$build/bin/Kovra_Launcher"

work=$(mktemp -d "${TMPDIR:-/tmp}/kovra-bench-tray.XXXXXX")
# shellcheck source=../../scripts/virtual-desktop.sh
. "$here/scripts/virtual-desktop.sh"
kovra_end_on_exit "$work"
panel=
if [[ -n "${DISPLAY:-}" ]]; then
  panel=$(kovra_tray_panel)
fi
if [[ -z "$panel" ]]; then
  for tool in Xvfb trayer; do
    command -v "$tool" >/dev/null || { echo "tray bench: $tool is not installed (scripts/setup.sh)" >&2; exit 77; }
  done
  kovra_start_xvfb "$work" "tray bench" || exit 1
fi

# The programs see a fresh desktop session of their own.
mkdir -p "$work/home/.config" "$work/home/.local/share" "$work/runtime"
chmod 700 "$work/runtime"
unset WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME XDG_DATA_HOME
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb

if [[ -z "$panel" ]]; then
  kovra_start_trayer "$work" "tray bench" || exit 1
  panel=$(kovra_tray_panel)
fi

# The launcher keeps its settings beside its executable: one copy with an
# empty folder, one with the catalogue's groups.
mkdir -p "$work/empty" "$work/catalogue"
cp "$launcher" "$work/empty/Kovra_Launcher"
cp "$launcher" "$work/catalogue/Kovra_Launcher"
python3 "$(dirname "$0")/make_catalogue.py" "$work/catalogue" "$work/builds"

load() { cut -d' ' -f1 /proc/loadavg; }

# probe <name> <folder> [extra probe options] -- program: appends "key value"
# lines to $work/<name>.<round>.
measure() {
  local name=$1 folder=$2
  shift 2
  "$probe" --panel "$panel" --log "$work/$name.log" --cwd "$folder" "$@" >"$work/$name.$round" ||
    { echo "tray bench: measuring $name failed" >&2; tail -20 "$work/$name.log" >&2; exit 1; }
  echo "load $(load)" >>"$work/$name.$round"
}

for round in $(seq "$rounds"); do
  measure peer "$work" --settle 3 -- "$peer"
  measure window "$work" --settle 3 -- "$peer" --window
  measure empty "$work/empty" --settle 3 -- "$work/empty/Kovra_Launcher"
  measure catalogue "$work/catalogue" --settle 3 --hotkey 5 -- "$work/catalogue/Kovra_Launcher"
done

# median <name> <key>: the median over the rounds.
median() {
  cat "$work/$1".[0-9]* | awk -v k="$2" '$1 == k { print $2 }' | sort -g |
    awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'
}

python3 - "$(median peer embedded_ms)" "$(median empty embedded_ms)" "$(median catalogue embedded_ms)" \
  "$(median peer rss_kb)" "$(median empty rss_kb)" "$(median catalogue rss_kb)" \
  "$(median peer pss_kb)" "$(median empty pss_kb)" "$(median catalogue pss_kb)" \
  "$(median catalogue hotkey_median_ms)" "$(median catalogue hotkey_max_ms)" "$(median catalogue hotkey_first_ms)" \
  "$(median catalogue rss_after_menu_kb)" "$(median catalogue hotkey_tool_ms)" \
  "$(median peer load)" "$(median empty load)" "$(median catalogue load)" "$rounds" \
  "$(median window rss_kb)" "$(median window pss_kb)" <<'PY'
import sys
(peer_ms, empty_ms, cat_ms, peer_rss, empty_rss, cat_rss, peer_pss, empty_pss, cat_pss,
 hot_med, hot_max, hot_first, cat_rss_menu, hot_tool, peer_load, empty_load, cat_load, rounds,
 win_rss, win_pss) = sys.argv[1:]
f = float
print("tray bench (median of %s rounds; memory after the program settled)" % rounds)
print("  start to tray icon: launcher %.0f ms, bare tray %.0f ms, ratio %.2f  (load %s)"
      % (f(empty_ms), f(peer_ms), f(empty_ms) / f(peer_ms), empty_load))
print("  idle memory, no groups: launcher RSS %.1f MB / Pss %.1f MB; bare tray RSS %.1f MB / Pss %.1f MB"
      % (f(empty_rss) / 1024, f(empty_pss) / 1024, f(peer_rss) / 1024, f(peer_pss) / 1024))
print("    ratio RSS %.2f, Pss %.2f (target <= 1.2)  (load %s)"
      % (f(empty_rss) / f(peer_rss), f(empty_pss) / f(peer_pss), empty_load))
print("    the bare tray program with a main window built and shown minimized with a progress dialog at start"
      " (as the launcher's start does): RSS %.1f MB / Pss %.1f MB; launcher's ratio to it RSS %.2f, Pss %.2f"
      % (f(win_rss) / 1024, f(win_pss) / 1024, f(empty_rss) / f(win_rss), f(empty_pss) / f(win_pss)))
print("  idle memory, 19,200 archives in 40 groups: RSS %.1f MB / Pss %.1f MB (%.1f MB RSS after the menu was shown)"
      % (f(cat_rss) / 1024, f(cat_pss) / 1024, f(cat_rss_menu) / 1024))
print("    ratio to no groups: RSS %.2f, Pss %.2f (target <= 1.5)  (load %s)"
      % (f(cat_rss) / f(empty_rss), f(cat_pss) / f(empty_pss), cat_load))
print("  hot key to tray menu with that catalogue: median %.1f ms, max %.1f ms, first %.1f ms, each including"
      % (f(hot_med), f(hot_max), f(hot_first)))
print("    %.1f ms for starting xdotool; without it %.1f ms (target <= 100 ms)  (load %s)"
      % (f(hot_tool), f(hot_med) - f(hot_tool), cat_load))
rows = [
    ("tray_start_to_icon", f(empty_ms) / 1000, "s", "bare-qt-tray", f(peer_ms) / 1000, "-", empty_load),
    ("tray_idle_rss", f(empty_rss) / 1024, "MB", "bare-qt-tray", f(peer_rss) / 1024, "1.2", empty_load),
    ("tray_idle_pss", f(empty_pss) / 1024, "MB", "bare-qt-tray", f(peer_pss) / 1024, "1.2", empty_load),
    ("tray_idle_rss_vs_window", f(empty_rss) / 1024, "MB", "qt-tray-with-window", f(win_rss) / 1024, "-", empty_load),
    ("tray_catalogue_rss", f(cat_rss) / 1024, "MB", "launcher-no-groups", f(empty_rss) / 1024, "1.5", cat_load),
    ("tray_catalogue_pss", f(cat_pss) / 1024, "MB", "launcher-no-groups", f(empty_pss) / 1024, "1.5", cat_load),
]
for name, value, unit, peer, peer_value, target, load in rows:
    print("RESULT %s %.3f %s %s %.3f %.3f %s %s" % (name, value, unit, peer, peer_value, value / peer_value, target, load))
print("RESULT tray_hotkey_menu %.3f s - - - 0.1 %s" % ((f(hot_med) - f(hot_tool)) / 1000, cat_load))
PY
