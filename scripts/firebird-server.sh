#!/usr/bin/env bash
# Starts or stops a Firebird server on 127.0.0.1 for the tests of the networked connection
# form. The server runs under its guard (fbguard -onetime: no restarts), as the firebird
# user, in the foreground of its own session; the guard's pid is kept in a pid file so that
# stop ends this server and nothing else.
#
#   scripts/firebird-server.sh start [--port N] [--root FOLDER]
#       fails when the port is taken or the server does not come up
#   scripts/firebird-server.sh stop [--root FOLDER]
#       ends the guard started by "start" and its server
#   scripts/firebird-server.sh kill [--root FOLDER]
#       kills the guard and its server at once (SIGKILL), as a crash or a power cut would
#
# Without options: the system's Firebird on port 3050, the one server the test suite shares.
# --root FOLDER gives a server of its own beside that one, for a test that stops or restarts
# its server under a client: FOLDER becomes a Firebird root (made at the first start) with
# its own firebird.conf (the port given), lock and temp folders and a copy of the security
# database, and holds the pid file and the log. The same --root must be given to stop it.
set -euo pipefail

FBGUARD=/usr/sbin/fbguard
FBSERVER=/usr/sbin/firebird
SYSTEM_ROOT=/usr/lib/x86_64-linux-gnu/firebird/3.0
SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb

command="${1:-}"
[ $# -gt 0 ] && shift
PORT=3050
ROOT=""
while [ $# -gt 0 ]; do
  case "$1" in
    --port) PORT="${2:?--port needs a number}"; shift 2 ;;
    --root) ROOT="${2:?--root needs a folder}"; shift 2 ;;
    *) echo "firebird-server: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ -n "$ROOT" ]; then
  mkdir -p "$ROOT"
  ROOT="$(cd "$ROOT" && pwd)"
  PIDFILE="$ROOT/fbguard.pid"
  LOGFILE="$ROOT/fbguard.log"
else
  PIDFILE="${MONITOR_FBGUARD_PIDFILE:-/tmp/monitor-fbguard.pid}"
  LOGFILE="${MONITOR_FBGUARD_LOG:-/tmp/monitor-fbguard.log}"
fi

listening() {
  ss -Hltn "sport = :$PORT" 2>/dev/null | grep -q .
}

# A process that still runs (a zombie waiting for its parent counts as gone).
alive() {
  [ -n "${1:-}" ] || return 1
  local state
  state="$(ps -o stat= -p "$1" 2>/dev/null)" || return 1
  [ -n "$state" ] && [ "${state:0:1}" != "Z" ]
}

# Server processes whose parent is the given guard.
servers_of() {
  local guard="$1"
  ps -o pid= --ppid "$guard" 2>/dev/null | tr -d ' ' || true
}

