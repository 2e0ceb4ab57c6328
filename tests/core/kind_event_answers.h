#pragma once
// SEFAZ's answers about events as UniNFe leaves them in Retorno: the answer to a
// cancellation request (retEnvEvento: the batch's 128, then one retEvento per event) and the
// answer to a situation query (retConsSitNFe: the query's status, the authorisation's
// protNFe, then one procEventoNFe per registered event, the signed request and its
// retEvento). One line, UTF-8, no declaration, no final line break.
#include "kind_answers.h"

#include <string>
#include <vector>

namespace answers {

// One event's result (retEvento/infEvento). Empty fields are left out.
struct EventResult {
    std::string chNFe;
    std::string cStat = "135";
    std::string xMotivo = "Evento registrado e vinculado a NF-e";
    std::string tpEvento = "110111";
    std::string xEvento = "Cancelamento registrado";
    std::string nSeqEvento = "1";
    std::string dhRegEvento = "2026-12-12T10:15:20-03:00";
    std::string nProt = "135260000999999";
};

inline EventResult cancellation(const std::string& key)
{
    EventResult e;
    e.chNFe = key;
    return e;
}

inline EventResult correctionLetter(const std::string& key, const std::string& seq, const std::string& nProt,
                                    const std::string& dhRegEvento)
{
    EventResult e;
    e.chNFe = key;
    e.tpEvento = "110110";
    e.xEvento = "Carta de Corre\xC3\xA7\xC3\xA3o registrada";
    e.nSeqEvento = seq;
    e.nProt = nProt;
    e.dhRegEvento = dhRegEvento;
    return e;
}

inline std::string optional(const std::string& tag, const std::string& value)
{
    return value.empty() ? std::string() : element(tag, value);
}

inline std::string retEvento(const EventResult& e)
{
    // infEvento carries an Id and repeats the namespace, as the states' servers write it.
    return "<retEvento versao=\"1.00\"><infEvento Id=\"ID" + (e.nProt.empty() ? "000000000000000" : e.nProt) +
           "\" xmlns=\"" + kNs + "\">" + element("tpAmb", "2") + element("verAplic", "SP_EVENTOS_PL_100") +
           element("cOrgao", "35") + optional("cStat", e.cStat) + element("xMotivo", e.xMotivo) +
           optional("chNFe", e.chNFe) + optional("tpEvento", e.tpEvento) + optional("xEvento", e.xEvento) +
           optional("nSeqEvento", e.nSeqEvento) + optional("dhRegEvento", e.dhRegEvento) +
           optional("nProt", e.nProt) + "</infEvento></retEvento>";
}

// The answer to a cancellation request: <key>-ret-env-canc.xml.
inline std::string retEnvEvento(const std::vector<EventResult>& events,
                                const std::string& batchStatus = "128",
                                const std::string& batchReason = "Lote de Evento Processado",
                                bool versaoFirst = true)
{
    const std::string versao = "versao=\"1.00\"", xmlns = std::string("xmlns=\"") + kNs + "\"";
    std::string s = "<retEnvEvento " + (versaoFirst ? versao + " " + xmlns : xmlns + " " + versao) + ">" +
                    element("idLote", "1") + element("tpAmb", "2") +
                    element("verAplic", "SP_EVENTOS_PL_100") + element("cOrgao", "35") +
                    element("cStat", batchStatus) + element("xMotivo", batchReason);
    for (const EventResult& e : events)
        s += retEvento(e);
    return s + "</retEnvEvento>";
}

inline std::string cancellationFile(const std::string& key)
{
    return key + "-ret-env-canc.xml";
}

// A registered event as a situation answer holds it: the signed request (its detEvento
// repeats the authorisation's protocol for a cancellation) and its result.
inline std::string procEventoNFe(const EventResult& e, const std::string& authorisationProtocol)
{
    const bool cancel = e.tpEvento == "110111";
    const std::string det =
        cancel ? element("descEvento", "Cancelamento") + element("nProt", authorisationProtocol) +
                     element("xJust", "Erro na digitacao do pedido do cliente")
               : element("descEvento", "Carta de Correcao") +
                     element("xCorrecao", "Endereco de entrega: Rua das Flores, 100") +
                     element("xCondUso", "A Carta de Correcao e disciplinada pelo paragrafo 1o-A");
    return "<procEventoNFe versao=\"1.00\" xmlns=\"" + std::string(kNs) +
           "\"><evento versao=\"1.00\"><infEvento Id=\"ID" + e.tpEvento + e.chNFe + "0" + e.nSeqEvento +
           "\">" + element("cOrgao", "35") + element("tpAmb", "2") + element("CNPJ", kCnpjMatriz) +
           element("chNFe", e.chNFe) + element("dhEvento", "2026-12-12T10:15:00-03:00") +
           element("tpEvento", e.tpEvento) + element("nSeqEvento", e.nSeqEvento) +
           element("verEvento", "1.00") + "<detEvento versao=\"1.00\">" + det +
           "</detEvento></infEvento><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
           "<DigestValue>c2lnbmVk</DigestValue></SignedInfo></Signature></evento>" +
           retEvento(e) + "</procEventoNFe>";
}

struct Situation {
    std::string chNFe;
    std::string cStat = "101";
    std::string xMotivo = "Cancelamento de NF-e homologado";
    std::string dhRecbto = "2026-12-12T11:00:00-03:00";  // the query's
    bool withProtocol = true;                            // the authorisation's protNFe
    Protocol protocol;                                   // its chNFe is filled in
    std::vector<EventResult> events;
    bool versaoFirst = true;
};

// The answer to a situation query: <key>-sit.xml.
inline std::string retConsSitNFe(const Situation& s)
{
    std::string out = rootStart("retConsSitNFe", s.versaoFirst) + element("tpAmb", "2") +
                      element("verAplic", "SP_NFE_PL009_V4") + optional("cStat", s.cStat) +
                      element("xMotivo", s.xMotivo) + element("cUF", "35") +
                      optional("dhRecbto", s.dhRecbto) + element("chNFe", s.chNFe);
    if (s.withProtocol) {
        Protocol p = s.protocol;
        p.chNFe = s.chNFe;
        out += protNFe(p);
    }
    for (const EventResult& e : s.events)
        out += procEventoNFe(e, s.protocol.nProt);
    return out + "</retConsSitNFe>";
}

inline std::string situationFile(const std::string& key)
{
    return key + "-sit.xml";
}

// ---- number voidings, validation answers, error files ------------------------------------
// SEFAZ's voiding answer on one line; error files as CRLF "Field|value" text; validation
// answers with a BOM, a declaration and indentation.
// Voiding identifier: cUF, year, CNPJ, model, series, first and last number (41 characters).
inline std::string voidingId(long long first, long long last, const std::string& cnpj = kCnpjMatriz)
{
    return "35" + std::string("26") + cnpj + "55" + "001" + padded(first, 9) + padded(last, 9);
}

// A voiding answer (retInutNFe). Empty fields are left out; cpf puts a CPF where the CNPJ
// stands (an issuer who is a person).
struct Voiding {
    std::string cStat = "102";
    std::string xMotivo = "Inutiliza\xC3\xA7\xC3\xA3o de n\xC3\xBAmero homologado";
    std::string dhRecbto = "2026-12-12T09:40:00-03:00";
    std::string nProt = "135260000077777";
    bool cpf = false;
    bool versaoFirst = true;
};

inline std::string retInutNFe(const Voiding& v)
{
    std::string s = rootStart("retInutNFe", v.versaoFirst) + "<infInut>" + element("tpAmb", "2") +
                    element("verAplic", "SP_NFE_PL009_V4");
    if (!v.cStat.empty())
        s += element("cStat", v.cStat);
    s += element("xMotivo", v.xMotivo) + element("cUF", "35") + element("ano", "26") +
         (v.cpf ? element("CPF", "12345678909") : element("CNPJ", kCnpjMatriz)) + element("mod", "55") +
         element("serie", "1") + element("nNFIni", "500") + element("nNFFin", "510");
    if (!v.dhRecbto.empty())
        s += element("dhRecbto", v.dhRecbto);
    if (!v.nProt.empty())
        s += element("nProt", v.nProt);
    return s + "</infInut></retInutNFe>";
}

// An error file: UTF-8 "Field|value" lines, CRLF between them, no final line break.
inline std::string errFile(const std::string& message = "Falha na valida\xC3\xA7\xC3\xA3o do XML")
{
    return "Vers\xC3\xA3o UniNFe|5.1.0.230\r\nErrorCode|0000000007\r\nMessage|" + message +
           "\r\nStackTrace|   em NFe.Service.TaskAbst.Execute()\r\nSource|NFe.Service\r\nType|"
           "System.Exception\r\nTargetSite|Void Execute()\r\nHashCode|46104728";
}

// A validation answer: "NFe<key>-nfe-ret.xml". cStat empty leaves the element out.
inline std::string nfeRet(const std::string& cStat, const std::string& xMotivo, bool bom, bool indented)
{
    const std::string nl = indented ? "\r\n" : "", in = indented ? "  " : "";
    std::string s = std::string(bom ? "\xEF\xBB\xBF" : "") + "<?xml version=\"1.0\" encoding=\"utf-8\"?>" +
                    (indented ? "\r\n" : "") + "<Validacao>" + nl;
    if (!cStat.empty())
        s += in + element("cStat", cStat) + nl;
    if (!xMotivo.empty())
        s += in + element("xMotivo", xMotivo) + nl;
    return s + "</Validacao>";
}

}  // namespace answers

// Hands a file to a kind as the cycle does: the kind's mask listed in Retorno first (the
// error kinds compare a file's size with the listing's).
inline void runListed(KindWorld& w, KindHandler handler, const char* mask, const std::string& name)
{
    w.frm.FileListBox1.setMask(mask);
    w.frm.FileListBox1.clear();
    w.frm.FileListBox1.setDirectory(w.retorno());
    w.frm.FileListBox1.update();
    handler(w.frm, w.retorno(name));
}
