#!/bin/sh
# Builds the fuzz targets with clang in a tree of their own and runs each one:
#   run.sh <build folder> [--short] [--prebuilt] [target ...]
# --short (CI): every corpus input, then 20 s of fuzzing per target.
# --prebuilt: the targets are already built in <build folder> (the project's
# AddressSanitizer tree builds them); nothing is configured or built.
# Otherwise: 10 million executions per target (FUZZ_RUNS overrides;
# FUZZ_TIME=<seconds> bounds each target's time; FUZZ_JOBS=<n> shares each
# target's executions among n processes, one per processor to spare).
# Any crash, leak, time-out (10 s per input), memory blow-up (2 GB) or broken
# invariant fails the run; the input that did it is left in
# <build>/artifacts/ and the log in <build>/logs/.
set -eu
build=$1
shift
short=
if [ "${1:-}" = "--short" ]; then
  short=1
  shift
fi
prebuilt=
if [ "${1:-}" = "--prebuilt" ]; then
  prebuilt=1
  shift
fi
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/logs" "$build/artifacts" "$build/work"
if [ -z "$prebuilt" ] && [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  generator=
  command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
  # shellcheck disable=SC2086
  cmake -S "$here" -B "$build" $generator -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    >"$build/logs/configure.log" 2>&1 || { cat "$build/logs/configure.log"; exit 1; }
fi
targets=$*
if [ -z "$targets" ]; then
  targets=$(cd "$here" && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')
fi
# FUZZ_NO_BUILD=1 runs the targets as they are (e.g. while another run
# of this script is building).
[ -n "${FUZZ_NO_BUILD:-}$prebuilt" ] ||
# shellcheck disable=SC2046
cmake --build "$build" -j2 --target $(printf 'fuzz_%s ' $targets) >"$build/logs/build.log" 2>&1 ||
  { tail -50 "$build/logs/build.log"; exit 1; }
# A smaller quarantine and no fill of new blocks make the run about 40 %
# faster; use-after-free is still caught for the recent frees that matter here.
# Allocation stacks keep two frames: deeper ones are unwound through Qt's
# code, built without frame pointers, so each is a new stack to the tool,
# which keeps every one (0.5 kB per execution: a 10-million run would stop
# at the memory limit). A report's own stack is unwound in full.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:quarantine_size_mb=16:max_malloc_fill_size=0:malloc_context_size=2:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
failed=
for t in $targets; do
  corpus="$here/corpus/$t"
  work="$build/work/$t"
  mkdir -p "$work"
  set -- -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-"
  case $t in
    zip_*|split_join) set -- "$@" -max_len=8192 ;;
    *) set -- "$@" -max_len=4096 ;;
  esac
  [ -f "$here/dict/$t.dict" ] && set -- "$@" -dict="$here/dict/$t.dict"
  if [ -n "$short" ]; then
    set -- "$@" -max_total_time=20
  else
    set -- "$@" -runs="${FUZZ_RUNS:-10000000}"
    # FUZZ_TIME (seconds) stops a target earlier, whatever it reached.
    [ -z "${FUZZ_TIME:-}" ] || set -- "$@" -max_total_time="$FUZZ_TIME"
    # Fork mode would count time-outs and memory blow-ups and go on; here
    # they fail the run as in one process.
    [ "${FUZZ_JOBS:-1}" -le 1 ] || set -- "$@" -fork="$FUZZ_JOBS" -ignore_timeouts=0 -ignore_ooms=0 -ignore_crashes=0
  fi
  log="$build/logs/$t${short:+-short}.log"
  start=$(date +%s)
  KOVRA_FUZZ_SCRATCH=$(mktemp -d /dev/shm/kovra-fuzz.XXXXXX 2>/dev/null || mktemp -d)
  export KOVRA_FUZZ_SCRATCH
  if "$build/fuzz_$t" "$@" "$work" "$corpus" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    failed="$failed $t"
  fi
  rm -rf "$KOVRA_FUZZ_SCRATCH"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ -z "$runs" ]; then
    # Shared among processes (-fork), the run ends with a line of its own.
    runs=$(sed -n 's/^INFO: fuzzed for \([0-9]*\) iterations.*/\1/p' "$log" | tail -1)
    # Stopped by FUZZ_TIME, it says seconds instead: the last progress line counts.
    [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
    [ -z "$runs" ] || speed=$(( runs / ( $(date +%s) - start + 1 ) ))
  fi
  echo "$t: $result, ${runs:-?} executions, ${speed:-?}/s, $(( $(date +%s) - start )) s (log: $log)"
  [ "$result" = ok ] || tail -40 "$log"
done
if [ -n "$failed" ]; then
  echo "fuzzing failed:$failed"
  exit 1
fi
