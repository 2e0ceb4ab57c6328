// The batch-number kind on a real database and real folders: the batch number and the
// receipt stored, the wait for the receipt as requested pauses, every way a batch fails,
// and the receipt query it leaves for UniNFe.
#include "cycle/AnswerFile.h"
#include "cycle/kinds/Kinds.h"
#include "kind_answers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using answers::numLot;
using answers::receipt;

constexpr int kInvoice = 42;
// The batch file's name carries the access key built from this number and numeric code, and the
// invoice is found by both together, so invoice 43 below (same number, numeric code 11111111) must
// stay untouched.
constexpr long long kNNF = 1234, kCNF = 87654321;
const std::string kBatchFile = "NFe" + answers::accessKey(kNNF, kCNF) + "-num-lot.xml";
// The receipt, result and error files are named by the batch number left-padded to 15 digits:
// "420" becomes "000000000000420".
const std::string kReceiptFile = "000000000000420-rec.xml";
const std::string kResultFile = "000000000000420-pro-rec.xml";
const std::string kErrorFile = "000000000000420-rec.err";
// The query is named by the receipt's nRec, 351000098765432, and must hold exactly these bytes:
// tpAmb 2 and that nRec inside a consReciNFe of version 4.00.
const std::string kQueryFile = "351000098765432-ped-rec.xml";
const std::string kQueryBytes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><consReciNFe versao=\"4.00\" "
    "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><nRec>351000098765432</nRec>"
    "</consReciNFe>";
const std::string kLogLote = logLine("Atualizando n\xFAmero do lote da NFe");
const std::string kLogRecibo = logLine("Atualizando n\xFAmero do recibo da NFe");
const std::string kLogConsulta = logLine("Gerada uma consulta do recibo da NF-e");

// The kind gets the file's full path inside Retorno; most cases use the well-formed batch file
// name.
void run(KindWorld& w, const std::string& name = kBatchFile)
{
    Pc_ProcessaNumeroLote(w.frm, w.retorno(name));
}

// Parameterised by schema script, so the main path runs against each database schema the suite
// knows.
class KindNumeroLoteSchemas : public ::testing::TestWithParam<const char*> {};

}  // namespace

// The main path, with the batch file in each form UniNFe writes it.
TEST_P(KindNumeroLoteSchemas, ReceiptPresentStoresBatchAndReceiptAndWritesTheQuery)
{
    // Each pass builds a fresh world, and the receipt's versaoFirst flag flips with the BOM flag,
    // so the two passes together cover both settings of each.
    for (const bool bom : {false, true}) {
        SCOPED_TRACE(bom ? "with BOM" : "without BOM");
        KindWorld w(GetParam());
        w.invoice(kInvoice, kNNF, kCNF);
        w.invoice(43, kNNF, 11111111);  // same number, other numeric code: untouched
        w.put(kBatchFile, numLot("420", bom));
        answers::Receipt r;
        r.versaoFirst = !bom;
        w.put(kReceiptFile, receipt(r));

        run(w);

        // The receipt's values land on the invoice: status 103, the receipt number, its dhRecbto
        // as "YYYY-MM-DD hh:mm:ss", and tMed.
        EXPECT_EQ(w.col(kInvoice, "no_lote_nfe"), "420");
        EXPECT_EQ(w.col(kInvoice, "cd_st_recebto_nfe"), "103");
        EXPECT_EQ(w.col(kInvoice, "no_recibo_nfe"), "351000098765432");
        EXPECT_EQ(w.col(kInvoice, "dh_recebto_nfe"), "2026-12-12 09:30:00");
        EXPECT_EQ(w.col(kInvoice, "qt_media_resposta_nfe"), "1");
        EXPECT_EQ(w.logOf(kInvoice), kLogLote + "\r" + kLogRecibo + "\r" + kLogConsulta);
        EXPECT_EQ(w.col(43, "no_lote_nfe"), "<null>");
        EXPECT_EQ(w.col(43, "tx_log_processo"), "<null>");

        // Both input files end in Retorno/OK next to the new query, and Retorno and Erro are left
        // empty.
        EXPECT_TRUE(Installation::exists(w.ok(kBatchFile)));
        EXPECT_TRUE(Installation::exists(w.ok(kReceiptFile)));
        EXPECT_EQ(Installation::readFile(w.ok(kQueryFile)), kQueryBytes);
        EXPECT_TRUE(platform::listFiles(w.retorno(), "*").empty());
        EXPECT_TRUE(platform::listFiles(w.erro(), "*").empty());

        // The receipt was already there, so no pause is made; and nothing failed, so no question
        // is asked.
        EXPECT_TRUE(w.pauses().empty());
        EXPECT_EQ(w.questions(), 0u);
        EXPECT_EQ(w.counters(),
                  (std::map<std::string, int>{{"lblLotesProcessados", 1}, {"lblPedidosGerados", 1}}));
        EXPECT_TRUE(w.statusRegistered("103"));
        EXPECT_EQ(w.view.label("lblNomeArquivo"), kBatchFile);
        EXPECT_FALSE(w.frm.bErro);
    }
}

