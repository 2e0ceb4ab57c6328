#!/usr/bin/env bash
# Lays out a demo installation in FOLDER: the monitor's executable with the local INI
# beside it, the server INI in Dados, an embedded Firebird database made from the ERP
# schema fixture and seeded (scripts/demo/seed.sql, then the optional EXTRA.sql), and the
# NF-e root with the emitting companies' folders. Texts go to the database in the system's
# code page (Windows-1252).
#
# Like a real installation, the INI files and the database hold Windows paths: the ERP runs
# under Wine on a Linux workstation. FOLDER/wine is the user's Wine prefix (run the monitor
# with WINEPREFIX=FOLDER/wine), where drive T: is the installation's share (FOLDER), so the
# server INI is "T:\Dados\SERVIDOR.INI" and the database "T:\Dados\ERP.FDB"; the NF-e root
# is the share "\\SERVIDOR\tavlin\NFe", which the local INI's [Caminhos] maps to FOLDER.
#
#   scripts/demo/make-installation.sh FOLDER EXECUTABLE [EXTRA.sql]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
demo="${1:?usage: make-installation.sh FOLDER EXECUTABLE [EXTRA.sql]}"
executable="${2:?usage: make-installation.sh FOLDER EXECUTABLE [EXTRA.sql]}"
extra="${3:-}"

mkdir -p "$demo/Monitor" "$demo/Dados" "$demo/NFe"
demo="$(cd "$demo" && pwd)"  # the drive map and [Caminhos] want an absolute folder
cp "$executable" "$demo/Monitor/tavlinMonitorDanfe"

# The Wine prefix's drive map, as winecfg leaves it, with T: on the installation's share.
mkdir -p "$demo/wine/dosdevices" "$demo/wine/drive_c"
ln -sfn ../drive_c "$demo/wine/dosdevices/c:"
ln -sfn / "$demo/wine/dosdevices/z:"
ln -sfn "$demo" "$demo/wine/dosdevices/t:"
printf '[IniServidor]\r\nnomearquivo=T:\\Dados\\SERVIDOR.INI\r\n[Caminhos]\r\n\\\\SERVIDOR\\tavlin=%s\r\n' \
  "$demo" > "$demo/Monitor/tavlinempresa.ini"
printf '[Database]\r\nServidor=\r\npath=T:\\Dados\\\r\nname=ERP.FDB\r\n' > "$demo/Dados/SERVIDOR.INI"
root='\\SERVIDOR\tavlin\NFe'
for cnpj in 11222333000181 11222333000262; do
  for sub in Envio Retorno Retorno/OK Erro Validar Validar/Validado Enviado; do
    mkdir -p "$demo/NFe/$cnpj/$sub"
  done
done
{
  echo "create database '$demo/Dados/ERP.FDB' user 'SYSDBA' password 'qorvandel' default character set NONE;"
  cat "$here/tests/fixtures/erp-schema.sql"
  echo "commit;"
  sed "s|@ROOT@|${root//\\/\\\\}|" "$here/scripts/demo/seed.sql"
  [ -z "$extra" ] || cat "$extra"
} | iconv -f UTF-8 -t WINDOWS-1252 > "$demo/Dados/create.sql"
isql-fb -q -i "$demo/Dados/create.sql" >/dev/null
