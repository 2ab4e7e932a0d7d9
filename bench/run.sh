#!/usr/bin/env bash
# Builds and runs every benchmark, prints each figure beside its peer measured
# in the same run, its target and the machine's load, and writes the whole to
# bench/RESULTS.md.
#
#   bench/run.sh [--only NAME[,NAME...]]   (--only writes <work>/RESULTS.md)
#
# NAME: discovery menu unzip download backup notes find paramfilter
# parambrowser groups tray kwin sway. Build folder: $KOVRA_BUILD_DIR or build/
# (built under /tmp/kovra-build.lock). Inputs that are slow to make (the
# unpack benchmark's archive, the download's payload) are kept in
# $KOVRA_BENCH_WORK (default: <build folder>/bench-work) for the next run.
# Each benchmark prints its own report and one RESULT line per figure (see
# bench/README.md); a benchmark that fails is reported and the rest go on.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${KOVRA_BUILD_DIR:-$root/build}
work=${KOVRA_BENCH_WORK:-$build/bench-work}
results=$here/RESULTS.md
all="discovery menu unzip download backup notes find paramfilter parambrowser groups tray kwin sway"
only=$all
if [[ ${1:-} == --only ]]; then
  only=${2//,/ }
  results=$work/RESULTS.md # a partial run leaves bench/RESULTS.md alone
fi
wanted() { [[ " $only " == *" $1 "* ]]; }

mkdir -p "$work"
log=$work/run.log
: >"$log"
say() { echo "$@" | tee -a "$log"; }

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
lock=()
command -v flock >/dev/null && lock=(flock /tmp/kovra-build.lock)
targets=()
for name in $only; do
  case $name in
    groups) targets+=(bench_groupfile) ;;
    tray) ;; # bench/tray/run.sh builds its own
    kwin) targets+=(kovra-launcher kovra_kwin_keys) ;;
    sway) targets+=(kovra-launcher) ;;
    *) targets+=("bench_$name") ;;
  esac
