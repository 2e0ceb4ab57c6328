// The protocol kind on a real database and real folders: both shapes of answer UniNFe
// writes (the receipt query's answer and the synchronous answer of a single-NF-e batch),
// every row of the state table, and answers that lack what their statements need.
#include "cycle/AnswerFile.h"
#include "cycle/kinds/Kinds.h"
#include "errors/Errors.h"
#include "kind_answers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using answers::Protocol;
using answers::retConsReci;
using answers::retEnviSync;

constexpr int kInvoice = 42;
constexpr long long kNNF = 1234, kCNF = 87654321;
const std::string kKey = answers::accessKey(kNNF, kCNF);
const std::string kRecibo = "351000098765432";
const std::string kAnswerFile = kRecibo + "-pro-rec.xml";
const std::string kSyncFile = "000000000000420-pro-rec.xml";
const std::string kLogSituacao = logLine("Atualizando n\xFAmero da situa\xE7\xE3o do lote da NF-e");
const std::string kLogConsulta = logLine("Gerada uma consulta da situa\xE7\xE3o do lote da NF-e");
const std::string kLogAutorizacao = logLine("Atualizando informa\xE7\xF5\x65s da autoriza\xE7\xE3o da NF-e");
const std::string kQuestion =
    "Ocorreu um erro na gera\xC3\xA7\xC3\xA3o desta NF-e. Deseja visualizar o arquivo de erro?";

Protocol protocol(const std::string& cStat, const std::string& xMotivo, bool nProt = true, bool digVal = true,
                  const std::string& key = kKey)
{
    Protocol p;
    p.chNFe = key;
    p.cStat = cStat;
    p.xMotivo = xMotivo;
    if (!nProt)
        p.nProt.clear();
    if (!digVal)
        p.digVal.clear();
    return p;
}

std::string where(KindWorld& w, const std::string& name)
{
    return whereIs(w, name);
}

void run(KindWorld& w, const std::string& name)
{
    Pc_ProcessaProtocolo(w.frm, w.retorno(name));
}

class KindProtocoloSchemas : public ::testing::TestWithParam<const char*> {};

}  // namespace

