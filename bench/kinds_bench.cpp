// Per-file cost of the batch-number, protocol, cancellation and situation kinds against the
// bare minimum of the same work: read the file(s), run the same statements on the same
// database, rename once. Both run in the same process on the same database, the pauses of
// the kinds left out.
//
//   kinds_bench [files]     (default 300; each kind and its minimum handle that many)
#include "cycle/FolderLayout.h"
#include "cycle/TagReading.h"
#include "cycle/UnPrincipal.h"
#include "cycle/kinds/Kinds.h"
#include "db/DatabaseCalls.h"
#include "db/Firebird.h"
#include "platform/FileSystem.h"
#include "support/Fakes.h"
#include "support/Installation.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

class NoSleep : public platform::Sleeper {
public:
    void sleepMs(int) override {}
};

// Zero-pads value to at least width digits through printf's "*" width: padded(42, 5) gives
// "00042". A value longer than width is printed in full, and the 32-byte buffer holds any long
// long.
std::string padded(long long value, int width)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, value);
    return buffer;
}

// Builds the key from a fixed prefix, kCnpjMatriz, a fixed middle piece and nNF twice (9 and 8
// digits), so each invoice number gets its own key. The same key goes into file names, each
// answer's chNFe and mov_nfe.cd_chave_acesso_nfe (with "NFe" in front), which is how handlers and
// minimums find invoice n.
std::string keyOf(long long nNF)
{
    return "352612" + std::string(kCnpjMatriz) + "55001" + padded(nNF, 9) + "1" + padded(nNF, 8) + "0";
}
// Offsets nNF by 100000, so nNF 1 gives "100001". batchBytes writes it, and batchMinimum reads it
// back and stores it through std::stoll.
std::string batchOf(long long nNF)
{
    return std::to_string(100000 + nNF);
}
// Gives "3510000" followed by nNF in 8 digits: nNF 7 gives "351000000000007". The same text is the
// nRec of the receipt and answer files and the no_recibo_nfe seeded in main, so a lookup by
// receipt finds invoice n.
std::string receiptOf(long long nNF)
{
    return "3510000" + padded(nNF, 8);
}
// Matches the mask "NFe*-num-lot.xml*" that main hands to throughKind for the batch kind.
std::string batchFileOf(long long nNF)
{
    return "NFe" + keyOf(nNF) + "-num-lot.xml";
}
// Pads 100000 + nNF to 15 digits: nNF 1 gives "000000000100001-rec.xml". The name does not match
// the batch mask, so the batch kind's listing never selects it directly.
std::string receiptFileOf(long long nNF)
{
    return padded(100000 + nNF, 15) + "-rec.xml";
}
// Matches the mask "*-pro-rec.xml*" of the protocol kind.
std::string answerFileOf(long long nNF)
{
    return receiptOf(nNF) + "-pro-rec.xml";
}

// The namespace put on the root element of each answer built below, and on the infEvento inside
// the event answers.
const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

// A small CRLF document with no namespace whose only value is NumeroLoteGerado. That is the tag
// batchMinimum reads with firstValue.
std::string batchBytes(long long nNF)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<DadosLoteNfe>\r\n<NumeroLoteGerado>" +
           batchOf(nNF) + "</NumeroLoteGerado>\r\n</DadosLoteNfe>";
}
// Carries nRec = receiptOf(nNF) and the cStat that batchMinimum reads. main catalogues that status
// before any run, so the lookup finds a row.
std::string receiptBytes(long long nNF)
{
    return "<retEnviNFe versao=\"4.00\" xmlns=\"" + kNs +
           "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic>"
           "<cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF><dhRecbto>"
           "2026-12-12T09:30:00-03:00</dhRecbto><infRec><nRec>" +
           receiptOf(nNF) + "</nRec><tMed>1</tMed></infRec></retEnviNFe>";
}
// Its nRec equals the seeded no_recibo_nfe and its chNFe equals keyOf(nNF). protocolMinimum binds
// the protocol number and the status shown here as constants, so both sides write the same values.
std::string answerBytes(long long nNF)
{
    return "<retConsReciNFe versao=\"4.00\" xmlns=\"" + kNs +
           "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4"
           "</verAplic><nRec>" +
           receiptOf(nNF) +
           "</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo>"
           "<cUF>35</cUF><dhRecbto>2026-12-12T09:31:00-03:00</dhRecbto><protNFe versao=\"4.00\"><infProt>"
           "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" +
           keyOf(nNF) +
           "</chNFe><dhRecbto>"
           "2026-12-12T09:31:05-03:00</dhRecbto><nProt>135260000123456</"
           "nProt><digVal>kX2bq8ZhYzv2Y0t3mRk5m1y8A9E="
           "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>"
           "</retConsReciNFe>";
}

// Matches the mask "*-canc.xml*" that main uses for the cancellation kind.
std::string cancellationFileOf(long long nNF)
{
    return keyOf(nNF) + "-ret-env-canc.xml";
}
// Matches the mask "*-sit.xml*" that main uses for the situation kind.
std::string situationFileOf(long long nNF)
{
    return keyOf(nNF) + "-sit.xml";
}

