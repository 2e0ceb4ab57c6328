// The cancellation kind on a real database and real folders: SEFAZ's answers to
// cancellation requests as UniNFe leaves them (the batch's 128, then one or more retEvento),
// every row of the state table, accepted cancellations that later rejections leave alone,
// events read within their own bounds, batches refused as a whole, and answers that wait.
#include "cycle/AnswerFile.h"
#include "cycle/kinds/KindSupport.h"
#include "cycle/kinds/Kinds.h"
#include "kind_event_answers.h"
#include "support/CycleRig.h"

#include <gtest/gtest.h>

namespace {

using answers::EventResult;
using answers::retEnvEvento;

constexpr int kInvoice = 42, kOther = 43;
constexpr long long kNNF = 1234, kCNF = 87654321;
const std::string kKey = answers::accessKey(kNNF, kCNF);
const std::string kOtherKey = answers::accessKey(1235, 12121212);
const std::string kFile = answers::cancellationFile(kKey);
const std::string kLogCancelamento = logLine("Atualizando informa\xE7\xF5\x65s do cancelamento da NF-e");
const std::string N = "<null>";

std::string where(KindWorld& w, const std::string& name)
{
    return whereIs(w, name);
}

void run(KindWorld& w, const std::string& name = kFile)
{
    Pc_ProcessaCancelamento(w.frm, w.retorno(name));
}

// The three cancellation columns of an invoice.
std::vector<std::string> cancelColumns(KindWorld& w, int invoice)
{
    return {w.col(invoice, "cd_st_cancel_nfe"), w.col(invoice, "dh_cancel_nfe"),
            w.col(invoice, "no_prot_cancel_nfe")};
}

EventResult rejection(const std::string& key, const std::string& cStat = "573",
                      const std::string& xMotivo = "Rejei\xC3\xA7\xC3\xA3o: Duplicidade de evento")
{
    EventResult e = answers::cancellation(key);
    e.cStat = cStat;
    e.xMotivo = xMotivo;
    e.nProt.clear();
    return e;
}

class KindCancelamentoSchemas : public ::testing::TestWithParam<const char*> {};

}  // namespace