// One instantiation per schema script; each runs the whole BOM loop above.
INSTANTIATE_TEST_SUITE_P(KindNumeroLote, KindNumeroLoteSchemas,
                         ::testing::Values("erp-schema.sql", "erp-schema-variant.sql",
                                           "erp-schema-text-keys.sql"));

// The wait: up to seven pauses of 5 s, ended by the receipt or by the batch's result.
TEST(KindNumeroLoteWait, PausesUntilTheReceiptOrTheResultArrives)
{
    struct Case {
        const char* what;
        int arrivesAt;       // the pause during which the answer lands; 0: already there; -1: never
        std::string answer;  // the file that lands
        int pauses;
        bool batchInOk, query;
        std::map<std::string, int> counters;
    };
    // The counters each ending leaves. A receipt counts a generated query; a result that arrives
    // instead counts only the processed batch; no answer at all counts a batch error.
    const std::map<std::string, int> fine = {{"lblLotesProcessados", 1}, {"lblPedidosGerados", 1}};
    const std::map<std::string, int> failed = {{"lblLotesProcessados", 1}, {"lblLotesErro", 1}};
    const std::map<std::string, int> noQuery = {{"lblLotesProcessados", 1}};
    // Traces: a receipt landing in pause 1 or 7 ends the wait after that many pauses. With no
    // answer the wait gives up after seven, the batch goes to Erro and one question is asked. A
    // result already present means no pause and no query.
    const Case cases[] = {
        {"receipt during the first pause", 1, kReceiptFile, 1, true, true, fine},
        {"receipt during the last pause", 7, kReceiptFile, 7, true, true, fine},
        {"no answer at all", -1, kReceiptFile, 7, false, false, failed},
        {"result already there", 0, kResultFile, 0, true, false, noQuery},
        {"result during the third pause", 3, kResultFile, 3, true, false, noQuery},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w;
        w.invoice(kInvoice, kNNF, kCNF);
        w.put(kBatchFile, numLot("420"));
        // The landing file is either a receipt or a batch's synchronous result, both with default
        // values.
        const std::string bytes = c.answer == kReceiptFile ? receipt({}) : answers::retEnviSync({});
        if (c.arrivesAt == 0)
            w.put(c.answer, bytes);
        // The hook fires inside each pause after it is recorded, so pauses().size() is that
        // pause's number. A file put during pause N is found right after it, which gives exactly N
        // pauses. For -1 and 0 the hook never puts anything.
        w.inst.world.sleeper.onSleep = [&](int) {
            if (static_cast<int>(w.pauses().size()) == c.arrivesAt)
                w.put(c.answer, bytes);
        };

        run(w);

        // Every pause is 5000 ms, and their count is the case's.
        EXPECT_EQ(w.pauses(), std::vector<int>(c.pauses, 5000));
        EXPECT_EQ(Installation::exists(w.ok(kBatchFile)), c.batchInOk);
        EXPECT_EQ(Installation::exists(w.erro(kBatchFile)), !c.batchInOk);
        EXPECT_EQ(Installation::exists(w.ok(kQueryFile)), c.query);
        EXPECT_EQ(w.counters(), c.counters);
        // A question is asked only when the batch went to Erro.
        EXPECT_EQ(w.questions(), c.batchInOk ? 0u : 1u);
        EXPECT_EQ(w.col(kInvoice, "no_lote_nfe"), "420");
        // The receipt number is stored only when a receipt came and a query was written from it.
        EXPECT_EQ(w.col(kInvoice, "no_recibo_nfe"), c.query ? "351000098765432" : "<null>");
        // The batch's result is the protocol kind's: it stays where UniNFe left it.
        if (c.answer == kResultFile && c.arrivesAt >= 0) {
            EXPECT_TRUE(Installation::exists(w.retorno(kResultFile)));
        }
    }
}

