#!/usr/bin/env bash
# Builds and runs the menu-model benchmark. Usage: run.sh [archives] [noOfBuilds] [rounds]
# Build folder: $KOVRA_BUILD_DIR or build/.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${KOVRA_BUILD_DIR:-$here/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --build "$build" --target bench_menu -j"$(nproc)" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
"$build/bench/menu/bench_menu" "$@"
