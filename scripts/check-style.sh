#!/usr/bin/env bash
# The house habits, checked: every C++ file as .clang-format wants it, and clang-tidy's
# deliberate set of checks (.clang-tidy) clean over src/ through the build's compile
# commands. Usage: scripts/check-style.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${MONITOR_BUILD_DIR:-$here/build}}"
cd "$here"

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${sources[@]}" 2>/tmp/clang-format.$$; then
  head -n 40 /tmp/clang-format.$$
  rm -f /tmp/clang-format.$$
  echo "style: code not formatted; run: clang-format -i \$(git ls-files '*.cpp' '*.h')" >&2
  exit 1
fi
rm -f /tmp/clang-format.$$
echo "style: format clean (${#sources[@]} files)"

[ -f "$build/compile_commands.json" ] || { echo "style: no $build/compile_commands.json" >&2; exit 1; }
# Only what the Linux build compiles: the Windows variants have no compile commands here.
mapfile -t tidy < <(git ls-files 'src/*.cpp' | grep -v '_win\.cpp$')
if ! run-clang-tidy -p "$build" -quiet -j "$(nproc)" "${tidy[@]/#/$here/}" > "$build/clang-tidy.log" 2>&1; then
  grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u | head -n 40
  echo "style: clang-tidy findings; see $build/clang-tidy.log" >&2
  exit 1
fi
echo "style: clang-tidy clean (${#tidy[@]} files)"
