#!/usr/bin/env bash
# The whole suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Expects the Firebird server of scripts/firebird-server.sh to run (MONITOR_FB_SERVER set)
# when the server form is to be tested too.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MONITOR_SANITIZE_BUILD_DIR:-$here/build-sanitize}"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMONITOR_SANITIZE=ON \
  -DMONITOR_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
ninja -C "$build" -j "$(nproc)"

# The Firebird client and engine are not built with the sanitizers: what they keep until
# the process ends is theirs, not a leak of ours.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Every GoogleTest suite; the end-to-end runs of the executable (tests/e2e) already ran on
# the normal build and would only repeat their minutes here.
(cd "$build" && ctest --output-on-failure -j 2 --timeout 1500 -E '^e2e_')
echo "sanitize: the suite passes under AddressSanitizer and UndefinedBehaviorSanitizer"
