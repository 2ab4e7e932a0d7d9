#!/bin/sh
# Builds the background-worker test and the download-transfer test (which
# crosses the same threads) with ThreadSanitizer in a tree of their own and
# runs them; any report fails the run (halt_on_error).
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build"
cmake -S "$here/tsan" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j2
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/tsan.supp"
export QT_QPA_PLATFORM=offscreen
# Some kernels randomise mmap more than the sanitizer's fixed layout allows;
# running without address randomisation avoids that start-up failure.
run() {
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    setarch "$(uname -m)" -R "$@"
  else
    "$@"
  fi
}
run "$build/tst_background_worker"
run "$build/tst_transfer"
run "$build/tst_menu_threads"