// Every way a batch or its receipt fails, and the receipts that still count as fine.
TEST(KindNumeroLoteFailures, EachFailureCountsMovesAndAsksAsItShould)
{
    // One row per failure. Where each file ends, what is counted and asked, how many pauses are
    // made, and the invoice's columns afterwards.
    struct Case {
        const char* what;
        std::function<void(KindWorld&)> setup;  // beyond the invoice
        std::string batchIn, receiptIn;         // "ok", "erro", "retorno" or "" (none)
        std::map<std::string, int> counters;
        std::size_t questions;
        int pauses;
        std::string lote, recebto, recibo, dhRecebto, tMed;  // columns after the turn
        std::string queryFile;                               // in Retorno/OK, "" for none
    };
    // Setup for the receipt cases: batch 420 plus a receipt built from the given variant.
    const auto withReceipt = [](answers::Receipt r) {
        return [r](KindWorld& w) {
            w.put(kBatchFile, numLot("420"));
            w.put(kReceiptFile, receipt(r));
        };
    };
    // Each variant changes only the fields named below on a default receipt. The first test shows
    // a default receipt stores 103, 351000098765432, the time and 1.
    answers::Receipt refused225, refused104, blanks103, bare103, shortReceipt;
    refused225.cStat = "225";
    refused225.xMotivo = "Rejei\xC3\xA7\xC3\xA3o: Falha no Schema XML do lote de NFe";
    refused104.cStat = "104";
    blanks103.cStat = " 103 ";
    bare103.nRec = bare103.dhRecbto = bare103.tMed = "";
    shortReceipt.nRec = "123";
    const std::string N = "<null>";
    const std::map<std::string, int> loteErro = {{"lblLotesProcessados", 1}, {"lblLotesErro", 1}};
    const std::map<std::string, int> recebtoErro = {{"lblLotesProcessados", 1}, {"lblRecebtosErro", 1}};
    const std::map<std::string, int> fine = {{"lblLotesProcessados", 1}, {"lblPedidosGerados", 1}};

    const Case cases[] = {
        {"no invoice for the number and code",
         [](KindWorld& w) {
             // The batch file's key uses numeric code 99999999, which no invoice has. The batch
             // goes to Erro, the receipt stays in Retorno and no column is written.
             w.put("NFe" + answers::accessKey(kNNF, 99999999) + "-num-lot.xml", numLot("420"));
             w.put(kReceiptFile, receipt({}));
         },
         "erro", "retorno", loteErro, 1, 0, N, N, N, N, N, ""},
        {"receipt error file with the batch's result",
         [](KindWorld& w) {
             w.put(kBatchFile, numLot("420"));
             // With the result also present, the error file ends the turn at once: no pause and no
             // question. The next case, without a result, waits all seven pauses and then asks.
             w.put(kErrorFile, "ErrorCode|0000000007\r\nMessage|Falha");
             w.put(kResultFile, answers::retEnviSync({}));
         },
         "erro", "", loteErro, 0, 0, "420", N, N, N, N, ""},
        {"receipt error file alone",
         [](KindWorld& w) {
             w.put(kBatchFile, numLot("420"));
             w.put(kErrorFile, "ErrorCode|0000000007\r\nMessage|Falha");
         },
         "erro", "", loteErro, 1, 7, "420", N, N, N, N, ""},
        {"receipt refused with 225", withReceipt(refused225), "ok", "erro", recebtoErro, 1, 0, "420", "225",
         "351000098765432", "2026-12-12 09:30:00", "1", ""},
        {"receipt with 104", withReceipt(refused104), "ok", "erro", recebtoErro, 1, 0, "420", "104",
         "351000098765432", "2026-12-12 09:30:00", "1", ""},
        {"103 with blanks around it", withReceipt(blanks103), "ok", "ok", fine, 0, 0, "420", "103",
         "351000098765432", "2026-12-12 09:30:00", "1", kQueryFile},
        {"receipt without nRec, dhRecbto and tMed",
         withReceipt(bare103),
         "ok",
         "ok",
         {{"lblLotesProcessados", 1}},
         0,
         0,
         "420",
         "103",
         N,
         N,
         N,
         ""},
        {"short receipt number", withReceipt(shortReceipt), "ok", "ok", fine, 0, 0, "420", "103", "123",
         "2026-12-12 09:30:00", "1", "000000000000123-ped-rec.xml"},
        {"batch file without a batch number",
         [](KindWorld& w) {
             // A batch file with no batch number goes to Erro like an unknown invoice; nothing is
             // written and the receipt stays in Retorno.
             w.put(kBatchFile,
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<DadosLoteNfe>\r\n</DadosLoteNfe>");
             w.put(kReceiptFile, receipt({}));
         },
         "erro", "retorno", loteErro, 1, 0, N, N, N, N, N, ""},
        {"batch number of 16 digits",
         [](KindWorld& w) {
             // A 16-digit batch number is stored whole, but the receipt is looked up by its last
             // 15 digits: "1234567890123456" gives "234567890123456-rec.xml".
             w.put(kBatchFile, numLot("1234567890123456"));
             w.put("234567890123456-rec.xml", receipt({}));
         },
         "ok", "", fine, 0, 0, "1234567890123456", "103", "351000098765432", "2026-12-12 09:30:00", "1",
         kQueryFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w;
        w.invoice(kInvoice, kNNF, kCNF);
        c.setup(w);
        // The batch file is taken from Retorno because the first case names it differently; at(0)
        // throws if setup put none.
        const std::string batchFile = platform::listFiles(w.retorno(), "*-num-lot.xml").at(0);

        run(w, batchFile);

        // whereIs reports which folder holds the file: "ok", "erro", "retorno", or "" for none.
        const auto where = [&](const std::string& name) { return whereIs(w, name); };
        EXPECT_EQ(where(batchFile), c.batchIn);
        if (!c.receiptIn.empty()) {
            EXPECT_EQ(where(kReceiptFile), c.receiptIn);
        }
        EXPECT_EQ(w.counters(), c.counters);
        EXPECT_EQ(w.questions(), c.questions);
        // Only the number of pauses is checked here; their length is checked by the wait test.
        EXPECT_EQ(w.pauses().size(), static_cast<std::size_t>(c.pauses));
        EXPECT_EQ(w.col(kInvoice, "no_lote_nfe"), c.lote);
        EXPECT_EQ(w.col(kInvoice, "cd_st_recebto_nfe"), c.recebto);
        EXPECT_EQ(w.col(kInvoice, "no_recibo_nfe"), c.recibo);
        EXPECT_EQ(w.col(kInvoice, "dh_recebto_nfe"), c.dhRecebto);
        EXPECT_EQ(w.col(kInvoice, "qt_media_resposta_nfe"), c.tMed);
        const auto queries = platform::listFiles(w.ok(), "*-ped-rec.xml");
        EXPECT_EQ(queries,
                  c.queryFile.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.queryFile});
        // For the short receipt, the nRec inside the query is padded to 15 digits like the file
        // name: "123" becomes "000000000000123".
        if (c.queryFile == "000000000000123-ped-rec.xml") {
            EXPECT_NE(
                Installation::readFile(w.ok(c.queryFile)).find("<nRec>000000000000123</nRec></consReciNFe>"),
                std::string::npos);
        }
        // The last dialog shown must be the question offering the error file.
        if (c.questions > 0) {
            EXPECT_EQ(
                w.inst.world.dialogs.shown.back().text,
                "Ocorreu um erro na gera\xC3\xA7\xC3\xA3o desta NF-e. Deseja visualizar o arquivo de erro?");
        }
        // An error file is the error files' kind's; it stays in Retorno.
        if (std::string(c.what).find("error file") != std::string::npos) {
            // The error file is not moved by this kind, whichever way the batch ended.
            EXPECT_TRUE(Installation::exists(w.retorno(kErrorFile)));
        }
    }
}

// The batch number is written before the receipt's error file is seen, so the log holds only the
// batch line; the labels that showed the file being read are cleared.
TEST(KindNumeroLoteFailures, ReceiptErrorClearsTheReadingLabels)
{
    KindWorld w;
    w.invoice(kInvoice, kNNF, kCNF);
    w.put(kBatchFile, numLot("420"));
    w.put(kErrorFile, "ErrorCode|0000000007");
    w.put(kResultFile, answers::retEnviSync({}));
    run(w);
    EXPECT_EQ(w.view.label("lblNomeArquivo"), "");
    EXPECT_EQ(w.view.label("lblPasta"), "");
    EXPECT_EQ(w.logOf(kInvoice), kLogLote);
}

// A file that lacks what the statements need waits in Retorno: nothing counted or written.
TEST(KindNumeroLoteFailures, UnreadableNameOrBatchNumberLeavesTheFileInRetorno)
{
    struct Case {
        const char* what;
        std::string name, bytes;
    };
    const std::string key = answers::accessKey(kNNF, kCNF);
    // The second name replaces the nine characters from position 25 of the key, where the invoice
    // number stands, with "00000X234". The third keeps a good name but gives the batch number a
    // letter.
    const Case cases[] = {
        {"name too short", "NFe3526121122-num-lot.xml", numLot("420")},
        {"letters where the invoice number stands",
         "NFe" + key.substr(0, 25) + "00000X234" + key.substr(34) + "-num-lot.xml", numLot("420")},
        {"batch number that is not a number", kBatchFile, numLot("42a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w;
        w.invoice(kInvoice, kNNF, kCNF);
        w.put(c.name, c.bytes);
        w.put(kReceiptFile, receipt({}));

        // The kind throws, leaving both files where they were, so the cycle reads them again on a
        // later turn.
        EXPECT_THROW(run(w, c.name), EArquivoRetorno);

        EXPECT_TRUE(Installation::exists(w.retorno(c.name)));
        EXPECT_TRUE(Installation::exists(w.retorno(kReceiptFile)));
        EXPECT_TRUE(w.counters().empty());
        EXPECT_EQ(w.col(kInvoice, "no_lote_nfe"), "<null>");
        EXPECT_EQ(w.logOf(kInvoice), "<null>");
    }
}

// A receipt that cannot be stored (a damaged value, or no status yet: UniNFe still writing
// it) waits in Retorno with its batch file, so it is never taken for an orphan; and since
// it is checked before the first write, its retries write nothing, not even the batch
// number's log line every 5 s.
TEST(KindNumeroLoteFailures, ReceiptThatCannotBeStoredWaitsAndWritesNothing)
{
    struct Case {
        const char* what;
        // A pointer to member picks which receipt field gets the bad value, so one loop covers all
        // five fields.
        std::string answers::Receipt::*field;
        std::string value;
    };
    const Case cases[] = {
        {"average time with a letter", &answers::Receipt::tMed, "1s"},
        {"receipt number with a letter", &answers::Receipt::nRec, "35100009876543a"},
        {"date-time that is no date", &answers::Receipt::dhRecbto, "2026-13-45T99:30:00-03:00"},
        {"no status", &answers::Receipt::cStat, ""},
        {"status that is no number", &answers::Receipt::cStat, "1O3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w;
        w.invoice(kInvoice, kNNF, kCNF);
        w.put(kBatchFile, numLot("420"));
        answers::Receipt r;
        // Only the chosen field differs from a default receipt, so that field alone makes the
        // receipt unstorable.
        r.*c.field = c.value;
        w.put(kReceiptFile, receipt(r));

        // Two runs show that a retry after the throw still writes nothing, not even the batch
        // number.
        for (int cycle = 0; cycle < 2; ++cycle) {
            EXPECT_THROW(run(w), EArquivoRetorno);
            w.frm.IBT_Banco.rollback();  // as the cycle does with a file that waits
        }

        EXPECT_TRUE(Installation::exists(w.retorno(kBatchFile)));
        EXPECT_TRUE(Installation::exists(w.retorno(kReceiptFile)));
        EXPECT_EQ(w.col(kInvoice, "no_lote_nfe"), "<null>");
        EXPECT_EQ(w.col(kInvoice, "cd_st_recebto_nfe"), "<null>");
        EXPECT_EQ(w.logOf(kInvoice), "<null>");
        EXPECT_EQ(w.questions(), 0u);
    }
}

// The same through the cycle, twice: the receipt waits with its batch file, the problem is
// written once to the error log, and the invoice's log gets no line at all.
TEST(KindNumeroLoteFailures, DamagedReceiptThroughTwoCyclesWritesNothingOnTheInvoice)
{
    KindWorld w;
    w.invoice(kInvoice, kNNF, kCNF);
    w.put(kBatchFile, numLot("420"));
    answers::Receipt r;
    r.tMed = "1s";
    w.put(kReceiptFile, receipt(r));
    std::vector<std::string> logged;
    // Collects what the cycle reports as errors, so the test can count how often the damaged
    // receipt was reported.
    w.frm.errorLogger = [&](const std::exception& e) { logged.push_back(e.what()); };
    // The paths are taken before the cycles run, so the checks below look in Retorno whatever the
    // cycles do.
    const std::string batchFile = w.retorno(kBatchFile), receiptFile = w.retorno(kReceiptFile);

    // Two full turns of the timer, each reading Retorno as the cycle does, not calling the kind
    // directly.
    w.frm.Timer1Timer();
    w.frm.Timer1Timer();

    EXPECT_TRUE(Installation::exists(batchFile));
    EXPECT_TRUE(Installation::exists(receiptFile));
    EXPECT_EQ(w.logOf(kInvoice), "<null>");
    EXPECT_EQ(w.col(kInvoice, "no_lote_nfe"), "<null>");
    // Reported once across both turns, although the receipt was read on each.
    EXPECT_EQ(logged.size(), 1u);
}
