#!/usr/bin/env bash
# End to end: the monitor as it ships, on a living installation. The built executable runs
# under Xvfb against the ERP's stand-in (invoices and events) and UniNFe's stand-in (the
# answers), and every question it asks is answered "Não" as a person would. After the ERP
# has emitted its invoices and UniNFe has answered everything:
#   - nothing is left in any Retorno folder: every answer is in Retorno/OK or Erro;
#   - every invoice that UniNFe answered holds the status it was answered with;
#   - every cancellation UniNFe accepted is stored as such, every correction letter and
#     every voiding holds the status UniNFe answered it with;
#   - the processing log of every invoice holds a well-formed line for each of its answers;
#   - the counters on the window, read through the accessibility bus as a screen reader
#     reads them, agree with the answers in Retorno/OK and Erro and with the logs;
#   - the monitor wrote no error-log block;
#   - SIGTERM ends it with status 0.
#
#   tests/e2e/living-installation.sh EXECUTABLE embedded|server [INVOICES]
# The server form needs the Firebird server of scripts/firebird-server.sh on 127.0.0.1.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
executable="$(realpath "${1:?usage: living-installation.sh EXECUTABLE embedded|server [INVOICES]}")"
form="${2:?usage: living-installation.sh EXECUTABLE embedded|server [INVOICES]}"
invoices="${3:-14}"

if [ "$form" = server ] && [ -z "${MONITOR_FB_SERVER:-}" ]; then
  echo "e2e(server): MONITOR_FB_SERVER not set (scripts/firebird-server.sh start), skipped"
  exit 77
fi
for tool in Xvfb xdotool isql-fb python3 trayer; do
  command -v "$tool" >/dev/null || { echo "e2e($form): $tool missing, skipped"; exit 77; }
done
# shellcheck source=tests/e2e/accessibility.sh
. "$here/tests/e2e/accessibility.sh"
accessibility_available || { echo "e2e($form): the accessibility bus or python3-pyatspi is missing, skipped"; exit 77; }

inst="$(mktemp -d /tmp/monitor-e2e.XXXXXX)"
chmod 755 "$inst"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${KEEP_E2E:-}" ] || rm -rf "$inst"
}
trap cleanup EXIT
fail() { echo "e2e($form): FAIL: $*" >&2; exit 1; }

"$here/scripts/demo/make-installation.sh" "$inst" "$executable"
export WINEPREFIX="$inst/wine"
database="$inst/Dados/ERP.FDB"
if [ "$form" = server ]; then
  # The database on a Firebird server: the server INI names the host, and the path is the
  # server's own, handed over untranslated.
  chown -R firebird:firebird "$inst/Dados"
  printf '[Database]\r\nServidor=127.0.0.1\r\npath=%s/\r\nname=ERP.FDB\r\n' "$inst/Dados" > "$inst/Dados/SERVIDOR.INI"
  database="127.0.0.1:$inst/Dados/ERP.FDB"
else
  # The monitor and the ERP share the file, each with its embedded engine.
  "$here/scripts/demo/firebird-shared.sh" "$inst/firebird"
  export FIREBIRD="$inst/firebird"
fi
sql() {
  printf 'set heading off;\n%s\n' "$1" | isql-fb -q -user SYSDBA -password qorvandel "$database" | awk 'NF { $1 = $1; print }'
}

# ---- a display, the ERP, UniNFe, the monitor ------------------------------------------------
# Xvfb picks a free display number itself: several of these runs may start at once.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$inst/display" >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -s "$inst/display" ] && break; sleep 0.1; done
[ -s "$inst/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(tr -d '\n' < "$inst/display")"
export XDG_RUNTIME_DIR="$inst/runtime" && mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8
# The window's counters are read at the end over the accessibility bus; a tray host holds
# the icon from whose menu the window is opened.
start_accessibility "$inst" && pids+=("${accessibility_pids[@]}")
trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 28 >/dev/null 2>&1 & pids+=($!)

mkdir -p "$inst/ERP"
cp /bin/bash "$inst/ERP/tavlinEmpresa.exe"
"$inst/ERP/tavlinEmpresa.exe" "$here/tools/erp-standin.sh" "$database" "$inst/NFe" --events --every 1 \
  --invoices "$invoices" --final-events 6 --wait 8 > "$inst/erp.log" 2>&1 & pids+=($!)
python3 "$here/tools/uninfe-standin.py" "$inst/NFe" --seed 7 --delay 1.5 --error-rate 0.1 --sync-rate 0.5 \
  --slow-rate 0.1 --slow-seconds 4 > "$inst/uninfe.log" 2>&1 & uninfe=$!; pids+=($uninfe)

"$inst/Monitor/tavlinMonitorDanfe" > "$inst/monitor.out" 2>&1 & monitor=$!; pids+=($monitor)

# Every box the monitor opens is answered as a person would: OK to the start, "Não" to
# the offers to open an error file.
answer_boxes() {
  local w
  for w in $(xdotool search --onlyvisible --name "Aviso do Sistema|Confirma" 2>/dev/null); do
    xdotool windowactivate --sync "$w" >/dev/null 2>&1 || true
    # A box may close between the search and the key: that is no failure.
    case "$(xdotool getwindowname "$w" 2>/dev/null)" in
      Confirma*) xdotool key --window "$w" alt+n 2>/dev/null || true ;;
      *) xdotool key --window "$w" Return 2>/dev/null || true ;;
    esac
  done
}

