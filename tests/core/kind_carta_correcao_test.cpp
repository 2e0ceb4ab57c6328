// The correction-letter kind on a real database and real folders: an answer of several events
// read event by event, every row of its state table, accepted letters that stay accepted, a
// batch refused as a whole, and answers that lack what their statements need.
#include "cycle/AnswerFile.h"
#include "cycle/kinds/Kinds.h"
#include "kind_event_answers.h"

#include <gtest/gtest.h>

namespace {

using answers::EventResult;
using answers::retEnvEvento;

// Every row that letters() inserts hangs off this invoice id, so changing it moves all the letters
// with it.
constexpr int kInvoice = 42;
constexpr long long kNNF = 1234, kCNF = 87654321;
// Matches the key KindWorld::invoice stores for kNNF and kCNF, so events built by event() find
// invoice 42. The state table's unknown-invoice case seeds cNF 11111111 so that this key matches
// no row.
const std::string kKey = answers::accessKey(kNNF, kCNF);
const std::string N = "<null>";
// The log text is single-byte, as logLine expects, unlike the UTF-8 reasons in the answers. The
// letter after \xF5 is written as \x65 because a plain hex-digit letter there would be read as
// part of the \xF5 escape.
const std::string kLog = logLine("Atualizando informa\xE7\xF5\x65s da carta de corre\xE7\xE3o da NF-e");
const std::string kAccepted = "Evento registrado e vinculado a NF-e";
// Names made by fileOf end in -ret-env-cce.xml, so they fall under this mask handed to runListed.
const char* kMask = "*-ret-env-cce.xml*";

// The sequence goes into the name as text, so fileOf("03") gives kKey + "-03-ret-env-cce.xml". The
// "no nSeqEvento" case shows that the kind uses this sequence when the event carries none.
std::string fileOf(const std::string& seq, const std::string& key = kKey)
{
    return key + "-" + seq + "-ret-env-cce.xml";
}

// The invoice's letters: one row per sequence number, not answered yet unless said.
void letters(KindWorld& w, std::initializer_list<int> sequences)
{
    // Ids are 100 + seq, so sequences 1 and 2 become rows 101 and 102. Rows inserted by hand
    // elsewhere (102 in the text test, 201 for invoice 43) are never mixed with this call in the
    // same world.
    for (int seq : sequences)
        w.inst.db.exec(
            "insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, no_sequencial, ds_correcao) "
            "values (" +
            std::to_string(100 + seq) + ", " + std::to_string(kInvoice) + ", " + std::to_string(seq) +
            ", 'Onde se le 10 unidades, leia-se 12 unidades')");
}

// These are the four letter columns the kind writes, each as trimmed text or "<null>". The
// defaulted == lets one EXPECT_EQ compare a whole row.
struct Letter {
    std::string cd_st_correcao, dh_autorizacao, no_protocolo, ds_motivo;
    bool operator==(const Letter&) const = default;
};
// Lets gtest print a Letter in failure messages.
std::ostream& operator<<(std::ostream& out, const Letter& l)
{
    return out << "{" << l.cd_st_correcao << ", " << l.dh_autorizacao << ", " << l.no_protocolo << ", "
               << l.ds_motivo << "}";
}
// Looks the letter up by no_sequencial alone, so it is used only for sequences held by a single
// row. The bounds test shares sequence 3 between two invoices and counts rows instead.
Letter letter(KindWorld& w, int seq)
{
    const auto col = [&](const char* column) {
        const auto value =
            w.inst.db.scalar(std::string("select ") + column +
                             " from mov_nfe_correcao where no_sequencial = " + std::to_string(seq));
        // Strips CHAR padding as KindWorld::col does; a null column becomes N.
        return value ? value->substr(0, value->find_last_not_of(' ') + 1) : N;
    };
    return {col("cd_st_correcao"), col("dh_autorizacao"), col("no_protocolo"), col("ds_motivo")};
}
// A letter no answer wrote to: all four columns null.
const Letter kUntouched{N, N, N, N};

// An event for kKey registered at 09:45:00-03:00, which the tests expect stored as "2026-12-12
// 09:45:00". An empty nProt or seq is passed through so the event lacks that element.
EventResult event(const std::string& seq, const std::string& cStat = "135",
                  const std::string& nProt = "135260000088888", const std::string& xMotivo = kAccepted)
{
    EventResult e = answers::correctionLetter(kKey, seq, nProt, "2026-12-12T09:45:00-03:00");
    e.cStat = cStat;
    e.xMotivo = xMotivo;
    return e;
}

// Hands the kind, the mask and the one file name to runListed.
void run(KindWorld& w, const std::string& name)
{
    runListed(w, Pc_ProcessaCartaCorrecao, kMask, name);
}

// Parameter: the schema script the world is built from.
class KindCartaCorrecaoSchemas : public ::testing::TestWithParam<const char*> {};

}  // namespace

