#!/usr/bin/env bash
# Makes FOLDER a Firebird root whose embedded engine shares database files between
# processes (ServerMode SuperClassic), for an installation where the monitor and the ERP's
# stand-in both open the same database file without a server. Export FIREBIRD=FOLDER in
# both. Everything but firebird.conf is a link to the system's own Firebird.
#
#   scripts/demo/firebird-shared.sh FOLDER
set -euo pipefail
folder="${1:?usage: firebird-shared.sh FOLDER}"
system=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -d "$system" ] || system="$(dirname "$(readlink -f "$(command -v isql-fb)")")/../lib/firebird/3.0"
mkdir -p "$folder"
for f in "$system"/*; do
  [ "$(basename "$f")" = firebird.conf ] && continue
  ln -sfn "$(readlink -f "$f")" "$folder/$(basename "$f")"
done
{ grep -v '^ServerMode' "$(readlink -f "$system/firebird.conf")"; echo "ServerMode = SuperClassic"; } > "$folder/firebird.conf"