# A Firebird root of this server's own: everything links to the system's Firebird but the
# configuration (its port; locks and temp files in the root, so that nothing is shared with
# another server) and the security database, which a running server holds for itself.
make_root() {
  local system="$SYSTEM_ROOT" f
  [ -d "$system" ] || system="$(dirname "$(readlink -f "$(command -v isql-fb)")")/../lib/firebird/3.0"
  mkdir -p "$ROOT/lock" "$ROOT/tmp"
  for f in "$system"/*; do
    case "$(basename "$f")" in firebird.conf | databases.conf) continue ;; esac
    ln -sfn "$(readlink -f "$f")" "$ROOT/$(basename "$f")"
  done
  {
    grep -v -e '^[[:space:]]*RemoteServicePort' -e '^[[:space:]]*SecurityDatabase' \
      "$(readlink -f "$system/firebird.conf")"
    echo "RemoteServicePort = $PORT"
    echo "SecurityDatabase = $ROOT/security3.fdb"
    echo "TempDirectories = $ROOT/tmp"
  } >"$ROOT/firebird.conf"
  # The security database's entry keeps its block of settings on the lines below it.
  sed "s|^\([[:space:]]*security.db[[:space:]]*=\).*|\1 $ROOT/security3.fdb|" \
    "$(readlink -f "$system/databases.conf")" >"$ROOT/databases.conf"
  [ -f "$ROOT/security3.fdb" ] || cp "$SECURITY_DB" "$ROOT/security3.fdb"
  chown -R firebird:firebird "$ROOT"
  chmod 755 "$ROOT"
  chmod 770 "$ROOT/lock" "$ROOT/tmp"
  chmod 660 "$ROOT/security3.fdb"
}

start() {
  if [ ! -x "$FBGUARD" ] || [ ! -x "$FBSERVER" ]; then
    echo "firebird-server: $FBGUARD or $FBSERVER missing (run scripts/install-deps.sh)" >&2
    exit 1
  fi
  if listening; then
    echo "firebird-server: port $PORT is already in use; stop whatever listens there first" >&2
    ss -Hltnp "sport = :$PORT" >&2 || true
    exit 1
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "firebird-server: must run as root to start the server as the firebird user" >&2
    exit 1
  fi
  local env=()
  if [ -n "$ROOT" ]; then
    make_root
    env=(env "FIREBIRD=$ROOT" "FIREBIRD_LOCK=$ROOT/lock" "FIREBIRD_TMP=$ROOT/tmp")
  fi

  # setpriv replaces itself with the guard, and setsid does not fork here (a background
  # job is not a group leader), so $! is the guard's own pid (env, too, replaces itself).
  setsid "${env[@]}" setpriv --reuid=firebird --regid=firebird --init-groups \
    "$FBGUARD" -onetime </dev/null >"$LOGFILE" 2>&1 &
  local guard=$!
  echo "$guard" >"$PIDFILE"

  local waited=0
  until listening; do
    if ! alive "$guard"; then
      echo "firebird-server: the server ended at once; see $LOGFILE and /var/log/firebird/" >&2
      rm -f "$PIDFILE"
      exit 1
    fi
    if [ "$waited" -ge 150 ]; then
      echo "firebird-server: nothing listens on 127.0.0.1:$PORT after 15 s; stopping" >&2
      stop TERM
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  echo "firebird-server: started (guard pid $guard), listening on port $PORT"
}

# TERM asks the guard to stop its server; KILL ends both at once.
stop() {
  local signal="$1"
  if [ ! -f "$PIDFILE" ]; then
    echo "firebird-server: not started by this script (no $PIDFILE)"
    return 0
  fi
  local guard
  guard="$(cat "$PIDFILE")"
  if ! alive "$guard"; then
    echo "firebird-server: guard $guard is not running"
    rm -f "$PIDFILE"
    return 0
  fi
  local servers
  servers="$(servers_of "$guard")"

  if [ "$signal" = KILL ]; then
    # The guard first: it would start its server again otherwise.
    kill -KILL "$guard" 2>/dev/null || true
    for pid in $servers; do kill -KILL "$pid" 2>/dev/null || true; done
  else
    kill -TERM "$guard" 2>/dev/null || true
  fi
  local waited=0
  while [ "$waited" -lt 30 ]; do
    local left=""
    for pid in $guard $servers; do
      alive "$pid" && left="$left $pid"
    done
    [ -z "$left" ] && break
    sleep 0.1
    waited=$((waited + 1))
  done
  for pid in $servers $guard; do
    if alive "$pid"; then
      echo "firebird-server: killing leftover process $pid"
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
  rm -f "$PIDFILE"
  if [ "$signal" = KILL ]; then echo "firebird-server: killed"; else echo "firebird-server: stopped"; fi
}

case "$command" in
  start) start ;;
  stop) stop TERM ;;
  kill) stop KILL ;;
  *)
    echo "usage: $0 start|stop|kill [--port N] [--root FOLDER]" >&2
    exit 2
    ;;
esac