// A registered cancellation, on either schema and with either attribute order of the root.
TEST_P(KindCancelamentoSchemas, RegisteredCancellationIsStoredAndTheAnswerGoesToOk)
{
    for (bool versaoFirst : {true, false}) {
        SCOPED_TRACE(versaoFirst);
        KindWorld w(GetParam());
        w.invoice(kInvoice, kNNF, kCNF);
        w.invoice(kOther, 1235, 12121212);  // another NF-e: untouched
        w.put(kFile,
              retEnvEvento({answers::cancellation(kKey)}, "128", "Lote de Evento Processado", versaoFirst));

        run(w);

        EXPECT_EQ(cancelColumns(w, kInvoice),
                  (std::vector<std::string>{"135", "2026-12-12 10:15:20", "135260000999999"}));
        EXPECT_EQ(w.logOf(kInvoice), kLogCancelamento);
        EXPECT_EQ(cancelColumns(w, kOther), (std::vector<std::string>{N, N, N}));
        EXPECT_EQ(w.col(kOther, "tx_log_processo"), N);
        for (const char* column : {"cd_st_nfe", "no_protocolo_nfe", "dh_processa_nfe"})
            EXPECT_EQ(w.col(kInvoice, column), N) << column;
        ASSERT_EQ(where(w, kFile), "ok");
        // What ends in OK is the answer rewritten one element per line.
        const std::string kept = Installation::readFile(w.ok(kFile));
        EXPECT_NE(kept.find("\r\n<cStat>135</cStat>\r\n<xMotivo>"), std::string::npos) << kept;
        EXPECT_EQ(w.counters(),
                  (std::map<std::string, int>{{"lblConfirmacaoRecebida", 1}, {"lblNFeCanceladas", 1}}));
        EXPECT_TRUE(w.pauses().empty());
        EXPECT_EQ(w.questions(), 0u);
        EXPECT_EQ(w.view.label("lblNomeArquivo"), kFile);
        EXPECT_TRUE(w.statusRegistered("135"));
        EXPECT_FALSE(w.statusRegistered("128"));  // the batch's status is passed over
        EXPECT_TRUE(platform::listFiles(w.erro(), "*").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(KindCancelamento, KindCancelamentoSchemas,
                         ::testing::Values("erp-schema.sql", "erp-schema-variant.sql"));

// Every row of the state table, and the cancellations that stay accepted.
TEST(KindCancelamentoStates, EachAnswerEndsAsTheStateTableSays)
{
    struct Case {
        const char* what;
        std::vector<std::string> before;  // the cancellation columns before, {} for none
        std::vector<EventResult> events;
        std::vector<std::string> after;
        std::string fileIn;
        std::map<std::string, int> counters;
        bool logged;
    };
    const std::vector<std::string> accepted135 = {"135", "2026-12-01 08:00:00", "135260000111111"};
    const std::vector<std::string> accepted155 = {"155", "2026-12-01 08:00:00", "135260000111111"};
    EventResult late = answers::cancellation(kKey);
    late.cStat = "155";
    late.xMotivo = "Cancelamento de NF-e homologado fora de prazo";
    EventResult blanks = answers::cancellation(kKey);
    blanks.cStat = " 135 ";
    EventResult rejectedWithDate = rejection(kKey);
    rejectedWithDate.dhRegEvento = "2026-12-12T10:16:00-03:00";
    const auto received = [](std::map<std::string, int> more) {
        more["lblConfirmacaoRecebida"] = 1;
        return more;
    };
    const Case cases[] = {
        {"registered 135",
         {},
         {answers::cancellation(kKey)},
         {"135", "2026-12-12 10:15:20", "135260000999999"},
         "ok",
         received({{"lblNFeCanceladas", 1}}),
         true},
        {"registered after the deadline 155",
         {},
         {late},
         {"155", "2026-12-12 10:15:20", "135260000999999"},
         "ok",
         received({{"lblNFeCanceladas", 1}}),
         true},
        // With no accepted cancellation, the rejection's code is stored.
        {"rejected 573 without a protocol",
         {},
         {rejectedWithDate},
         {"573", "2026-12-12 10:16:00", N},
         "erro",
         received({{"lblConfirmacaoErro", 1}}),
         true},
        {"status written with blanks",
         {},
         {blanks},
         {"135", "2026-12-12 10:15:20", "135260000999999"},
         "erro",
         received({{"lblConfirmacaoErro", 1}}),
         true},
        {"key of no invoice",
         {},
         {answers::cancellation(answers::accessKey(9999, 99999999))},
         {N, N, N},
         "erro",
         received({{"lblNFeErro", 1}}),
         false},
        // A second request for an NF-e already cancelled comes back as a duplicate: the
        // accepted cancellation stays, the rejection goes to Erro counted as one.
        {"573 after an accepted 135",
         accepted135,
         {rejectedWithDate},
         accepted135,
         "erro",
         received({{"lblConfirmacaoErro", 1}}),
         false},
        {"573 after an accepted 155",
         accepted155,
         {rejection(kKey)},
         accepted155,
         "erro",
         received({{"lblConfirmacaoErro", 1}}),
         false},
        {"a new 135 after an accepted 135",
         accepted135,
         {answers::cancellation(kKey)},
         {"135", "2026-12-12 10:15:20", "135260000999999"},
         "ok",
         received({{"lblNFeCanceladas", 1}}),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w("erp-schema-variant.sql");
        w.invoice(kInvoice, kNNF, kCNF);
        if (!c.before.empty())
            w.inst.db.exec("update mov_nfe set cd_st_cancel_nfe = " + c.before[0] + ", dh_cancel_nfe = '" +
                           c.before[1] + "', no_prot_cancel_nfe = '" + c.before[2] +
                           "' where id_nf_comercio = " + std::to_string(kInvoice));
        w.put(kFile, retEnvEvento(c.events));

        run(w);

        EXPECT_EQ(cancelColumns(w, kInvoice), c.after);
        EXPECT_EQ(where(w, kFile), c.fileIn);
        EXPECT_EQ(w.counters(), c.counters);
        EXPECT_EQ(w.logOf(kInvoice), c.logged ? kLogCancelamento : N);
        EXPECT_EQ(w.questions(), 0u);
        EXPECT_TRUE(w.statusRegistered(kinds::trimmed(c.events[0].cStat)));
    }
}

// Several events in one answer: each is read within its own retEvento, and each is handled.
// A rejection that lacks the key or the protocol never takes the next event's.
TEST(KindCancelamentoStates, EveryEventIsReadWithinItsOwnBounds)
{
    KindWorld w;
    w.invoice(kInvoice, kNNF, kCNF);
    w.invoice(kOther, 1235, 12121212);
    EventResult noKey = rejection("", "236", "Rejei\xC3\xA7\xC3\xA3o: Chave de Acesso inv\xC3\xA1lida");
    noKey.dhRegEvento = "2026-12-12T10:14:00-03:00";
    EventResult other = answers::cancellation(kOtherKey);
    other.nProt = "135260000888888";
    other.dhRegEvento = "2026-12-12T10:15:30-03:00";
    w.put(kFile, retEnvEvento({rejection(kKey), noKey, other}));

    run(w);

    // The first event: its own status, no protocol, no time (not the third event's).
    EXPECT_EQ(cancelColumns(w, kInvoice), (std::vector<std::string>{"573", "2026-12-12 10:15:20", N}));
    EXPECT_EQ(cancelColumns(w, kOther),
              (std::vector<std::string>{"135", "2026-12-12 10:15:30", "135260000888888"}));
    EXPECT_EQ(w.logOf(kInvoice), kLogCancelamento);
    EXPECT_EQ(w.logOf(kOther), kLogCancelamento);
    EXPECT_EQ(where(w, kFile), "erro");
    EXPECT_EQ(w.counters(), (std::map<std::string, int>{{"lblConfirmacaoRecebida", 1},
                                                        {"lblConfirmacaoErro", 1},
                                                        {"lblNFeErro", 1},
                                                        {"lblNFeCanceladas", 1}}));
    for (const char* code : {"573", "236", "135"})
        EXPECT_TRUE(w.statusRegistered(code)) << code;
}

// A batch refused as a whole holds no retEvento: no key will ever come for it.
TEST(KindCancelamentoStates, BatchRefusedAsAWholeGoesToErro)
{
    KindWorld w;
    w.invoice(kInvoice, kNNF, kCNF);
    w.put(kFile, retEnvEvento({}, "491", "Rejei\xC3\xA7\xC3\xA3o: O tpEvento informado inv\xC3\xA1lido"));

    run(w);

    EXPECT_EQ(where(w, kFile), "erro");
    EXPECT_EQ(w.counters(),
              (std::map<std::string, int>{{"lblConfirmacaoRecebida", 1}, {"lblConfirmacaoErro", 1}}));
    EXPECT_TRUE(w.statusRegistered("491"));
    EXPECT_EQ(cancelColumns(w, kInvoice), (std::vector<std::string>{N, N, N}));
    EXPECT_EQ(w.logOf(kInvoice), N);
}

// What the statement needs and the answer lacks: the answer waits in Retorno, nothing
// counted or written.
TEST(KindCancelamentoStates, AnswerLackingAValueWaitsInRetorno)
{
    EventResult noStatus = answers::cancellation(kKey);
    noStatus.cStat.clear();
    EventResult badDate = answers::cancellation(kKey);
    badDate.dhRegEvento = "2026-02-30T10:15:20-03:00";
    EventResult letters = answers::cancellation(kKey);
    letters.nProt = "13526000099999X";
    struct Case {
        const char* what;
        EventResult event;
    } cases[] = {{"event without a status", noStatus},
                 {"date that does not exist", badDate},
                 {"protocol with a letter", letters}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w;
        w.invoice(kInvoice, kNNF, kCNF);
        w.put(kFile, retEnvEvento({answers::cancellation(kKey), c.event}));

        EXPECT_THROW(run(w), EArquivoRetorno);

        EXPECT_EQ(where(w, kFile), "retorno");
        EXPECT_EQ(cancelColumns(w, kInvoice), (std::vector<std::string>{N, N, N}));
        EXPECT_EQ(w.logOf(kInvoice), N);
        EXPECT_FALSE(w.statusRegistered("135"));
    }
}

// An MDF-e answer shares Retorno: skipped, nothing counted.
TEST(KindCancelamentoStates, MdfeAnswerIsLeftAlone)
{
    KindWorld w;
    const std::string name = "MDFe" + kFile;
    w.put(name, "<retEventoMDFe versao=\"3.00\" xmlns=\"http://www.portalfiscal.inf.br/mdfe\"><infEvento>"
                "<cStat>135</cStat></infEvento></retEventoMDFe>");
    run(w, name);
    EXPECT_EQ(where(w, name), "retorno");
    EXPECT_TRUE(w.counters().empty());
}

// An answer caught while UniNFe writes it (cut after the event's status, before its
// protocol) waits for the next cycle without a log block, and is read once it is whole.
TEST(KindCancelamentoCycle, AnIncompleteAnswerWaitsWithoutALogBlock)
{
    CycleRig rig;
    std::vector<std::string> logged;
    rig.frm.errorLogger = [&](const std::exception& e) { logged.push_back(e.what()); };
    rig.inst.db.execStatements(
        {"insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (42, 1234)",
         "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe) values (420, 42, 'NFe" + kKey +
             "')"});
    const std::string whole = retEnvEvento({answers::cancellation(kKey)});
    Installation::writeFile(rig.retorno() + kFile, whole.substr(0, whole.find("<chNFe>")));

    rig.frm.Timer1Timer();

    EXPECT_TRUE(Installation::exists(rig.retorno() + kFile));
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(rig.frm.iConfirmacaoRecebida, 0);
    EXPECT_EQ(rig.inst.db.scalar("select cd_st_cancel_nfe from mov_nfe where id_nfe = 420"), std::nullopt);
    EXPECT_TRUE(rig.frm.Timer1.isActive());

    Installation::writeFile(rig.retorno() + kFile, whole);
    rig.frm.Timer1Timer();

    EXPECT_TRUE(Installation::exists(rig.ok() + kFile));
    EXPECT_EQ(rig.inst.db.scalar("select no_prot_cancel_nfe from mov_nfe where id_nfe = 420"),
              "135260000999999");
    EXPECT_EQ(rig.frm.iNFeCancelada, 1);
    EXPECT_EQ(rig.view.label("lblNFeCanceladas"), "1");
    EXPECT_TRUE(logged.empty());
}