// The event answer that is nested in both the cancellation and the situation answer. The minimums
// take the first retEvento element and read its cStat, chNFe and nProt from it.
std::string retEventoBytes(long long nNF)
{
    return "<retEvento versao=\"1.00\"><infEvento Id=\"ID135260000999999\" xmlns=\"" + kNs +
           "\"><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>"
           "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
           keyOf(nNF) +
           "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento registrado</xEvento><nSeqEvento>1"
           "</nSeqEvento><dhRegEvento>2026-12-12T10:15:20-03:00</dhRegEvento><nProt>135260000999999</nProt>"
           "</infEvento></retEvento>";
}
// The outer envelope has a cStat of its own ahead of the event's. This is why cancellationMinimum
// reads cStat from the retEvento element and not from the whole answer.
std::string cancellationBytes(long long nNF)
{
    return "<retEnvEvento versao=\"1.00\" xmlns=\"" + kNs +
           "\"><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao>"
           "<cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo>" +
           retEventoBytes(nNF) + "</retEnvEvento>";
}
// Holds a cStat for the query, one inside protNFe and one in the nested event, plus chNFe three
// times. situationMinimum looks up the answer's cStat, "101" and the event's cStat, matching the
// rows main catalogues.
std::string situationBytes(long long nNF)
{
    return "<retConsSitNFe versao=\"4.00\" xmlns=\"" + kNs +
           "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>101</cStat><xMotivo>Cancelamento "
           "de NF-e homologado</xMotivo><cUF>35</cUF><dhRecbto>2026-12-12T11:00:00-03:00</dhRecbto><chNFe>" +
           keyOf(nNF) +
           "</chNFe><protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4"
           "</verAplic><chNFe>" +
           keyOf(nNF) +
           "</chNFe><dhRecbto>2026-12-12T09:31:05-03:00</dhRecbto><nProt>135260000123456</nProt><digVal>"
           "kX2bq8ZhYzv2Y0t3mRk5m1y8A9E=</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e"
           "</xMotivo></infProt></protNFe><procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento>"
           "<chNFe>" +
           keyOf(nNF) +
           "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><detEvento versao=\"1.00\">"
           "<descEvento>Cancelamento</descEvento><nProt>135260000123456</nProt><xJust>Pedido cancelado pelo "
           "cliente</xJust></detEvento></infEvento></evento>" +
           retEventoBytes(nNF) + "</procEventoNFe></retConsSitNFe>";
}

// Time spent and statements run by one side (a kind, or its minimum).
struct Cost {
    // Summed over every chunk that measure charges to this side.
    double seconds = 0;
    // Difference of the process-wide statement counter, so any statement the measured work runs is
    // counted, whoever issues it.
    std::uint64_t statements = 0;
};
// Adds to cost instead of replacing it, so calling it once per chunk sums a side's whole run. Only
// what runs inside work is charged, which keeps file laying and cleanup between calls out of both
// figures.
void measure(Cost& cost, const std::function<void()>& work)
{
    // Taken before the clock starts, so the snapshot's own cost is not timed.
    const auto statementsBefore = db::DatabaseCalls::snapshot().statements;
    const auto start = std::chrono::steady_clock::now();
    work();
    cost.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.statements += db::DatabaseCalls::snapshot().statements - statementsBefore;
}

// The processing log's statements, as the kinds run them through Pc_GravaLogProcessoNFe.
void logLine(db::Query& q, db::Transaction& t, long long invoice, const std::string& line)
{
    // Reads the invoice's newest mov_nfe row (highest id_nfe first); asInt, isNull and asString
    // then take that first row's values.
    q.setSql(" select nfe.id_nfe, nfe.dh_remessa_nfe, nfe.tx_log_processo from mov_nfe nfe"
             " where nfe.id_nf_comercio = ? order by nfe.id_nfe desc");
    q.bindInt(invoice);
    q.open();
    const std::int64_t idNfe = q.asInt("id_nfe");
    const bool stamped = !q.isNull("dh_remessa_nfe");
    std::string log = q.asString("tx_log_processo");
    q.close();
    // The "\r" separator is added only when a log already exists. An empty log becomes just the
    // stamped line; a second call makes "old\r<stamp> - line".
    log += (log.empty() ? "" : "\r") + std::string("12/12/2026 09:30:15 - ") + line;
    // Only the first log line of a row stamps dh_remessa_nfe, which costs one more update and
    // commit. Later calls find it stamped and skip this.
    if (!stamped) {
        q.setSql(" update mov_nfe nfe set nfe.dh_remessa_nfe = ? where nfe.id_nfe = ?");
        q.bindText("12.12.2026 09:30:15");
        q.bindInt(idNfe);
        q.execSql();
        // commitRetaining keeps the transaction open, so the next statements of the same minimum
        // run without starting a new one.
        t.commitRetaining();
    }
    q.setSql(" update mov_nfe nfe set nfe.tx_log_processo = ? where nfe.id_nfe = ?");
    q.bindText(log);
    q.bindInt(idNfe);
    q.execSql();
    t.commitRetaining();
}

