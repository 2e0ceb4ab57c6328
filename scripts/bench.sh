#!/usr/bin/env bash
# Builds (RelWithDebInfo, the normal build folder) and runs the benchmarks against the
# embedded database, then prints one markdown table: the README's "Performance" section
# quotes it. About 2 minutes on 2 cores with the defaults.
#
#   scripts/bench.sh [--files N] [--drain N] [--memory-cycles N] [--companies N] [--cycles N]
#     --files          answers per kind, and as many for its minimum   (default 1000)
#     --drain          the larger drain of one Retorno; the smaller is a tenth (default 10000)
#     --memory-cycles  idle cycles before memory is read again           (default 10000)
#     --companies      emitting companies of the idle cycle              (default 20)
#     --cycles         idle cycles timed                                 (default 50)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MONITOR_BUILD_DIR:-$here/build}"

files=1000 drain=10000 memory_cycles=10000 companies=20 cycles=50
while [ $# -gt 0 ]; do
  case "$1" in
    --files) files="$2"; shift 2 ;;
    --drain) drain="$2"; shift 2 ;;
    --memory-cycles) memory_cycles="$2"; shift 2 ;;
    --companies) companies="$2"; shift 2 ;;
    --cycles) cycles="$2"; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMONITOR_BUILD_BENCH=ON \
  "${launcher[@]}" >/dev/null
ninja -C "$build" -j "${MONITOR_BUILD_JOBS:-2}" kinds_bench cycle_bench >/dev/null

# The embedded form only: a server named in the environment is not this table's.
unset MONITOR_FB_SERVER
rows_kinds="$("$build/bench/kinds_bench" "$files" | grep '^|')"
rows_cycle="$("$build/bench/cycle_bench" "$companies" "$cycles" "$drain" "$memory_cycles" | grep '^|')"

echo "| measure | measured | against | ratio |"
echo "|---|---|---|---|"
printf '%s\n' "$rows_kinds" "$rows_cycle"
