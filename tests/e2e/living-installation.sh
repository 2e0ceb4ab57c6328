#!/usr/bin/env bash
# End to end: the monitor as it ships, on a living installation. The built executable runs
# under Xvfb against the ERP's stand-in (invoices and events) and UniNFe's stand-in (the
# answers), and every question it asks is answered "Não" as a person would. After the ERP
# has emitted its invoices and UniNFe has answered everything:
#   - nothing is left in any Retorno folder: every answer is in Retorno/OK or Erro;
#   - every invoice that UniNFe answered holds the status it was answered with;
#   - every cancellation UniNFe accepted is stored as such;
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
display=""
for n in $(seq 60 89); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display number"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export XDG_RUNTIME_DIR="$inst/runtime" && mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8

mkdir -p "$inst/ERP"
cp /bin/bash "$inst/ERP/tavlinEmpresa.exe"
"$inst/ERP/tavlinEmpresa.exe" "$here/tools/erp-standin.sh" "$database" "$inst/NFe" --events --every 1 \
  --invoices "$invoices" --wait 8 > "$inst/erp.log" 2>&1 & pids+=($!)
python3 "$here/tools/uninfe-standin.py" "$inst/NFe" --seed 7 --delay 1.5 --error-rate 0.1 --sync-rate 0.5 \
  --slow-rate 0.1 --slow-seconds 4 > "$inst/uninfe.log" 2>&1 & uninfe=$!; pids+=($uninfe)

"$inst/Monitor/tavlinMonitorDanfe" > "$inst/monitor.out" 2>&1 & monitor=$!; pids+=($monitor)

# Every box the monitor opens is answered as a person would: OK to the start, "Não" to
# the offers to open an error file.
answer_boxes() {
  local w
  for w in $(xdotool search --onlyvisible --name "Aviso do Sistema|Confirma" 2>/dev/null); do
    xdotool windowactivate --sync "$w" >/dev/null 2>&1 || true
    case "$(xdotool getwindowname "$w" 2>/dev/null)" in
      Confirma*) xdotool key --window "$w" alt+n ;;
      *) xdotool key --window "$w" Return ;;
    esac
  done
}

# ---- until the work is done ---------------------------------------------------------------------
retorno_files() { find "$inst/NFe" -path '*/Retorno/*' -not -path '*/Retorno/OK/*' -type f | wc -l; }
envio_files() { find "$inst/NFe" -path '*/Envio/*' -type f | wc -l; }
emitted() { grep -c '^erp-standin: invoice' "$inst/erp.log" 2>/dev/null || true; }
quiet=0
for ((t = 0; t < 400; t++)); do
  kill -0 "$monitor" 2>/dev/null || fail "the monitor ended by itself: $(cat "$inst/monitor.out")"
  answer_boxes
  if [ "$(emitted)" -ge "$invoices" ] && [ "$(envio_files)" -eq 0 ] && [ "$(retorno_files)" -eq 0 ]; then
    quiet=$((quiet + 1))
    [ $quiet -ge 12 ] && break  # a few quiet seconds: nothing more is on its way
  else
    quiet=0
  fi
  sleep 1
done
[ "$(emitted)" -ge "$invoices" ] || fail "the ERP emitted $(emitted) of $invoices invoices"
left=$(find "$inst/NFe" -path '*/Retorno/*' -not -path '*/Retorno/OK/*' -type f)
[ -z "$left" ] || fail "answers left in Retorno: $left"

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
done < <(python3 -c 'import json,sys; [print(k, v) for k, v in json.load(open(sys.argv[1]))["status"].items()]' \
          "$inst/NFe/.uninfe-standin.json")
[ "$checked" -gt 0 ] || fail "no invoice was answered"

log="$inst/Monitor/tavlinMonitorDanfe.log"
[ ! -s "$log" ] || fail "the monitor wrote to its error log: $(tr -d '\r' < "$log" | head -n 20)"
ok=$(find "$inst/NFe" -path '*/Retorno/OK/*' -type f | wc -l)
erro=$(find "$inst/NFe" -path '*/Erro/*' -type f | wc -l)
echo "e2e($form): $(emitted) invoices, $checked answered NF-e checked against their rows, $ok files in Retorno/OK, $erro in Erro, nothing left in Retorno; SIGTERM ended the monitor with 0"
