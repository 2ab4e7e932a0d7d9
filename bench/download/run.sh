#!/usr/bin/env bash
# Download from a loopback HTTP server and copy through "file://", each as a
# ratio to curl / cp in the same run.
#   bench/download/run.sh [size in MB, default 200] [work folder] [rounds, default 5]
# Build folder: $KOVRA_BUILD_DIR or build/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
size=${1:-200}
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/kovra-bench-download.XXXXXX")}
rounds=${3:-5}
program=$("$here/../build-target.sh" download)
for v in http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY; do unset "$v"; done
status=0
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$program" "$size" "$work" \
  "$root/tests/downloader/loopback_server.py" "$rounds" || status=$?
[[ -n ${2:-} ]] || rm -rf "$work"
exit $status
