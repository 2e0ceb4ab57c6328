#pragma once
// UniNFe's answers as it leaves them in Retorno, and a company with a connected main window
// to hand them to. SEFAZ answers: the element alone on one line, UTF-8, no declaration, no
// final line break, versao/xmlns in the order the state's server sent them. Batch-number
// files: declaration, one element per line, CRLF, no final line break, BOM in older
// versions.
#include "cycle/FolderLayout.h"
#include "cycle/UnPrincipal.h"
#include "support/Fakes.h"
#include "support/Installation.h"

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace answers {

inline constexpr const char* kNs = "http://www.portalfiscal.inf.br/nfe";

inline std::string padded(long long value, int width)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, value);
    return buffer;
}

// Access key of an NF-e of the head office: SP, 12/2026, model 55, series 1, normal
// emission (the check digit is not checked by anyone here).
inline std::string accessKey(long long nNF, long long cNF, const std::string& cnpj = kCnpjMatriz)
{
    return "352612" + cnpj + "55" + "001" + padded(nNF, 9) + "1" + padded(cNF, 8) + "0";
}

inline std::string rootStart(const std::string& element, bool versaoFirst)
{
    const std::string versao = "versao=\"4.00\"", xmlns = std::string("xmlns=\"") + kNs + "\"";
    return "<" + element + " " + (versaoFirst ? versao + " " + xmlns : xmlns + " " + versao) + ">";
}

inline std::string element(const std::string& tag, const std::string& value)
{
    return "<" + tag + ">" + value + "</" + tag + ">";
}

inline std::string numLot(const std::string& batch, bool bom = false)
{
    return std::string(bom ? "\xEF\xBB\xBF" : "") +
           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<DadosLoteNfe>\r\n<NumeroLoteGerado>" + batch +
           "</NumeroLoteGerado>\r\n</DadosLoteNfe>";
}

// Receipt of a batch (retEnviNFe with infRec). Empty fields are left out.
struct Receipt {
    std::string cStat = "103";
    std::string xMotivo = "Lote recebido com sucesso";
    std::string nRec = "351000098765432";
    std::string dhRecbto = "2026-12-12T09:30:00-03:00";
    std::string tMed = "1";
    bool versaoFirst = true;
};

inline std::string receipt(const Receipt& r)
{
    std::string s = rootStart("retEnviNFe", r.versaoFirst) + element("tpAmb", "2") +
                    element("verAplic", "SP_NFE_PL009_V4") + element("cStat", r.cStat) +
                    element("xMotivo", r.xMotivo) + element("cUF", "35");
    if (!r.dhRecbto.empty())
        s += element("dhRecbto", r.dhRecbto);
    s += "<infRec>";
    if (!r.nRec.empty())
        s += element("nRec", r.nRec);
    if (!r.tMed.empty())
        s += element("tMed", r.tMed);
    return s + "</infRec></retEnviNFe>";
}

// One protocol (protNFe/infProt). nProt and digVal are left out when empty.
struct Protocol {
    std::string chNFe;
    std::string cStat = "100";
    std::string xMotivo = "Autorizado o uso da NF-e";
    std::string nProt = "135260000123456";
    std::string digVal = "kX2bq8ZhYzv2Y0t3mRk5m1y8A9E=";
    std::string dhRecbto = "2026-12-12T09:31:05-03:00";
};

inline std::string protNFe(const Protocol& p)
{
    std::string s = "<protNFe versao=\"4.00\"><infProt Id=\"ID" +
                    (p.nProt.empty() ? std::string("000000000000000") : p.nProt) + "\">" +
                    element("tpAmb", "2") + element("verAplic", "SP_NFE_PL009_V4") +
                    element("chNFe", p.chNFe) + element("dhRecbto", p.dhRecbto);
    if (!p.nProt.empty())
        s += element("nProt", p.nProt);
    if (!p.digVal.empty())
        s += element("digVal", p.digVal);
    return s + element("cStat", p.cStat) + element("xMotivo", p.xMotivo) + "</infProt></protNFe>";
}

inline const char* batchReason(const std::string& status)
{
    if (status == "104")
        return "Lote processado";
    if (status == "105")
        return "Lote em processamento";
    if (status == "108")
        return "Servico Paralisado Momentaneamente (curto prazo)";
    if (status == "109")
        return "Servico Paralisado sem Previsao";
    return "Rejeicao: Falha no Schema XML do lote de NFe";
}

