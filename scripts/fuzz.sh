#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each in turn, one at a time. The product sources the
# targets read with are compiled once into a static library that every target links.
# Seeds come from fuzz/seeds/<target>/, tokens from fuzz/answers.dict. Prints a table of
# the executions, the corpus, the crashes and the slow inputs of every target; exits non-zero when a target
# crashed or a sanitizer reported (the input is kept in <build>/fuzz/artifacts-<target>/).
#   scripts/fuzz.sh                  a few seconds per target (CI)
#   scripts/fuzz.sh --long [SECONDS] SECONDS per target (default 3600)
#   scripts/fuzz.sh ... TARGET...    only the targets named
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${MONITOR_BUILD_DIR:-$here/build}/fuzz"
long=""
if [ "${1:-}" = "--long" ]; then
  shift
  long=3600
  if [[ "${1:-}" =~ ^[0-9]+$ ]]; then long=$1; shift; fi
fi
mkdir -p "$out/obj"

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

all_targets=()
for f in "$here"/fuzz/*_fuzz.cpp; do all_targets+=("$(basename "$f" .cpp)"); done
targets=("${all_targets[@]}")
[ $# -gt 0 ] && targets=("$@")

cxx=(clang++)
command -v ccache >/dev/null && cxx=(ccache clang++)
# shellcheck disable=SC2207
flags=(-std=c++20 -g -O1 -fPIC -Wall -Wextra ${MONITOR_WERROR:+-Werror} -I"$here/src" -I"$here/fuzz"
       $(pkg-config --cflags Qt6Core))
sanitizers=address,undefined

# What the readings need: tag reading, answer files, the kinds' readings, the line-breaking
# rewrite, the errors, and the platform layer without its Windows variants.
mapfile -t platform_sources < <(ls "$here"/src/platform/*.cpp | grep -v '_win\.cpp$')
common=("$here/src/cycle/TagReading.cpp" "$here/src/cycle/AnswerFile.cpp" "$here/src/cycle/LineBreaks.cpp"
        "$here/src/cycle/kinds/AnswerReadings.cpp" "$here/src/errors/Errors.cpp" "${platform_sources[@]}")

started=$SECONDS
export out
printf '%s\n' "${common[@]}" | xargs -P "$(nproc)" -I{} sh -c '
  src="$1"; shift
  obj="$out/obj/$(echo "$src" | sed "s|.*/src/||; s|/|_|g").o"
  exec "$@" -c "$src" -o "$obj"' _ {} "${cxx[@]}" "${flags[@]}" -fsanitize=fuzzer-no-link,$sanitizers
rm -f "$out/libfuzz_common.a"
ar rcs "$out/libfuzz_common.a" "$out"/obj/*.o

# Two targets at a time; a target that does not build stops the script.
printf '%s\n' "${targets[@]}" | xargs -P 2 -I{} "${cxx[@]}" "${flags[@]}" -fsanitize=fuzzer,$sanitizers \
  "$here/fuzz/{}.cpp" "$out/libfuzz_common.a" $(pkg-config --libs Qt6Core) -o "$out/{}"
echo "fuzz: ${#targets[@]} targets built in $((SECONDS - started)) s"

run() {  # target name, libFuzzer options...
  local name=$1; shift
  (cd "$out" && "./$name" -artifact_prefix="artifacts-$name/" -dict="$here/fuzz/answers.dict" \
    -print_final_stats=1 "$@" "corpus-$name" >> "$name.log" 2>&1)
}

status=0
rows=()
for name in "${targets[@]}"; do
  mkdir -p "$out/corpus-$name" "$out/artifacts-$name"
  rm -f "$out/artifacts-$name"/* "$out/$name.log"
  if [ -d "$here/fuzz/seeds/$name" ]; then cp -n "$here/fuzz/seeds/$name"/* "$out/corpus-$name/" 2>/dev/null || true; fi
  ok=true
  if [ -n "$long" ]; then
    run "$name" -max_total_time="$long" -max_len=1048576 -timeout=20 -rss_limit_mb=2048 || ok=false
  else
    # Short inputs (structure) first, then long ones (long lines).
    run "$name" -max_total_time=6 -max_len=4096 -timeout=10 || ok=false
    $ok && { run "$name" -max_total_time=2 -max_len=1048576 -timeout=20 -rss_limit_mb=2048 || ok=false; }
  fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$name.log" | awk '{ n += $NF } END { print n + 0 }' || true)
  # libFuzzer also keeps inputs that merely ran long ("slow-unit-"): a machine that stalls for
  # a moment makes those, so they are shown apart and fail nothing.
  crashes=$(find "$out/artifacts-$name" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find "$out/artifacts-$name" -type f -name 'slow-unit-*' | wc -l)
  if ! $ok; then
    status=1
    [ "$crashes" -eq 0 ] && crashes=1
    tail -n 40 "$out/$name.log"
    echo "fuzz: $name failed; see $out/$name.log and $out/artifacts-$name/" >&2
  fi
  rows+=("$(printf '%-24s %14s %8s %8s %10s' "$name" "${execs:-?}" "$(ls "$out/corpus-$name" | wc -l)" "$crashes" "$slow")")
done

printf '%-24s %14s %8s %8s %10s\n' target executions corpus crashes slow-units
printf '%s\n' "${rows[@]}"
echo "fuzz: $((SECONDS - started)) s in all"
exit $status
