#!/usr/bin/env bash
# The long run: 10,000 processing cycles (or as many as given) fed by UniNFe's stand-in, with
# the table of resident memory, file descriptors, inotify watches, Firebird's oldest active
# transaction and the error log's size every 500 cycles. CI runs a short form
# (ctest -R reliability_long_run_short).
#
#   scripts/longrun.sh [--cycles N] [--form embedded|server] [--seed S] ...
# Builds what is missing first (MONITOR_BUILD_DIR, default build/).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MONITOR_BUILD_DIR:-$here/build}"
[ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" reliability_long_run >/dev/null
args=("$@")
case " ${args[*]:-} " in *" --cycles "*) ;; *) args+=(--cycles 10000) ;; esac
exec "$build/tests/reliability/reliability_long_run" "${args[@]}"
