#!/usr/bin/env bash
# Builds the tests with sanitizers, each kind in a tree of its own
# under the build folder, and runs them; any report fails the run.
#   asan: every unit and widget test (ctest label "unit") with AddressSanitizer,
#         LeakSanitizer and UndefinedBehaviorSanitizer, in <build>/asan
#   tsan: the tests that cross threads (label "threads") with
#         ThreadSanitizer, in <build>/tsan
# Usage: scripts/sanitize.sh [asan|tsan]...   (both when none is named)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KOVRA_BUILD_DIR:-$here/build}
kinds=("$@")
((${#kinds[@]})) || kinds=(asan tsan)

# Configures <tree> with the given compiler and options and builds <target>.
build_tree() {
  local tree=$1 target=$2 cxx=$3
  shift 3
  mkdir -p "$tree"
  cmake -S "$here" -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER="$cxx" "$@" >"$tree/configure.log" 2>&1 ||
    { cat "$tree/configure.log"; return 1; }
  cmake --build "$tree" --target "$target" -j"$(nproc)"
}

# ThreadSanitizer's fixed memory layout can clash with the kernel's address
# randomisation; children inherit the setting, so it is turned off for ctest.
norandom() {
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    setarch "$(uname -m)" -R "$@"
  else
    "$@"
  fi
}

status=0
for kind in "${kinds[@]}"; do
  start=$SECONDS
  case $kind in
    asan)
      tree=$build/asan
      build_tree "$tree" kovra_tests clang++ -DKOVRA_SANITIZE=ON || { status=1; continue; }
      (cd "$tree" && ctest --output-on-failure -j2 -L unit -LE e2e </dev/null) || status=1
      ;;
    tsan)
      tree=$build/tsan
      # GCC's ThreadSanitizer: clang 14's aborts in the child of every
      # QProcess start (its clone interceptor), which many of these tests use.
      build_tree "$tree" kovra_thread_tests g++ -DKOVRA_TSAN=ON || { status=1; continue; }
      (cd "$tree" && norandom ctest --output-on-failure -j2 -L threads </dev/null) || status=1
      ;;
    *)
      echo "sanitize: unknown kind '$kind' (asan or tsan)" >&2
      exit 2
      ;;
  esac
  echo "sanitize: $kind took $((SECONDS - start)) s"
done
exit $status
