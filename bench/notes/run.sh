#!/usr/bin/env bash
# Builds and runs the notes benchmark. Usage: run.sh [notes] [bytes per note]
# Build folder: $KOVRA_BUILD_DIR or build/.
set -euo pipefail
program=$("$(dirname "$0")/../build-target.sh" notes)
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$program" "$@"
