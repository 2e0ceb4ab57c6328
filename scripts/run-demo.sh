#!/usr/bin/env bash
# Installs what is missing, builds, lays out a living demo installation in ./demo
# (git-ignored) and starts the monitor on it: an embedded Firebird database made from the
# ERP schema fixture and seeded, the local INI beside a copy of the executable, the server
# INI in Dados, the NF-e root with two emitting companies, and two stand-ins that keep it
# living while a person watches:
#   - the ERP (tools/erp-standin.sh, running as "tavlinEmpresa.exe", the process the
#     monitor looks for) emits an invoice every few seconds and now and then asks for a
#     cancellation, a correction letter, a voiding or a situation query;
#   - UniNFe (tools/uninfe-standin.py) answers every request into Retorno as UniNFe does:
#     batch numbers, receipts, authorisations, denials, rejections, events, error files.
# The database is shared by the two processes without a server (see
# scripts/demo/firebird-shared.sh). A rejection or an error file makes the monitor ask
# whether to open it: answer as you like, the cycle goes on after the answer. The INI files
# and the database hold Windows paths, as a real installation's do; a Wine prefix in
# ./demo/wine and the local INI's [Caminhos] lead them to the demo's folders.
#
#   bash scripts/run-demo.sh [--screenshot FILE] [--seconds N]
# With --screenshot the screen is saved at the start (FILE-start.png), in the tray
# (FILE-tray.png) and, after N seconds (default 60) of invoices flowing with every
# question answered "Não", with the window opened from the tray menu (FILE); then the
# demo ends. Without a display the demo runs under Xvfb; look at it with --screenshot, or
# with a VNC viewer on the Xvfb display (x11vnc -display :77).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MONITOR_BUILD_DIR:-$here/build}"
demo="$here/demo"
screenshot=""
seconds=60
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshot) screenshot="$(realpath -m "$2")"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    *) echo "run-demo: unknown option $1" >&2; exit 2 ;;
  esac
done

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" tavlinMonitorDanfe

# ---- the installation --------------------------------------------------------------------
rm -rf "$demo"
mkdir -p "$demo/ERP"
"$here/scripts/demo/make-installation.sh" "$demo" "$build/src/tavlinMonitorDanfe"

# UniDANFE is only looked for; an empty stand-in spares the demo its warning.
mkdir -p /opt/unimake/uninfe 2>/dev/null && [ -e /opt/unimake/uninfe/unidanfe.exe ] ||
  touch /opt/unimake/uninfe/unidanfe.exe 2>/dev/null || true

# ---- the ERP's process, the display, the monitor --------------------------------------------
pids=()
cleanup() {  # the monitor first, the display last
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; sleep 0.2; done
}
trap cleanup EXIT
# The ERP and the monitor open the same database file, each with its embedded engine.
"$here/scripts/demo/firebird-shared.sh" "$demo/firebird"
export FIREBIRD="$demo/firebird"
cp /bin/bash "$demo/ERP/tavlinEmpresa.exe"
"$demo/ERP/tavlinEmpresa.exe" "$here/tools/erp-standin.sh" "$demo/Dados/ERP.FDB" "$demo/NFe" --events --wait 12 \
  > "$demo/erp-standin.log" 2>&1 & pids+=($!)
python3 "$here/tools/uninfe-standin.py" "$demo/NFe" > "$demo/uninfe-standin.log" 2>&1 & pids+=($!)

# The installation's Windows paths reach its folders through the demo's own Wine prefix.
export WINEPREFIX="$demo/wine"
# A Brazilian desktop, as the monitor's users have: dates and thousands separators.
export LANG="${MONITOR_DEMO_LANG:-pt_BR.UTF-8}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$demo/runtime}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:77
  echo "run-demo: no display; running under Xvfb on $DISPLAY (with trayer as the tray host)"
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
  sleep 1
  trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 28 \
    >/dev/null 2>&1 & pids+=($!)
  sleep 1
fi

if [ -x "$here/scripts/demo/feed-answers.sh" ]; then
  "$here/scripts/demo/feed-answers.sh" "$demo" & pids+=($!)
fi

echo "run-demo: starting the monitor on $demo"
if [ -n "$screenshot" ]; then
  # Three pictures: the start, the tray after "OK", and the window opened from the tray
  # menu once the demo's answers have been processed (the rejection's question answered
  # "Não" on the way).
  "$demo/Monitor/tavlinMonitorDanfe" & monitor=$!; pids+=($monitor)
  sleep 3
  import -window root "${screenshot%.png}-start.png"
  xdotool key Return
  sleep 2
  import -window root "${screenshot%.png}-tray.png"
  # Questions ("Confirmação") hold the cycle until they are answered: "Não", each time.
  answer_questions() {
    if xdotool search --name "Confirma" >/dev/null 2>&1; then xdotool key alt+n; sleep 0.5; fi
  }
  for ((t = 0; t < seconds; t++)); do answer_questions; sleep 1; done
  answer_questions; answer_questions
  # The tray icon sits at the right end of trayer (top right); its menu opens below it. The
  # monitor may be in one of its 5 s pauses when the menu is asked for: try again until the
  # window shows.
  for _ in 1 2 3 4 5 6; do
    answer_questions
    xdotool mousemove 1011 14 click 3
    sleep 1.5
    xdotool mousemove 938 24 click 1
    sleep 2
    xdotool search --onlyvisible --name '^tavlin Monitor DANFE$' >/dev/null 2>&1 && break
    xdotool key Escape
    sleep 4
  done
  import -window root "$screenshot"
  echo "run-demo: screenshots saved to ${screenshot%.png}-start.png, ${screenshot%.png}-tray.png and $screenshot"
  echo "run-demo: the ERP stand-in said: $(grep -c invoice "$demo/erp-standin.log") invoices, $(grep -vc invoice "$demo/erp-standin.log") events"
else
  "$demo/Monitor/tavlinMonitorDanfe"
fi
