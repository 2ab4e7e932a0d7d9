#!/usr/bin/env bash
# Builds and runs the discovery benchmark. Usage: run.sh [work folder]
# (default: a temporary folder). Build folder: $KOVRA_BUILD_DIR or build/.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${KOVRA_BUILD_DIR:-$here/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --build "$build" --target bench_discovery -j"$(nproc)" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
"$build/bench/discovery/bench_discovery" "$@"
