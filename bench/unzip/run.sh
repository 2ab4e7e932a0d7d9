#!/usr/bin/env bash
# Builds and runs the unpack benchmark. Usage: run.sh [work folder] [runs]
# [threads] (default: a temporary folder, 3 runs, automatic threads). Build folder: $KOVRA_BUILD_DIR or build/.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${KOVRA_BUILD_DIR:-$here/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target bench_unzip -j"$(nproc)" >/dev/null
exec "$build/bench/unzip/bench_unzip" "$@"
