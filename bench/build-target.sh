#!/usr/bin/env bash
# Builds one benchmark target and prints the path of its program.
# Usage: build-target.sh <name>   (bench/<name>/bench_<name>)
# Build folder: $KOVRA_BUILD_DIR or build/ (built under /tmp/kovra-build.lock,
# which other builds of the same folder take too).
set -euo pipefail
name=$1
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KOVRA_BUILD_DIR:-$here/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
lock=()
command -v flock >/dev/null && lock=(flock /tmp/kovra-build.lock)
if ! "${lock[@]}" cmake --build "$build" --target "bench_$name" -j"$(nproc)" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
echo "$build/bench/$name/bench_$name"
