#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite: the database tests run
# against the embedded engine and, through a Firebird server started here on 127.0.0.1,
# in the networked form.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MONITOR_BUILD_DIR:-$here/build}"

"$here/scripts/install-deps.sh"
# CI (.ci/run) sets MONITOR_WERROR: there, warnings are errors.
werror=OFF
[ -n "${MONITOR_WERROR:-}" ] && werror=ON
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMONITOR_WERROR=$werror "${launcher[@]}" >/dev/null
ninja -C "$build" -j "$(nproc)"

"$here/scripts/firebird-server.sh" start
trap '"$here/scripts/firebird-server.sh" stop' EXIT
export MONITOR_FB_SERVER=127.0.0.1

status=0
(cd "$build" && ctest --output-on-failure -j 2 --timeout 300) || status=$?
"$here/scripts/check-style.sh" "$build" || status=$?

# The suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
"$here/scripts/sanitize.sh" || status=$?

if [ -x "$here/scripts/fuzz.sh" ]; then
  "$here/scripts/fuzz.sh" || status=$?
fi
exit $status
