#!/usr/bin/env bash
# A stand-in for the ERP ("tavlin Empresa") on a demo or test installation. Run it under a
# copy of bash named tavlinEmpresa.exe, so that the monitor finds "the ERP" in the process
# list. Every few seconds it emits an invoice of one of the emitting companies: the rows in
# mov_nf_comercio and mov_nfe, and the NF-e request file in the company's Envio folder,
# for UniNFe (or its stand-in) to take. Now and then it asks for a cancellation, a
# correction letter, a number voiding or a situation query of invoices it emitted.
#
#   erp-standin.sh DATABASE NFE-ROOT [options]
#     --every SECONDS      time between two invoices (default 6)
#     --invoices N         stop after N invoices; 0 goes on until stopped (default 0)
#     --events             also send cancellations, correction letters, voidings and
#                          situation queries (one every third invoice or so, once some are authorised)
#     --final-events N     after the last invoice, send N more such requests, each as soon
#                          as an authorised invoice is there to send it for (default 0)
#     --idle               emit nothing: only be the ERP's running process
#     --wait SECONDS       pause before the first invoice (default 0): a monitor that
#                          starts deletes what it finds in Retorno, so let it start first
# DATABASE is what isql-fb takes: a file (embedded; two processes share it only when
# FIREBIRD points at a SuperClassic configuration, as the demo's does) or host:path.
set -euo pipefail
db="${1:?usage: erp-standin.sh DATABASE NFE-ROOT [options]}"
root="${2:?usage: erp-standin.sh DATABASE NFE-ROOT [options]}"
shift 2
every=6 invoices=0 events=false idle=false wait=0 final_events=0
while [ $# -gt 0 ]; do
  case "$1" in
    --every) every="$2"; shift 2 ;;
    --invoices) invoices="$2"; shift 2 ;;
    --events) events=true; shift ;;
    --idle) idle=true; shift ;;
    --wait) wait="$2"; shift 2 ;;
    --final-events) final_events="$2"; shift 2 ;;
    *) echo "erp-standin: unknown option $1" >&2; exit 2 ;;
  esac
done

stopped=false
trap 'stopped=true' TERM INT
pause() {  # a sleep that a signal ends at once
  sleep "$1" & wait $! || true
}
if $idle; then
  while ! $stopped; do pause 3600; done
  exit 0
fi

sql() {  # runs statements; prints the rows of a select, one value per line
  printf 'set heading off;\n%s\ncommit;\n' "$1" |
    isql-fb -q -user SYSDBA -password "${ISC_PASSWORD:-qorvandel}" "$db" | awk 'NF { $1 = $1; print }'
}

