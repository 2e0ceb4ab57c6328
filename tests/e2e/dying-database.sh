#!/usr/bin/env bash
# End to end: the database server dies under the monitor as it ships. The built executable
# runs under Xvfb on an installation whose ERP database lives on a Firebird server of this
# test's own (its own port, root, locks: never the server other tests share).
#
#  A. The server killed while the monitor drains a stream of answers (each protocol answer
#     begins with the monitor's 5 s pause, so the kill lands inside a cycle).
#  B. The server restarted while the monitor waits in a question box (a rejected NF-e:
#     "open the error file?"); the box is answered after the restart.
#  C. The database shut down by its administrator (gfix -shut full -force 0, as before a
#     backup) under an idle monitor, and brought online again. The client then says
#     "connection shutdown", a text the monitor once took for an ordinary error: it stopped
#     its timers and sat in the tray doing nothing.
#
# Each time: the monitor logs the client's text of a lost connection ("Error reading data
# ..." or "Unable to complete network request to host ...", "connection shutdown" in C) in
# one error-log block, shows
# its fatal message box (titled "Aviso do Sistema", its text read over the accessibility
# bus: "O sistema será finalizado. Erro: " and that text, or the handler's own fatal
# message), and once the box is answered as a person would, it ends with
# status 0 within a few seconds. Then, with the server back: every answer in Retorno/OK or
# Erro has its rows written, no answer file is cut or left under another name, and a new
# start processes new answers.
#
#   tests/e2e/dying-database.sh EXECUTABLE
# Exit status 77 (skipped) when Xvfb, xdotool, isql-fb, gfix or the server's binaries are
# missing, or when not run as root (the server runs as the firebird user).
# MONITOR_E2E_FB_PORT picks the server's port (default 3061); KEEP_E2E=1 keeps the folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
executable="$(realpath "${1:?usage: dying-database.sh EXECUTABLE}")"
port="${MONITOR_E2E_FB_PORT:-3061}"

for tool in Xvfb xdotool isql-fb gfix python3; do
  command -v "$tool" >/dev/null || { echo "dying-database: $tool missing, skipped"; exit 77; }
done
# shellcheck source=tests/e2e/accessibility.sh
. "$here/tests/e2e/accessibility.sh"
accessibility_available || { echo "dying-database: the accessibility bus or python3-pyatspi is missing, skipped"; exit 77; }
for binary in /usr/sbin/fbguard /usr/sbin/firebird; do
  [ -x "$binary" ] || { echo "dying-database: $binary missing, skipped"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "dying-database: the server runs as the firebird user: run as root; skipped"; exit 77; }