done
if ((${#targets[@]})); then
  say "building ${targets[*]} ..."
  if ! "${lock[@]}" cmake --build "$build" --target "${targets[@]}" -j"$(nproc)" >"$work/build.log" 2>&1; then
    tail -40 "$work/build.log" >&2
    exit 1
  fi
fi

for v in http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY; do unset "$v"; done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
  XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/kovra-bench-runtime.XXXXXX")
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

load_before=$(cat /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
t0=$SECONDS
failed=()
results_lines=$work/results.txt
: >"$results_lines"

# run <name> <command...>: its report goes to the screen and the log, its
# RESULT lines to $results_lines.
run() {
  local name=$1
  shift
  local out=$work/$name.out s=$SECONDS status
  say ""
  say "=== $name ($(cut -d' ' -f1-3 /proc/loadavg) load)"
  "$@" 2>&1 | grep -v -e '^This plugin does not support' -e '^QStandardPaths:' | tee "$out" | tee -a "$log"
  status=${PIPESTATUS[0]}
  say "--- $name: $((SECONDS - s)) s, exit status $status"
  if ((status == 77)); then
    echo "SKIPPED $name" >>"$results_lines"
  elif ((status != 0)); then
    failed+=("$name")
    echo "FAILED $name $status" >>"$results_lines"
  fi
  grep '^RESULT ' "$out" >>"$results_lines"
}

b=$build/bench
wanted discovery && run discovery "$b/discovery/bench_discovery" "$work/discovery"
wanted menu && run menu "$b/menu/bench_menu" 5000 10 15
wanted unzip && run unzip "$b/unzip/bench_unzip" "$work/unzip" 5
if wanted download; then
  mkdir -p "$work/download"
  run download "$b/download/bench_download" 200 "$work/download" "$root/tests/downloader/loopback_server.py" 5
  rm -f "$work/download/target/"*
fi
wanted backup && run backup "$b/backup/bench_backup" "$work/backup" 5
wanted notes && run notes "$b/notes/bench_notes" 10000 1000
wanted find && run find "$b/find/bench_find" 20000 10
wanted paramfilter && run paramfilter "$b/paramfilter/bench_paramfilter" 10000
wanted parambrowser && run parambrowser "$b/parambrowser/bench_parambrowser" 10000
wanted groups && run groups "$b/groups/bench_groupfile"
wanted tray && run tray env -u QT_QPA_PLATFORM bash "$here/tray/run.sh" 3
wanted kwin && run kwin env -u QT_QPA_PLATFORM python3 "$here/kwin/bench_kwin_hotkey.py" \
  --launcher "$build/bin/Kovra_Launcher" --keys "$build/tests/e2e_wayland/kovra_kwin_keys" --catalogue
wanted sway && run sway env -u QT_QPA_PLATFORM python3 "$here/sway/bench_sway_hotkey.py" \
  --launcher "$build/bin/Kovra_Launcher" --catalogue

load_after=$(cat /proc/loadavg)
elapsed=$((SECONDS - t0))

python3 - "$results_lines" "$results" "$started" "$elapsed" "$load_before" "$load_after" "$(nproc)" \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')" "$(git -C "$root" rev-parse --short HEAD 2>/dev/null)" <<'PY' | tee -a "$log"
import sys
lines_file, results, started, elapsed, before, after, nproc, model, commit = sys.argv[1:]

# What each figure compares, for the reader of RESULTS.md.
notes = {
    "discovery_tree": "Folder group \"*.*\" over 20,000 files in 500 folders, in this process; find is a process (its start counts)",
    "discovery_tree_as_process": "the same discovery as a process of its own (program start counts, as find's does)",
    "discovery_builds": "Zip Files group over 5,000 build archives, in this process; find is a process",
    "discovery_builds_as_process": "the same discovery as a process of its own",
    "menu_model": "tray-menu model of those 5,000 archives against their discovery, both in this process",
    "unzip": "KZipExtractor (in process) against Info-ZIP unzip -q (a process), 200 MB in 2,000 entries",
    "download_http": "download manager (in process) against curl -s -o (a process), 200 MB over loopback HTTP",
    "copy_file_url": "download manager's \"file://\" copy (in process) against cp (a process), 200 MB",
    "backup": "backup of 15 MB of settings (in process) against zip -q -j (a process)",
    "notes_file": "notes file of 10,000 notes loaded and saved (in process) against python3 json load+dump (a process)",
    "notes_search_worst": "worst keystroke in the note browser with \"Search in data\" (window repainted) against grep -ci -F",
    "find_search_worst": "worst keystroke in the find window over 20,000 builds against grep -ci -F over the captions",
    "param_search_worst": "worst keystroke of the parameter search over 10,000 parameters (model) against grep -ci -F",
    "parambrowser_first_open": "parameter browser opened with 10,000 parameters, Params.kini read too (absolute target)",
    "parambrowser_open": "parameter browser opened again, store in memory (absolute target)",
    "groupfile_load_save": "Group.kini of 2,000 groups loaded and saved (in process) against python3 configparser read+write (a process)",
    "tray_start_to_icon": "launcher start to its tray icon against a bare Qt tray program (both processes)",
    "tray_idle_rss": "idle resident memory, no groups, against a bare Qt tray program",
    "tray_idle_pss": "idle proportional memory, no groups, against a bare Qt tray program",
    "tray_idle_rss_vs_window": "idle resident memory, no groups, against the bare tray program that also builds a small main window and shows it minimized with a progress dialog at start, as the launcher's start does",
    "tray_catalogue_rss": "idle resident memory with 19,200 archives in 40 groups against the launcher without groups",
    "tray_catalogue_pss": "idle proportional memory with that catalogue against the launcher without groups",
    "tray_hotkey_menu": "hot key to tray menu with that catalogue (absolute target)",
    "kwin_hotkey_menu": "KWin (Wayland): Alt+Q through the desktop portal to the launcher's menu window focused, 19,200 archives in 40 groups (absolute target)",
    "sway_hotkey_menu": "sway (Wayland): Alt+Q bound to `--menu` (a second process hands the request over) to the launcher's menu window focused, 19,200 archives in 40 groups (absolute target)",
}

rows, problems = [], []
for line in open(lines_file):
    f = line.split()
    if not f:
        continue
    if f[0] in ("FAILED", "SKIPPED"):
        problems.append(" ".join(f))
        continue
    if f[0] != "RESULT" or len(f) < 9:
        continue
    name, value, unit, peer, peer_value, ratio, target, load = f[1:9]
    if peer == "-":
        measured, bound = float(value), target
    else:
        measured, bound = float(ratio), target
    met = "-" if bound == "-" else ("yes" if measured <= float(bound) else "no")
    rows.append((name, value, unit, peer, peer_value, ratio, target, met, load))

def table():
    out = ["| figure | ours | peer | peer's | ratio | target | met | load (1 min) |",
           "|---|---:|---|---:|---:|---:|---|---:|"]
    for name, value, unit, peer, peer_value, ratio, target, met, load in rows:
        if peer == "-":
            bound = "-" if target == "-" else f"<= {target} {unit}"
            out.append(f"| {name} | {value} {unit} | - | - | - | {bound} | {met} | {load} |")
        else:
            bound = "-" if target == "-" else f"<= {target}"
            out.append(f"| {name} | {value} {unit} | {peer} | {peer_value} {unit} | {ratio} | {bound} | {met} | {load} |")
    return "\n".join(out)

busy = float(before.split()[0]) > 0.5 or float(after.split()[0]) > 0.5
md = [
    "# Benchmark results",
    "",
    "Written by `bench/run.sh`. Each ratio is ours divided by the peer's figure measured in the same run",
    "(medians; most benchmarks alternate ours and the peer so that a busy machine slows both alike).",
    "The load column is the machine's 1-minute load average when the figure was printed.",
    "",
    f"- date: {started}, commit {commit}, {int(elapsed) // 60} min {int(elapsed) % 60} s",
    f"- machine: {nproc} processors, {model}",
    f"- load before: {before}",
    f"- load after: {after}",
]
if busy:
    md.append("- **busy machine**: other work ran beside this run (see the load); the ratios are less certain than on an idle one")
md += ["", table(), ""]
if problems:
    md += ["Not measured: " + "; ".join(problems), ""]
md += ["## What each figure compares", ""]
for r in rows:
    md.append(f"- `{r[0]}`: {notes.get(r[0], '')}")
md += ["",
       "Our side runs inside the benchmark's process (as inside the launcher) unless the name says",
       "`as_process`; the peers are programs started for each measurement, so their figures include",
       "a process start (a few milliseconds; tens on a busy machine). The `as_process` rows time our",
       "discovery as a program of its own as well, which adds the start of a Qt program.",
       ""]
open(results, "w").write("\n".join(md))

print()
print(f"=== summary ({int(elapsed)} s; load before {before.split()[0]}, after {after.split()[0]})")
print(f"{'figure':30} {'ours':>12} {'peer':>22} {'ratio':>7} {'target':>8} {'met':>4} {'load':>6}")
for name, value, unit, peer, peer_value, ratio, target, met, load in rows:
    peer_text = "-" if peer == "-" else f"{peer} {peer_value}"
    print(f"{name:30} {value + ' ' + unit:>12} {peer_text:>22} {ratio:>7} {target:>8} {met:>4} {load:>6}")
for p in problems:
    print(p)
print(f"written: {results}")
PY

if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
