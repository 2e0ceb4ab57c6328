// The number-voiding kind on a real database and real folders: every row of its state table,
// the protocol of a 563 taken from its reason text, answers that lack their status, and a
// voiding that belongs to no invoice's log.
#include "cycle/AnswerFile.h"
#include "cycle/kinds/Kinds.h"
#include "kind_event_answers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using answers::retInutNFe;
using answers::Voiding;

const std::string kId = answers::voidingId(500, 510);
const std::string kFile = kId + "-inu.xml";
const char* kMask = "*-inu.xml*";
const std::string N = "<null>";

// A voiding request of the ERP, answered so far with answer (empty: not yet).
void request(KindWorld& w, int id, const std::string& identifier, const std::string& answer = "")
{
    w.inst.db.exec("insert into mov_nfe_inutil (id_nfe_inutil, cd_identificador, cd_resposta) values (" +
                   std::to_string(id) + ", '" + identifier + "', " +
                   (answer.empty() ? std::string("null") : "'" + answer + "'") + ")");
}

std::string inutil(KindWorld& w, int id, const std::string& column)
{
    const auto value = w.inst.db.scalar("select " + column +
                                        " from mov_nfe_inutil where id_nfe_inutil = " + std::to_string(id));
    return value ? value->substr(0, value->find_last_not_of(' ') + 1) : N;
}

struct Row {
    std::string cd_resposta, dh_processamento, no_protocolo, ds_resposta;
    bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Row& r)
{
    return out << "{" << r.cd_resposta << ", " << r.dh_processamento << ", " << r.no_protocolo << ", "
               << r.ds_resposta << "}";
}
Row rowOf(KindWorld& w, int id = 1)
{
    return {inutil(w, id, "cd_resposta"), inutil(w, id, "dh_processamento"), inutil(w, id, "no_protocolo"),
            inutil(w, id, "ds_resposta")};
}

void run(KindWorld& w, const std::string& name = kFile)
{
    runListed(w, Pc_ProcessaInutilizacao, kMask, name);
}

class KindInutilizacaoSchemas : public ::testing::TestWithParam<const char*> {};

}  // namespace

// A granted voiding, from a company (CNPJ) or a person (CPF), attributes in either order.
TEST_P(KindInutilizacaoSchemas, GrantedVoidingIsStoredAndTheAnswerGoesToOk)
{
    for (const bool cpf : {false, true}) {
        SCOPED_TRACE(cpf ? "CPF" : "CNPJ");
        KindWorld w(GetParam());
        request(w, 1, kId);
        request(w, 2, answers::voidingId(600, 610));  // another range: untouched
        Voiding v;
        v.cpf = cpf;
        v.versaoFirst = !cpf;
        w.put(kFile, retInutNFe(v));

        run(w);

        EXPECT_EQ(rowOf(w), (Row{"102", "2026-12-12 09:40:00", "135260000077777",
                                 "Inutiliza\xC3\xA7\xC3\xA3o de n\xC3\xBAmero homologado"}));
        EXPECT_EQ(rowOf(w, 2), (Row{N, N, N, N}));
        EXPECT_EQ(whereIs(w, kFile), "ok");
        EXPECT_EQ(w.counters(), (std::map<std::string, int>{{"lblConfirmacaoRecebida", 1},
                                                            {"lblInutilizacaoHomologada", 1}}));
        EXPECT_EQ(w.questions(), 0u);
        EXPECT_TRUE(w.statusRegistered("102"));
        EXPECT_EQ(w.view.label("lblNomeArquivo"), kFile);
    }
}

INSTANTIATE_TEST_SUITE_P(KindInutilizacao, KindInutilizacaoSchemas,
                         ::testing::Values("erp-schema.sql", "erp-schema-variant.sql"));

