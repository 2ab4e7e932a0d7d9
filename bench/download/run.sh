#!/bin/sh
# Download 500 MB from a loopback HTTP server and copy 500 MB through
# "file://", each as a ratio to curl / cp in the same run.
#   bench/download/run.sh [size in MB, default 500] [build folder] [work folder]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
size=${1:-500}
build=${2:-$root/build-bench}
work=${3:-$(mktemp -d "${TMPDIR:-/tmp}/kovra-bench-download.XXXXXX")}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_download -j2 >/dev/null
for v in http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY; do unset "$v"; done
status=0
QT_QPA_PLATFORM=offscreen "$build/bench/download/bench_download" "$size" "$work" \
  "$root/tests/downloader/loopback_server.py" || status=$?
rm -rf "$work"
exit $status
