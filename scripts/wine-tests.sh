#!/usr/bin/env bash
# The Windows side of the platform layer, compiled with mingw-w64 and tested under Wine:
# tests/windows builds src/platform's Win32 files (those that need no Qt) and the tests of
# tests/platform into one Windows program, run here in a throw-away Wine prefix.
#
#   bash scripts/wine-tests.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MONITOR_BUILD_DIR:-$here/build}/windows"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$here/tests/windows" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" "${launcher[@]}" >/dev/null
ninja -C "$build" -j "$(nproc)" monitor_platform_tests

wine="$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver64)"
prefix="$(mktemp -d /tmp/monitor-wine.XXXXXX)"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win64
# No Mono and no Gecko: the prefix is made without asking to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT

echo "wine-tests: running $build/monitor_platform_tests.exe under $wine"
# The first start lays out the prefix (some 20 s); a hung Wine must not hold CI.
timeout 300 "$wine" "$build/monitor_platform_tests.exe" --gtest_brief=1 </dev/null
