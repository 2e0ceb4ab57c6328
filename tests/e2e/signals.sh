#!/usr/bin/env bash
# The real executable under Xvfb, on a small installation in a temp folder, in both forms of
# the database (the embedded file, and 127.0.0.1:path through the running Firebird server
# when MONITOR_FB_SERVER is set):
#  - SIGTERM, SIGINT and SIGHUP end it as "Sair": exit status 0 within a few seconds, no
#    "connection shutdown" in its error log, and a start right after it works;
#  - the X server killed under it (the display lost): exit status 0, no crash, and a start
#    on a new display works;
#  - the window system gets the system's own titles: the success box, the UniDANFE warning
#    when it shows, and a second start's "Aviso do sistema", without any suffix.
#
#   tests/e2e/signals.sh EXECUTABLE
# Exit status 77 (skipped) when Xvfb, xdotool or isql-fb is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
executable="$(realpath "${1:?usage: signals.sh EXECUTABLE}")"

for tool in Xvfb xdotool isql-fb; do
  command -v "$tool" >/dev/null || { echo "signals: $tool missing, skipped"; exit 77; }
done

work="$(mktemp -d /tmp/monitor-e2e.XXXXXX)"
xvfb=""
erp=""
monitor=""
cleanup() {
  [ -z "$monitor" ] || kill -KILL "$monitor" 2>/dev/null || true
  [ -z "$erp" ] || kill "$erp" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# ---- the display -------------------------------------------------------------------------------
start_display() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "signals: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(tr -d '\n' <"$work/display")"
  : >"$work/display"
}

# ---- the installation ----------------------------------------------------------------------------
inst="$work/inst"
"$here/scripts/demo/make-installation.sh" "$inst" "$executable" >/dev/null
exe="$inst/Monitor/tavlinMonitorDanfe"
# The installation's INI files hold Windows paths; its own Wine prefix maps them.
export WINEPREFIX="$inst/wine"
log="$inst/Monitor/tavlinMonitorDanfe.log"
# The monitor closes itself when the ERP is not running: a stand-in under the ERP's name.
mkdir -p "$inst/ERP"
cp /bin/sleep "$inst/ERP/tavlinEmpresa.exe"
"$inst/ERP/tavlinEmpresa.exe" infinity &
erp=$!

export QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

use_form() {
  local server="$1"
  printf '[Database]\r\nServidor=%s\r\npath=%s/\r\nname=ERP.FDB\r\n' "$server" "$inst/Dados" \
    >"$inst/Dados/SERVIDOR.INI"
  if [ -n "$server" ]; then
    # The server runs as its own user.
    chmod 755 "$work" "$inst"
    chmod 777 "$inst/Dados"
    chmod 666 "$inst/Dados/ERP.FDB"
  fi
}

# The visible windows of a process, one "id name" per line.
windows_of() {
  local pid="$1" wid
  for wid in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
    echo "$wid $(xdotool getwindowname "$wid" 2>/dev/null || true)"
  done
}

# Answers the start's message boxes until the success message has been answered (or, with
# "leave-open", until it shows), checking the title the window system shows for each.
answer_start() {
  local pid="$1" mode="${2:-answer}" wid name
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || { fail "the monitor ended during its start"; return 1; }
    while read -r wid name; do
      [ -n "$wid" ] || continue
      case "$name" in
        Aten*)
          [ "$name" = "Atenção" ] || fail "UniDANFE warning titled '$name'"
          xdotool windowfocus "$wid" key Return 2>/dev/null || true
          ;;
        "tavlin Monitor de DANFE"*)
          [ "$name" = "tavlin Monitor de DANFE" ] || fail "success message titled '$name'"
          [ "$mode" = leave-open ] || xdotool windowfocus "$wid" key Return 2>/dev/null || true
          return 0
          ;;
        *) fail "unexpected window '$name' at the start"; return 1 ;;
      esac
      sleep 0.3
    done < <(windows_of "$pid")
    sleep 0.1
  done
  fail "no success message within 30 s"
  return 1
}

start_monitor() {
  "$exe" >>"$work/monitor.out" 2>&1 &
  monitor=$!
  answer_start "$monitor" "$@"
}

# Waits up to 10 s for a process of this shell to end; its exit status (or "running") in
# $status.
wait_end() {
  local pid="$1"
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      status=0
      wait "$pid" || status=$?
      return
    fi
    sleep 0.1
  done
  status=running
}

# A second start while the monitor runs: only the warning, titled as the system titles it.
check_second_start() {
  local second wid name seen=""
  "$exe" >>"$work/monitor.out" 2>&1 &
  second=$!
  for _ in $(seq 150); do
    read -r wid name < <(windows_of "$second") || true
    if [ -n "${wid:-}" ]; then
      seen="$name"
      xdotool windowfocus "$wid" key Return 2>/dev/null || true
      break
    fi
    sleep 0.1
  done
  [ "$seen" = "Aviso do sistema" ] || fail "second start's warning titled '$seen'"
  wait_end "$second"
  [ "$status" = 0 ] || { fail "second start ended with '$status'"; kill -KILL "$second" 2>/dev/null || true; }
}

run_form() {
  local form="$1"
  echo "signals: $form form"
  local sig status first=1
  for sig in TERM INT HUP; do
    : >"$log"
    start_monitor || return 0
    [ "$first" = 0 ] || check_second_start
    first=0
    sleep 6 # a cycle has run on the connection
    kill "-$sig" "$monitor"
    wait_end "$monitor"
    [ "$status" = 0 ] || fail "$form form, SIG$sig: exit status '$status'"
    [ "$status" != running ] || kill -KILL "$monitor" 2>/dev/null || true
    monitor=""
    if grep -qi "shutdown" "$log" 2>/dev/null; then fail "$form form, SIG$sig: '$(cat "$log")'"; fi
  done

  # A signal while the success message still waits for its OK (cycles already run under it).
  start_monitor leave-open || return 0
  sleep 6
  kill -TERM "$monitor"
  wait_end "$monitor"
  [ "$status" = 0 ] || fail "$form form, SIGTERM during the start: exit status '$status'"
  [ "$status" != running ] || kill -KILL "$monitor" 2>/dev/null || true
  monitor=""

  # The display lost under a running monitor.
  start_monitor || return 0
  sleep 6
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
  wait_end "$monitor"
  [ "$status" = 0 ] || fail "$form form, display lost: exit status '$status'"
  [ "$status" != running ] || kill -KILL "$monitor" 2>/dev/null || true
  monitor=""
  start_display
  # A start right after it works, and ends as the others.
  start_monitor || return 0
  kill -TERM "$monitor"
  wait_end "$monitor"
  [ "$status" = 0 ] || fail "$form form, start after the display loss: exit status '$status'"
  monitor=""
}

start_display
use_form ""
run_form embedded
if [ -n "${MONITOR_FB_SERVER:-}" ]; then
  use_form "$MONITOR_FB_SERVER"
  run_form server
else
  echo "signals: MONITOR_FB_SERVER not set, server form left out"
fi

if [ "$failures" -gt 0 ]; then
  echo "signals: $failures failure(s); the monitor's output:" >&2
  cat "$work/monitor.out" >&2 || true
  exit 1
fi
echo "signals: all checks passed"
