#!/usr/bin/env bash
# Builds the answer-file reader's libFuzzer target with clang and runs it for about 20
# seconds: first with short inputs (structure), then with inputs up to 1 MB (long lines).
# Exits non-zero when the target crashes or a sanitizer reports.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${MONITOR_BUILD_DIR:-$here/build}/fuzz"
mkdir -p "$out/corpus"

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address -fPIC -Wall -Wextra ${MONITOR_WERROR:+-Werror} \
  -I"$here/src" $(pkg-config --cflags Qt6Core) \
  "$here/fuzz/line_reader_fuzz.cpp" \
  "$here/src/cycle/TagReading.cpp" \
  "$here/src/cycle/AnswerFile.cpp" \
  "$here/src/errors/Errors.cpp" \
  "$here"/src/platform/*.cpp \
  $(pkg-config --libs Qt6Core) \
  -o "$out/line_reader_fuzz"

# Seeds shaped like UniNFe's answers.
printf '%s' '<retEnviNFe versao="4.00" xmlns="http://www.portalfiscal.inf.br/nfe"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF><dhRecbto>2019-05-20T10:15:30-03:00</dhRecbto><infRec><nRec>351000012345678</nRec><tMed>1</tMed></infRec></retEnviNFe>' \
  > "$out/corpus/seed-rec"
printf '\xef\xbb\xbf<?xml version="1.0" encoding="utf-8"?>\r\n<DadosLoteNfe>\r\n<NumeroLoteGerado>420</NumeroLoteGerado>\r\n</DadosLoteNfe>' \
  > "$out/corpus/seed-num-lot"
printf '%s' '<retConsReciMDFe xmlns="http://www.portalfiscal.inf.br/mdfe"><cStat>104</cStat></retConsReciMDFe>' \
  > "$out/corpus/seed-mdfe"

cd "$out"
# The fuzzer's progress goes to a log; only a failure prints it.
run() {
  if ! ./line_reader_fuzz "$@" corpus > fuzz.log 2>&1; then
    tail -n 60 fuzz.log
    echo "fuzz: the reader crashed; see $out/fuzz.log and the crash-* file" >&2
    exit 1
  fi
}
run -max_total_time=15 -max_len=4096 -timeout=10
run -max_total_time=5 -max_len=1048576 -timeout=20 -rss_limit_mb=2048
echo "fuzz: no crash ($(grep -c '' corpus/* 2>/dev/null | wc -l) inputs in the corpus)"
