#!/usr/bin/env bash
# Plays UniNFe for the demo installation: a few seconds after start it leaves, in the
# companies' Retorno folders, the batch numbers and receipts of the invoices seeded by
# scripts/demo/seed.sql, and a little later the answers to the receipt queries: one NF-e
# authorised (100), two denied (301, 110), one rejected (539). The authorised one is then
# cancelled (the event registered, 135) and a situation query confirms it (101). Then (the
# last block) voidings, correction letters, a validation and error files. The bytes are
# UniNFe's: batch-number files with a declaration, CRLF and no final line break; SEFAZ answers
# on one line, UTF-8, no declaration, no final line break; error files CRLF "Field|value"
# text. Ends about 45 s after it starts.
#
#   scripts/demo/feed-answers.sh <demo-folder> [seconds-before-start]
set -euo pipefail
demo="${1:?usage: feed-answers.sh <demo-folder> [seconds-before-start]}"
delay="${2:-4}"
matriz="$demo/NFe/11222333000181/Retorno"
filial="$demo/NFe/11222333000262/Retorno"
ns="http://www.portalfiscal.inf.br/nfe"

# A file appears whole, as UniNFe's do: written under a hidden name, then renamed.
drop() {  # folder name bytes
  printf '%s' "$3" > "$1/.$2.part"
  mv -f "$1/.$2.part" "$1/$2"
}

num_lot() {  # folder key batch
  drop "$1" "NFe$2-num-lot.xml" \
    "$(printf '<?xml version="1.0" encoding="utf-8"?>\r\n<DadosLoteNfe>\r\n<NumeroLoteGerado>%s</NumeroLoteGerado>\r\n</DadosLoteNfe>' "$3")"
}

receipt() {  # folder batch receipt
  drop "$1" "$(printf '%015d' "$2")-rec.xml" \
    "<retEnviNFe versao=\"4.00\" xmlns=\"$ns\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF><dhRecbto>$(date +%Y-%m-%dT%H:%M:%S)-03:00</dhRecbto><infRec><nRec>$3</nRec><tMed>1</tMed></infRec></retEnviNFe>"
}

# The answer to a receipt query: folder receipt key cStat xMotivo [nProt] [digVal]
protocol() {
  local prot="" dig="" now
  now="$(date +%Y-%m-%dT%H:%M:%S)-03:00"
  [ -n "${6:-}" ] && prot="<nProt>$6</nProt>"
  [ -n "${7:-}" ] && dig="<digVal>$7</digVal>"
  drop "$1" "$2-pro-rec.xml" \
    "<retConsReciNFe xmlns=\"$ns\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><nRec>$2</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF><dhRecbto>$now</dhRecbto><protNFe versao=\"4.00\"><infProt Id=\"ID${6:-$2}\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>$3</chNFe><dhRecbto>$now</dhRecbto>$prot$dig<cStat>$4</cStat><xMotivo>$5</xMotivo></infProt></protNFe></retConsReciNFe>"
}

# The result of one cancellation event (retEvento): key cStat xMotivo dhRegEvento nProt
ret_evento() {
  printf '%s' "<retEvento versao=\"1.00\"><infEvento Id=\"ID$5\" xmlns=\"$ns\"><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>$2</cStat><xMotivo>$3</xMotivo><chNFe>$1</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento registrado</xEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>$4</dhRegEvento><nProt>$5</nProt></infEvento></retEvento>"
}

# The answer to a cancellation request: folder key nProt
cancellation() {
  local now
  now="$(date +%Y-%m-%dT%H:%M:%S)-03:00"
  drop "$1" "$2-ret-env-canc.xml" \
    "<retEnvEvento versao=\"1.00\" xmlns=\"$ns\"><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo>$(ret_evento "$2" 135 "Evento registrado e vinculado a NF-e" "$now" "$3")</retEnvEvento>"
}

# The answer to a situation query for a cancelled NF-e: folder key authorisation-nProt
# event-nProt. The authorisation's protNFe, then the event: the signed request (its
# detEvento repeats the authorisation's protocol) and its result.
situation_cancelled() {
  local now
  now="$(date +%Y-%m-%dT%H:%M:%S)-03:00"
  drop "$1" "$2-sit.xml" \
    "<retConsSitNFe versao=\"4.00\" xmlns=\"$ns\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>101</cStat><xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF><dhRecbto>$now</dhRecbto><chNFe>$2</chNFe><protNFe versao=\"4.00\"><infProt Id=\"ID$3\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>$2</chNFe><dhRecbto>$now</dhRecbto><nProt>$3</nProt><digVal>Q2hhdmVEZURpZ2VzdDEyMDE9PT0=</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe><procEventoNFe versao=\"1.00\" xmlns=\"$ns\"><evento versao=\"1.00\"><infEvento Id=\"ID110111$2\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>$2</chNFe><dhEvento>$now</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>$3</nProt><xJust>Pedido cancelado pelo cliente antes da entrega</xJust></detEvento></infEvento></evento>$(ret_evento "$2" 135 "Evento registrado e vinculado a NF-e" "$now" "$4")</procEventoNFe></retConsSitNFe>"
}

key1201=35261211222333000181550010000012011123456780
key1202=35261211222333000181550010000012021234567891
key1203=35261211222333000181550010000012031345678902
key77=35261211222333000262550010000000771456789013

