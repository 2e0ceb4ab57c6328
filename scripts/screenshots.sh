#!/usr/bin/env bash
# Pictures of the monitor's windows for the README, taken under Xvfb with trayer as the
# tray host: the main window (pages "Controle" and "Ajuda"), the pending NF-e warnings,
# the company picker, the notice window and the icon in the tray.
#
#   bash scripts/screenshots.sh [OUTPUT_FOLDER]     (default: docs/)
#
# It builds the monitor's libraries and a small program (scripts/screenshots/) that runs
# the real startup sequence over a demo installation laid out like scripts/run-demo.sh's
# (a seeded Firebird database, the INI files, the company folders) in a temp folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MONITOR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$here/docs}")"

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" monitor_ui tavlinMonitorDanfe
cmake -S "$here/scripts/screenshots" -B "$build/screenshots" -G Ninja \
  -DMONITOR_SOURCE_DIR="$here" -DMONITOR_BUILD_DIR="$build" >/dev/null
ninja -C "$build/screenshots"

# ---- the demo installation ---------------------------------------------------------------------
demo="$(mktemp -d /tmp/monitor-screenshots.XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$demo"
}
trap cleanup EXIT

touch "$demo/unidanfe.exe"
# Something for the warnings window to count, and an accented company name, stored in
# the system's code page like every ERP text.
cat > "$demo/extra.sql" <<'SQL'
insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (104, 1204);
insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, cd_st_nfe) values (5, 104, 'NFe35261211222333000181550010000012041456789014', 204);
insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, cd_st_nfe) values (6, 999, 'NFe35261211222333000181550010000011991456789015', 100);
insert into mov_nfe_inutil (id_nfe_inutil, cd_resposta) values (1, '563');
update cad_pessoa set nm_pesquisa = 'MATRIZ COMÉRCIO' where id_pessoa = 1;
commit;
SQL
"$here/scripts/demo/make-installation.sh" "$demo" "$build/src/tavlinMonitorDanfe" "$demo/extra.sql"

# ---- a display with a tray ------------------------------------------------------------------------
display=""
for n in $(seq 90 99); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "screenshots: no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY="$display" trayer --edge top --align right --widthtype pixel --width 120 \
  --heighttype pixel --height 28 >/dev/null 2>&1 & pids+=($!)
sleep 1

mkdir -p "$out"
DISPLAY="$display" QT_QPA_PLATFORM=xcb LANG=pt_BR.UTF-8 LC_ALL= WINEPREFIX="$demo/wine" \
  "$build/screenshots/monitor_screenshots" "$demo" "$out"
echo "screenshots: pictures in $out"
