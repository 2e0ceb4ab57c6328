# Sourced by the end-to-end runs. What the monitor shows is read as a screen reader reads
# it, over the accessibility bus (AT-SPI; tests/e2e/window-text.py), on a session bus of
# the run's own, so that runs side by side never read each other's windows.
#
#   accessibility_available       true when dbus, the accessibility bus and pyatspi are here
#   start_accessibility WORKDIR   starts both buses; exports what Qt and the reader need;
#                                 the processes started are in accessibility_pids
#   stop_accessibility
#   window_text counters|boxes    what the monitor shows (see window-text.py)
accessibility_pids=()
_accessibility_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

accessibility_available() {
  command -v dbus-daemon >/dev/null && [ -x /usr/libexec/at-spi-bus-launcher ] &&
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null
}

start_accessibility() {
  local work="$1"
  dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
  accessibility_pids+=("$(tr -d '\n' <"$work/bus.pid")")
  DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus")"
  export DBUS_SESSION_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  accessibility_pids+=($!)
}

stop_accessibility() {
  local pid
  for pid in "${accessibility_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  accessibility_pids=()
}

window_text() { /usr/bin/python3 "$_accessibility_here/window-text.py" "$1"; }
