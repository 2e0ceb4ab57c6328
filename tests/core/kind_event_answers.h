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

}  // namespace answers