// Every row of the state table, and the protocol of a 563.
TEST(KindInutilizacaoStates, EachAnswerEndsAsTheStateTableSays)
{
    struct Case {
        const char* what;
        bool hasRow;
        std::string before;  // the request's cd_resposta before
        Voiding answer;
        Row after;
        std::string fileIn;
        std::map<std::string, int> counters;
        bool notFound = false;  // counted under iDocumentosNaoLocalizados, which no label shows
    };
    const std::string dh = "2026-12-12 09:40:00";
    const auto voiding = [](std::string cStat, std::string xMotivo, std::string nProt = "135260000077777") {
        Voiding v;
        v.cStat = std::move(cStat);
        v.xMotivo = std::move(xMotivo);
        v.nProt = std::move(nProt);
        return v;
    };
    const std::string already =
        "Rejei\xC3\xA7\xC3\xA3o: J\xC3\xA1 existe pedido de inutiliza\xC3\xA7\xC3\xA3o com a mesma faixa";
    const auto received = [](std::map<std::string, int> more) {
        more["lblConfirmacaoRecebida"] = 1;
        return more;
    };
    const Case cases[] = {
        {"unanswered, granted",
         true,
         "",
         voiding("102", "Inutilizacao homologada"),
         {"102", dh, "135260000077777", "Inutilizacao homologada"},
         "ok",
         received({{"lblInutilizacaoHomologada", 1}})},
        {"563 before, granted now",
         true,
         "563",
         voiding("102", "Inutilizacao homologada"),
         {"102", dh, "135260000077777", "Inutilizacao homologada"},
         "ok",
         received({{"lblInutilizacaoHomologada", 1}})},
        {"563 names its protocol in the reason",
         true,
         "",
         voiding("563", already + " [nProt:135260000055555]", "135260000099999"),
         {"563", dh, "135260000055555", already + " [nProt:135260000055555]"},
         "erro",
         received({{"lblConfirmacaoErro", 1}})},
        {"563 with nProt: and no ] after it",
         true,
         "",
         voiding("563", already + " [nProt:135260000055555"),
         {"563", dh, N, already + " [nProt:135260000055555"},
         "erro",
         received({{"lblConfirmacaoErro", 1}})},
        // A "]" before "nProt:" gave an empty protocol: the protocol is what follows it.
        {"563 with a ] before nProt:",
         true,
         "",
         voiding("563", "[SP] " + already + " nProt:135260000055555]"),
         {"563", dh, "135260000055555", "[SP] " + already + " nProt:135260000055555]"},
         "erro",
         received({{"lblConfirmacaoErro", 1}})},
        {"rejected 241",
         true,
         "",
         voiding("241", "Rejeicao: Um numero da faixa ja foi utilizado", ""),
         {"241", N, N, "Rejeicao: Um numero da faixa ja foi utilizado"},
         "erro",
         received({{"lblConfirmacaoErro", 1}})},
        {"no request of that identifier",
         false,
         "",
         voiding("102", "Inutilizacao homologada"),
         {N, N, N, N},
         "erro",
         received({}),
         true},
        {"request already granted",
         true,
         "102",
         voiding("102", "Inutilizacao homologada"),
         {"102", N, N, N},
         "erro",
         received({}),
         true},
        {"request already refused",
         true,
         "241",
         voiding("102", "Inutilizacao homologada"),
         {"241", N, N, N},
         "erro",
         received({}),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w;
        if (c.hasRow)
            request(w, 1, kId, c.before);
        w.put(kFile, retInutNFe(c.answer));

        run(w);

        if (c.hasRow) {
            EXPECT_EQ(rowOf(w), c.after);
        }
        EXPECT_EQ(whereIs(w, kFile), c.fileIn);
        EXPECT_EQ(w.counters(), c.counters);
        EXPECT_EQ(w.frm.iDocumentosNaoLocalizados, c.notFound ? 1 : 0);
        EXPECT_EQ(w.questions(), 0u);
    }
}

// A rejection right after a granted voiding in the same pass keeps nothing of it; a long
// reason with an apostrophe is cut to 255 characters and trimmed.
TEST(KindInutilizacaoStates, EachAnswerIsReadOnItsOwn)
{
    KindWorld w;
    const std::string otherId = answers::voidingId(600, 610);
    request(w, 1, kId);
    request(w, 2, otherId);
    w.put(kFile, retInutNFe(Voiding{}));
    Voiding refused;
    refused.cStat = "241";
    refused.xMotivo = std::string(240, ' ') + "Rejei\xC3\xA7\xC3\xA3o d'agora" + std::string(20, 'x');
    refused.dhRecbto.clear();
    refused.nProt.clear();
    w.put(otherId + "-inu.xml", retInutNFe(refused));

    run(w);
    run(w, otherId + "-inu.xml");

    EXPECT_EQ(rowOf(w, 2), (Row{"241", N, N, "Rejei\xC3\xA7\xC3\xA3o d'ag"}));
    EXPECT_EQ(inutil(w, 1, "cd_resposta"), "102");
}

// In an answer of many lines a tag is found only after the one before it: without cUF the
// search runs to the end and the date and the protocol are not found.
TEST(KindInutilizacaoStates, MultiLineAnswerWithoutCufStoresNoDateNorProtocol)
{
    KindWorld w;
    request(w, 1, kId);
    std::string bytes = retInutNFe(Voiding{});
    bytes.replace(bytes.find("<cUF>35</cUF>"), 13, "");
    std::string lines;
    for (char c : bytes) {
        if (c == '<' && !lines.empty() && lines.back() == '>')
            lines += "\r\n";
        lines += c;
    }
    w.put(kFile, lines);

    run(w);

    EXPECT_EQ(rowOf(w), (Row{"102", N, N, "Inutiliza\xC3\xA7\xC3\xA3o de n\xC3\xBAmero homologado"}));
    EXPECT_EQ(whereIs(w, kFile), "ok");
}

// A voiding belongs to no invoice: the invoice an earlier kind handled in the same run gets
// no line about it.
TEST(KindInutilizacaoStates, NoInvoiceLogGetsTheVoidingLine)
{
    KindWorld w;
    constexpr long long nNF = 1234, cNF = 87654321;
    const std::string recibo = "351000098765432";
    w.invoice(42, nNF, cNF, recibo);
    answers::Protocol p;
    p.chNFe = answers::accessKey(nNF, cNF);
    w.put(recibo + "-pro-rec.xml", answers::retConsReci(recibo, "104", {p}));
    request(w, 1, kId);
    w.put(kFile, retInutNFe(Voiding{}));

    runListed(w, Pc_ProcessaProtocolo, "*-pro-rec.xml*", recibo + "-pro-rec.xml");
    const std::string logAfterProtocol = w.logOf(42);
    run(w);

    EXPECT_EQ(inutil(w, 1, "cd_resposta"), "102");
    EXPECT_EQ(w.logOf(42), logAfterProtocol);
    EXPECT_EQ(w.inst.db.scalar("select count(*) from mov_nfe where tx_log_processo containing 'inutiliza'"),
              "0");
}

// What the statement needs and the answer lacks: it waits in Retorno, nothing counted or
// written. An answer without a status stored '' and left the request unanswerable for good.
TEST(KindInutilizacaoStates, AnswerLackingItsStatusWaitsInRetorno)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool incomplete;
    };
    Voiding noStatus;
    noStatus.cStat.clear();
    Voiding emptyStatus;
    emptyStatus.cStat = " ";
    Voiding badDate;
    badDate.dhRecbto = "2026-02-30T09:40:00-03:00";
    const std::string whole = retInutNFe(Voiding{});
    const Case cases[] = {
        {"no cStat", retInutNFe(noStatus), false},
        {"empty cStat", retInutNFe(emptyStatus), false},
        {"a date that does not exist", retInutNFe(badDate), false},
        {"still being written", whole.substr(0, whole.find("<nProt>")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w;
        request(w, 1, kId);
        w.put(kFile, c.bytes);

        if (c.incomplete) {
            EXPECT_THROW(run(w), EArquivoIncompleto);
        } else {
            EXPECT_THROW(run(w), EArquivoRetorno);
        }

        EXPECT_EQ(whereIs(w, kFile), "retorno");
        EXPECT_EQ(rowOf(w), (Row{N, N, N, N}));
        EXPECT_TRUE(w.counters().empty());
        EXPECT_FALSE(w.statusRegistered("102"));
    }
}

// A name of another length is handled under its own name, never a slice of the folder's path.
TEST(KindInutilizacaoStates, ShortNameIsHandledUnderItsOwnName)
{
    KindWorld w;
    request(w, 1, kId);
    const std::string name = "1250-inu.xml";
    w.put(name, retInutNFe(Voiding{}));
    run(w, name);
    EXPECT_EQ(whereIs(w, name), "erro");
    EXPECT_EQ(w.frm.iDocumentosNaoLocalizados, 1);
    EXPECT_EQ(w.view.label("lblNomeArquivo"), name);
    EXPECT_EQ(rowOf(w), (Row{N, N, N, N}));
}

// A file gone since the listing is passed over.
TEST(KindInutilizacaoStates, VanishedFileIsPassedOver)
{
    KindWorld w;
    request(w, 1, kId);
    w.put(kFile, retInutNFe(Voiding{}));
    runListed(
        w, [](TfrmPrincipal&, const std::string&) {}, kMask, kFile);
    std::filesystem::remove(w.retorno(kFile));
    Pc_ProcessaInutilizacao(w.frm, w.retorno(kFile));
    EXPECT_TRUE(w.counters().empty());
    EXPECT_EQ(rowOf(w), (Row{N, N, N, N}));
}
