#!/usr/bin/env bash
# Builds and runs the menu-model benchmark. Usage: run.sh [archives] [noOfBuilds] [rounds]
# Build folder: $KOVRA_BUILD_DIR or build/.
set -euo pipefail
program=$("$(dirname "$0")/../build-target.sh" menu)
"$program" "$@"