work="$(mktemp -d /tmp/monitor-dying.XXXXXX)"
chmod 755 "$work"
# The embedded engine of isql-fb and of the monitor's client keep their locks here, not in
# the machine's /tmp/firebird: a process killed elsewhere cannot hang this test.
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK"
fbroot="$work/firebird"
xvfb="" erp="" monitor=""
cleanup() {
  [ -z "$monitor" ] || kill -KILL "$monitor" 2>/dev/null || true
  [ -z "$erp" ] || kill "$erp" 2>/dev/null || true
  stop_accessibility
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  "$here/scripts/firebird-server.sh" kill --root "$fbroot" >/dev/null 2>&1 || true
  wait 2>/dev/null || true
  [ -n "${KEEP_E2E:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "dying-database: FAIL: $*" >&2
  failures=$((failures + 1))
}
checked() { echo "dying-database: ok: $*"; }

server() { "$here/scripts/firebird-server.sh" "$1" --port "$port" --root "$fbroot" >/dev/null; }

# ---- the server, the installation, the display, the ERP ---------------------------------------
inst="$work/inst"
"$here/scripts/demo/make-installation.sh" "$inst" "$executable" >/dev/null
chmod 755 "$inst"
chown -R firebird:firebird "$inst/Dados"
server start
database="127.0.0.1/$port:$inst/Dados/ERP.FDB"
printf '[Database]\r\nServidor=127.0.0.1/%s\r\npath=%s/\r\nname=ERP.FDB\r\n' "$port" "$inst/Dados" \
  >"$inst/Dados/SERVIDOR.INI"
exe="$inst/Monitor/tavlinMonitorDanfe"
log="$inst/Monitor/tavlinMonitorDanfe.log"
export WINEPREFIX="$inst/wine"
sql() {
  printf 'set heading off;\n%s\n' "$1" | isql-fb -q -user SYSDBA -password qorvandel "$database" |
    awk 'NF { $1 = $1; print }'
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "dying-database: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(tr -d '\n' <"$work/display")"
export DISPLAY
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
start_accessibility "$work"

# The monitor closes itself when the ERP is not running: a stand-in under the ERP's name.
mkdir -p "$inst/ERP"
cp /bin/sleep "$inst/ERP/tavlinEmpresa.exe"
"$inst/ERP/tavlinEmpresa.exe" infinity &
erp=$!

# ---- what a failure shows ---------------------------------------------------------------------
windows_of() { # the visible windows of a process, "id name" per line
  local wid
  for wid in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
    echo "$wid $(xdotool getwindowname "$wid" 2>/dev/null || true)"
  done
}
report() { # what the run saw, for a failure
  echo "---- windows of the monitor:" >&2
  [ -z "$monitor" ] || windows_of "$monitor" >&2 || true
  if import -window root "$work/screen.png" 2>/dev/null; then
    echo "---- screenshot: $work/screen.png (kept)" >&2
    KEEP_E2E=1
  fi
  echo "---- the monitor's output:" >&2
  cat "$work/monitor.out" >&2 2>/dev/null || true
  echo "---- the error log:" >&2
  tr -d '\r' <"$log" 2>/dev/null | iconv -f WINDOWS-1252 -t UTF-8 >&2 || true
}

# ---- the monitor --------------------------------------------------------------------------------
# A key pressed in a window as a person would: focus (there is no window manager to
# activate it), then the key through the keyboard.
press() { xdotool windowfocus "$1" key "$2" 2>/dev/null || true; }

# Starts it and answers the start's boxes until the success message has been answered.
start_monitor() {
  "$exe" >>"$work/monitor.out" 2>&1 &
  monitor=$!
  local wid name
  for _ in $(seq 300); do
    kill -0 "$monitor" 2>/dev/null || { fail "the monitor ended during its start"; return 1; }
    while read -r wid name; do
      [ -n "$wid" ] || continue
      case "$name" in
        Aten*) press "$wid" Return ;;
        "tavlin Monitor de DANFE")
          press "$wid" Return
          return 0
          ;;
        *) fail "unexpected window '$name' at the start"; return 1 ;;
      esac
    done < <(windows_of "$monitor")
    sleep 0.1
  done
  fail "no success message within 30 s"
  return 1
}

