#!/usr/bin/env bash
# Builds and runs the parameter browser opening benchmark. Usage: run.sh [parameters]
# Build folder: $KOVRA_BUILD_DIR or build/.
set -euo pipefail
program=$("$(dirname "$0")/../build-target.sh" parambrowser)
"$program" "$@"
