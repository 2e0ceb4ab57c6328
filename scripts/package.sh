#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, unpacks it into a clean root (no
# container: dpkg -x into a temp folder) and starts the installed program once, through
# its menu entry's command, against a demo installation under Xvfb: the startup message is
# answered, a batch-number answer must reach Retorno/OK, and SIGTERM ends it.
#
#   bash scripts/package.sh            (the package is left in build/package/)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MONITOR_BUILD_DIR:-$here/build}"
step() { echo "package: $*"; }
fail() { echo "package: FAILED: $*" >&2; exit 1; }

# ---- the package ----------------------------------------------------------------------------
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" -j "$(nproc)" tavlinMonitorDanfe package_files
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
deb="$(ls "$build"/package/tavlin-monitor-danfe_*.deb)"
step "built $deb"
dpkg-deb -f "$deb" Package Version Depends Recommends

step "lintian"
lintian --fail-on error "$deb" 2>/dev/null

# What apt would do with it on this machine: every dependency must be known and satisfiable.
if ! apt-get install --simulate -o Debug::NoLocking=true "$deb" >"$build/package/apt-simulate.txt" 2>&1; then
  cat "$build/package/apt-simulate.txt" >&2
  fail "apt-get cannot satisfy the package's dependencies"
fi

# ---- a clean root ---------------------------------------------------------------------------
work="$(mktemp -d /tmp/monitor-package.XXXXXX)"
pids=()
cleanup() {  # the monitor first, the display last
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
root="$work/root"
dpkg -x "$deb" "$root"

folder=/opt/tavlin-monitor-danfe
[ -x "$root$folder/tavlinMonitorDanfe" ] || fail "no executable in $folder"
[ "$(readlink "$root/usr/bin/tavlin-monitor-danfe")" = "$folder/tavlinMonitorDanfe" ] ||
  fail "the link on the PATH does not name the executable's real path"
exec_line="$(sed -n 's/^Exec=//p' "$root/usr/share/applications/tavlin-monitor-danfe.desktop")"
[ "$exec_line" = "$folder/tavlinMonitorDanfe" ] || fail "the menu entry starts '$exec_line'"
[ -f "$root/usr/share/icons/hicolor/64x64/apps/tavlin-monitor-danfe.png" ] || fail "no icon"
[ -f "$root/usr/share/tavlin-monitor-danfe/tavlin-monitor-danfe.desktop" ] || fail "no autostart entry"
[ -f "$root/usr/share/doc/tavlin-monitor-danfe/README.md" ] || fail "no README"
if ldd "$root$folder/tavlinMonitorDanfe" | grep -q 'not found'; then
  ldd "$root$folder/tavlinMonitorDanfe" >&2
  fail "libraries missing"
fi

# ---- the demo installation, with the local INI beside the installed executable -------------------
demo="$work/demo"
"$here/scripts/demo/make-installation.sh" "$demo" "$root$folder/tavlinMonitorDanfe"
cp "$demo/Monitor/tavlinempresa.ini" "$root$folder/"
# The installation's Windows paths go through its own Wine prefix; its update folder holds a
# copy as old as the installed program, so the start finds no update.
export WINEPREFIX="$demo/wine"
touch -r "$root$folder/tavlinMonitorDanfe" "$demo/Update/tavlinMonitorDanfe"
mkdir -p "$demo/ERP" "$work/runtime" "$work/state" && chmod 700 "$work/runtime"
cp /bin/sleep "$demo/ERP/tavlinEmpresa.exe"
"$demo/ERP/tavlinEmpresa.exe" infinity & pids+=($!)

display=""
for n in $(seq 80 89); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display number"
export DISPLAY="$display"
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 28 \
  >/dev/null 2>&1 & pids+=($!)
sleep 1

# ---- the installed program, once ----------------------------------------------------------------
export XDG_RUNTIME_DIR="$work/runtime" XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=xcb LANG=C.UTF-8
# Started through a link, as /usr/bin/tavlin-monitor-danfe starts it: the program must still
# find the INI beside its real path.
mkdir -p "$work/bin" && ln -s "$root$exec_line" "$work/bin/tavlin-monitor-danfe"
step "starting $exec_line (from the clean root, through a link) on $DISPLAY"
"$work/bin/tavlin-monitor-danfe" >"$work/monitor.out" 2>&1 & monitor=$!; pids+=($monitor)

visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
started=""
for _ in $(seq 60); do
  kill -0 "$monitor" 2>/dev/null || { cat "$work/monitor.out" >&2; fail "the monitor ended at start"; }
  if visible "^Atenção$"; then
    step "UniDANFE is not installed here: its warning answered"
    xdotool key Return; sleep 0.5; continue
  fi
  if visible "^tavlin Monitor de DANFE$"; then started=yes; break; fi
  sleep 0.5
done
[ -n "$started" ] || { cat "$work/monitor.out" >&2; fail "no startup message within 30 s"; }
step "startup message shown; answered"
xdotool key Return

# An answer from UniNFe, handled by the installed program against the demo database.
key=35261211222333000181550010000012011123456780
"$here/scripts/demo/feed-answers.sh" "$demo" 0 >/dev/null 2>&1 & pids+=($!)
handled=""
for _ in $(seq 60); do
  [ -f "$demo/NFe/11222333000181/Retorno/OK/NFe$key-num-lot.xml" ] && { handled=yes; break; }
  kill -0 "$monitor" 2>/dev/null || { cat "$work/monitor.out" >&2; fail "the monitor ended"; }
  sleep 0.5
done
[ -n "$handled" ] || fail "the batch-number answer did not reach Retorno/OK within 30 s"
step "a batch-number answer was handled and moved to Retorno/OK"

for log in "$root$folder/tavlinMonitorDanfe.log" "$work/state/tavlin-monitor-danfe/tavlinMonitorDanfe.log"; do
  if [ -e "$log" ]; then cat "$log" >&2; fail "an error was logged"; fi
done

# The logout rule: SIGTERM ends the installed monitor as "Sair" does, exit status 0, within
# 10 s; anything else fails (a monitor still running is ended with SIGKILL first).
grep -E '^Sig(Cgt|Ign)' "/proc/$monitor/status" | sed 's/^/package: signals of the monitor: /'
kill -TERM "$monitor"
(sleep 10 && kill -KILL "$monitor" 2>/dev/null) & watchdog=$!
status=0
wait "$monitor" 2>/dev/null || status=$?
kill "$watchdog" 2>/dev/null || true
case "$status" in
  0) step "SIGTERM ended the monitor cleanly (status 0)" ;;
  137) fail "SIGTERM did not end the monitor within 10 s: ended with SIGKILL" ;;
  *) cat "$work/monitor.out" >&2; fail "the monitor ended with status $status after SIGTERM" ;;
esac
step "passed"