# Waits up to SECONDS for a window of the monitor whose title is TITLE; its id in $box.
wait_box() {
  local title="$1" seconds="$2" wid name
  box=""
  for _ in $(seq $((seconds * 10))); do
    while read -r wid name; do
      [ "$name" = "$title" ] && { box="$wid"; return 0; }
    done < <(windows_of "$monitor")
    kill -0 "$monitor" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Waits up to 10 s for the monitor to end; its exit status (or "running") in $status.
wait_end() {
  for _ in $(seq 100); do
    if ! kill -0 "$monitor" 2>/dev/null; then
      status=0
      wait "$monitor" || status=$?
      return
    fi
    sleep 0.1
  done
  status=running
}

log_blocks() { grep -c '^.\{22\}=\{75\}' "$log" 2>/dev/null || true; }
# shellcheck disable=SC2016 # a sed script, no shell expansion meant
last_block() { tr -d '\r' <"$log" | sed -n '/=\{75\}/h; /=\{75\}/!H; ${x;p}'; }

# The fatal message of a lost connection: shown, read, answered; the monitor ends.
# SCENARIO BLOCKS-BEFORE [TEXT...]: the texts the log block may hold (default: those of a
# server gone).
expect_fatal_end() {
  local scenario="$1" blocks_before="$2"
  shift 2
  local texts=("$@") patterns=() t
  [ ${#texts[@]} -gt 0 ] || texts=("Error reading data" "Unable to complete network request")
  for t in "${texts[@]}"; do patterns+=(-e "$t"); done
  if ! wait_box "Aviso do Sistema" 30; then
    fail "$scenario: no fatal message within 30 s"
    report
    # A monitor left in the tray would make the next start a second instance.
    kill -KILL "$monitor" 2>/dev/null || true
    wait "$monitor" 2>/dev/null || true
    monitor=""
    return 1
  fi
  local shown
  shown="$(window_text boxes 2>&1 || true)"
  if grep -q "O sistema será finalizado" <<<"$shown" &&
    { grep -q "${patterns[@]}" <<<"$shown" || ! grep -q "Erro: " <<<"$shown"; }; then
    checked "$scenario: the fatal message shows: $(tr '\n' ' ' <<<"$shown")"
  else
    fail "$scenario: the box titled 'Aviso do Sistema' says: $shown"
  fi
  press "$box" Return
  wait_end
  if [ "$status" = 0 ]; then
    checked "$scenario: answered, the monitor ended with status 0"
  else
    fail "$scenario: after the message the monitor's status is '$status'"
    report
    kill -KILL "$monitor" 2>/dev/null || true
  fi
  # shellcheck disable=SC2009 # the exact path of this installation's executable, no pattern
  if ps -eo stat=,args= | awk -v exe="$exe" '$2 == exe' | grep -q .; then
    fail "$scenario: a monitor process is left: $(ps -eo pid=,stat=,args= | grep -F "$exe")"
  fi
  monitor=""
  local blocks
  blocks="$(log_blocks)"
  if [ "$((blocks - blocks_before))" -eq 1 ] &&
    last_block | grep -q "${patterns[@]}"; then
    checked "$scenario: one error-log block: $(last_block | grep -m1 'Mensagem do Erro' | cut -c 23-)"
  else
    fail "$scenario: $((blocks - blocks_before)) error-log block(s) for the failure"
    report
  fi
}

# ---- the answers ----------------------------------------------------------------------------------
# Invoices come from the ERP's stand-in (rows and requests, as the ERP leaves them); their
# answers are written here, whole at once under their final names, in UniNFe's shapes. A
# copy of each is kept in $work/sent to compare with what is left of it.
mkdir -p "$work/sent"
batch=100
emit_invoices() { # N: the invoices' keys, one per line, in $work/keys
  "$here/tools/erp-standin.sh" "$database" "$inst/NFe" --invoices "$1" --every 0 >"$work/erp.log" 2>&1 &
  local standin=$!
  for _ in $(seq 300); do grep -q '^erp-standin: done' "$work/erp.log" && break; sleep 0.1; done
  kill "$standin" 2>/dev/null || true
  wait "$standin" 2>/dev/null || true
  sed -n 's/^erp-standin: invoice .*(key \([0-9]\{44\}\))$/\1/p' "$work/erp.log" >"$work/keys"
  [ "$(wc -l <"$work/keys")" -eq "$1" ] || { fail "the ERP's stand-in emitted: $(cat "$work/erp.log")"; exit 1; }
}
place() { # FOLDER NAME TEXT
  printf '%s' "$3" >"$work/sent/$2"
  cp "$work/sent/$2" "$1/.$2.part"
  mv -f "$1/.$2.part" "$1/$2"
}
# KEY STATUS: the batch-number file and the batch's synchronous result (100 authorised, with
# a protocol; 539 rejected, without one). The batch number is in $batch.
answer_invoice() {
  local key="$1" status="$2" retorno="$inst/NFe/${1:6:14}/Retorno" name prot=""
  batch=$((batch + 1))
  name="$(printf '%015d' "$batch")-pro-rec.xml"
  [ "$status" = 100 ] && prot="<nProt>1352600000$(printf '%05d' "$batch")</nProt><digVal>Q2hhdmU=</digVal>"
  local reason="Autorizado o uso da NF-e"
  [ "$status" = 100 ] || reason="Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso"
  local now
  now="$(date +%Y-%m-%dT%H:%M:%S)-03:00"
  place "$retorno" "NFe$key-num-lot.xml" \
    "$(printf '<?xml version="1.0" encoding="utf-8"?>\r\n<DadosLoteNfe>\r\n<NumeroLoteGerado>%d</NumeroLoteGerado>\r\n</DadosLoteNfe>' "$batch")"
  echo "$key $batch $status" >>"$work/answered"
  # The batch-number file first: UniNFe writes the result after it.
  sleep 0.2
  place "$retorno" "$name" "<retEnviNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF><dhRecbto>$now</dhRecbto><protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>$key</chNFe><dhRecbto>$now</dhRecbto>$prot<cStat>$status</cStat><xMotivo>$reason</xMotivo></infProt></protNFe></retEnviNFe>"
}
count() { find "$inst/NFe" -path "$1" -type f | wc -l; }
answered_in_ok() { # how many of the answered batches' results are in Retorno/OK
  local key b status n=0
  while read -r key b status; do
    [ -f "$inst/NFe/${key:6:14}/Retorno/OK/$(printf '%015d' "$b")-pro-rec.xml" ] && n=$((n + 1))
  done <"$work/answered"
  echo "$n"
}

# Nothing half-moved: every answer in Retorno/OK or Erro has its rows written, every answer
# anywhere is whole, and nothing else lies in the answer folders but the answers (and the
# receipt queries the monitor writes into Retorno/OK).
check_nothing_half_moved() {
  local scenario="$1" key b status path where moved=0 waiting=0
  while read -r key b status; do
    local numlot="NFe$key-num-lot.xml" prorec
    prorec="$(printf '%015d' "$b")-pro-rec.xml"
    local row
    row="$(sql "select coalesce(no_lote_nfe, 0) || ' ' || coalesce(cd_st_nfe, 0) || ' ' || coalesce(no_protocolo_nfe, 0)
                from mov_nfe where cd_chave_acesso_nfe = 'NFe$key';")"
    local lot="${row%% *}" rest="${row#* }"
    local st="${rest%% *}" prot="${rest#* }"
    for name in "$numlot" "$prorec"; do
      path="$(find "$inst/NFe/${key:6:14}" -name "$name" -type f)"
      [ -n "$path" ] || continue # deleted by a start, by design
      cmp -s "$path" "$work/sent/$name" || fail "$scenario: $path is not the answer as written"
      where="$(basename "$(dirname "$path")")"
      [ "$where" = Retorno ] && { waiting=$((waiting + 1)); continue; }
      moved=$((moved + 1))
      if [ "$name" = "$numlot" ]; then
        [ "$lot" = "$b" ] || fail "$scenario: $name in $where, but the invoice's batch number is '$lot'"
      elif [ "$status" = 100 ]; then
        [ "$where" = OK ] || fail "$scenario: the authorised $name went to $where"
        if [ "$st" != 100 ] || [ "$prot" != "1352600000$(printf '%05d' "$b")" ]; then
          fail "$scenario: $name in OK, but the invoice says status '$st', protocol '$prot'"
        fi
      else
        [ "$where" = Erro ] || fail "$scenario: the rejected $name went to $where"
        [ "$st" = "$status" ] || fail "$scenario: $name in Erro, but the invoice says status '$st'"
      fi
    done
  done <"$work/answered"
  local stray
  stray="$(find "$inst/NFe" \( -path '*/Retorno/*' -o -path '*/Erro/*' \) -type f \
    ! -name '*-num-lot.xml' ! -name '*-pro-rec.xml' ! -name '*-ped-rec.xml')"
  [ -z "$stray" ] || fail "$scenario: stray files in the answer folders: $stray"
  checked "$scenario: nothing half-moved ($moved answers moved with their rows written, $waiting whole in Retorno)"
}

# New answers after a start: all of them processed, rows written.
check_resumes() {
  local scenario="$1" n="$2"
  emit_invoices "$n"
  : >"$work/answered"
  while read -r key; do answer_invoice "$key" 100; done <"$work/keys"
  local done_ok=0
  for _ in $(seq $((n * 6 + 20))); do
    [ "$(answered_in_ok)" -ge "$n" ] && { done_ok=1; break; }
    kill -0 "$monitor" 2>/dev/null || break
    sleep 1
  done
  if [ "$done_ok" = 1 ]; then
    check_nothing_half_moved "$scenario, after the new start"
    checked "$scenario: the new start processed $n new invoices' answers"
  else
    fail "$scenario: the new start did not process the new answers"
    report
  fi
}

# ---- A: the server killed in the middle of a cycle ---------------------------------------------
: >"$work/monitor.out"
start_monitor || { report; exit 1; }
: >"$work/answered"
emit_invoices 6
while read -r key; do answer_invoice "$key" 100; done <"$work/keys"
# Each protocol answer waits 5 s first: kill the server once two have been handled and
# more wait.
for _ in $(seq 900); do
  [ "$(count '*/Retorno/OK/*-pro-rec.xml')" -ge 2 ] && break
  sleep 0.1
done
left="$(count '*/Retorno/*-pro-rec.xml' | tr -d ' ')"
left=$((left - $(count '*/Retorno/OK/*-pro-rec.xml')))
[ "$left" -gt 0 ] || fail "A: the stream was drained before the server was killed"
blocks="$(log_blocks)"
server kill
checked "A: server killed with $(count '*/Retorno/OK/*-pro-rec.xml') protocol answers handled and $left waiting"
expect_fatal_end "A" "$blocks" || true
server start
check_nothing_half_moved "A"
start_monitor || { report; exit 1; }
check_resumes "A" 2

# ---- B: the server restarted while a question waits --------------------------------------------
: >"$work/answered"
emit_invoices 2
answer_invoice "$(sed -n 1p "$work/keys")" 539
answer_invoice "$(sed -n 2p "$work/keys")" 100
if wait_box "Confirmação" 40; then
  checked "B: the rejected NF-e's question waits"
  blocks="$(log_blocks)"
  server stop
  server start
  checked "B: server restarted under the question"
  press "$box" alt+n
  expect_fatal_end "B" "$blocks" || true
else
  fail "B: no question for the rejected NF-e"
  report
  kill -KILL "$monitor" 2>/dev/null || true
  wait "$monitor" 2>/dev/null || true
  monitor=""
fi
check_nothing_half_moved "B"
start_monitor || { report; exit 1; }
check_resumes "B" 1

# ---- C: the database shut down under an idle monitor -------------------------------------------
sleep 6 # a cycle has run on the connection since the start
blocks="$(log_blocks)"
gfix -shut full -force 0 -user SYSDBA -password qorvandel "$database"
checked "C: database shut down"
expect_fatal_end "C" "$blocks" "connection shutdown" || true
gfix -online -user SYSDBA -password qorvandel "$database"
start_monitor || { report; exit 1; }
check_resumes "C" 1

kill -TERM "$monitor"
wait_end
[ "$status" = 0 ] || fail "SIGTERM at the end: status '$status'"
monitor=""

if [ "$failures" -gt 0 ]; then
  echo "dying-database: $failures failure(s)" >&2
  exit 1
fi
echo "dying-database: all checks passed"
