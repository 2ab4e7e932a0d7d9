#!/usr/bin/env bash
# Builds and runs the backup benchmark. Usage: run.sh [work folder] [runs]
# (default: a temporary folder, 5 runs). Build folder: $KOVRA_BUILD_DIR or build/.
set -euo pipefail
program=$("$(dirname "$0")/../build-target.sh" backup)
"$program" "$@"
