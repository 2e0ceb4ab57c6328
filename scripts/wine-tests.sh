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

# The prefix is laid out first (some 20 s), and waited for: a program started while
# wineboot is still at work may fail to load its DLLs (status c0000135, exit code 53).
# A hung Wine must not hold CI.
echo "wine-tests: preparing the Wine prefix"
timeout 300 "$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
timeout 120 "$wineserver" -w || true
echo "wine-tests: running $build/monitor_platform_tests.exe under $wine"
timeout 300 "$wine" "$build/monitor_platform_tests.exe" --gtest_brief=1 </dev/null
