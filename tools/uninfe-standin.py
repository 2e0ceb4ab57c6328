#!/usr/bin/env python3
"""A stand-in for UniNFe: it watches each company's Envio folder under an NF-e root, as
UniNFe does, and answers into Retorno in UniNFe's real shapes (SEFAZ answers on one line,
UTF-8, no declaration, no final line break; batch-number files with a declaration and one
element per line; error files as CRLF "Field|value" text).

Requests it answers (the request leaves Envio for Enviado once it is taken):
  NFe<key>-nfe.xml          -> NFe<key>-num-lot.xml, then either <batch15>-rec.xml (103)
                               and later <receipt15>-pro-rec.xml (asynchronous), or
                               <batch15>-pro-rec.xml (synchronous); or NFe<key>-nfe.err
  <receipt15>-ped-rec.xml   -> <receipt15>-pro-rec.xml
  <key>-env-canc.xml        -> <key>-ret-env-canc.xml (or -ret-env-canc.err)
  <key>-<seq>-env-cce.xml   -> <key>-<seq>-ret-env-cce.xml (or -ret-env-cce.err)
  <id41>-ped-inu.xml        -> <id41>-inu.xml (or -inu.err)
  <key>-ped-sit.xml         -> <key>-sit.xml (or -sit.err)

Run: uninfe-standin.py ROOT [options]; --help lists the knobs. Stops after --seconds, or
on SIGTERM/SIGINT.
"""
import argparse
import datetime
import json
import os
import random
import re
import signal
import sys
import time

NS = "http://www.portalfiscal.inf.br/nfe"
VER_APLIC = "SP_NFE_PL009_V4"

# Protocol results of an NF-e by kind of outcome: status and reason (UTF-8 bytes in files).
AUTHORISED = ("100", "Autorizado o uso da NF-e")
DENIALS = [("301", "Uso Denegado: Irregularidade fiscal do emitente"), ("110", "Uso Denegado")]
REJECTIONS = [("539", "Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso"),
              ("204", "Rejeição: Duplicidade de NF-e")]


def now_text():
    return datetime.datetime.now().strftime("%Y-%m-%dT%H:%M:%S") + "-03:00"


