// The situation kind on a real database and real folders: SEFAZ's answers to situation
// queries as UniNFe leaves them (the query's status and time, the authorisation's protNFe,
// one procEventoNFe per registered event), every row of the state table, the cancellation
// as SEFAZ writes it, correction letters on their own rows only, and answers that wait.
#include "cycle/AnswerFile.h"
#include "cycle/kinds/Kinds.h"
#include "kind_event_answers.h"
#include "support/CycleRig.h"

#include <gtest/gtest.h>

namespace {

using answers::EventResult;
using answers::retConsSitNFe;
using answers::Situation;

constexpr int kInvoice = 42;
constexpr long long kNNF = 1234, kCNF = 87654321;
const std::string kKey = answers::accessKey(kNNF, kCNF);
const std::string kFile = answers::situationFile(kKey);
const std::string kLogCarta = logLine("Atualizando informa\xE7\xF5\x65s da carta de corre\xE7\xE3o da NF-e");
const std::string N = "<null>";

// The query's time, the authorisation's and the cancellation's, as the database holds them.
const std::string kQueryTime = "2026-12-12 11:00:00";
const std::string kAuthorisedAt = "2026-12-12 09:31:05";
const std::string kCancelledAt = "2026-12-12 10:15:20";

void run(KindWorld& w, const std::string& name = kFile)
{
    Pc_ProcessaSituacao(w.frm, w.retorno(name));
}

// The columns an answer may write, by group.
std::vector<std::string> authorisation(KindWorld& w)
{
    return {w.col(kInvoice, "cd_st_nfe"), w.col(kInvoice, "dh_processa_nfe"),
            w.col(kInvoice, "no_protocolo_nfe")};
}
std::vector<std::string> cancellation(KindWorld& w)
{
    return {w.col(kInvoice, "cd_st_cancel_nfe"), w.col(kInvoice, "dh_cancel_nfe"),
            w.col(kInvoice, "no_prot_cancel_nfe")};
}
std::vector<std::string> situation(KindWorld& w)
{
    return {w.col(kInvoice, "cd_st_sit_nfe"), w.col(kInvoice, "dh_situacao_nfe"),
            w.col(kInvoice, "no_prot_sit_nfe")};
}

// The correction-letter rows of the invoice, sequences 1 and 2, made by the ERP.
void letterRows(KindWorld& w)
{
    for (int seq : {1, 2})
        w.inst.db.exec("insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, no_sequencial, "
                       "ds_correcao) values (" +
                       std::to_string(seq) + ", " + std::to_string(kInvoice) + ", " + std::to_string(seq) +
                       ", 'Endereco de entrega')");
}
std::vector<std::string> letter(KindWorld& w, int seq)
{
    std::vector<std::string> out;
    for (const char* column : {"cd_st_correcao", "dh_autorizacao", "no_protocolo"}) {
        const auto v =
            w.inst.db.scalar(std::string("select ") + column +
                             " from mov_nfe_correcao where no_sequencial = " + std::to_string(seq));
        out.push_back(v ? v->substr(0, v->find_last_not_of(' ') + 1) : N);
    }
    return out;
}

Situation authorised()
{
    Situation s;
    s.chNFe = kKey;
    s.cStat = "100";
    s.xMotivo = "Autorizado o uso da NF-e";
    return s;
}

Situation cancelled(EventResult event = answers::cancellation(kKey))
{
    Situation s;
    s.chNFe = kKey;
    s.events = {event};
    return s;
}

class KindSituacaoSchemas : public ::testing::TestWithParam<const char*> {};

}  // namespace

