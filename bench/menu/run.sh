#!/bin/sh
# Builds and runs the menu-model benchmark; arguments go to bench_menu.
set -e
BUILD=${BUILD:-$(dirname "$0")/../../build}
cmake --build "$BUILD" --target bench_menu -j2 >/dev/null
exec "$BUILD/bench/menu/bench_menu" "$@"
