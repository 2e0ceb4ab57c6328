#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each for a few seconds: first
# with short inputs (structure), then with long ones (long lines). Seeds come from
# fuzz/seeds/<target>/ and the answer shapes below. Exits non-zero when a target crashes
# or a sanitizer reports.
#   scripts/fuzz.sh            a few seconds per target (CI)
#   scripts/fuzz.sh --long     an hour per target; prints the executions reached
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${MONITOR_BUILD_DIR:-$here/build}/fuzz"
long=false
[ "${1:-}" = "--long" ] && long=true
mkdir -p "$out"

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

# The core sources a reader needs, without the Windows variants of the platform layer.
mapfile -t platform_sources < <(ls "$here"/src/platform/*.cpp | grep -v '_win\.cpp$')
common=("$here/src/cycle/TagReading.cpp" "$here/src/cycle/AnswerFile.cpp" "$here/src/errors/Errors.cpp"
        "${platform_sources[@]}")

build() {  # target name, extra sources...
  local name=$1; shift
  # shellcheck disable=SC2046
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC -Wall -Wextra ${MONITOR_WERROR:+-Werror} \
    -I"$here/src" -I"$here/fuzz" $(pkg-config --cflags Qt6Core) \
    "$here/fuzz/$name.cpp" "$@" "${common[@]}" \
    $(pkg-config --libs Qt6Core) -o "$out/$name"
  mkdir -p "$out/corpus-$name"
  if [ -d "$here/fuzz/seeds/$name" ]; then
    cp -n "$here/fuzz/seeds/$name"/* "$out/corpus-$name/" 2>/dev/null || true
  fi
}

run() {  # target name, libFuzzer options...
  local name=$1; shift
  if ! (cd "$out" && "./$name" "$@" "corpus-$name" > "$name.log" 2>&1); then
    tail -n 60 "$out/$name.log"
    echo "fuzz: $name crashed; see $out/$name.log and the crash-* file in $out" >&2
    exit 1
  fi
}

report() {  # target name
  local execs
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$1.log" | grep -o '[0-9]*$' | tail -n 1)
  echo "fuzz: $1: no crash (${execs:-?} executions, $(ls "$out/corpus-$1" | wc -l) inputs in the corpus)"
}

targets=(line_reader_fuzz ini_reader_fuzz)
build line_reader_fuzz
build ini_reader_fuzz

# Seeds shaped like UniNFe's answers and the installation's INI files.
printf '%s' '<retEnviNFe versao="4.00" xmlns="http://www.portalfiscal.inf.br/nfe"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF><dhRecbto>2019-05-20T10:15:30-03:00</dhRecbto><infRec><nRec>351000012345678</nRec><tMed>1</tMed></infRec></retEnviNFe>' \
  > "$out/corpus-line_reader_fuzz/seed-rec"
printf '\xef\xbb\xbf<?xml version="1.0" encoding="utf-8"?>\r\n<DadosLoteNfe>\r\n<NumeroLoteGerado>420</NumeroLoteGerado>\r\n</DadosLoteNfe>' \
  > "$out/corpus-line_reader_fuzz/seed-num-lot"
printf '%s' '<retConsReciMDFe xmlns="http://www.portalfiscal.inf.br/mdfe"><cStat>104</cStat></retConsReciMDFe>' \
  > "$out/corpus-line_reader_fuzz/seed-mdfe"
printf '[Database]\r\nServidor=\r\npath=/srv/tavlin/Dados/\r\nname="DADOS.FDB"\r\n[IniServidor]\r\nnomearquivo=Z:\\srv\\SERVIDOR.INI\r\n[Caminhos]\r\nC:=/home/u/.wine/drive_c\r\n' \
  > "$out/corpus-ini_reader_fuzz/seed-ini"

for t in "${targets[@]}"; do
  if $long; then
    run "$t" -max_total_time=3600 -max_len=1048576 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
  else
    run "$t" -max_total_time=8 -max_len=4096 -timeout=10 -print_final_stats=1
    run "$t" -max_total_time=3 -max_len=1048576 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
  fi
  report "$t"
done