// An authorised NF-e, and a cancelled one as SEFAZ answers for it today ("Cancelamento
// registrado", the authorisation's protNFe before the event), on either schema.
TEST_P(KindSituacaoSchemas, TheErpIsBroughtInLineWithTheAnswer)
{
    struct Case {
        const char* what;
        Situation answer;
        std::vector<std::string> authorisation, cancellation;
    };
    const Case cases[] = {
        {"authorised", authorised(), {"100", kAuthorisedAt, "135260000123456"}, {N, N, N}},
        {"cancelled", cancelled(), {N, N, N}, {"101", kCancelledAt, "135260000999999"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w(GetParam());
        w.invoice(kInvoice, kNNF, kCNF);
        letterRows(w);
        w.put(kFile, retConsSitNFe(c.answer));

        run(w);

        EXPECT_EQ(authorisation(w), c.authorisation);
        EXPECT_EQ(cancellation(w), c.cancellation);
        EXPECT_EQ(situation(w), (std::vector<std::string>{N, N, N}));
        // The cancellation's sequence 1 is no correction letter's.
        EXPECT_EQ(letter(w, 1), (std::vector<std::string>{N, N, N}));
        EXPECT_EQ(w.logOf(kInvoice), N);
        EXPECT_TRUE(Installation::exists(w.ok(kFile)));
        EXPECT_FALSE(Installation::exists(w.retorno(kFile)));
        EXPECT_EQ(w.counters(), (std::map<std::string, int>{{"lbConsultasNFe", 1}}));
        EXPECT_EQ(w.pauses(), std::vector<int>{5000});
        EXPECT_EQ(w.questions(), 0u);
        EXPECT_EQ(w.view.label("lblNomeArquivo"), kFile);
        EXPECT_EQ(w.frm.sChNFe, kKey);
        EXPECT_TRUE(w.statusRegistered(c.answer.cStat));
    }
}

INSTANTIATE_TEST_SUITE_P(KindSituacao, KindSituacaoSchemas,
                         ::testing::Values("erp-schema.sql", "erp-schema-variant.sql"));

// Every row of the state table.
TEST(KindSituacaoStates, EachAnswerWritesTheColumnsItsStatusSelects)
{
    struct Case {
        const char* what;
        Situation answer;
        std::vector<std::string> authorisation, cancellation, situation;
    };
    // The exact line of older answers is still recognised without the event type.
    EventResult oldStyle = answers::cancellation(kKey);
    oldStyle.tpEvento.clear();
    oldStyle.xEvento = "Cancelamento";
    EventResult late = answers::cancellation(kKey);
    late.cStat = "155";
    EventResult refused = answers::cancellation(kKey);
    refused.cStat = "136";
    refused.xMotivo = "Evento registrado, mas n\xC3\xA3o vinculado a NF-e";
    EventResult noProtocol = answers::cancellation(kKey);
    noProtocol.cStat = "136";
    noProtocol.nProt.clear();
    Situation ownStatus155 = cancelled();
    ownStatus155.cStat = "155";
    ownStatus155.events.clear();
    Situation notInBase;
    notInBase.chNFe = kKey;
    notInBase.cStat = "217";
    notInBase.xMotivo = "Rejei\xC3\xA7\xC3\xA3o: NF-e n\xC3\xA3o consta na base de dados da SEFAZ";
    notInBase.withProtocol = false;
    Situation noTime = authorised();
    noTime.cStat = "110";
    noTime.dhRecbto.clear();
    const std::vector<std::string> none = {N, N, N};
    const Case cases[] = {
        {"authorised: the authorisation's own time",
         authorised(),
         {"100", kAuthorisedAt, "135260000123456"},
         none,
         none},
        {"cancelled, registered 135", cancelled(), none, {"101", kCancelledAt, "135260000999999"}, none},
        {"cancelled, exact line of older answers",
         cancelled(oldStyle),
         none,
         {"101", kCancelledAt, "135260000999999"},
         none},
        {"cancelled after the deadline 155",
         cancelled(late),
         none,
         {"101", kCancelledAt, "135260000999999"},
         none},
        {"cancellation event with another status",
         cancelled(refused),
         none,
         none,
         {"136", kCancelledAt, "135260000999999"}},
        {"cancellation event without its protocol",
         cancelled(noProtocol),
         none,
         none,
         {"136", kQueryTime, "135260000123456"}},
        {"155 as the query's own status", ownStatus155, none, {"155", kQueryTime, "135260000123456"}, none},
        {"not in SEFAZ's base: no protocol is null", notInBase, none, none, {"217", kQueryTime, N}},
        {"denied, the query without a time", noTime, none, none, {"110", N, "135260000123456"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w;
        w.invoice(kInvoice, kNNF, kCNF);
        w.put(kFile, retConsSitNFe(c.answer));

        run(w);

        EXPECT_EQ(authorisation(w), c.authorisation);
        EXPECT_EQ(cancellation(w), c.cancellation);
        EXPECT_EQ(situation(w), c.situation);
        EXPECT_TRUE(Installation::exists(w.ok(kFile)));
        EXPECT_EQ(w.counters(), (std::map<std::string, int>{{"lbConsultasNFe", 1}}));
    }
}

// The status recorded for a cancellation is registered, with no reason at the first one.
TEST(KindSituacaoStates, TheRecordedCancellationStatusIsRegistered)
{
    KindWorld w;
    w.invoice(kInvoice, kNNF, kCNF);
    w.put(kFile, retConsSitNFe(cancelled()));
    run(w);
    EXPECT_EQ(w.inst.db.scalar("select ds_opcao_tabela from tab_opcao_tabela where id_tabela = 52 and "
                               "trim(cd_opcao_tabela) = '101'"),
              "Cancelamento de NF-e homologado");
    EXPECT_TRUE(w.statusRegistered("135"));
}

// Correction letters land on their own rows, each with its own values; a cancellation with
// sequence 1 beside them leaves letter 1 alone.
TEST(KindSituacaoStates, OnlyCorrectionLettersLandOnCorrectionLetterRows)
{
    for (bool withCancellation : {false, true}) {
        SCOPED_TRACE(withCancellation);
        KindWorld w("erp-schema-variant.sql");
        w.invoice(kInvoice, kNNF, kCNF);
        letterRows(w);
        Situation s = authorised();
        s.events = {answers::correctionLetter(kKey, "1", "135260000700001", "2026-12-12T09:40:00-03:00"),
                    answers::correctionLetter(kKey, "2", "135260000700002", "2026-12-12T09:50:00-03:00")};
        if (withCancellation) {
            s.cStat = "101";
            s.xMotivo = "Cancelamento de NF-e homologado";
            s.events.push_back(answers::cancellation(kKey));
        }
        w.put(kFile, retConsSitNFe(s));

        run(w);

        EXPECT_EQ(letter(w, 1), (std::vector<std::string>{"135", "2026-12-12 09:40:00", "135260000700001"}));
        EXPECT_EQ(letter(w, 2), (std::vector<std::string>{"135", "2026-12-12 09:50:00", "135260000700002"}));
        EXPECT_EQ(w.logOf(kInvoice), kLogCarta + "\r" + kLogCarta);
        if (withCancellation)
            EXPECT_EQ(cancellation(w), (std::vector<std::string>{"101", kCancelledAt, "135260000999999"}));
        else
            EXPECT_EQ(authorisation(w), (std::vector<std::string>{"100", kAuthorisedAt, "135260000123456"}));
    }
}

// A key that no mov_nfe row holds: nothing changes, the answer is still counted and kept.
TEST(KindSituacaoStates, UnknownKeyIsCountedAndMovedToOk)
{
    KindWorld w;
    w.invoice(kInvoice, kNNF, kCNF);
    const std::string key = answers::accessKey(9999, 99999999);
    Situation s = authorised();
    s.chNFe = key;
    w.put(answers::situationFile(key), retConsSitNFe(s));

    run(w, answers::situationFile(key));

    EXPECT_EQ(authorisation(w), (std::vector<std::string>{N, N, N}));
    EXPECT_TRUE(Installation::exists(w.ok(answers::situationFile(key))));
    EXPECT_EQ(w.frm.iConsultasNFe, 1);
}

// What the statements need and the answer lacks: the answer waits in Retorno, nothing
// counted or written.
TEST(KindSituacaoStates, AnswerLackingAValueWaitsInRetorno)
{
    Situation noStatus = authorised();
    noStatus.cStat.clear();
    Situation noSequence = authorised();
    noSequence.events = {answers::correctionLetter(kKey, "", "135260000700001", "2026-12-12T09:40:00-03:00")};
    Situation badDate = authorised();
    badDate.protocol.dhRecbto = "2026-12-32T09:31:05-03:00";
    struct Case {
        const char* what;
        Situation answer;
    } cases[] = {{"query without a status", noStatus},
                 {"correction letter without its sequence", noSequence},
                 {"authorisation time that does not exist", badDate}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w;
        w.invoice(kInvoice, kNNF, kCNF);
        letterRows(w);
        w.put(kFile, retConsSitNFe(c.answer));

        EXPECT_THROW(run(w), EArquivoRetorno);

        EXPECT_TRUE(Installation::exists(w.retorno(kFile)));
        EXPECT_EQ(authorisation(w), (std::vector<std::string>{N, N, N}));
        EXPECT_EQ(letter(w, 1), (std::vector<std::string>{N, N, N}));
        EXPECT_EQ(w.logOf(kInvoice), N);
        EXPECT_FALSE(w.statusRegistered("100"));
    }
}

// Through the cycle: three answers, a pass handles two and leaves the third for the next;
// an incomplete answer waits without a log block.
TEST(KindSituacaoCycle, APassLeavesOneOfThreeAnswersForTheNext)
{
    CycleRig rig;
    std::vector<std::string> logged;
    rig.frm.errorLogger = [&](const std::exception& e) { logged.push_back(e.what()); };
    std::vector<std::string> names;
    for (long long n : {1, 2, 3}) {
        Situation s = authorised();
        s.chNFe = answers::accessKey(n, n);
        names.push_back(answers::situationFile(s.chNFe));
        Installation::writeFile(rig.retorno() + names.back(), retConsSitNFe(s));
    }

    rig.frm.Timer1Timer();
    EXPECT_EQ(platform::listFiles(rig.retorno(), "*"), std::vector<std::string>{names[2]});
    EXPECT_EQ(rig.view.label("lbConsultasNFe"), "2");

    rig.frm.Timer1Timer();
    EXPECT_TRUE(platform::listFiles(rig.retorno(), "*").empty());
    EXPECT_EQ(platform::listFiles(rig.ok(), "*-sit.xml"), names);
    EXPECT_EQ(rig.view.label("lbConsultasNFe"), "3");

    const std::string whole = retConsSitNFe(authorised());
    Installation::writeFile(rig.retorno() + kFile, whole.substr(0, whole.size() - 3));
    rig.frm.Timer1Timer();
    EXPECT_TRUE(Installation::exists(rig.retorno() + kFile));
    EXPECT_EQ(rig.frm.iConsultasNFe, 3);
    EXPECT_TRUE(logged.empty());
    EXPECT_TRUE(rig.frm.Timer1.isActive());
}

// A correction letter accepted on its row stays accepted when a later answer holds another
// status for it; a row not yet accepted takes it.
TEST(KindSituacaoStates, AnAcceptedCorrectionLetterStaysAccepted)
{
    KindWorld w;
    w.invoice(kInvoice, kNNF, kCNF);
    letterRows(w);
    w.inst.db.exec(
        "update mov_nfe_correcao set cd_st_correcao = '135', dh_autorizacao = '2026-12-01 08:00:00', "
        "no_protocolo = '135260000700001' where no_sequencial = 1");
    Situation s = authorised();
    for (const char* seq : {"1", "2"}) {
        EventResult e = answers::correctionLetter(kKey, seq, "135260000700009", "2026-12-12T09:40:00-03:00");
        e.cStat = "136";
        e.xMotivo = "Evento registrado, mas n\xC3\xA3o vinculado a NF-e";
        s.events.push_back(e);
    }
    w.put(kFile, retConsSitNFe(s));

    run(w);

    EXPECT_EQ(letter(w, 1), (std::vector<std::string>{"135", "2026-12-01 08:00:00", "135260000700001"}));
    EXPECT_EQ(letter(w, 2), (std::vector<std::string>{"136", "2026-12-12 09:40:00", "135260000700009"}));
}
