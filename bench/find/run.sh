#!/usr/bin/env bash
# Builds and runs the find benchmark. Usage: run.sh [archives] [noOfBuilds]
# Build folder: $KOVRA_BUILD_DIR or build/.
set -euo pipefail
program=$("$(dirname "$0")/../build-target.sh" find)
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$program" "$@"
