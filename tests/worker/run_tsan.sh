#!/bin/sh
# Builds the background-worker test with ThreadSanitizer in its own tree and
# runs it; any report fails the run (halt_on_error).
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
if setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R "$build/tst_background_worker"
fi
exec "$build/tst_background_worker"
