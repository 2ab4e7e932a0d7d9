#!/usr/bin/env bash
# Configures and builds into build/ (or $KOVRA_BUILD_DIR).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KOVRA_BUILD_DIR:-$here/build}
# shellcheck source=scripts/generator.sh
source "$here/scripts/generator.sh"
# shellcheck disable=SC2046
cmake -S "$here" -B "$build" $(kovra_generator "$build") -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