# ---- until the work is done ---------------------------------------------------------------------
retorno_files() { find "$inst/NFe" -path '*/Retorno/*' -not -path '*/Retorno/OK/*' -type f | wc -l; }
envio_files() { find "$inst/NFe" -path '*/Envio/*' -type f | wc -l; }
emitted() { grep -c '^erp-standin: invoice' "$inst/erp.log" 2>/dev/null || true; }
erp_done() { grep -q '^erp-standin: done' "$inst/erp.log" 2>/dev/null; }
quiet=0
for ((t = 0; t < 400; t++)); do
  kill -0 "$monitor" 2>/dev/null || fail "the monitor ended by itself: $(cat "$inst/monitor.out")"
  answer_boxes
  if erp_done && [ "$(envio_files)" -eq 0 ] && [ "$(retorno_files)" -eq 0 ]; then
    quiet=$((quiet + 1))
    [ $quiet -ge 12 ] && break  # a few quiet seconds: nothing more is on its way
  else
    quiet=0
  fi
  sleep 1
done
erp_done || fail "the ERP did not finish: $(tail -n 3 "$inst/erp.log")"
left=$(find "$inst/NFe" -path '*/Retorno/*' -not -path '*/Retorno/OK/*' -type f)
[ -z "$left" ] || fail "answers left in Retorno: $left"

# ---- the window's counters against the answers and the logs --------------------------------
# The window is opened from the tray icon's menu ("&Abrir Monitor DANFE"); the monitor may
# be in one of its pauses when asked, so the menu is asked for again until the window shows.
tray_icon() {  # the monitor's small window embedded in the tray host
  local w size
  for w in $(xdotool search --pid "$monitor" 2>/dev/null); do
    size=$(xdotool getwindowgeometry "$w" 2>/dev/null | awk '/Geometry/ { print $2 }')
    [ -n "$size" ] && [ "${size%x*}" -le 32 ] && { echo "$w"; return 0; }
  done
  return 0  # not embedded yet
}
for _ in $(seq 10); do
  answer_boxes
  icon=$(tray_icon)
  if [ -n "$icon" ]; then
    xdotool mousemove --window "$icon" 8 8 click 3 && sleep 1 && xdotool key a
  fi
  sleep 2
  xdotool search --onlyvisible --name '^tavlin Monitor DANFE$' >/dev/null 2>&1 && break
  xdotool key Escape 2>/dev/null || true
  sleep 3
done
xdotool search --onlyvisible --name '^tavlin Monitor DANFE$' >/dev/null 2>&1 || fail "the tray menu did not open the window"
window_text counters > "$inst/counters" || fail "the window's counters could not be read"
counter() {
  local value
  value=$(awk -F'|' -v c="$1" '$1 == c { print $2 }' "$inst/counters")
  [ -n "$value" ] || fail "the window shows no counter \"$1\": $(tr '\n' ';' < "$inst/counters")"
  echo "$value"
}
files() {  # folder (OK or Erro), name pattern: how many answers ended there
  case "$1" in
    OK) find "$inst/NFe" -path '*/Retorno/OK/*' -name "$2" -type f | wc -l ;;
    Erro) find "$inst/NFe" -path '*/Erro/*' -name "$2" -type f | wc -l ;;
  esac
}
logs() {  # invoices whose processing log holds a line with this text (plain ASCII part)
  sql "select count(*) from mov_nfe where tx_log_processo containing '$1' ${2:-};"
}
agree() {  # what, the window's figure, what the files or the logs say
  [ "$2" = "$3" ] || fail "$1: the window says $2, the answers say $3"
}
batches=$(( $(files OK '*-num-lot.xml') + $(files Erro '*-num-lot.xml') ))
agree "Lotes Processados" "$(counter 'Lotes Processados')" "$batches"
agree "invoices logged with their batch number" "$batches" "$(logs 'do lote da NFe')"
# A protocol answer that reaches Retorno/OK with its protocol counts as authorised: the
# authorisation, and the final answers that go with it (denials, a duplicate NF-e).
authorised=$(find "$inst/NFe" -path '*/Retorno/OK/*' -name '*-pro-rec.xml' -type f -exec grep -l '<infProt' {} + | wc -l)
agree "NF-e Autorizadas" "$(counter 'NF-e Autorizadas')" "$authorised"
agree "authorised invoices logged as such" "$(sql "select count(*) from mov_nfe where cd_st_nfe = 100;")" \
  "$(logs 'es da autoriza' 'and cd_st_nfe = 100')"