// An authorised NF-e, from each shape of answer: found by the receipt, or by the key when
// the answer carries no receipt.
TEST_P(KindProtocoloSchemas, AuthorisationIsStoredAndTheAnswerGoesToOk)
{
    struct Case {
        const char* what;
        std::string file, bytes;
    };
    const Case cases[] = {
        {"answer to the receipt query", kAnswerFile,
         retConsReci(kRecibo, "104", {protocol("100", "Autorizado o uso da NF-e")})},
        {"synchronous answer of the batch", kSyncFile,
         retEnviSync(protocol("100", "Autorizado o uso da NF-e"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w(GetParam());
        w.invoice(kInvoice, kNNF, kCNF, kRecibo);
        w.invoice(43, 1235, 12121212, "351000098765433");  // another NF-e: untouched
        w.put(c.file, c.bytes);

        run(w, c.file);

        EXPECT_EQ(w.col(kInvoice, "cd_st_lote_nfe"), "104");
        EXPECT_EQ(w.col(kInvoice, "no_protocolo_nfe"), "135260000123456");
        EXPECT_EQ(w.col(kInvoice, "dh_processa_nfe"), "2026-12-12 09:31:05");
        EXPECT_EQ(w.col(kInvoice, "cd_st_nfe"), "100");
        EXPECT_EQ(w.logOf(kInvoice), kLogSituacao + "\r" + kLogAutorizacao);
        for (const char* column :
             {"cd_st_lote_nfe", "no_protocolo_nfe", "dh_processa_nfe", "cd_st_nfe", "tx_log_processo"})
            EXPECT_EQ(w.col(43, column), "<null>") << column;
        EXPECT_EQ(where(w, c.file), "ok");
        EXPECT_EQ(w.counters(), (std::map<std::string, int>{{"lbConsultasNFe", 1}, {"lblNFeAutorizada", 1}}));
        EXPECT_EQ(w.pauses(), std::vector<int>{5000});
        EXPECT_EQ(w.questions(), 0u);
        EXPECT_EQ(w.view.label("lblNomeArquivo"), c.file);
        // The batch status is registered; the protocol's reason stands on its status line.
        EXPECT_TRUE(w.statusRegistered("104"));
        EXPECT_FALSE(w.statusRegistered("100"));
    }
}

INSTANTIATE_TEST_SUITE_P(KindProtocolo, KindProtocoloSchemas,
                         ::testing::Values("erp-schema.sql", "erp-schema-variant.sql",
                                           "erp-schema-text-keys.sql"));

// Every row of the state table, and the protocols of denied and rejected NF-e.
TEST(KindProtocoloStates, EachAnswerEndsAsTheStateTableSays)
{
    struct Case {
        const char* what;
        std::string file, bytes;
        std::string lote, protocolo, dhProcessa, stNfe;  // columns after the turn
        std::string fileIn;
        std::map<std::string, int> counters;
        std::size_t questions;
        int pauses;
        std::string envio;  // the receipt query written in Envio, "" for none
    };
    const std::string N = "<null>";
    const std::string dh = "2026-12-12 09:31:05";  // the protocol's own time
    const auto counted = [](std::map<std::string, int> more) {
        more["lbConsultasNFe"] = 1;
        return more;
    };
    const auto query = [](const std::string& tpAmb) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><consReciNFe versao=\"4.00\" "
               "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>" +
               tpAmb + "</tpAmb><nRec>" + kRecibo + "</nRec></consReciNFe>";
    };
    const std::string otherKey = answers::accessKey(kNNF, 11111111);
    const Case cases[] = {
        {"no invoice for receipt or key", "351000011111111-pro-rec.xml",
         retConsReci("351000011111111", "104",
                     {protocol("100", "Autorizado o uso da NF-e", true, true, otherKey)}),
         N, N, N, N, "erro", counted({{"lblConfirmacaoErro", 1}}), 1, 1, ""},
        {"batch 105", kAnswerFile, retConsReci(kRecibo, "105", {}, false, "1"), "105", N, N, N, "ok",
         counted({{"lblPedidosGerados", 1}}), 0, 2, query("1")},
        {"batch 108", kAnswerFile, retConsReci(kRecibo, "108", {}, true, "2"), "108", N, N, N, "ok",
         counted({{"lblPedidosGerados", 1}}), 0, 2, query("2")},
        {"batch 109", kAnswerFile, retConsReci(kRecibo, "109"), "109", N, N, N, "ok",
         counted({{"lblPedidosGerados", 1}}), 0, 2, query("2")},
        {"batch 225", kAnswerFile, retConsReci(kRecibo, "225"), "225", N, N, N, "erro", counted({}), 0, 1,
         ""},
        {"batch 104, another key", kAnswerFile,
         retConsReci(kRecibo, "104", {protocol("100", "Autorizado o uso da NF-e", true, true, otherKey)}),
         "104", N, N, N, "erro", counted({{"lblChaveNFeErro", 1}}), 1, 1, ""},
        {"authorised 100", kAnswerFile,
         retConsReci(kRecibo, "104", {protocol("100", "Autorizado o uso da NF-e")}), "104", "135260000123456",
         dh, "100", "ok", counted({{"lblNFeAutorizada", 1}}), 0, 1, ""},
        {"denied 110", kAnswerFile, retConsReci(kRecibo, "104", {protocol("110", "Uso Denegado")}, false),
         "104", "135260000123456", dh, "110", "ok", counted({{"lblNFeAutorizada", 1}}), 0, 1, ""},
        {"denied 301", kSyncFile,
         retEnviSync(protocol("301", "Uso Denegado: Irregularidade fiscal do emitente")), "104",
         "135260000123456", dh, "301", "ok", counted({{"lblNFeAutorizada", 1}}), 0, 1, ""},
        {"rejected 539 without nProt and digVal", kAnswerFile,
         retConsReci(
             kRecibo, "104",
             {protocol(
                 "539",
                 "Rejei\xC3\xA7\xC3\xA3o: Duplicidade de NF-e com diferen\xC3\xA7\x61 na Chave de Acesso",
                 false, false)}),
         "104", N, dh, "539", "erro", counted({{"lblNFeErro", 1}}), 1, 1, ""},
        {"rejected 225 with digVal without nProt", kSyncFile,
         retEnviSync(protocol("225", "Rejei\xC3\xA7\xC3\xA3o: Falha no Schema XML da NFe", false, true)),
         "104", N, dh, "225", "erro", counted({{"lblNFeErro", 1}}), 1, 1, ""},
        {"protocol without a status", kAnswerFile,
         "<retConsReciNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
         "<verAplic>SP_NFE_PL009_V4</verAplic><nRec>" +
             kRecibo +
             "</nRec><cStat>104</cStat><xMotivo>Lote "
             "processado</xMotivo><cUF>35</cUF><dhRecbto>2026-12-12T09:31:00-03:00</dhRecbto><protNFe "
             "versao=\"4.00\">"
             "<infProt><chNFe>" +
             kKey +
             "</chNFe><dhRecbto>2026-12-12T09:31:05-03:00</dhRecbto></infProt></protNFe>"
             "</retConsReciNFe>",
         "104", N, dh, N, "erro", counted({{"lblNFeErro", 1}}), 1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w;
        w.invoice(kInvoice, kNNF, kCNF, kRecibo);
        w.put(c.file, c.bytes);

        run(w, c.file);

        EXPECT_EQ(w.col(kInvoice, "cd_st_lote_nfe"), c.lote);
        EXPECT_EQ(w.col(kInvoice, "no_protocolo_nfe"), c.protocolo);
        EXPECT_EQ(w.col(kInvoice, "dh_processa_nfe"), c.dhProcessa);
        EXPECT_EQ(w.col(kInvoice, "cd_st_nfe"), c.stNfe);
        EXPECT_EQ(where(w, c.file), c.fileIn);
        EXPECT_EQ(w.counters(), c.counters);
        EXPECT_EQ(w.questions(), c.questions);
        if (c.questions > 0) {
            EXPECT_EQ(w.inst.world.dialogs.shown[0].text, kQuestion);
            EXPECT_TRUE(w.inst.world.shell.calls.empty());  // answered No
        }
        EXPECT_EQ(w.pauses(), std::vector<int>(c.pauses, 5000));
        const auto queries = platform::listFiles(w.envio(), "*");
        if (c.envio.empty()) {
            EXPECT_TRUE(queries.empty());
        } else {
            ASSERT_EQ(queries, std::vector<std::string>{kRecibo + "-ped-rec.xml"});
            EXPECT_EQ(Installation::readFile(w.envio(queries[0])), c.envio);
        }
        EXPECT_TRUE(platform::listFiles(w.ok(), "*-ped-rec.xml").empty());
        // Log lines: one per statement the answer led to.
        std::string log;
        if (c.lote != N)
            log = kLogSituacao;
        if (!c.envio.empty())
            log += "\r" + kLogConsulta;
        if (c.dhProcessa != N)
            log += "\r" + kLogAutorizacao;
        EXPECT_EQ(w.logOf(kInvoice), log.empty() ? N : log);
    }
}

TEST(KindProtocoloStates, AnOpenedErrorFileIsTheOneInErro)
{
    KindWorld w;
    w.invoice(kInvoice, kNNF, kCNF, kRecibo);
    w.put(kAnswerFile, retConsReci(kRecibo, "104", {protocol("539", "Rejeicao", false, false)}));
    w.inst.world.dialogs.answers = {MsgResult::Yes};
    run(w, kAnswerFile);
    const auto& calls = w.inst.world.shell.calls;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].verb, "open");
    EXPECT_EQ(calls[0].target, w.erro(kAnswerFile));
}

// An MDF-e answer shares Retorno: skipped, renamed so that its name tells, nothing counted.
TEST(KindProtocoloStates, MdfeAnswerIsLeftAlone)
{
    KindWorld w;
    w.invoice(kInvoice, kNNF, kCNF, kRecibo);
    w.put(kAnswerFile,
          "<retConsReciMDFe versao=\"3.00\" xmlns=\"http://www.portalfiscal.inf.br/mdfe\"><tpAmb>2"
          "</tpAmb><verAplic>RS20230801</verAplic><nRec>" +
              kRecibo +
              "</nRec><cStat>104</cStat>"
              "<xMotivo>Lote processado</xMotivo><cUF>35</cUF></retConsReciMDFe>");
    run(w, kAnswerFile);
    EXPECT_TRUE(Installation::exists(w.retorno("MDFe" + kAnswerFile)));
    EXPECT_TRUE(w.counters().empty());
    EXPECT_EQ(w.col(kInvoice, "cd_st_lote_nfe"), "<null>");
}

// What a statement or the new query needs and the answer lacks: the answer waits in
// Retorno, nothing counted or written.
TEST(KindProtocoloStates, AnswerLackingAValueWaitsInRetorno)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    Protocol letters = protocol("100", "Autorizado o uso da NF-e");
    letters.nProt = "13526000012345X";
    std::string badDate = retConsReci(kRecibo, "104", {protocol("100", "Autorizado o uso da NF-e")});
    badDate.replace(badDate.find("2026-12-12T09:31:05"), 19, "2026-13-12T09:31:05");
    const Case cases[] = {
        // UniNFe may not have finished writing it: nothing after the receipt number yet.
        {"batch without a status",
         "<retConsReciNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
         "<tpAmb>2</tpAmb><nRec>" +
             kRecibo + "</nRec>"},
        {"batch status with a letter",
         retConsReci(kRecibo, "1O4", {protocol("100", "Autorizado o uso da NF-e")})},
        {"protocol number with a letter", retConsReci(kRecibo, "104", {letters})},
        {"date that does not exist", badDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w;
        w.invoice(kInvoice, kNNF, kCNF, kRecibo);
        w.put(kAnswerFile, c.bytes);

        EXPECT_THROW(run(w, kAnswerFile), EArquivoRetorno);

        EXPECT_EQ(where(w, kAnswerFile), "retorno");
        EXPECT_TRUE(w.counters().empty());
        EXPECT_EQ(w.col(kInvoice, "cd_st_lote_nfe"), "<null>");
        EXPECT_EQ(w.logOf(kInvoice), "<null>");
        EXPECT_TRUE(platform::listFiles(w.envio(), "*").empty());
    }
}

// A batch's own answer with 105, 108 or 109 carries no receipt to ask about: its status is
// stored and logged, it goes to Retorno\OK, and no query is written (there is no receipt to
// put in one). It used to wait in Retorno for a receipt that never comes.
TEST(KindProtocoloStates, BatchAnswerInProcessingIsStoredWithoutAQuery)
{
    for (const std::string status : {"105", "108", "109"}) {
        SCOPED_TRACE(status);
        KindWorld w;
        w.invoice(kInvoice, kNNF, kCNF);
        w.inst.db.exec("update mov_nfe set no_lote_nfe = 420 where id_nf_comercio = " +
                       std::to_string(kInvoice));
        w.put(kSyncFile,
              answers::rootStart("retEnviNFe", false) + answers::element("tpAmb", "2") +
                  answers::element("verAplic", "SP_NFE_PL009_V4") + answers::element("cStat", status) +
                  answers::element("xMotivo", answers::batchReason(status)) + answers::element("cUF", "35") +
                  answers::element("dhRecbto", "2026-12-12T09:31:00-03:00") + "</retEnviNFe>");

        run(w, kSyncFile);

        EXPECT_EQ(w.col(kInvoice, "cd_st_lote_nfe"), status);
        EXPECT_EQ(where(w, kSyncFile), "ok");
        EXPECT_TRUE(platform::listFiles(w.envio(), "*").empty());
        EXPECT_TRUE(platform::listFiles(w.ok(), "*-ped-rec.xml").empty());
        EXPECT_EQ(w.logOf(kInvoice), kLogSituacao);
        EXPECT_EQ(w.counters(), (std::map<std::string, int>{{"lbConsultasNFe", 1}}));
        EXPECT_EQ(w.questions(), 0u);
    }
}

// A query that cannot be written (no Envio folder) is an error of the cycle; the answer
// stays in Retorno so that the query is written when it is read again.
TEST(KindProtocoloStates, QueryThatCannotBeWrittenLeavesTheAnswerInRetorno)
{
    KindWorld w;
    w.invoice(kInvoice, kNNF, kCNF, kRecibo);
    std::filesystem::remove_all(w.envio());
    w.put(kAnswerFile, retConsReci(kRecibo, "105"));

    try {
        run(w, kAnswerFile);
        ADD_FAILURE() << "no error";
    } catch (const EArquivoRetorno&) {
        ADD_FAILURE() << "taken for a problem of the answer";
    } catch (const EInOutError&) {
    }
    EXPECT_EQ(where(w, kAnswerFile), "retorno");
    EXPECT_EQ(w.counters(), (std::map<std::string, int>{{"lbConsultasNFe", 1}}));
}

// The authorisation time is the dhRecbto of the infProt that holds the access key: after
// the chNFe on its line, or on the lines that follow within the same infProt. Never the
// batch query's at the top of the answer (layouts 3.10 and 4.00), and as before where the
// answer has no such one (layout 2.00).
TEST(KindProtocoloStates, TheAuthorisationTimeIsTheProtocols)
{
    const std::string head = "<retConsReciNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                             "<tpAmb>2</tpAmb><verAplic>PR-v3_1_9</verAplic><nRec>" +
                             kRecibo +
                             "</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>41</cUF>";
    const std::string topTime = "<dhRecbto>2014-11-15T14:08:59-02:00</dhRecbto>";
    const std::string infProt = "<protNFe versao=\"3.10\"><infProt Id=\"ID141140000123456\"><tpAmb>2</tpAmb>"
                                "<verAplic>PR-v3_1_9</verAplic><chNFe>" +
                                kKey + "</chNFe>";
    const std::string protocolTime = "<dhRecbto>2014-11-15T14:08:51-02:00</dhRecbto>";
    const std::string rest =
        "<nProt>141140000123456</nProt><digVal>kX2bq8ZhYzv2Y0t3mRk5m1y8A9E=</digVal>"
        "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>"
        "</retConsReciNFe>";
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"one line, with the batch query's time at the top", head + topTime + infProt + protocolTime + rest},
        {"one line, layout 2.00 without a time at the top", head + infProt + protocolTime + rest},
        // The batch part on its first line, the protocol written one element per line.
        {"protocol broken into lines",
         head + topTime + "\r\n" + infProt + "\r\n" + protocolTime + "\r\n" + rest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w;
        w.invoice(kInvoice, kNNF, kCNF, kRecibo);
        w.put(kAnswerFile, c.bytes);

        run(w, kAnswerFile);

        EXPECT_EQ(w.col(kInvoice, "dh_processa_nfe"), "2014-11-15 14:08:51");
        EXPECT_EQ(w.col(kInvoice, "no_protocolo_nfe"), "141140000123456");
        EXPECT_EQ(w.col(kInvoice, "cd_st_nfe"), "100");
    }
}
