#!/usr/bin/env bash
# Builds and runs the discovery benchmark. Usage: run.sh [work folder]
# (default: a temporary folder). Build folder: $KOVRA_BUILD_DIR or build/.
set -euo pipefail
program=$("$(dirname "$0")/../build-target.sh" discovery)
"$program" "$@"