agree "NF-e Canceladas" "$(counter 'NF-e Canceladas')" "$(files OK '*-ret-env-canc.xml')"
agree "cancelled invoices logged as such" "$(sql "select count(*) from mov_nfe where cd_st_cancel_nfe = 135;")" \
  "$(logs 'do cancelamento da NF-e' 'and cd_st_cancel_nfe = 135')"
agree "Carta de Correção NFe" "$(counter 'Carta de Correção NFe')" "$(files OK '*-ret-env-cce.xml')"
agree "Inutilizações Homologadas" "$(counter 'Inutilizações Homologadas')" "$(files OK '*-inu.xml')"
# Every line of every log is "dd/mm/yyyy hh:mm:ss - text", lines joined by CR ("-" is a
# pattern character of SIMILAR TO, hence escaped).
line="[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} \\- [^'||ascii_char(13)||']*"
malformed=$(sql "select count(*) from mov_nfe where tx_log_processo is not null and tx_log_processo
                 not similar to '$line(' || ascii_char(13) || '$line)*' escape '\\';")
[ "$malformed" = 0 ] || fail "$malformed processing logs hold a line that is not \"date time - text\""

# ---- SIGTERM ends it as "Sair" does --------------------------------------------------------------
kill -TERM "$monitor"
status=0
for _ in $(seq 100); do kill -0 "$monitor" 2>/dev/null || break; answer_boxes; sleep 0.1; done
kill -0 "$monitor" 2>/dev/null && fail "the monitor still runs 10 s after SIGTERM"
wait "$monitor" || status=$?
[ "$status" -eq 0 ] || fail "the monitor ended with status $status after SIGTERM"
kill "$uninfe" 2>/dev/null || true

# ---- what the database says ----------------------------------------------------------------------
# UniNFe's stand-in keeps what it answered for each key: compare each with its row.
standin_state() {  # the entries of one table of UniNFe's stand-in, "name status" per line
  python3 -c 'import json,sys; [print(k, v) for k, v in json.load(open(sys.argv[1])).get(sys.argv[2], {}).items()]' \
    "$inst/NFe/.uninfe-standin.json" "$1"
}
checked=0
while read -r key status; do
  [ -n "$key" ] || continue
  row=$(sql "select coalesce(cd_st_nfe, 0) || ' ' || coalesce(cd_st_cancel_nfe, 0) from mov_nfe where cd_chave_acesso_nfe = 'NFe$key';")
  nfe=${row%% *} cancel=${row#* }
  if [ "$status" = 101 ]; then
    [ "$cancel" = 135 ] || [ "$cancel" = 101 ] || fail "NF-e $key: cancelled at SEFAZ, row says cancellation $cancel"
  else
    [ "$nfe" = "$status" ] || fail "NF-e $key: answered $status, row says $nfe"
  fi
  checked=$((checked + 1))
done < <(standin_state status)
[ "$checked" -gt 0 ] || fail "no invoice was answered"

letters=0
while read -r letter status; do
  [ -n "$letter" ] || continue
  key=${letter%-*} seq=${letter#*-}
  row=$(sql "select c.cd_st_correcao from mov_nfe_correcao c join mov_nfe n on n.id_nf_comercio = c.id_nf_comercio
             where n.cd_chave_acesso_nfe = 'NFe$key' and c.no_sequencial = $((10#$seq));")
  [ "$row" = "$status" ] || fail "correction letter $letter: answered $status, row says '$row'"
  letters=$((letters + 1))
done < <(standin_state letters)
voidings=0
while read -r ident status; do
  [ -n "$ident" ] || continue
  row=$(sql "select cd_resposta from mov_nfe_inutil where cd_identificador = '$ident';")
  [ "$row" = "$status" ] || fail "voiding $ident: answered $status, row says '$row'"
  voidings=$((voidings + 1))
done < <(standin_state voidings)

log="$inst/Monitor/tavlinMonitorDanfe.log"
[ ! -s "$log" ] || fail "the monitor wrote to its error log: $(tr -d '\r' < "$log" | head -n 20)"
ok=$(find "$inst/NFe" -path '*/Retorno/OK/*' -type f | wc -l)
erro=$(find "$inst/NFe" -path '*/Erro/*' -type f | wc -l)
echo "e2e($form): counters on the window: $(tr '\n' ';' < "$inst/counters")"
echo "e2e($form): $(emitted) invoices, $checked answered NF-e, $letters correction letters and $voidings voidings checked against their rows, $(grep -vc -e invoice -e done "$inst/erp.log") events, $ok files in Retorno/OK, $erro in Erro, nothing left in Retorno; SIGTERM ended the monitor with 0"
