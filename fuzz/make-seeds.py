#!/usr/bin/env python3
"""Writes the seed corpus of every target into fuzz/seeds/<target>/: UniNFe's answers as
they really are (shapes of the kind tests' answers), a few damaged ones, and the INI files
of an installation. Run it again after changing a shape; the files are kept byte for byte.
The "found-*" seeds are inputs a fuzz run once failed on, kept as they were found: this
script leaves them alone."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
NS = 'xmlns="http://www.portalfiscal.inf.br/nfe"'
MDFE_NS = 'xmlns="http://www.portalfiscal.inf.br/mdfe"'
KEY = "35261212345678000190550010000012341000056780"
KEY2 = "35261212345678000190550010000012351000056790"


def el(tag, value):
    return f"<{tag}>{value}</{tag}>"


def root(name, versao_first=True):
    return f'<{name} versao="4.00" {NS}>' if versao_first else f'<{name} {NS} versao="4.00">'


def prot(key, cstat="100", nprot="135260000123456", digval="kX2bq8ZhYzv2Y0t3mRk5m1y8A9E=",
         dh="2026-12-12T09:31:05-03:00", motivo="Autorizado o uso da NF-e"):
    s = (f'<protNFe versao="4.00"><infProt Id="ID{nprot or "000000000000000"}">' + el("tpAmb", "2")
         + el("verAplic", "SP_NFE_PL009_V4") + el("chNFe", key) + el("dhRecbto", dh))
    if nprot:
        s += el("nProt", nprot)
    if digval:
        s += el("digVal", digval)
    return s + el("cStat", cstat) + el("xMotivo", motivo) + "</infProt></protNFe>"


def ret_evento(key, cstat, tp, xevento, seq, dh, nprot, motivo):
    s = ('<retEvento versao="1.00"><infEvento Id="ID' + (nprot or "0") + '">' + el("tpAmb", "2")
         + el("verAplic", "SP_EVENTOS_PL_100") + el("cOrgao", "35") + el("cStat", cstat) + el("xMotivo", motivo)
         + el("chNFe", key) + el("tpEvento", tp) + el("xEvento", xevento) + el("nSeqEvento", seq))
    if dh:
        s += el("dhRegEvento", dh)
    if nprot:
        s += el("nProt", nprot)
    return s + "</infEvento></retEvento>"


def ret_env_evento(events, cstat="128", motivo="Lote de Evento Processado"):
    return (root("retEnvEvento") + el("idLote", "1") + el("tpAmb", "2") + el("verAplic", "SP_EVENTOS_PL_100")
            + el("cOrgao", "35") + el("cStat", cstat) + el("xMotivo", motivo) + "".join(events) + "</retEnvEvento>")


NUM_LOT = '<?xml version="1.0" encoding="utf-8"?>\r\n<DadosLoteNfe>\r\n<NumeroLoteGerado>420</NumeroLoteGerado>\r\n</DadosLoteNfe>'
RECEIPT = (root("retEnviNFe") + el("tpAmb", "2") + el("verAplic", "SP_NFE_PL009_V4") + el("cStat", "103")
           + el("xMotivo", "Lote recebido com sucesso") + el("cUF", "35")
           + el("dhRecbto", "2026-12-12T09:30:00-03:00") + "<infRec>" + el("nRec", "351000098765432")
           + el("tMed", "1") + "</infRec></retEnviNFe>")


def cons_reci(status, protocols=(), reason="Lote processado", nrec="351000098765432"):
    return (root("retConsReciNFe") + el("tpAmb", "2") + el("verAplic", "SP_NFE_PL009_V4") + el("nRec", nrec)
            + el("cStat", status) + el("xMotivo", reason) + el("cUF", "35")
            + el("dhRecbto", "2026-12-12T09:31:00-03:00") + "".join(protocols) + "</retConsReciNFe>")


SYNC = (root("retEnviNFe", False) + el("tpAmb", "2") + el("verAplic", "SP_NFE_PL009_V4") + el("cStat", "104")
        + el("xMotivo", "Lote processado") + el("cUF", "35") + el("dhRecbto", "2026-12-12T09:31:00-03:00")
        + prot(KEY) + "</retEnviNFe>")

CANC_OK = ret_evento(KEY, "135", "110111", "Cancelamento registrado", "1", "2026-12-12T10:00:00-03:00",
                     "135260000222333", "Evento registrado e vinculado a NF-e")
CANC_DUP = ret_evento(KEY2, "573", "110111", "", "1", "2026-12-12T10:00:01-03:00", "",
                      "Rejeicao: Duplicidade de evento")
CCE_OK = ret_evento(KEY, "135", "110110", "Carta de Correção registrada", "1", "2026-12-12T11:00:00-03:00",
                    "135260000444555", "Evento registrado e vinculado a NF-e")
CCE_2 = ret_evento(KEY, "135", "110110", "Carta de Correção registrada", "2", "2026-12-12T11:05:00-03:00",
                   "135260000444556", "Evento registrado e vinculado a NF-e")


def sit(status, reason, protocol="", events=()):
    s = (root("retConsSitNFe") + el("tpAmb", "2") + el("verAplic", "SP_NFE_PL009_V4") + el("cStat", status)
         + el("xMotivo", reason) + el("cUF", "35") + el("dhRecbto", "2026-12-13T08:00:00-03:00") + el("chNFe", KEY)
         + protocol)
    for e in events:
        s += ('<procEventoNFe versao="1.00"><evento versao="1.00"><infEvento><detEvento>' + el("nProt", "135260000123456")
              + "</detEvento></infEvento></evento>" + e + "</procEventoNFe>")
    return s + "</retConsSitNFe>"


def inut(status, reason, nprot="135260000777888", namespaces=""):
    return (f'<retInutNFe versao="4.00" {NS}{namespaces}><infInut>' + el("tpAmb", "2")
            + el("verAplic", "SP_NFE_PL009_V4") + el("cStat", status) + el("xMotivo", reason) + el("cUF", "35")
            + el("ano", "26") + el("CNPJ", "12345678000190") + el("mod", "55") + el("serie", "1")
            + el("nNFIni", "1234") + el("nNFFin", "1240") + el("dhRecbto", "2026-12-12T12:00:00-03:00")
            + (el("nProt", nprot) if nprot else "") + "</infInut></retInutNFe>")


VALID = ('\ufeff<?xml version="1.0" encoding="utf-8"?>\r\n<Validacao>\r\n  <cStat>1</cStat>\r\n'
         '  <xMotivo>XML assinado e validado com sucesso.</xMotivo>\r\n</Validacao>')
VALID_BAD = ('\ufeff<?xml version="1.0" encoding="utf-8"?>\r\n<Validacao>\r\n  <cStat>0</cStat>\r\n'
             '  <xMotivo>Ocorreu um erro ao validar o XML: O elemento cNF tem valor inválido.</xMotivo>\r\n</Validacao>')
ERR = ("Versão UniNFe|5.1.0.123\r\nErrorCode|0000000007\r\nMessage|Falha na validação do esquema:\r\n"
       "O elemento 'NFe' tem conteúdo inválido.\r\nStackTrace|   em NFe.Service.TaskNFeRecepcao.Execute()\r\n"
       "Source|NFe.Service\r\nType|System.Exception\r\nTargetSite|Void Execute()\r\nHashCode|43942917")
ERR_MDFE = f'<retConsSitMDFe versao="3.00" {MDFE_NS}><cStat>217</cStat></retConsSitMDFe>\r\nMessage|MDF-e'
INI = ('[Database]\r\nServidor=\r\npath=/srv/tavlin/Dados/\r\nname="DADOS.FDB"\r\n[IniServidor]\r\n'
       'nomearquivo=Z:\\srv\\SERVIDOR.INI\r\n[Caminhos]\r\nC:=/home/u/.wine/drive_c\r\n')

SEEDS = {
    "batch_number_fuzz": {
        "num-lot": NUM_LOT, "num-lot-bom": "\ufeff" + NUM_LOT, "num-lot-lf": NUM_LOT.replace("\r\n", "\n"),
        "num-lot-blank": NUM_LOT.replace("420", " "), "rec": RECEIPT,
        "rec-refused": RECEIPT.replace("103", "225").replace("<infRec>", "").replace("</infRec>", ""),
        "named": f"NFe{KEY}-num-lot.xml\n<NumeroLoteGerado>421</NumeroLoteGerado>",
    },
    "protocol_fuzz": {
        "authorised": cons_reci("104", [prot(KEY)]),
        "two": cons_reci("104", [prot(KEY), prot(KEY2, "302", "135260000123457", motivo="Uso Denegado")]),
        "rejected": cons_reci("104", [prot(KEY, "539", "", "", motivo="Rejeicao: Duplicidade de NF-e")]),
        "in-process": cons_reci("105", reason="Lote em processamento"),
        "sync": SYNC,
        "by-line": cons_reci("104", [prot(KEY)]).replace("><", ">\r\n<"),
        "old-200": cons_reci("104", [prot(KEY)]).replace(el("dhRecbto", "2026-12-12T09:31:00-03:00"), ""),
    },
    "cancellation_fuzz": {
        "accepted": ret_env_evento([CANC_OK]), "two": ret_env_evento([CANC_OK, CANC_DUP]),
        "refused": ret_env_evento([], "489", "Rejeicao: CNPJ do autor do evento invalido"),
    },
    "correction_letter_fuzz": {
        "accepted": ret_env_evento([CCE_OK]), "two": ret_env_evento([CCE_OK, CCE_2]),
        "rejected": ret_env_evento([ret_evento(KEY, "494", "110110", "", "", "", "", "Rejeicao: Evento duplicado")]),
        "refused": ret_env_evento([], "489", "Rejeicao: CNPJ do autor do evento invalido"),
    },
    "situation_fuzz": {
        "authorised": sit("100", "Autorizado o uso da NF-e", prot(KEY)),
        "cancelled": sit("101", "Cancelamento de NF-e homologado", prot(KEY), [CANC_OK]),
        "letters": sit("100", "Autorizado o uso da NF-e", prot(KEY), [CCE_OK, CCE_2]),
        "unknown": sit("217", "Rejeicao: NF-e nao consta na base de dados da SEFAZ"),
    },
    "voiding_fuzz": {
        "granted": inut("102", "Inutilizacao de numero homologado"),
        "already": inut("563", "Rejeicao: Ja existe pedido de Inutilizacao com a mesma faixa "
                        "[nProt:135260000777000 dhRecbto:2026-11-30T10:00:00-03:00]", ""),
        "refused": inut("241", "Rejeicao: Um numero da faixa ja foi utilizado", ""),
        "namespaces": inut("102", "Inutilizacao de numero homologado", namespaces=' xmlns:ds="http://www.w3.org/2000/09/xmldsig#"'),
    },
    "validation_fuzz": {"valid": VALID, "invalid": VALID_BAD, "one-line": "<Validacao><cStat>1</cStat><xMotivo>ok</xMotivo></Validacao>"},
    "error_file_fuzz": {"err": ERR, "err-lf": ERR.replace("\r\n", "\n"), "mdfe": ERR_MDFE,
                        "nfe": f'<retConsSitNFe {NS}>\r\nMessage|x'},
    "line_breaks_fuzz": {"sit": sit("101", "Cancelamento de NF-e homologado", prot(KEY), [CANC_OK]),
                         "canc": ret_env_evento([CANC_OK, CANC_DUP]), "empty-value": "<a><b></b><c/></a>",
                         "by-line": NUM_LOT},
    "line_reader_fuzz": {"rec": RECEIPT, "num-lot": "\ufeff" + NUM_LOT, "pro-rec": cons_reci("104", [prot(KEY)]),
                         "mdfe": f'<retConsReciMDFe {MDFE_NS}><cStat>104</cStat></retConsReciMDFe>'},
    "ini_reader_fuzz": {"ini": INI},
}

for target, seeds in SEEDS.items():
    folder = os.path.join(HERE, "seeds", target)
    os.makedirs(folder, exist_ok=True)
    for name, text in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(text.encode("utf-8"))
