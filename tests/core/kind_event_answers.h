#pragma once
// The answers of the voiding, correction-letter and error-file kinds, as UniNFe leaves them:
// SEFAZ answers on one line (UTF-8, no declaration, no final line break), error files as
// CRLF "Field|value" text, validation answers with a BOM, a declaration and indentation.
#include "kind_answers.h"

#include <string>
#include <vector>

namespace answers {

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

// One event's answer (retEvento/infEvento) of a correction letter. Empty fields are left out.
struct Event {
    std::string chNFe;
    std::string nSeqEvento = "1";
    std::string cStat = "135";
    std::string xMotivo = "Evento registrado e vinculado a NF-e";
    std::string dhRegEvento = "2026-12-12T09:45:00-03:00";
    std::string nProt = "135260000088888";
};

inline std::string retEvento(const Event& e)
{
    std::string s = "<retEvento versao=\"1.00\"><infEvento Id=\"ID" +
                    (e.nProt.empty() ? std::string("000000000000000") : e.nProt) + "\" xmlns=\"" + kNs +
                    "\">" + element("tpAmb", "2") + element("verAplic", "SP_EVENTOS_PL_100") +
                    element("cOrgao", "35");
    if (!e.cStat.empty())
        s += element("cStat", e.cStat);
    if (!e.xMotivo.empty())
        s += element("xMotivo", e.xMotivo);
    if (!e.chNFe.empty())
        s += element("chNFe", e.chNFe);
    s += element("tpEvento", "110110") + element("xEvento", "Carta de Corre\xC3\xA7\xC3\xA3o registrada");
    if (!e.nSeqEvento.empty())
        s += element("nSeqEvento", e.nSeqEvento);
    if (!e.dhRegEvento.empty())
        s += element("dhRegEvento", e.dhRegEvento);
    if (!e.nProt.empty())
        s += element("nProt", e.nProt);
    return s + "</infEvento></retEvento>";
}

// The answer to a batch of events (retEnvEvento): 128 and the events, or a refusal of the
// batch itself without any.
inline std::string retEnvEvento(const std::vector<Event>& events, const std::string& cStat = "128",
                                const std::string& xMotivo = "Lote de Evento Processado")
{
    std::string s = "<retEnvEvento versao=\"1.00\" xmlns=\"" + std::string(kNs) + "\">" +
                    element("idLote", "202612120001") + element("tpAmb", "2") +
                    element("verAplic", "SP_EVENTOS_PL_100") + element("cOrgao", "35") +
                    element("cStat", cStat) + element("xMotivo", xMotivo);
    for (const Event& e : events)
        s += retEvento(e);
    return s + "</retEnvEvento>";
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

// Where a file of Retorno ended: "ok", "erro", "retorno" or "" (gone).
inline std::string whereIs(KindWorld& w, const std::string& name)
{
    if (Installation::exists(w.ok(name)))
        return "ok";
    if (Installation::exists(w.erro(name)))
        return "erro";
    if (Installation::exists(w.retorno(name)))
        return "retorno";
    return "";
}