sleep "$delay"
# Batch numbers, each followed by its receipt, as UniNFe writes them after sending.
num_lot "$matriz" "$key1201" 420; receipt "$matriz" 420 351000000001201
num_lot "$matriz" "$key1202" 421; receipt "$matriz" 421 351000000001202
num_lot "$matriz" "$key1203" 422; receipt "$matriz" 422 351000000001203
num_lot "$filial" "$key77" 77;    receipt "$filial" 77 351000000000077

# SEFAZ's results, once the monitor has written the receipt queries.
sleep 12
protocol "$matriz" 351000000001201 "$key1201" 100 "Autorizado o uso da NF-e" 135260000001201 "Q2hhdmVEZURpZ2VzdDEyMDE9PT0="
protocol "$matriz" 351000000001202 "$key1202" 301 "Uso Denegado: Irregularidade fiscal do emitente" 135260000001202 "Q2hhdmVEZURpZ2VzdDEyMDI9PT0="
protocol "$filial" 351000000000077 "$key77" 110 "Uso Denegado" 135260000000077 "Q2hhdmVEZURpZ2VzdDAwNzc9PT0="
# The authorised NF-e cancelled, then the situation query that confirms it.
sleep 6
cancellation "$matriz" "$key1201" 135260000009901
sleep 6
situation_cancelled "$matriz" "$key1201" 135260000001201 135260000009901
# The rejection last: the monitor asks whether to open it and waits for the answer.
sleep 10
protocol "$matriz" 351000000001203 "$key1203" 539 "Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso"

# ---- Number voidings, correction letters, validation answers and UniNFe's error files ---------
# The voidings and letters answer the requests seeded by scripts/demo/seed.sql: one range
# voided (102) and one refused (241); letter 1 of NF-e 1201 registered (135), letter 2 refused
# as a duplicate (573). Then an NF-e validated, a situation query that failed, and last the
# error files whose question the user answers.
voiding() {  # folder identifier cStat xMotivo [nProt]
  local prot="" dh=""
  if [ -n "${5:-}" ]; then
    prot="<nProt>$5</nProt>"
    dh="<dhRecbto>$(date +%Y-%m-%dT%H:%M:%S)-03:00</dhRecbto>"
  fi
  drop "$1" "$2-inu.xml" \
    "<retInutNFe versao=\"4.00\" xmlns=\"$ns\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>$3</cStat><xMotivo>$4</xMotivo><cUF>35</cUF><ano>26</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie><nNFIni>${2:23:9}</nNFIni><nNFFin>${2:32:9}</nNFFin>$dh$prot</infInut></retInutNFe>"
}

letter() {  # folder key sequence cStat xMotivo [nProt]
  local prot="" dh="" ev=""
  if [ -n "${6:-}" ]; then
    prot="<nProt>$6</nProt>"
    dh="<dhRegEvento>$(date +%Y-%m-%dT%H:%M:%S)-03:00</dhRegEvento>"
    ev="<xEvento>Carta de Correção registrada</xEvento>"
  fi
  drop "$1" "$2-$(printf '%02d' "$3")-ret-env-cce.xml" \
    "<retEnvEvento versao=\"1.00\" xmlns=\"$ns\"><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo><retEvento versao=\"1.00\"><infEvento Id=\"ID${6:-000000000000000}\" xmlns=\"$ns\"><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>$4</cStat><xMotivo>$5</xMotivo><chNFe>$2</chNFe><tpEvento>110110</tpEvento>$ev<nSeqEvento>$3</nSeqEvento>$dh$prot</infEvento></retEvento></retEnvEvento>"
}

validated() {  # folder key
  drop "$1" "NFe$2-nfe-ret.xml" \
    "$(printf '\xEF\xBB\xBF<?xml version="1.0" encoding="utf-8"?>\r\n<Validacao>\r\n  <cStat>1</cStat>\r\n  <xMotivo>XML assinado e validado com sucesso.</xMotivo>\r\n</Validacao>')"
}

error_file() {  # folder name message
  drop "$1" "$2" \
    "$(printf 'Versão UniNFe|5.1.0.230\r\nErrorCode|0000000007\r\nMessage|%s\r\nStackTrace|   em NFe.Service.TaskAbst.Execute()\r\nSource|NFe.Service\r\nType|System.Exception\r\nTargetSite|Void Execute()\r\nHashCode|46104728' "$3")"
}

voiding "$matriz" 35261122233300018155001000001250000001255 102 "Inutilização de número homologado" 135260000001250
voiding "$matriz" 35261122233300018155001000001260000001260 241 "Rejeição: Um número da faixa já foi utilizado"
letter "$matriz" "$key1201" 1 135 "Evento registrado e vinculado a NF-e" 135260000009001
letter "$matriz" "$key1201" 2 573 "Rejeição: Duplicidade de evento"
validated "$matriz" "$key1203"
error_file "$filial" "$key77-sit.err" "O servidor remoto retornou um erro: (503) Servidor indisponível."

sleep 5
error_file "$matriz" "NFe$key1202-nfe.err" "Falha na validação do XML: o valor do elemento 'vProd' é inválido."
error_file "$matriz" "35261122233300018155001000001270000001270-inu.err" "Certificado digital vencido."