// Opens a fresh LineReader on each call and returns the first value of tag. batchMinimum therefore
// opens two files per invoice, as the batch kind reads both.
std::string firstValue(const std::string& path, const char* tag)
{
    LineReader reader(path);
    return reader.advanceUnbounded(tag, true);
}

// ---- number voidings, correction letters, validation answers, error files ----------------
// Each against its minimum: the same reads, the same statements, one rename. Files are laid
// and handled in chunks, kind and minimum taking turns. Letters go to invoices 1..files
// (sequence 1), voidings to requests 1..2*files.

struct KindCost {
    // Printed as the row label of both tables at the end of main.
    const char* name;
    // Both sides start at zero and are filled chunk by chunk in benchVoidingsLettersErrors.
    Cost kind, minimum;
};

// Builds an identifier from a fixed prefix, kCnpjMatriz, a middle piece and n twice in 9 digits.
// It is both mov_nfe_inutil.cd_identificador and the stem of the file name, which lets the minimum
// find the request from the file.
std::string voidingIdOf(long long n)
{
    return "3526" + std::string(kCnpjMatriz) + "55001" + padded(n, 9) + padded(n, 9);
}
// nNFIni and nNFFin are both n. The cStat here matches catalogue row 110, which
// benchVoidingsLettersErrors inserts.
std::string voidingBytes(long long n)
{
    return "<retInutNFe versao=\"4.00\" xmlns=\"" + kNs +
           "\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>102</cStat><xMotivo>"
           "Inutilizacao de numero homologado</xMotivo><cUF>35</cUF><ano>26</ano><CNPJ>" +
           std::string(kCnpjMatriz) + "</CNPJ><mod>55</mod><serie>1</serie><nNFIni>" + std::to_string(n) +
           "</nNFIni><nNFFin>" + std::to_string(n) +
           "</nNFFin><dhRecbto>2026-12-12T09:40:00-03:00</dhRecbto><nProt>135260000077777</nProt></infInut>"
           "</retInutNFe>";
}
// Matches "*-ret-env-cce.xml*". The key points at invoice n, which main has already seeded.
std::string letterFileOf(long long n)
{
    return keyOf(n) + "-01-ret-env-cce.xml";
}
// Its event cStat is "135", which main catalogues. The letter minimum looks that status up as a
// constant.
std::string letterBytes(long long n)
{
    return "<retEnvEvento versao=\"1.00\" xmlns=\"" + kNs +
           "\"><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao>"
           "<cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo><retEvento "
           "versao=\"1.00\"><infEvento "
           "Id=\"ID135260000088888\" xmlns=\"" +
           kNs +
           "\"><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>"
           "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
           keyOf(n) +
           "</chNFe><tpEvento>110110</tpEvento><xEvento>Carta de Corre\xC3\xA7\xC3\xA3o registrada</xEvento>"
           "<nSeqEvento>1</nSeqEvento><dhRegEvento>2026-12-12T09:45:00-03:00</dhRegEvento><nProt>"
           "135260000088888</nProt></infEvento></retEvento></retEnvEvento>";
}
// Matches "*-nfe-ret.xml*"; every n gets the same bytes.
std::string validationFileOf(long long n)
{
    return "NFe" + keyOf(n) + "-nfe-ret.xml";
}
// Starts with a UTF-8 byte order mark before the XML declaration, so the reader of cStat has to
// get past it. Its cStat is catalogued by row 111.
const std::string kValidationBytes =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Validacao>\r\n"
    "  <cStat>1</cStat>\r\n  <xMotivo>XML assinado e validado com sucesso."
    "</xMotivo>\r\n</Validacao>";
// n in 15 digits with ".err", so these files never match the ".xml" masks of the other kinds.
std::string errorFileOf(long long n)
{
    return padded(n, 15) + "-rec.err";
}
// Pipe-separated lines that the error minimum never reads, since it only moves the file to Erro.
// Its statement count is therefore zero, and it is printed as "none needed".
const std::string kErrorBytes = "Vers\xC3\xA3o UniNFe|5.1.0.230\r\nErrorCode|0000000007\r\nMessage|Falha\r\n"
                                "Source|NFe.Service\r\nHashCode|46104728";