# The check digit of an access key: modulo 11 over weights 2..9 from the right.
check_digit() {
  local key=$1 sum=0 weight=2 i
  for ((i = ${#key} - 1; i >= 0; i--)); do
    sum=$((sum + ${key:i:1} * weight))
    weight=$((weight == 9 ? 2 : weight + 1))
  done
  local rest=$((sum % 11))
  echo $((rest < 2 ? 0 : 11 - rest))
}

# Emitting companies: id and CNPJ.
mapfile -t companies < <(sql "select id_pessoa || ' ' || trim(no_cnpj_cpf) from cad_pessoa where st_emitente_nfe = 'S';")
[ ${#companies[@]} -gt 0 ] || { echo "erp-standin: no emitting company in $db" >&2; exit 1; }
next_id=$(sql "select coalesce(max(id_nf_comercio), 0) + 1 from mov_nf_comercio;")
next_nfe=$(sql "select coalesce(max(id_nfe), 0) + 1 from mov_nfe;")
next_number=$(sql "select coalesce(max(nr_nota_fiscal), 0) + 1 from mov_nf_comercio;")
next_cce=$(sql "select coalesce(max(id_nfe_correcao), 0) + 1 from mov_nfe_correcao;")
next_inu=$(sql "select coalesce(max(id_nfe_inutil), 0) + 1 from mov_nfe_inutil;")

drop() {  # folder name text: a request appears whole, as the ERP's do
  printf '%s' "$3" > "$1/.$2.part"
  mv -f "$1/.$2.part" "$1/$2"
}

emit_invoice() {
  local pick=${companies[$((RANDOM % ${#companies[@]}))]}
  local company=${pick%% *} cnpj=${pick#* }
  local cnf=$(( (RANDOM * 32768 + RANDOM) % 90000000 + 10000000 ))
  local base
  base="35$(date +%y%m)${cnpj}55001$(printf '%09d' "$next_number")1${cnf}"
  local key="$base$(check_digit "$base")"
  sql "insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal, id_empresa, dt_emissao, vl_total_nota)
         values ($next_id, $next_number, $company, current_timestamp, $((RANDOM % 5000)).$((RANDOM % 100)));
       insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, id_ambiente_nfe, dh_remessa_nfe)
         values ($next_nfe, $next_id, 'NFe$key', $cnf, 4, current_timestamp);" >/dev/null
  drop "$root/$cnpj/Envio" "NFe$key-nfe.xml" \
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe$key\" versao=\"4.00\"><ide><cUF>35</cUF><cNF>$cnf</cNF><natOp>VENDA</natOp><mod>55</mod><serie>1</serie><nNF>$next_number</nNF><tpAmb>2</tpAmb></ide><emit><CNPJ>$cnpj</CNPJ></emit></infNFe></NFe>"
  echo "erp-standin: invoice $next_number of $cnpj (key $key)"
  next_id=$((next_id + 1)) next_nfe=$((next_nfe + 1)) next_number=$((next_number + 1))
}

# An authorised invoice of the installation, as "id key cnpj", or nothing.
authorised_invoice() {
  sql "select first 1 mn.id_nf_comercio || ' ' || substring(mn.cd_chave_acesso_nfe from 4 for 44)
         from mov_nfe mn where mn.cd_st_nfe = 100 and mn.cd_st_cancel_nfe is null order by rand();"
}

send_event() {  # fails when no invoice is authorised yet
  local row id key cnpj
  row=$(authorised_invoice)
  [ -n "$row" ] || return 1
  id=${row%% *} key=${row#* }
  cnpj=${key:6:14}
  local kind=$((RANDOM % 4))
  # An ERP asks for an invoice's cancellation once: a second request would be answered under
  # the same name and could replace the first answer before the monitor reads it.
  [ "$kind" -eq 0 ] && [ -n "${cancellation_asked[$key]:-}" ] && kind=3
  case $kind in
    0)
      cancellation_asked[$key]=1
      drop "$root/$cnpj/Envio" "$key-env-canc.xml" \
        "<envEvento versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><idLote>1</idLote><evento versao=\"1.00\"><infEvento Id=\"ID110111${key}01\"><chNFe>$key</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento></infEvento></evento></envEvento>"
      echo "erp-standin: cancellation of $key" ;;
    1)
      local seq
      seq=$(sql "select coalesce(max(no_sequencial), 0) + 1 from mov_nfe_correcao where id_nf_comercio = $id;")
      sql "insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, no_sequencial, ds_correcao)
             values ($next_cce, $id, $seq, 'Correção do endereço de entrega');" >/dev/null
      next_cce=$((next_cce + 1))
      drop "$root/$cnpj/Envio" "$key-$(printf '%02d' "$seq")-env-cce.xml" \
        "<envEvento versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><idLote>1</idLote><evento versao=\"1.00\"><infEvento><chNFe>$key</chNFe><tpEvento>110110</tpEvento><nSeqEvento>$seq</nSeqEvento></infEvento></evento></envEvento>"
      echo "erp-standin: correction letter $seq of $key" ;;
    2)
      # Two numbers skipped for good: voided at SEFAZ.
      local first=$next_number last=$((next_number + 1)) ident company
      next_number=$((next_number + 2))
      company=$(sql "select id_pessoa from cad_pessoa where no_cnpj_cpf = '$cnpj';")
      ident="35$(date +%y)${cnpj}55001$(printf '%09d%09d' "$first" "$last")"
      sql "insert into mov_nfe_inutil (id_nfe_inutil, id_empresa, cd_identificador, no_serie, no_inicial, no_final, ds_justificativa)
             values ($next_inu, $company, '$ident', 1, $first, $last, 'Numeração pulada por falha do sistema');" >/dev/null
      next_inu=$((next_inu + 1))
      drop "$root/$cnpj/Envio" "$ident-ped-inu.xml" \
        "<inutNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infInut Id=\"ID$ident\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF><CNPJ>$cnpj</CNPJ><nNFIni>$first</nNFIni><nNFFin>$last</nNFFin></infInut></inutNFe>"
      echo "erp-standin: voiding of $first to $last of $cnpj" ;;
    3)
      drop "$root/$cnpj/Envio" "$key-ped-sit.xml" \
        "<consSitNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ><chNFe>$key</chNFe></consSitNFe>"
      echo "erp-standin: situation query of $key" ;;
  esac
}

declare -A cancellation_asked=()
emitted=0
pause "$wait"
while ! $stopped; do
  emit_invoice
  emitted=$((emitted + 1))
  if $events && [ $((RANDOM % 3)) -eq 0 ]; then send_event || true; fi
  if [ "$invoices" -gt 0 ] && [ "$emitted" -ge "$invoices" ]; then break; fi
  pause "$every"
done
sent=0 tries=0
while ! $stopped && [ "$sent" -lt "$final_events" ] && [ "$tries" -lt 120 ]; do
  if send_event; then sent=$((sent + 1)); pause 1; else pause 2; fi
  tries=$((tries + 1))
done
$stopped || echo "erp-standin: done"
# The ERP keeps running after its work, as a workstation's does, until it is stopped.
while ! $stopped; do pause 3600; done