// A real answer: batch 128 and three events, each registered with its own protocol.
TEST_P(KindCartaCorrecaoSchemas, EveryEventOfTheAnswerIsStoredOnItsLetter)
{
    KindWorld w(GetParam());
    w.invoice(kInvoice, kNNF, kCNF);
    // A second invoice whose log must stay null, showing that only the key's invoice is logged.
    w.invoice(43, 1235, 12121212);
    letters(w, {1, 2, 3});
    std::vector<EventResult> events = {event("1", "135", "135260000088881"),
                                       event("2", "135", "135260000088882"),
                                       event("3", "155", "135260000088883")};
    // Distinct times prove that each letter takes its date from its own event and not from a
    // neighbour's.
    events[1].dhRegEvento = "2026-12-12T09:46:00-03:00";
    events[2].dhRegEvento = "2026-12-12T09:47:00-03:00";
    // The name's sequence 03 is not used for letters 1 and 2, because each of their events carries
    // its own nSeqEvento.
    const std::string name = fileOf("03");
    w.put(name, retEnvEvento(events));

    run(w, name);

    EXPECT_EQ(letter(w, 1), (Letter{"135", "2026-12-12 09:45:00", "135260000088881", kAccepted}));
    EXPECT_EQ(letter(w, 2), (Letter{"135", "2026-12-12 09:46:00", "135260000088882", kAccepted}));
    EXPECT_EQ(letter(w, 3), (Letter{"155", "2026-12-12 09:47:00", "135260000088883", kAccepted}));
    EXPECT_EQ(w.logOf(kInvoice), kLog);
    EXPECT_EQ(w.logOf(43), N);
    EXPECT_EQ(whereIs(w, name), "ok");
    EXPECT_EQ(w.counters(),
              (std::map<std::string, int>{{"lblConfirmacaoRecebida", 1}, {"lblCartaCorrecao", 1}}));
    EXPECT_EQ(w.questions(), 0u);
    EXPECT_TRUE(w.statusRegistered("135"));
    EXPECT_TRUE(w.statusRegistered("155"));
    // The batch's own 128 is not registered; only the events' statuses are.
    EXPECT_FALSE(w.statusRegistered("128"));
    // What is kept in Retorno\OK is the copy broken into lines, the UTF-8 bytes unchanged.
    const std::string kept = Installation::readFile(w.ok(name));
    // The kept copy is split into lines, but the UTF-8 bytes of xEvento stay as they were sent.
    EXPECT_NE(kept.find("\r\n<xEvento>Carta de Corre\xC3\xA7\xC3\xA3o registrada</xEvento>\r\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(KindCartaCorrecao, KindCartaCorrecaoSchemas,
                         ::testing::Values("erp-schema.sql", "erp-schema-variant.sql"));

// Every row of the state table, one event per answer.
TEST(KindCartaCorrecaoStates, EachAnswerEndsAsTheStateTableSays)
{
    struct Case {
        const char* what;
        std::string name, bytes;
        bool invoiceKnown;
        Letter first, second;  // letters 1 and 2 after the turn
        std::string fileIn;
        std::map<std::string, int> counters;
        // Dialogs shown. Only the unknown-key case expects one.
        std::size_t questions;
        bool logged;
    };
    const std::string dh = "2026-12-12 09:45:00";
    const auto received = [](std::map<std::string, int> more) {
        more["lblConfirmacaoRecebida"] = 1;
        return more;
    };
    // Accepted status without nProt: stored, but the file still goes to Erro.
    EventResult noProtocol = event("1", "135", "");
    // No nSeqEvento, so the name fileOf("02") selects letter 2 and letter 1 stays untouched.
    EventResult noSequence = event("", "135", "135260000088882");
    // The quote must reach ds_motivo intact, inside a statement built as text.
    EventResult apostrophe = event("1", "135", "135260000088888", "Evento registrado d'agora");
    const std::string refusal = "Rejei\xC3\xA7\xC3\xA3o: Duplicidade de evento";
    // In the last case no letter has sequence 5, yet the file still goes to OK, counted as a
    // letter.
    const Case cases[] = {
        {"no invoice for the key", fileOf("01"), retEnvEvento({event("1")}), false, kUntouched, kUntouched,
         "erro", received({{"lblCartaCorrecaoComErro", 1}}), 1, false},
        {"accepted 135 with protocol, batch status 128",
         fileOf("01"),
         retEnvEvento({event("1")}),
         true,
         {"135", dh, "135260000088888", kAccepted},
         kUntouched,
         "ok",
         received({{"lblCartaCorrecao", 1}}),
         0,
         true},
        {"accepted 155 with protocol",
         fileOf("01"),
         retEnvEvento({event("1", "155")}),
         true,
         {"155", dh, "135260000088888", kAccepted},
         kUntouched,
         "ok",
         received({{"lblCartaCorrecao", 1}}),
         0,
         true},
        {"accepted without protocol",
         fileOf("01"),
         retEnvEvento({noProtocol}),
         true,
         {"135", dh, N, kAccepted},
         kUntouched,
         "erro",
         received({{"lblCartaCorrecaoComErro", 1}}),
         0,
         true},
        {"rejected 573",
         fileOf("01"),
         retEnvEvento({event("1", "573", "", refusal)}),
         true,
         {"573", N, N, refusal},
         kUntouched,
         "erro",
         received({{"lblCartaCorrecaoComErro", 1}}),
         0,
         true},
        {"registered but not linked, 136",
         fileOf("01"),
         retEnvEvento({event("1", "136", "135260000088888", "Evento registrado, mas nao vinculado a NF-e")}),
         true,
         {"136", N, N, "Evento registrado, mas nao vinculado a NF-e"},
         kUntouched,
         "erro",
         received({{"lblCartaCorrecaoComErro", 1}}),
         0,
         true},
        {"no nSeqEvento: the sequence of the name",
         fileOf("02"),
         retEnvEvento({noSequence}),
         true,
         kUntouched,
         {"135", dh, "135260000088882", kAccepted},
         "ok",
         received({{"lblCartaCorrecao", 1}}),
         0,
         true},
        {"a reason with an apostrophe",
         fileOf("01"),
         retEnvEvento({apostrophe}),
         true,
         {"135", dh, "135260000088888", "Evento registrado d'agora"},
         kUntouched,
         "ok",
         received({{"lblCartaCorrecao", 1}}),
         0,
         true},
        {"no letter of that sequence", fileOf("05"), retEnvEvento({event("5")}), true, kUntouched, kUntouched,
         "ok", received({{"lblCartaCorrecao", 1}}), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w;
        // cNF 11111111 changes the stored key, so kKey matches no invoice, while invoice 42 still
        // exists for logOf.
        if (c.invoiceKnown)
            w.invoice(kInvoice, kNNF, kCNF);
        else
            w.invoice(kInvoice, kNNF, 11111111);
        // Letters 1 and 2 in every case, so the second column shows whether letter 2 was reached.
        letters(w, {1, 2});
        w.put(c.name, c.bytes);

        run(w, c.name);

        EXPECT_EQ(letter(w, 1), c.first);
        EXPECT_EQ(letter(w, 2), c.second);
        EXPECT_EQ(whereIs(w, c.name), c.fileIn);
        EXPECT_EQ(w.counters(), c.counters);
        EXPECT_EQ(w.questions(), c.questions);
        EXPECT_EQ(w.logOf(kInvoice), c.logged ? kLog : N);
    }
}

// A letter already accepted is not undone when a repeated request is refused as a duplicate.
TEST(KindCartaCorrecaoStates, AcceptedLetterStaysAccepted)
{
    for (const char* held : {"135", "155"}) {
        SCOPED_TRACE(held);
        KindWorld w;
        w.invoice(kInvoice, kNNF, kCNF);
        letters(w, {1});
        // No where clause is needed: the world holds only letter 1. The date is given as
        // dd.mm.yyyy and read back in the form expected at the end of the test.
        w.inst.db.exec(std::string("update mov_nfe_correcao set cd_st_correcao = '") + held +
                       "', dh_autorizacao = '12.12.2026 09:45:00', no_protocolo = '135260000088888', "
                       "ds_motivo = 'Evento registrado e vinculado a NF-e'");
        const std::string name = fileOf("01");
        w.put(name, retEnvEvento({event("1", "573", "", "Rejeicao: Duplicidade de evento")}));

        run(w, name);

        // A refused duplicate after an accepted 135 or 155 leaves every column as it was, writes
        // no log and still goes to Erro.
        EXPECT_EQ(letter(w, 1), (Letter{held, "2026-12-12 09:45:00", "135260000088888", kAccepted}));
        EXPECT_EQ(whereIs(w, name), "erro");
        EXPECT_EQ(w.counters(), (std::map<std::string, int>{{"lblConfirmacaoRecebida", 1},
                                                            {"lblCartaCorrecaoComErro", 1}}));
        EXPECT_EQ(w.logOf(kInvoice), N);
        EXPECT_TRUE(w.statusRegistered("573"));
    }
}

// Each event is read within its own retEvento: a rejected first event without nSeqEvento
// takes the sequence of the file's name, never the next event's; an event of another NF-e
// is stored on no letter of this one.
TEST(KindCartaCorrecaoStates, EventsAreReadWithinTheirOwnBounds)
{
    KindWorld w;
    w.invoice(kInvoice, kNNF, kCNF);
    w.invoice(43, 1235, 12121212);
    letters(w, {1, 2, 3});
    w.inst.db.exec(
        "insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, no_sequencial) values (201, 43, 3)");
    // No sequence, protocol or date. Letter 1 gets the file name's 01, never the 2 of the next
    // event.
    EventResult refused = event("", "490", "", "Rejeicao: Evento com dados invalidos");
    refused.dhRegEvento.clear();
    EventResult other = event("3", "135", "135260000088883");
    // Carries invoice 43's key, so neither letter 3 of invoice 42 nor row 201 of invoice 43 is
    // written. The count of 2 below checks this.
    other.chNFe = answers::accessKey(1235, 12121212);
    const std::string name = fileOf("01");
    w.put(name, retEnvEvento({refused, event("2", "135", "135260000088882"), other}));

    run(w, name);

    EXPECT_EQ(letter(w, 1), (Letter{"490", N, N, "Rejeicao: Evento com dados invalidos"}));
    EXPECT_EQ(letter(w, 2), (Letter{"135", "2026-12-12 09:45:00", "135260000088882", kAccepted}));
    EXPECT_EQ(w.inst.db.scalar("select count(*) from mov_nfe_correcao where cd_st_correcao is not null"),
              "2");
    EXPECT_EQ(whereIs(w, name), "erro");
    // One rejected event makes the whole file one failed letter, counted once.
    EXPECT_EQ(w.counters(),
              (std::map<std::string, int>{{"lblConfirmacaoRecebida", 1}, {"lblCartaCorrecaoComErro", 1}}));
    EXPECT_EQ(w.logOf(kInvoice), kLog);
    EXPECT_EQ(w.logOf(43), N);
}

// A batch refused as a whole carries no event: no letter changes, its status is registered
// and the answer goes to Erro as a failed letter.
TEST(KindCartaCorrecaoStates, BatchRefusalStoresNothingOnALetter)
{
    KindWorld w;
    w.invoice(kInvoice, kNNF, kCNF);
    letters(w, {1});
    const std::string name = fileOf("01");
    // Status 491 with no retEvento at all.
    w.put(name, retEnvEvento({}, "491", "Rejeicao: O tpEvento informado invalido"));

    run(w, name);

    EXPECT_EQ(letter(w, 1), kUntouched);
    EXPECT_EQ(whereIs(w, name), "erro");
    EXPECT_EQ(w.counters(),
              (std::map<std::string, int>{{"lblConfirmacaoRecebida", 1}, {"lblCartaCorrecaoComErro", 1}}));
    EXPECT_TRUE(w.statusRegistered("491"));
    EXPECT_EQ(w.questions(), 0u);
    EXPECT_EQ(w.logOf(kInvoice), N);
}

// Where the ERP keeps the sequence number as text, the letter is still found by its number.
TEST(KindCartaCorrecaoStates, SequenceKeptAsTextIsComparedAsANumber)
{
    KindWorld w;
    w.invoice(kInvoice, kNNF, kCNF);
    // The column becomes text holding '02'. Event sequence 2 and name 02 must still reach it by
    // number.
    w.inst.db.exec("alter table mov_nfe_correcao alter column no_sequencial type varchar(11)");
    w.inst.db.exec("insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, no_sequencial) values "
                   "(102, 42, '02')");
    const std::string name = fileOf("02");
    w.put(name, retEnvEvento({event("2")}));

    run(w, name);

    EXPECT_EQ(letter(w, 2).cd_st_correcao, "135");
    EXPECT_EQ(whereIs(w, name), "ok");
}

// What a statement needs and an event lacks: the answer waits, nothing written or counted.
TEST(KindCartaCorrecaoStates, AnswerLackingAValueWaitsInRetorno)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool incomplete;
    };
    EventResult noStatus = event("2");
    noStatus.cStat.clear();
    EventResult badDate = event("2");
    // Day 32 does not exist.
    badDate.dhRegEvento = "2026-12-32T09:45:00-03:00";
    // Empty sequence; the case whose text contains "name" is also given fileOf("xx"), so no
    // sequence can come from anywhere.
    EventResult badSequence = event("");
    const std::string whole = retEnvEvento({event("1"), event("2")});
    const Case cases[] = {
        {"an event without status", retEnvEvento({event("1"), noStatus}), false},
        {"a date that does not exist", retEnvEvento({event("1"), badDate}), false},
        {"no sequence in the event nor in the name", retEnvEvento({badSequence}), false},
        {"still being written", whole.substr(0, whole.rfind("</retEvento>")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w;
        w.invoice(kInvoice, kNNF, kCNF);
        letters(w, {1, 2});
        const std::string name =
            std::string(c.what).find("name") != std::string::npos ? fileOf("xx") : fileOf("01");
        w.put(name, c.bytes);

        if (c.incomplete) {
            EXPECT_THROW(run(w, name), EArquivoIncompleto);
        } else {
            EXPECT_THROW(run(w, name), EArquivoRetorno);
        }

        // The file stays in Retorno and even the valid first event leaves letter 1 untouched, so
        // nothing is written before the failing value is found.
        EXPECT_EQ(whereIs(w, name), "retorno");
        EXPECT_EQ(letter(w, 1), kUntouched);
        EXPECT_EQ(letter(w, 2), kUntouched);
        EXPECT_EQ(w.logOf(kInvoice), N);
    }
}