class StandIn:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.state_path = os.path.join(args.root, ".uninfe-standin.json")
        self.state = {"batch": {}, "receipts": {}, "protocol": 135260000000000, "status": {}, "letters": {}, "voidings": {}}
        if os.path.exists(self.state_path):
            with open(self.state_path, encoding="utf-8") as f:
                self.state.update(json.load(f))
        self.pending = []  # (due time, function, arguments): answers written later
        self.stop = False
        self.answered = 0

    # ---- writing ---------------------------------------------------------------------
    def save_state(self):
        tmp = self.state_path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(self.state, f)
        os.replace(tmp, self.state_path)

    def write(self, folder, name, text, crlf_lines=False):
        """Writes an answer as UniNFe does: straight under its name. The slow-writer mode
        leaves the first part visible for a while before the rest arrives."""
        data = text.encode("utf-8")
        if crlf_lines and self.rng.random() < self.args.bom_rate:
            data = b"\xef\xbb\xbf" + data
        path = os.path.join(folder, name)
        if self.rng.random() < self.args.slow_rate and len(data) > 20:
            cut = len(data) // 2
            with open(path, "wb") as f:
                f.write(data[:cut])
                f.flush()
                time.sleep(self.args.slow_seconds)
                f.write(data[cut:])
        else:
            with open(path, "wb") as f:
                f.write(data)
        self.answered += 1

    def write_error(self, folder, name, message):
        lines = ["Versão UniNFe|5.0.0.0 (stand-in)", "ErrorCode|0000000007", "Message|" + message,
                 "StackTrace|   em NFe.Service.TaskAbst.Execute()", "Source|NFe.Service",
                 "Type|System.Exception", "TargetSite|Void Execute()", "HashCode|" + str(self.rng.randint(1, 10**8))]
        self.write(folder, name, "\r\n".join(lines))

    def later(self, seconds, function, *arguments):
        self.pending.append((time.time() + seconds, function, arguments))

    def next_protocol(self):
        self.state["protocol"] += 1
        return str(self.state["protocol"])

    def delay(self):
        return self.rng.uniform(self.args.delay / 2, self.args.delay)

    # ---- the requests ----------------------------------------------------------------
    def handle(self, company, name):
        envio = os.path.join(company, "Envio")
        retorno = os.path.join(company, "Retorno")
        request = os.path.join(envio, name)
        try:
            with open(request, "rb") as f:
                body = f.read()
        except OSError:
            return
        enviado = os.path.join(company, "Enviado")
        os.makedirs(enviado, exist_ok=True)
        os.replace(request, os.path.join(enviado, name))
        error = self.rng.random() < self.args.error_rate

        m = re.fullmatch(r"NFe(\d{44})-nfe\.xml", name)
        if m:
            return self.nfe(company, retorno, m.group(1), error)
        m = re.fullmatch(r"(\d{15})-ped-rec\.xml", name)
        if m:
            nrec = re.search(rb"<nRec>(\d+)</nRec>", body)
            receipt = nrec.group(1).decode() if nrec else m.group(1)
            return self.later(self.delay(), self.receipt_answer, retorno, receipt)
        m = re.fullmatch(r"(\d{44})-env-canc\.xml", name)
        if m:
            if error:
                return self.later(self.delay(), self.write_error, retorno, m.group(1) + "-ret-env-canc.err",
                                  "Falha na comunicação com o servidor da SEFAZ.")
            return self.later(self.delay(), self.event_answer, retorno, m.group(1), None, "110111")
        m = re.fullmatch(r"(\d{44})-(\d{2})-env-cce\.xml", name)
        if m:
            if error:
                return self.later(self.delay(), self.write_error, retorno,
                                  m.group(1) + "-" + m.group(2) + "-ret-env-cce.err", "Falha na assinatura.")
            return self.later(self.delay(), self.event_answer, retorno, m.group(1), m.group(2), "110110")
        m = re.fullmatch(r"(\d{41})-ped-inu\.xml", name)
        if m:
            if error:
                return self.later(self.delay(), self.write_error, retorno, m.group(1) + "-inu.err",
                                  "Falha na validação do XML.")
            return self.later(self.delay(), self.voiding_answer, retorno, m.group(1))
        m = re.fullmatch(r"(\d{44})-ped-sit\.xml", name)
        if m:
            if error:
                return self.later(self.delay(), self.write_error, retorno, m.group(1) + "-sit.err",
                                  "Serviço de consulta indisponível.")
            return self.later(self.delay(), self.situation_answer, retorno, m.group(1))

    def nfe(self, company, retorno, key, error):
        if error:
            return self.later(self.delay(), self.write_error, retorno, "NFe" + key + "-nfe.err",
                              "Ocorreu um erro ao validar o XML: o elemento 'infNFe' tem conteúdo inválido.")
        cnpj = os.path.basename(company)
        batch = self.state["batch"].get(cnpj, 0) + 1
        self.state["batch"][cnpj] = batch
        self.save_state()
        num_lot = ('<?xml version="1.0" encoding="utf-8"?>\r\n<DadosLoteNfe>\r\n'
                   "<NumeroLoteGerado>%d</NumeroLoteGerado>\r\n</DadosLoteNfe>" % batch)
        self.write(retorno, "NFe" + key + "-num-lot.xml", num_lot, crlf_lines=True)
        outcome = self.outcome()
        if self.rng.random() < self.args.sync_rate:
            self.later(self.delay(), self.sync_answer, retorno, batch, key, outcome)
        else:
            receipt = key[:2] + "1" + "%012d" % (batch * 1000 + int(key[25:34]) % 1000)
            self.later(self.delay(), self.batch_receipt, retorno, batch, receipt, key, outcome)

    def outcome(self):
        draw = self.rng.random()
        if draw < self.args.authorise:
            return AUTHORISED
        if draw < self.args.authorise + self.args.deny:
            return self.rng.choice(DENIALS)
        return self.rng.choice(REJECTIONS)

    def protocol(self, key, outcome):
        prot = dig = ""
        if outcome[0] in ("100", "301", "110"):
            prot = "<nProt>%s</nProt>" % self.next_protocol()
            dig = "<digVal>%s</digVal>" % ("Q2hhdmVEZURpZ2VzdA" + key[-8:])
        self.state["status"][key] = outcome[0]
        self.save_state()
        return ('<protNFe versao="4.00"><infProt Id="ID%s"><tpAmb>2</tpAmb><verAplic>%s</verAplic>'
                "<chNFe>%s</chNFe><dhRecbto>%s</dhRecbto>%s%s<cStat>%s</cStat><xMotivo>%s</xMotivo>"
                "</infProt></protNFe>" % (key[-15:], VER_APLIC, key, now_text(), prot, dig, outcome[0], outcome[1]))

    def root(self, element):
        attrs = ['versao="4.00"', 'xmlns="%s"' % NS]
        if self.rng.random() < 0.5:
            attrs.reverse()
        return "<%s %s>" % (element, " ".join(attrs))

    def batch_receipt(self, retorno, batch, receipt, key, outcome):
        self.state["receipts"][receipt] = [key, list(outcome)]
        self.save_state()
        text = (self.root("retEnviNFe") + "<tpAmb>2</tpAmb><verAplic>%s</verAplic><cStat>103</cStat>"
                "<xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF><dhRecbto>%s</dhRecbto>"
                "<infRec><nRec>%s</nRec><tMed>1</tMed></infRec></retEnviNFe>" % (VER_APLIC, now_text(), receipt))
        self.write(retorno, "%015d-rec.xml" % batch, text)
        # UniNFe asks for the batch's result by itself once SEFAZ had the time.
        self.later(self.delay() + self.args.delay, self.receipt_answer, retorno, receipt)

    def receipt_answer(self, retorno, receipt):
        known = self.state["receipts"].get(receipt)
        body = ""
        status, reason = "104", "Lote processado"
        if known:
            body = self.protocol(known[0], tuple(known[1]))
        else:
            status, reason = "106", "Lote não localizado"
        text = (self.root("retConsReciNFe") + "<tpAmb>2</tpAmb><verAplic>%s</verAplic><nRec>%s</nRec>"
                "<cStat>%s</cStat><xMotivo>%s</xMotivo><cUF>35</cUF><dhRecbto>%s</dhRecbto>%s</retConsReciNFe>"
                % (VER_APLIC, receipt, status, reason, now_text(), body))
        self.write(retorno, "%015d-pro-rec.xml" % int(receipt), text)

    def sync_answer(self, retorno, batch, key, outcome):
        text = (self.root("retEnviNFe") + "<tpAmb>2</tpAmb><verAplic>%s</verAplic><cStat>104</cStat>"
                "<xMotivo>Lote processado</xMotivo><cUF>35</cUF><dhRecbto>%s</dhRecbto>%s</retEnviNFe>"
                % (VER_APLIC, now_text(), self.protocol(key, outcome)))
        self.write(retorno, "%015d-pro-rec.xml" % batch, text)

    def event_answer(self, retorno, key, seq, event_type):
        accepted = self.state["status"].get(key) == "100" or self.rng.random() < 0.5
        if event_type == "110111":
            description, seq_text = "Cancelamento registrado", "1"
            name = key + "-ret-env-canc.xml"
            if accepted:
                self.state["status"][key] = "101"
                self.save_state()
        else:
            description, seq_text = "Carta de Correção registrada", str(int(seq))
            name = "%s-%s-ret-env-cce.xml" % (key, seq)
            self.state["letters"]["%s-%s" % (key, seq)] = "135" if accepted else "573"
            self.save_state()
        if accepted:
            result = ("<cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>%s</chNFe>"
                      "<tpEvento>%s</tpEvento><xEvento>%s</xEvento><nSeqEvento>%s</nSeqEvento>"
                      "<dhRegEvento>%s</dhRegEvento><nProt>%s</nProt>"
                      % (key, event_type, description, seq_text, now_text(), self.next_protocol()))
        else:
            result = ("<cStat>573</cStat><xMotivo>Rejeição: Duplicidade de evento</xMotivo><chNFe>%s</chNFe>"
                      "<tpEvento>%s</tpEvento><nSeqEvento>%s</nSeqEvento><dhRegEvento>%s</dhRegEvento>"
                      % (key, event_type, seq_text, now_text()))
        text = ('<retEnvEvento versao="1.00" xmlns="%s"><idLote>%d</idLote><tpAmb>2</tpAmb><verAplic>%s</verAplic>'
                "<cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de evento processado</xMotivo>"
                '<retEvento versao="1.00"><infEvento Id="ID%s%s%s" xmlns="%s"><tpAmb>2</tpAmb>'
                "<verAplic>%s</verAplic><cOrgao>35</cOrgao>%s</infEvento></retEvento></retEnvEvento>"
                % (NS, self.rng.randint(1, 10**9), VER_APLIC, event_type, key, seq_text.zfill(2), NS, VER_APLIC, result))
        self.write(retorno, name, text)

    def voiding_answer(self, retorno, ident):
        if self.rng.random() < self.args.authorise:
            result = "<cStat>102</cStat><xMotivo>Inutilização de número homologado</xMotivo>"
            prot = "<nProt>%s</nProt>" % self.next_protocol()
        else:
            result = "<cStat>241</cStat><xMotivo>Rejeição: Um número da faixa já foi utilizado</xMotivo>"
            prot = ""
        self.state["voidings"][ident] = "102" if prot else "241"
        self.save_state()
        text = (self.root("retInutNFe") + '<infInut><tpAmb>2</tpAmb><verAplic>%s</verAplic>%s<cUF>%s</cUF>'
                "<ano>%s</ano><CNPJ>%s</CNPJ><mod>%s</mod><serie>%d</serie><nNFIni>%d</nNFIni><nNFFin>%d</nNFFin>"
                "<dhRecbto>%s</dhRecbto>%s</infInut></retInutNFe>"
                % (VER_APLIC, result, ident[0:2], ident[2:4], ident[4:18], ident[18:20], int(ident[20:23]),
                   int(ident[23:32]), int(ident[32:41]), now_text(), prot))
        self.write(retorno, ident + "-inu.xml", text)

    def situation_answer(self, retorno, key):
        status = self.state["status"].get(key)
        if status is None:
            text = (self.root("retConsSitNFe") + "<tpAmb>2</tpAmb><verAplic>%s</verAplic><cStat>217</cStat>"
                    "<xMotivo>Rejeição: NF-e não consta na base de dados da SEFAZ</xMotivo><cUF>35</cUF>"
                    "<dhRecbto>%s</dhRecbto><chNFe>%s</chNFe></retConsSitNFe>" % (VER_APLIC, now_text(), key))
            return self.write(retorno, key + "-sit.xml", text)
        prot = self.next_protocol()
        auth = ('<protNFe versao="4.00"><infProt><tpAmb>2</tpAmb><verAplic>%s</verAplic><chNFe>%s</chNFe>'
                "<dhRecbto>%s</dhRecbto><nProt>%s</nProt><digVal>Q2hhdmU=</digVal><cStat>100</cStat>"
                "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>" % (VER_APLIC, key, now_text(), prot))
        events = ""
        if status == "101":
            status_text = ("101", "Cancelamento de NF-e homologado")
            events = ('<procEventoNFe versao="1.00"><evento versao="1.00"><infEvento Id="ID110111%s01"><cOrgao>35'
                      "</cOrgao><tpAmb>2</tpAmb><chNFe>%s</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
                      '<detEvento versao="1.00"><descEvento>Cancelamento</descEvento><nProt>%s</nProt>'
                      "<xJust>Cancelamento a pedido do cliente</xJust></detEvento></infEvento></evento>"
                      '<retEvento versao="1.00"><infEvento><tpAmb>2</tpAmb><verAplic>%s</verAplic><cOrgao>35</cOrgao>'
                      "<cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>%s</chNFe>"
                      "<tpEvento>110111</tpEvento><xEvento>Cancelamento registrado</xEvento><nSeqEvento>1</nSeqEvento>"
                      "<dhRegEvento>%s</dhRegEvento><nProt>%s</nProt></infEvento></retEvento></procEventoNFe>"
                      % (key, key, prot, VER_APLIC, key, now_text(), self.next_protocol()))
        elif status == "100":
            status_text = ("100", "Autorizado o uso da NF-e")
        else:
            status_text = (status, "Uso Denegado") if status in ("301", "110") else (status, "Rejeição")
        text = (self.root("retConsSitNFe") + "<tpAmb>2</tpAmb><verAplic>%s</verAplic><cStat>%s</cStat>"
                "<xMotivo>%s</xMotivo><cUF>35</cUF><dhRecbto>%s</dhRecbto><chNFe>%s</chNFe>%s%s</retConsSitNFe>"
                % (VER_APLIC, status_text[0], status_text[1], now_text(), key, auth, events))
        self.write(retorno, key + "-sit.xml", text)

    # ---- the loop --------------------------------------------------------------------
    def companies(self):
        root = self.args.root
        try:
            names = sorted(os.listdir(root))
        except OSError:
            return []
        return [os.path.join(root, n) for n in names if os.path.isdir(os.path.join(root, n, "Envio"))]

    def run(self):
        end = time.time() + self.args.seconds if self.args.seconds else None
        while not self.stop and (end is None or time.time() < end):
            for company in self.companies():
                envio = os.path.join(company, "Envio")
                for name in sorted(os.listdir(envio)):
                    if name.endswith(".xml") and not name.startswith("."):
                        self.handle(company, name)
            due = [p for p in self.pending if p[0] <= time.time()]
            self.pending = [p for p in self.pending if p[0] > time.time()]
            for _, function, arguments in sorted(due, key=lambda p: p[0]):
                function(*arguments)
            time.sleep(0.3)
        # What was promised is still delivered, so a test's count adds up.
        for _, function, arguments in sorted(self.pending, key=lambda p: p[0]):
            if self.args.drain:
                function(*arguments)
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root", help="the NF-e root: one folder per company, each with Envio and Retorno")
    parser.add_argument("--authorise", type=float, default=0.8, help="share of NF-e authorised (100)")
    parser.add_argument("--deny", type=float, default=0.1, help="share denied (301, 110); the rest is rejected")
    parser.add_argument("--error-rate", type=float, default=0.03, help="share of requests answered by an .err file")
    parser.add_argument("--sync-rate", type=float, default=0.5, help="share of batches answered synchronously")
    parser.add_argument("--delay", type=float, default=3.0, help="longest delay of an answer, in seconds")
    parser.add_argument("--slow-rate", type=float, default=0.0, help="share of answers written in two halves")
    parser.add_argument("--slow-seconds", type=float, default=6.0, help="pause between the halves")
    parser.add_argument("--bom-rate", type=float, default=0.3, help="share of batch-number files with a BOM")
    parser.add_argument("--seconds", type=float, default=0, help="stop after this many seconds (0: never)")
    parser.add_argument("--drain", action="store_true", help="on stopping, write the answers still due")
    parser.add_argument("--seed", type=int, default=None, help="random seed, for repeatable runs")
    args = parser.parse_args()
    standin = StandIn(args)

    def stop(*_):
        standin.stop = True
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    return standin.run()


if __name__ == "__main__":
    sys.exit(main())
