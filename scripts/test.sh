#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest; then
# the same unit and widget tests built with sanitizers (scripts/sanitize.sh).
# Fails when any of them fails. Ends with the time each stage took.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

stages=()
# Runs one stage, notes its time and status; a failed stage fails the run
# but the later stages still run (setup and build excepted: without them
# nothing can be tested).
status=0
stage() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  stages+=("$(printf '%-8s %5d s  %s' "$name" $((SECONDS - start)) "$([[ $rc == 0 ]] && echo ok || echo "failed ($rc)")")")
  return $rc
}
report() {
  echo "test: time per stage"
  printf '  %s\n' "${stages[@]}"
}
trap report EXIT

stage setup "$here/scripts/setup.sh"
stage build "$here/scripts/build.sh"
stage ctest bash -c 'cd "$1" && ctest --output-on-failure -j2 </dev/null' _ "${KOVRA_BUILD_DIR:-$here/build}" || status=1
stage asan "$here/scripts/sanitize.sh" asan </dev/null || status=1
stage tsan "$here/scripts/sanitize.sh" tsan </dev/null || status=1
exit $status