// Seeds the rows, then runs each of the four kinds against its minimum in alternating chunks. It
// returns their costs in the order voiding, letter, validation, error. It shares frm's query and
// transaction with the handlers it calls through throughKind.
std::vector<KindCost>
benchVoidingsLettersErrors(TfrmPrincipal& frm, Installation& inst, int files,
                           const std::function<void(const char*, KindHandler)>& throughKind)
{
    // Retorno, the folder for handled files and Erro, as Fc_RetornaPastaUninFe resolves them under
    // sDiretorioNFe; the minimums move files into the last two.
    const std::string retorno = Fc_RetornaPastaUninFe(3, frm.sDiretorioNFe);
    const std::string ok = Fc_RetornaPastaUninFe(12, frm.sDiretorioNFe);
    const std::string erro = Fc_RetornaPastaUninFe(5, frm.sDiretorioNFe);
    std::vector<std::string> rows;
    // Rows 1..files serve the kind and files+1..2*files the minimum. With files 300, the minimum's
    // voidings use requests 301..600.
    for (long long n = 1; n <= 2LL * files; ++n) {
        rows.push_back("insert into mov_nfe_inutil (id_nfe_inutil, cd_identificador) values (" +
                       std::to_string(n) + ", '" + voidingIdOf(n) + "')");
        rows.push_back(
            "insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, no_sequencial) values (" +
            std::to_string(n) + ", " + std::to_string(n) + ", 1)");
    }
    // Catalogue rows for the voiding and validation statuses, so their lookups find a row as the
    // receipt statuses do in main.
    rows.push_back(
        "insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) "
        "values (110, 'Inutilizacao de numero homologado', 52, '102')");
    rows.push_back(
        "insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) "
        "values (111, 'XML assinado e validado com sucesso.', 52, '1')");
    inst.db.execStatements(rows);

    // frm's own query and transaction, the same ones the handlers use, so both sides run on one
    // connection and one transaction.
    db::Query& q = frm.IBQ_Atualiza;
    db::Transaction& t = frm.IBT_Banco;
    // Repeats the handlers' status lookup. Its result is never read; only the statement and its
    // cost matter here.
    const auto catalogue = [&](const std::string& status) {
        q.setSql("  select * from tab_opcao_tabela where id_tabela = 52 and trim(cd_opcao_tabela) = trim(?)");
        q.bindText(status);
        q.open();
    };

    // One kind's mask and handler, plus how to lay its file n and how to do the minimum's work on
    // it.
    struct Kind {
        KindCost cost;
        const char* mask;
        KindHandler handler;
        std::function<void(long long)> lay;      // one file of number n into Retorno
        std::function<void(long long)> minimum;  // the minimum's work on it
    };
    std::vector<Kind> kinds;
    kinds.push_back(
        {{"number voiding", {}, {}},
         "*-inu.xml*",
         Pc_ProcessaInutilizacao,
         [&](long long n) {
             Installation::writeFile(retorno + voidingIdOf(n) + "-inu.xml", voidingBytes(n));
         },
         [&](long long n) {
             const std::string path = retorno + voidingIdOf(n) + "-inu.xml";
             const std::string status = firstValue(path, "cStat");
             catalogue(status);
             // Only requests with no answer yet, or with cd_resposta '563', are selected. The
             // seeded rows have no answer, so each one is found once.
             q.setSql(" select id_nfe_inutil from mov_nfe_inutil where cd_identificador = ? and "
                      "((cd_resposta is null) or (cd_resposta = '563'))");
             q.bindText(voidingIdOf(n));
             q.open();
             const long long request = q.asInt("id_nfe_inutil");
             q.setSql(" update mov_nfe_inutil set cd_resposta = ?, dh_processamento = ?, no_protocolo = "
                      "?, ds_resposta = ? where id_nfe_inutil = ?");
             // Binds follow the placeholders in order: status, time, protocol, description, then
             // the request id from the select.
             q.bindText(status)
                 .bindText("12.12.2026 09:40:00")
                 .bindText("135260000077777")
                 .bindText("Inutilizacao de numero homologado")
                 .bindInt(request);
             q.execSql();
             t.commit();
             // The last argument true is passed on each move into the handled folder, as in every
             // minimum here.
             platform::moveFile(path, ok + voidingIdOf(n) + "-inu.xml", true);
         }});
    kinds.push_back(
        {{"correction letter", {}, {}},
         "*-ret-env-cce.xml*",
         Pc_ProcessaCartaCorrecao,
         [&](long long n) { Installation::writeFile(retorno + letterFileOf(n), letterBytes(n)); },
         [&](long long n) {
             const std::string path = retorno + letterFileOf(n);
             const std::string status = firstValue(path, "cStat");
             catalogue("135");
             // The key is stored with "NFe" in front, so the bound text carries that prefix as
             // well.
             q.setSql(" select id_nf_comercio from mov_nfe where cd_chave_acesso_nfe = ?");
             q.bindText("NFe" + keyOf(n));
             q.open();
             const long long invoice = q.asInt("id_nf_comercio");
             // no_sequencial is 1, matching the sequence seeded for every mov_nfe_correcao row.
             q.setSql(" update mov_nfe_correcao set cd_st_correcao = ?, dh_autorizacao = ?, no_protocolo "
                      "= ?, ds_motivo = ? where id_nf_comercio = ? and no_sequencial = cast(? as bigint)");
             q.bindText("135")
                 .bindText("12.12.2026 09:45:00")
                 .bindText("135260000088888")
                 .bindText("Evento registrado e vinculado a NF-e")
                 .bindInt(invoice)
                 .bindInt(1);
             q.execSql();
             t.commit();
             // Adds the log's select, optional stamp and update, so the letter minimum counts the
             // same log statements as the handler.
             logLine(q, t, invoice, "Atualizando informacoes da carta de correcao da NF-e");
             platform::moveFile(path, ok + letterFileOf(n), true);
         }});
    kinds.push_back(
        {{"validation answer", {}, {}},
         "*-nfe-ret.xml*",
         Pc_ProcessaRetornoNFe,
         [&](long long n) { Installation::writeFile(retorno + validationFileOf(n), kValidationBytes); },
         [&](long long n) {
             const std::string path = retorno + validationFileOf(n);
             // The validation minimum is one read, one catalogue lookup and one rename, with no
             // update.
             catalogue(firstValue(path, "cStat"));
             platform::moveFile(path, ok + validationFileOf(n), true);
         }});
    kinds.push_back(
        {{"error file (-rec.err)", {}, {}},
         "*-rec.err*",
         Pc_ProcessaErroRecibo,
         [&](long long n) { Installation::writeFile(retorno + errorFileOf(n), kErrorBytes); },
         [&](long long n) { platform::moveFile(retorno + errorFileOf(n), erro + errorFileOf(n), true); }});

    // With files 300 there are 12 full chunks. With 310 the thirteenth takes min(25, 10) = 10.
    const long long chunk = 25;
    std::vector<KindCost> costs;
    for (Kind& k : kinds) {
        for (long long done = 0; done < files; done += chunk) {
            const long long count = std::min<long long>(chunk, files - done);
            // The kind's files take numbers done+1..done+count and the minimum's files+1+done
            // onwards, so the two sides never touch the same rows.
            for (long long n = 1 + done; n <= done + count; ++n)
                k.lay(n);
            // throughKind handles whatever matches the mask in Retorno. Laying the minimum's chunk
            // only after this run keeps those files out of the kind's listing.
            measure(k.cost.kind, [&] { throughKind(k.mask, k.handler); });
            for (long long n = files + 1 + done; n <= files + done + count; ++n)
                k.lay(n);
            measure(k.cost.minimum, [&] {
                for (long long n = files + 1 + done; n <= files + done + count; ++n)
                    k.minimum(n);
            });
        }
        costs.push_back(k.cost);
    }
    return costs;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Defaults to 300 files per kind and per minimum.
    const int files = argc > 1 ? std::atoi(argv[1]) : 300;

    Installation inst;
    inst.seedStandard();
    NoSleep noSleep;
    // Services comes from the installation's world, with noSleep as the sleeper, so the kinds'
    // pauses return at once.
    Services services{inst.world.dialogs,  inst.world.app,       noSleep,
                      inst.world.clock,    inst.world.processes, inst.world.shell,
                      inst.world.launcher, inst.exePath,         inst.uniDanfe};
    TfrmPrincipal frm(services);
    // Connects frm's database to the installation's database, which the bench also seeds directly
    // through inst.db.
    frm.IBD_Banco.setConnectionString(inst.db.connectionString());
    frm.IBD_Banco.open();
    // Every folder used below is derived from this company folder by Fc_RetornaPastaUninFe.
    frm.sDiretorioNFe = inst.company(kCnpjMatriz);
    const std::string retorno = Fc_RetornaPastaUninFe(3, frm.sDiretorioNFe);
    const std::string ok = Fc_RetornaPastaUninFe(12, frm.sDiretorioNFe);
    // The status of the receipts is already in the catalogue, as in any installation.
    inst.db.exec(
        "insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) "
        "values (100, 'Lote recebido com sucesso', 52, '103')");
    inst.db.exec(
        "insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) "
        "values (101, 'Lote processado', 52, '104')");
    inst.db.exec(
        "insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) "
        "values (102, 'Evento registrado e vinculado a NF-e', 52, '135')");
    inst.db.exec(
        "insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) "
        "values (103, 'Cancelamento de NF-e homologado', 52, '101')");

    // Eight sets of invoices: the kind and its minimum for each of the four kinds.
    std::vector<std::string> rows;
    // Eight blocks of files rows: batch kind 1..files, batch minimum files+1..2*files, then
    // protocol, cancellation and situation in pairs. With files 300, the situation minimum uses
    // 2101..2400.
    for (long long n = 1; n <= 8LL * files; ++n) {
        rows.push_back("insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (" +
                       std::to_string(n) + ", " + std::to_string(n) + ")");
        // id_nfe equals id_nf_comercio equals n, and no_cod_numerico_nfe is n, matching
        // batchMinimum's two bound values. The key and receipt come from keyOf and receiptOf.
        rows.push_back(
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, "
            "id_ambiente_nfe, no_recibo_nfe) values (" +
            std::to_string(n) + ", " + std::to_string(n) + ", 'NFe" + keyOf(n) + "', " + std::to_string(n) +
            ", 4, '" + receiptOf(n) + "')");
    }
    inst.db.execStatements(rows);

    const auto layFiles = [&](long long first, long long count, std::string (*name)(long long),
                              std::string (*bytes)(long long)) {
        for (long long n = first; n < first + count; ++n)
            Installation::writeFile(retorno + name(n), bytes(n));
    };
    // With batches set, it lays the batch file and its receipt file as a pair; otherwise it lays
    // the protocol answer.
    const auto lay = [&](long long first, long long count, bool batches) {
        for (long long n = first; n < first + count; ++n) {
            if (batches) {
                Installation::writeFile(retorno + batchFileOf(n), batchBytes(n));
                Installation::writeFile(retorno + receiptFileOf(n), receiptBytes(n));
            } else {
                Installation::writeFile(retorno + answerFileOf(n), answerBytes(n));
            }
        }
    };
    // The kind as the cycle runs it: the list of its mask in Retorno, the first name taken.
    const auto throughKind = [&](const char* mask, KindHandler handler) {
        // Clearing and setting the directory before update re-lists Retorno under the new mask, so
        // names left from the previous kind's listing are not kept.
        frm.FileListBox1.setMask(mask);
        frm.FileListBox1.clear();
        frm.FileListBox1.setDirectory(retorno);
        frm.FileListBox1.update();
        // Always takes the first listed name and re-lists after each handler call, following the
        // order the cycle uses.
        while (frm.FileListBox1.selectFirst()) {
            const std::string name = frm.FileListBox1.selectedName();
            handler(frm, frm.FileListBox1.fileName());
            frm.FileListBox1.update();
            // A name still listed after the handler ran goes to skipForRun; without it,
            // selectFirst could keep returning the same file.
            if (frm.FileListBox1.contains(name))
                frm.FileListBox1.skipForRun(name);
        }
    };

    db::Query& q = frm.IBQ_Atualiza;
    db::Transaction& t = frm.IBT_Banco;

    // The minimum of a batch file: its number, the receipt's status, the same statements
    // (lookup, log, batch number, catalogue, log, receipt, environment, log), one rename.
    const auto batchMinimum = [&](long long first, long long count) {
        for (long long n = first; n < first + count; ++n) {
            const std::string batch = firstValue(retorno + batchFileOf(n), "NumeroLoteGerado");
            const std::string status = firstValue(retorno + receiptFileOf(n), "cStat");
            q.setSql(" select mc.id_nf_comercio from mov_nf_comercio mc inner join mov_nfe mn on"
                     " (mn.id_nf_comercio = mc.id_nf_comercio) where mc.nr_nota_fiscal = ? and "
                     "mn.no_cod_numerico_nfe = ?");
            // Binds n for both nr_nota_fiscal and no_cod_numerico_nfe, as main seeds them.
            q.bindInt(n).bindInt(n);
            q.open();
            const long long invoice = q.asInt("id_nf_comercio");
            logLine(q, t, invoice, "Atualizando numero do lote da NFe");
            q.setSql(" update mov_nfe set no_lote_nfe = ? where id_nf_comercio = ?");
            // std::stoll cannot fail on this text, because batchOf only writes digits.
            q.bindInt(std::stoll(batch)).bindInt(invoice);
            q.execSql();
            t.commit();
            q.setSql(
                "  select * from tab_opcao_tabela where id_tabela = 52 and trim(cd_opcao_tabela) = trim(?)");
            q.bindText(status);
            q.open();
            logLine(q, t, invoice, "Atualizando numero do recibo da NFe");
            q.setSql(" update mov_nfe set cd_st_recebto_nfe = ?, no_recibo_nfe = ?, dh_recebto_nfe = ?,"
                     " qt_media_resposta_nfe = ? where id_nf_comercio = ?");
            // Binds the status and receipt that receiptBytes carries, as constants.
            q.bindInt(103)
                .bindInt(std::stoll(receiptOf(n)))
                .bindText("12.12.2026 09:30:00")
                .bindInt(1)
                .bindInt(invoice);
            q.execSql();
            t.commit();
            q.setSql(" select tot.cd_opcao_tabela from mov_nf_comercio mc inner join mov_nfe mn on"
                     " (mn.id_nf_comercio = mc.id_nf_comercio) left join tab_opcao_tabela tot on"
                     " (tot.id_opcao_tabela = mn.id_ambiente_nfe) where mc.id_nf_comercio = ?");
            q.bindInt(invoice);
            q.open();
            logLine(q, t, invoice, "Gerada uma consulta do recibo da NF-e");
            // Only the batch file is moved; its receipt stays in Retorno until the loop in main
            // deletes it.
            platform::moveFile(retorno + batchFileOf(n), ok + batchFileOf(n), true);
        }
    };
    // The minimum of a protocol answer: its status, the same statements (catalogue, lookup,
    // batch status, log, protocol, log), one rename.
    const auto protocolMinimum = [&](long long first, long long count) {
        for (long long n = first; n < first + count; ++n) {
            const std::string path = retorno + answerFileOf(n);
            const std::string status = firstValue(path, "cStat");
            q.setSql(
                "  select * from tab_opcao_tabela where id_tabela = 52 and trim(cd_opcao_tabela) = trim(?)");
            q.bindText(status);
            q.open();
            q.setSql(" select mc.id_nf_comercio, mn.cd_chave_acesso_nfe from mov_nf_comercio mc inner join "
                     "mov_nfe mn"
                     " on (mn.id_nf_comercio = mc.id_nf_comercio) where ((mn.no_recibo_nfe = ?) or "
                     "(mn.no_recibo_nfe = ?))");
            // The receipt is bound twice, once for each side of the or in the where clause.
            q.bindText(receiptOf(n)).bindText(receiptOf(n));
            q.open();
            const long long invoice = q.asInt("id_nf_comercio");
            q.setSql(" update mov_nfe set cd_st_lote_nfe = ? where id_nf_comercio = ?");
            q.bindInt(104).bindInt(invoice);
            q.execSql();
            t.commit();
            logLine(q, t, invoice, "Atualizando numero da situacao do lote da NF-e");
            q.setSql(" update mov_nfe set no_protocolo_nfe = ?, dh_processa_nfe = ?, cd_st_nfe = ? where "
                     "id_nf_comercio = ?");
            // The protocol number and status are the ones in answerBytes.
            q.bindInt(135260000123456).bindText("12.12.2026 09:31:00").bindInt(100).bindInt(invoice);
            q.execSql();
            t.commit();
            logLine(q, t, invoice, "Atualizando informacoes da autorizacao da NF-e");
            platform::moveFile(path, ok + answerFileOf(n), true);
        }
    };

    // Same lookup as catalogue in benchVoidingsLettersErrors; its result is unused.
    const auto catalogueLookup = [&](const std::string& status) {
        q.setSql("  select * from tab_opcao_tabela where id_tabela = 52 and trim(cd_opcao_tabela) = trim(?)");
        q.bindText(status);
        q.open();
    };
    // The minimum of a cancellation answer: the event's values, the same statements
    // (catalogue, lookup, cancellation, log), one rename.
    const auto cancellationMinimum = [&](long long first, long long count) {
        for (long long n = first; n < first + count; ++n) {
            const std::string path = retorno + cancellationFileOf(n);
            // Reads the whole answer, because the event's values sit in a nested element.
            const std::string answer = readWholeAnswer(path);
            const std::string_view event = elementsNamed(answer, "retEvento").at(0);
            catalogueLookup(Fc_ValorTag(event, "cStat"));
            q.setSql(
                " select mc.id_nf_comercio, mn.cd_st_cancel_nfe from mov_nf_comercio mc inner join mov_nfe mn"
                " on (mc.id_nf_comercio = mn.id_nf_comercio) where mn.cd_chave_acesso_nfe = ?");
            // The key read from the event gets the "NFe" prefix to match mov_nfe.
            q.bindText("NFe" + Fc_ValorTag(event, "chNFe"));
            q.open();
            const long long invoice = q.asInt("id_nf_comercio");
            q.setSql(" update mov_nfe set cd_st_cancel_nfe = ?, dh_cancel_nfe = ?, no_prot_cancel_nfe = ?"
                     " where id_nf_comercio = ?");
            q.bindInt(135).bindText("12.12.2026 10:15:20").bindInt(135260000999999).bindInt(invoice);
            q.execSql();
            t.commitRetaining();
            logLine(q, t, invoice, "Atualizando informacoes do cancelamento da NF-e");
            platform::moveFile(path, ok + cancellationFileOf(n), true);
        }
    };
    // The minimum of a situation answer: its values, the same statements (catalogue for the
    // query's status, the recorded 101 and the event's, lookup, cancellation), one rename.
    const auto situationMinimum = [&](long long first, long long count) {
        for (long long n = first; n < first + count; ++n) {
            const std::string path = retorno + situationFileOf(n);
            const std::string answer = readWholeAnswer(path);
            const std::string_view event = elementsNamed(answer, "retEvento").at(0);
            // Three lookups: the query's cStat, the recorded "101" and the event's cStat.
            catalogueLookup(Fc_ValorTag(answer, "cStat"));
            catalogueLookup("101");
            catalogueLookup(Fc_ValorTag(event, "cStat"));
            q.setSql(
                " select mc.id_nf_comercio, mn.cd_chave_acesso_nfe from mov_nf_comercio mc inner join"
                " mov_nfe mn on (mn.id_nf_comercio = mc.id_nf_comercio) where mn.cd_chave_acesso_nfe = ?");
            q.bindText("NFe" + keyOf(n));
            q.open();
            const long long invoice = q.asInt("id_nf_comercio");
            q.setSql(" update mov_nfe set  cd_st_cancel_nfe = ? ,dh_cancel_nfe = ?, no_prot_cancel_nfe = ?"
                     " where id_nf_comercio = ?");
            // The cancellation protocol is taken from the event, not from protNFe.
            q.bindInt(101)
                .bindText("12.12.2026 10:15:20")
                .bindText(Fc_ValorTag(event, "nProt"))
                .bindInt(invoice);
            q.execSql();
            t.commitRetaining();
            platform::moveFile(path, ok + situationFileOf(n), true);
        }
    };

    // Kind and minimum take turns in chunks, so that neither gains from running on a
    // smaller database or a warmer cache.
    const long long chunk = 25;
    // Separate totals for each side of the batch and protocol kinds.
    Cost batchKind, batchMin, protocolKind, protocolMin;
    for (long long done = 0; done < files; done += chunk) {
        const long long count = std::min<long long>(chunk, files - done);
        lay(1 + done, count, true);
        measure(batchKind, [&] { throughKind("NFe*-num-lot.xml*", Pc_ProcessaNumeroLote); });
        lay(files + 1 + done, count, true);
        measure(batchMin, [&] { batchMinimum(files + 1 + done, count); });
        // These deletes run after measure returns, so they are not charged to the minimum. Without
        // them, Retorno would not be empty for the final check.
        for (long long n = files + 1 + done; n < files + 1 + done + count; ++n)
            platform::deleteFile(retorno + receiptFileOf(n));  // read by the minimum, not moved
    }
    for (long long done = 0; done < files; done += chunk) {
        const long long count = std::min<long long>(chunk, files - done);
        // The protocol kind uses invoices 2*files+1..3*files, and its minimum the block after.
        lay(2LL * files + 1 + done, count, false);
        measure(protocolKind, [&] { throughKind("*-pro-rec.xml*", Pc_ProcessaProtocolo); });
        lay(3LL * files + 1 + done, count, false);
        measure(protocolMin, [&] { protocolMinimum(3LL * files + 1 + done, count); });
    }

    Cost cancellationKind, cancellationMin, situationKind, situationMin;
    for (long long done = 0; done < files; done += chunk) {
        const long long count = std::min<long long>(chunk, files - done);
        // Cancellation files use blocks four and five, so they find invoices no earlier kind
        // touched.
        layFiles(4LL * files + 1 + done, count, cancellationFileOf, cancellationBytes);
        measure(cancellationKind, [&] { throughKind("*-canc.xml*", Pc_ProcessaCancelamento); });
        layFiles(5LL * files + 1 + done, count, cancellationFileOf, cancellationBytes);
        measure(cancellationMin, [&] { cancellationMinimum(5LL * files + 1 + done, count); });
    }
    for (long long done = 0; done < files; done += chunk) {
        const long long count = std::min<long long>(chunk, files - done);
        // Situation files use blocks six and seven, the last two seeded blocks.
        layFiles(6LL * files + 1 + done, count, situationFileOf, situationBytes);
        measure(situationKind, [&] { throughKind("*-sit.xml*", Pc_ProcessaSituacao); });
        layFiles(7LL * files + 1 + done, count, situationFileOf, situationBytes);
        measure(situationMin, [&] { situationMinimum(7LL * files + 1 + done, count); });
    }

    // Runs after the four kinds above. Its letters look up invoices 1..2*files, already seeded by
    // main.
    const std::vector<KindCost> later = benchVoidingsLettersErrors(frm, inst, files, throughKind);

    // Retorno must be empty and frm's counters must match: files for each kind, and iConsultasNFe
    // twice files.
    const bool allDone = platform::listFiles(retorno, "*").empty() && frm.iNFeAutorizada == files &&
                         frm.iPedidosGerados == files && frm.iNFeCancelada == files &&
                         frm.iConsultasNFe == 2 * files && frm.iInutilizacaoHomologada == files &&
                         frm.iCartaCorrecao == files;
    // Rows of the benchmark table (scripts/bench.sh prints its header).
    std::vector<KindCost> all = {{"batch number+receipt", batchKind, batchMin},
                                 {"protocol", protocolKind, protocolMin},
                                 {"cancellation", cancellationKind, cancellationMin},
                                 {"situation", situationKind, situationMin}};
    // The later kinds come after the first four, in the order benchVoidingsLettersErrors returns
    // them.
    all.insert(all.end(), later.begin(), later.end());
    // Per-file ms is 1000 * seconds / files: 0.9 s over 300 files prints 3.000 ms. The last column
    // is kind over minimum.
    for (const KindCost& c : all)
        std::printf(
            "| per-file cost: %s (%d files) | %.3f ms | %.3f ms (its statements + one rename) | %.2f |\n",
            c.name, files, 1000 * c.kind.seconds / files, 1000 * c.minimum.seconds / files,
            c.kind.seconds / c.minimum.seconds);
    for (const KindCost& c : all) {
        // Only the error-file row has a minimum with no statements. This branch prints it without
        // dividing by zero.
        if (c.minimum.statements == 0) {
            std::printf("| database statements per answer: %s | %.2f | none needed | |\n", c.name,
                        double(c.kind.statements) / files);
            continue;
        }
        std::printf("| database statements per answer: %s | %.2f | %.2f (the statements it needs) | %.2f |\n",
                    c.name, double(c.kind.statements) / files, double(c.minimum.statements) / files,
                    double(c.kind.statements) / double(c.minimum.statements));
    }
    if (!allDone)
        std::printf("| WARNING: the kinds did not handle every file | | | |\n");
    // Exit status 1 tells the calling script that some kind did not finish its files.
    return allDone ? 0 : 1;
}
