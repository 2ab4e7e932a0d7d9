#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest; then
# the same unit and widget tests built with sanitizers (scripts/sanitize.sh).
# Fails when any of them fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
status=0
(cd "${KOVRA_BUILD_DIR:-$here/build}" && ctest --output-on-failure -j2 </dev/null) || status=1
"$here/scripts/sanitize.sh" </dev/null || status=1
exit $status