// The answer to a receipt query: <receipt>-pro-rec.xml. Protocols only for 104.
inline std::string retConsReci(const std::string& nRec, const std::string& batchStatus,
                               const std::vector<Protocol>& protocols = {}, bool versaoFirst = true,
                               const std::string& tpAmb = "2")
{
    std::string s = rootStart("retConsReciNFe", versaoFirst) + element("tpAmb", tpAmb) +
                    element("verAplic", "SP_NFE_PL009_V4") + element("nRec", nRec) +
                    element("cStat", batchStatus) + element("xMotivo", batchReason(batchStatus)) +
                    element("cUF", "35") + element("dhRecbto", "2026-12-12T09:31:00-03:00");
    for (const Protocol& p : protocols)
        s += protNFe(p);
    return s + "</retConsReciNFe>";
}

// The synchronous answer of a single-NF-e batch: <batch15>-pro-rec.xml, no receipt in it.
inline std::string retEnviSync(const Protocol& p, bool versaoFirst = false)
{
    return rootStart("retEnviNFe", versaoFirst) + element("tpAmb", "2") +
           element("verAplic", "SP_NFE_PL009_V4") + element("cStat", "104") +
           element("xMotivo", "Lote processado") + element("cUF", "35") +
           element("dhRecbto", "2026-12-12T09:31:00-03:00") + protNFe(p) + "</retEnviNFe>";
}

}  // namespace answers

// A seeded installation, a main window connected to its database and turned to the head
// office's folder, as the cycle leaves it when it hands a file to a kind.
struct KindWorld {
    explicit KindWorld(const std::string& schema = "erp-schema.sql")
        : inst(DbForm::Embedded, schema), services(inst.services()), frm(services)
    {
        inst.seedStandard();
        frm.setView(&view);
        frm.IBD_Banco.setConnectionString(inst.db.connectionString());
        frm.IBD_Banco.open();
        frm.sDiretorioNFe = inst.company(kCnpjMatriz);
        frm.FileListBox1.setDirectory(retorno());
    }

    // An invoice and its NF-e row (homologation environment, code "2").
    void invoice(int id, long long nNF, long long cNF, const std::string& recibo = "",
                 const std::string& key = "")
    {
        // Numbers go in as zero-padded text, as they stand in the key: a numeric column takes
        // the number, a text one (erp-schema-text-keys.sql) keeps the padding.
        inst.db.exec("insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (" +
                     std::to_string(id) + ", '" + answers::padded(nNF, 9) + "')");
        inst.db.exec("insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, "
                     "no_cod_numerico_nfe, id_ambiente_nfe, no_recibo_nfe) values (" +
                     std::to_string(id * 10) + ", " + std::to_string(id) + ", 'NFe" +
                     (key.empty() ? answers::accessKey(nNF, cNF) : key) + "', '" + answers::padded(cNF, 8) +
                     "', 4, " + (recibo.empty() ? std::string("null") : "'" + recibo + "'") + ")");
    }

    std::string retorno(const std::string& name = "") const
    {
        return Fc_RetornaPastaUninFe(3, frm.sDiretorioNFe) + name;
    }
    std::string ok(const std::string& name = "") const
    {
        return Fc_RetornaPastaUninFe(12, frm.sDiretorioNFe) + name;
    }
    std::string erro(const std::string& name = "") const
    {
        return Fc_RetornaPastaUninFe(5, frm.sDiretorioNFe) + name;
    }
    std::string envio(const std::string& name = "") const
    {
        return Fc_RetornaPastaUninFe(1, frm.sDiretorioNFe) + name;
    }
    void put(const std::string& name, const std::string& bytes)
    {
        Installation::writeFile(retorno(name), bytes);
    }

    // A column of the invoice's NF-e row as text; "<null>" for null. CHAR padding trimmed.
    std::string col(int invoiceId, const std::string& column)
    {
        const auto value = inst.db.scalar(
            "select " + column + " from mov_nfe where id_nf_comercio = " + std::to_string(invoiceId));
        if (!value)
            return "<null>";
        return value->substr(0, value->find_last_not_of(' ') + 1);
    }
    std::string logOf(int invoiceId) { return col(invoiceId, "tx_log_processo"); }
    bool statusRegistered(const std::string& code)
    {
        return inst.db.scalar("select count(*) from tab_opcao_tabela where id_tabela = 52 and "
                              "trim(cd_opcao_tabela) = '" +
                              code + "'") == "1";
    }

    // The counters that are not zero, by the label that shows them.
    std::map<std::string, int> counters() const
    {
        std::map<std::string, int> out;
        for (const auto& c : TfrmPrincipal::counterLabels())
            if (frm.*c.counter != 0)
                out[c.label] = frm.*c.counter;
        return out;
    }
    const std::vector<int>& pauses() const { return inst.world.sleeper.pauses; }
    std::size_t questions() const { return inst.world.dialogs.shown.size(); }

    Installation inst;
    Services services;
    RecordingView view;
    TfrmPrincipal frm;
};

// A log line as the fixed clock of the tests writes it, in the system's code page.
inline std::string logLine(const std::string& ansiText)
{
    return "12/12/2026 09:30:15 - " + ansiText;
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
