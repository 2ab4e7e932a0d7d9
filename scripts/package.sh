#!/usr/bin/env bash
# Installs what is missing, builds the launcher and makes its Debian package
# with CPack: build/kovra-launcher_<version>_amd64.deb (and the symbols in
# kovra-launcher-dbgsym_<version>_amd64.ddeb). Install it with
#   apt-get install ./build/kovra-launcher_<version>_amd64.deb
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KOVRA_BUILD_DIR:-$here/build}
"$here/scripts/setup.sh"
# shellcheck source=scripts/generator.sh
source "$here/scripts/generator.sh"
# shellcheck disable=SC2046
cmake -S "$here" -B "$build" $(kovra_generator "$build") -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" --target kovra-launcher
(cd "$build" && cpack -G DEB)
ls "$build"/kovra-launcher_*.deb
