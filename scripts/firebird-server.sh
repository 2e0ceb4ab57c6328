#!/usr/bin/env bash
# Starts or stops a Firebird server on 127.0.0.1:3050 for the tests of the networked
# connection form. The server runs under its guard (fbguard -onetime: no restarts), as
# the firebird user, in the foreground of its own session; the guard's pid is kept in a
# pid file so that stop ends this server and nothing else.
#
#   scripts/firebird-server.sh start   fails when the port is taken or the server does not come up
#   scripts/firebird-server.sh stop    ends the guard started by "start" and its server
set -euo pipefail

FBGUARD=/usr/sbin/fbguard
FBSERVER=/usr/sbin/firebird
PORT=3050
PIDFILE="${MONITOR_FBGUARD_PIDFILE:-/tmp/monitor-fbguard.pid}"
LOGFILE="${MONITOR_FBGUARD_LOG:-/tmp/monitor-fbguard.log}"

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

  # setpriv replaces itself with the guard, and setsid does not fork here (a background
  # job is not a group leader), so $! is the guard's own pid.
  setsid setpriv --reuid=firebird --regid=firebird --init-groups \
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
      stop
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  echo "firebird-server: started (guard pid $guard), listening on port $PORT"
}

stop() {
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

  kill -TERM "$guard" 2>/dev/null || true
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
  echo "firebird-server: stopped"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
