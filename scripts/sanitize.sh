#!/usr/bin/env bash
# Builds the tests with sanitizers, each kind in a tree of its own
# under the build folder, and runs them; any report fails the run.
#   asan: every unit and widget test (ctest label "unit") with AddressSanitizer,
#         LeakSanitizer and UndefinedBehaviorSanitizer, in <build>/asan, and
#         beside them the short fuzzing run (label "fuzz"), whose targets
#         link that tree's model libraries
#   tsan: the tests that cross threads (label "threads") with
#         ThreadSanitizer, in <build>/tsan
# Usage: scripts/sanitize.sh [asan|tsan]...   (both when none is named)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KOVRA_BUILD_DIR:-$here/build}
kinds=("$@")
((${#kinds[@]})) || kinds=(asan tsan)

# Configures <tree> with the given compiler and options and builds <targets>
# (a space-separated list).
build_tree() {
  local tree=$1 targets=$2 cxx=$3
  shift 3
  mkdir -p "$tree"
  # shellcheck source=scripts/generator.sh
  source "$here/scripts/generator.sh"
  cmake -S "$here" -B "$tree" $(kovra_generator "$tree") -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER="$cxx" "$@" >"$tree/configure.log" 2>&1 ||
    { cat "$tree/configure.log"; return 1; }
  # shellcheck disable=SC2086
  cmake --build "$tree" --target $targets -j"$(nproc)"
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
      build_tree "$tree" "kovra_tests kovra_fuzz_targets" clang++ -DKOVRA_SANITIZE=ON || { status=1; continue; }
      # The fuzzing (one processor for about four minutes) starts first,
      # and the unit tests share the other processor.
      (cd "$tree" && ctest --output-on-failure -j2 -L 'unit|fuzz' -LE e2e </dev/null) || status=1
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
