// One run of the monitor's timer over an installation whose Retorno holds an answer of every
// kind of the cycle's table at once, plus an error file no named kind takes: the order in
// which they are handled, every column they write, the logs, the counters, the labels and
// where every file ends. Each answer is one row of the table below, with everything it
// leads to; a new kind of answer is a new row.
#include "kind_event_answers.h"
#include "support/CycleRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One answer kind with its seed rows and files and everything it should lead to; the test adds
// these fields up over all rows to build one expectation for the whole run.
struct AnswerRow {
    const char* kind;
    std::vector<std::string> seed;        // the ERP's rows the answer is about
    Pairs files;                          // name, bytes; the first is the one shown while handled
    Pairs ends;                           // folder ("ok", "erro"), name: every file it leaves
    std::map<std::string, int> counters;  // by label
    // How many dialogs the answer raises.
    std::size_t questions = 0;
    std::size_t pauses = 0;              // of 5000 ms
    std::vector<std::string> registers;  // status codes it adds to the catalogue, in order
    Pairs columns;                       // a query's single value, and what it must give
};

// Builds the two inserts for one invoice, using id for both id_nfe and id_nf_comercio. An empty
// recibo gives an SQL null, otherwise a quoted value: invoice(103, 1303, 33333333,
// "351000000001303") stores that receipt number.
std::vector<std::string> invoice(int id, long long nNF, long long cNF, const std::string& recibo = "")
{
    return {"insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (" + std::to_string(id) +
                ", " + std::to_string(nNF) + ")",
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, "
            "id_ambiente_nfe, no_recibo_nfe) values (" +
                std::to_string(id) + ", " + std::to_string(id) + ", 'NFe" + answers::accessKey(nNF, cNF) +
                "', " + std::to_string(cNF) + ", 4, " +
                (recibo.empty() ? std::string("null") : "'" + recibo + "'") + ")"};
}

// Takes a by value and appends b, so one invoice's seed can be extended with a correction-letter
// row.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// nfe(102, "no_lote_nfe") gives "select no_lote_nfe from mov_nfe where id_nf_comercio = 102".
std::string nfe(int id, const std::string& column)
{
    return "select " + column + " from mov_nfe where id_nf_comercio = " + std::to_string(id);
}

// The answers, in the order of the cycle's table.
std::vector<AnswerRow> everyKind()
{
    // Seven distinct keys. keyA and keyE get no seeded row, because the error and validation
    // answers need none; keyC names both the protocol row's NF-e and the situation-query error
    // file; keyD is shared by the letter and its error file.
    const std::string keyA = answers::accessKey(1301, 11111111), keyB = answers::accessKey(1302, 22222222),
                      keyC = answers::accessKey(1303, 33333333), keyD = answers::accessKey(1304, 44444444),
                      keyE = answers::accessKey(1305, 55555555), keyF = answers::accessKey(1306, 66666666),
                      keyG = answers::accessKey(1307, 77777777);
    // The same voiding id names both the voiding answer and the "-inu.err" file that no named kind
    // takes.
    const std::string voiding = answers::voidingId(500, 510);
    const std::string lote = logLine("Atualizando n\xFAmero do lote da NFe"),
                      recibo = logLine("Atualizando n\xFAmero do recibo da NFe"),
                      consulta = logLine("Gerada uma consulta do recibo da NF-e"),
                      situacao = logLine("Atualizando n\xFAmero da situa\xE7\xE3o do lote da NF-e"),
                      autorizacao = logLine("Atualizando informa\xE7\xF5\x65s da autoriza\xE7\xE3o da NF-e"),
                      carta = logLine("Atualizando informa\xE7\xF5\x65s da carta de corre\xE7\xE3o da NF-e"),
                      cancelamento = logLine("Atualizando informa\xE7\xF5\x65s do cancelamento da NF-e");
    // An authorised NF-e, as the protocol kind leaves it.
    const auto authorised = [](int id, long long nNF, long long cNF) {
        return std::vector<std::string>{
            "insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (" + std::to_string(id) +
                ", " + std::to_string(nNF) + ")",
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, "
            "id_ambiente_nfe, cd_st_lote_nfe, cd_st_nfe, no_protocolo_nfe, dh_processa_nfe) values (" +
                std::to_string(id) + ", " + std::to_string(id) + ", 'NFe" + answers::accessKey(nNF, cNF) +
                "', " + std::to_string(cNF) + ", 4, 104, 100, '135260000123456', '2026-12-12 09:31:05')"};
    };
    answers::Situation cancelled;
    cancelled.chNFe = keyG;
    cancelled.events = {answers::cancellation(keyG)};
    answers::Receipt receipt;
    receipt.nRec = "351000000001302";
    answers::Protocol authorisation;
    authorisation.chNFe = keyC;
    // The event time is given with its offset, while the expected dh_autorizacao below is stored
    // without it.
    const answers::EventResult letter =
        answers::correctionLetter(keyD, "1", "135260000088888", "2026-12-12T09:45:00-03:00");
    const std::string err = answers::errFile();

    // The list order is the handling order the run must show. Error files go to Erro; every error
    // kind except the situation-query one raises a dialog and counts lblSolicitacaoInconsistente,
    // whereas that one counts lbConsultasComErro without asking. The situation row expects a null
    // log, and its 101 is the only code it registers.
    return {
        {"NF-e error",
         {},
         {{"NFe" + keyA + "-nfe.err", err}},
         {{"erro", "NFe" + keyA + "-nfe.err"}},
         {{"lblSolicitacaoInconsistente", 1}},
         1,
         0,
         {},
         {}},
        {"batch number and receipt",
         invoice(102, 1302, 22222222),
         {{"NFe" + keyB + "-num-lot.xml", answers::numLot("430")},
          {"000000000000430-rec.xml", answers::receipt(receipt)}},
         {{"ok", "NFe" + keyB + "-num-lot.xml"},
          {"ok", "000000000000430-rec.xml"},
          {"ok", "351000000001302-ped-rec.xml"}},
         {{"lblLotesProcessados", 1}, {"lblPedidosGerados", 1}},
         0,
         0,
         {"103"},
         {{nfe(102, "no_lote_nfe"), "430"},
          {nfe(102, "cd_st_recebto_nfe"), "103"},
          {nfe(102, "no_recibo_nfe"), "351000000001302"},
          {nfe(102, "dh_recebto_nfe"), "2026-12-12 09:30:00"},
          {nfe(102, "qt_media_resposta_nfe"), "1"},
          {nfe(102, "tx_log_processo"), lote + "\r" + recibo + "\r" + consulta}}},
        {"protocol",
         invoice(103, 1303, 33333333, "351000000001303"),
         {{"351000000001303-pro-rec.xml", answers::retConsReci("351000000001303", "104", {authorisation})}},
         {{"ok", "351000000001303-pro-rec.xml"}},
         {{"lbConsultasNFe", 1}, {"lblNFeAutorizada", 1}},
         0,
         1,
         {"104"},
         {{nfe(103, "cd_st_lote_nfe"), "104"},
          {nfe(103, "no_protocolo_nfe"), "135260000123456"},
          {nfe(103, "dh_processa_nfe"), "2026-12-12 09:31:05"},  // the protocol's own time
          {nfe(103, "cd_st_nfe"), "100"},
          {nfe(103, "tx_log_processo"), situacao + "\r" + autorizacao}}},
        {"cancellation",
         authorised(105, 1306, 66666666),
         {{answers::cancellationFile(keyF), answers::retEnvEvento({answers::cancellation(keyF)})}},
         {{"ok", answers::cancellationFile(keyF)}},
         {{"lblConfirmacaoRecebida", 1}, {"lblNFeCanceladas", 1}},
         0,
         0,
         {"135"},
         {{nfe(105, "cd_st_cancel_nfe"), "135"},
          {nfe(105, "dh_cancel_nfe"), "2026-12-12 10:15:20"},
          {nfe(105, "no_prot_cancel_nfe"), "135260000999999"},
          {nfe(105, "cd_st_nfe"), "100"},
          {nfe(105, "tx_log_processo"), cancelamento}}},
        {"number voiding",
         {"insert into mov_nfe_inutil (id_nfe_inutil, cd_identificador) values (1, '" + voiding + "')"},
         {{voiding + "-inu.xml", answers::retInutNFe(answers::Voiding{})}},
         {{"ok", voiding + "-inu.xml"}},
         {{"lblConfirmacaoRecebida", 1}, {"lblInutilizacaoHomologada", 1}},
         0,
         0,
         {"102"},
         {{"select cd_resposta from mov_nfe_inutil", "102"},
          {"select dh_processamento from mov_nfe_inutil", "2026-12-12 09:40:00"},
          {"select no_protocolo from mov_nfe_inutil", "135260000077777"},
          {"select ds_resposta from mov_nfe_inutil", answers::Voiding{}.xMotivo}}},
        {"correction letter",
         invoice(104, 1304, 44444444) +
             std::vector<std::string>{"insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, "
                                      "no_sequencial) values (1, 104, 1)"},
         {{keyD + "-01-ret-env-cce.xml", answers::retEnvEvento({letter})}},
         {{"ok", keyD + "-01-ret-env-cce.xml"}},
         {{"lblConfirmacaoRecebida", 1}, {"lblCartaCorrecao", 1}},
         0,
         0,
         {},  // 135, met with the cancellation
         {{"select cd_st_correcao from mov_nfe_correcao", "135"},
          {"select dh_autorizacao from mov_nfe_correcao", "2026-12-12 09:45:00"},
          {"select no_protocolo from mov_nfe_correcao", "135260000088888"},
          {"select ds_motivo from mov_nfe_correcao", "Evento registrado e vinculado a NF-e"},
          {nfe(104, "tx_log_processo"), carta}}},
        {"validation answer",
         {},
         {{"NFe" + keyE + "-nfe-ret.xml",
           answers::nfeRet("1", "XML assinado e validado com sucesso.", true, true)}},
         {{"ok", "NFe" + keyE + "-nfe-ret.xml"}},
         {{"lblConfirmacaoRecebida", 1}},
         0,
         0,
         {"1"},
         {}},
        {"protocol-query error",
         {},
         {{"351000000009999-pro-rec.err", err}},
         {{"erro", "351000000009999-pro-rec.err"}},
         {{"lblSolicitacaoInconsistente", 1}},
         1,
         0,
         {},
         {}},
        {"receipt error",
         {},
         {{"000000000000431-rec.err", err}},
         {{"erro", "000000000000431-rec.err"}},
         {{"lblSolicitacaoInconsistente", 1}},
         1,
         0,
         {},
         {}},
        {"correction-letter error",
         {},
         {{keyD + "-02-ret-env-cce.err", err}},
         {{"erro", keyD + "-02-ret-env-cce.err"}},
         {{"lblSolicitacaoInconsistente", 1}},
         1,
         0,
         {},
         {}},
        {"situation-query error",
         {},
         {{keyC + "-sit.err", err}},
         {{"erro", keyC + "-sit.err"}},
         {{"lbConsultasComErro", 1}},
         0,
         0,
         {},
         {}},
        {"situation",
         authorised(106, 1307, 77777777),
         {{answers::situationFile(keyG), answers::retConsSitNFe(cancelled)}},
         {{"ok", answers::situationFile(keyG)}},
         {{"lbConsultasNFe", 1}},
         0,
         1,
         {"101"},
         {{nfe(106, "cd_st_cancel_nfe"), "101"},
          {nfe(106, "dh_cancel_nfe"), "2026-12-12 10:15:20"},
          {nfe(106, "no_prot_cancel_nfe"), "135260000999999"},
          {nfe(106, "cd_st_nfe"), "100"},
          {nfe(106, "tx_log_processo"), "<null>"}}},
        {"an error file no named kind takes",
         {},
         {{voiding + "-inu.err", err}},
         {{"erro", voiding + "-inu.err"}},
         {{"lblSolicitacaoInconsistente", 1}},
         1,
         0,
         {},
         {}},
    };
}

// Lists every file in a folder through platform::listFiles with the "*" pattern.
std::vector<std::string> files(const std::string& folder)
{
    return platform::listFiles(folder, "*");
}

// Sorts with platform::fileNameLess, the order the listings are compared in, so the end lists
// collected in table order can be matched against them.
std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end(), platform::fileNameLess);
    return names;
}

// One database setup: the form of the database, the schema script to load, and the name used as
// the suffix of the test's name.
struct Setup {
    DbForm form;
    const char* schema;
    const char* name;
};

class CycleEveryKindEndToEnd : public ::testing::TestWithParam<Setup> {};

}  // namespace

// The embedded database with the plain schema, and a server's with the other column types.
TEST_P(CycleEveryKindEndToEnd, OneAnswerOfEveryKindInOneRun)
{
    // The server setup is skipped rather than failed when no server is available.
    if (GetParam().form == DbForm::Server && !TestDatabase::serverAvailable())
        GTEST_SKIP() << "no Firebird server (MONITOR_FB_SERVER)";
    CycleRig rig(GetParam().form, GetParam().schema);
    // Every row is seeded and every file written before the single timer run, so one cycle meets
    // all the kinds together.
    const std::vector<AnswerRow> rows = everyKind();
    for (const AnswerRow& row : rows) {
        rig.inst.db.execStatements(row.seed);
        for (const auto& [name, bytes] : row.files)
            Installation::writeFile(rig.retorno() + name, bytes);
    }

    rig.frm.Timer1Timer();

    // The order: what the window showed being read, one answer after the other.
    std::vector<std::string> shown, expectedOrder;
    // The view's history holds every change of every label. The non-empty lblNomeArquivo entries
    // give the files in the order they were handled, and the clearings between them are dropped.
    for (const auto& [label, text] : rig.view.history)
        if (label == "lblNomeArquivo" && !text.empty())
            shown.push_back(text);
    std::vector<std::string> ok, erro, registered;
    std::map<std::string, int> counters;
    std::size_t questions = 0, pauses = 0;
    for (const AnswerRow& row : rows) {
        // Names the kind in the message of any failing expectation inside this iteration.
        SCOPED_TRACE(row.kind);
        // Only the first file of each row is expected in the shown order, so the batch row's
        // receipt is read without a label entry of its own.
        expectedOrder.push_back(row.files.front().first);
        for (const auto& [folder, name] : row.ends)
            (folder == "ok" ? ok : erro).push_back(name);
        for (const auto& [label, n] : row.counters)
            counters[label] += n;
        questions += row.questions;
        pauses += row.pauses;
        registered.insert(registered.end(), row.registers.begin(), row.registers.end());
        for (const auto& [sql, expected] : row.columns) {
            const std::string value = rig.inst.db.scalar(sql).value_or("<null>");
            // Trailing spaces from padded character columns are cut before comparing. For a value
            // made only of spaces, find_last_not_of gives npos, npos + 1 wraps to 0, and the
            // result is "".
            EXPECT_EQ(value.substr(0, value.find_last_not_of(' ') + 1), expected) << sql;
        }
    }
    EXPECT_EQ(shown, expectedOrder);
    EXPECT_EQ(rig.view.label("lblNomeArquivo"), "");

    // Where every file ended.
    EXPECT_TRUE(files(rig.retorno()).empty());
    EXPECT_EQ(files(rig.ok()), sorted(ok));
    EXPECT_EQ(files(rig.erro()), sorted(erro));
    EXPECT_TRUE(files(rig.envio()).empty());

    // Counters, and the labels that show them once the run is over.
    std::map<std::string, int> actual;
    // counterLabels pairs each label with a pointer to the member counter behind it. Only non-zero
    // counters are kept, because the rows list only the counters they raise.
    for (const auto& c : TfrmPrincipal::counterLabels()) {
        if (rig.frm.*c.counter != 0)
            actual[c.label] = rig.frm.*c.counter;
    }
    EXPECT_EQ(actual, counters);
    // Zero here means every answer whose kind needs an ERP row found one.
    EXPECT_EQ(rig.frm.iDocumentosNaoLocalizados, 0);
    // Each label shows its counter as formatCounter renders it, checked once the run is over.
    for (const auto& [label, n] : counters)
        EXPECT_EQ(rig.view.label(label), TfrmPrincipal::formatCounter(n)) << label;

    // The status codes met, registered in the order they were met.
    std::vector<std::string> catalogue;
    {
        // A separate connection reads the catalogue in id order, which should equal the rows'
        // codes in table order: 103, 104, 135, 102, 1, 101.
        db::Connection connection;
        connection.setConnectionString(rig.inst.db.connectionString());
        connection.open();
        db::Transaction transaction(connection);
        db::Query q(connection, transaction);
        q.setSql("select trim(cd_opcao_tabela) from tab_opcao_tabela where id_tabela = 52 order by "
                 "id_opcao_tabela");
        q.open();
        for (; !q.eof(); q.next())
            catalogue.push_back(q.asString(std::size_t{0}));
        connection.close();
    }
    EXPECT_EQ(catalogue, registered);

    EXPECT_EQ(rig.inst.world.dialogs.shown.size(), questions);
    // One 5000 ms pause for each pause listed in the rows; here the protocol and situation rows
    // list one each, two in all.
    EXPECT_EQ(rig.inst.world.sleeper.pauses, std::vector<int>(pauses, 5000));
    EXPECT_TRUE(rig.frm.Timer1.isActive());
    EXPECT_EQ(rig.inst.world.app.quitRequests, 0);
}

// Runs the whole test on the embedded database with the plain schema and on a server with the
// variant schema, and the lambda appends each setup's name to the test name.
INSTANTIATE_TEST_SUITE_P(CycleEveryKind, CycleEveryKindEndToEnd,
                         ::testing::Values(Setup{DbForm::Embedded, "erp-schema.sql", "Embedded"},
                                           Setup{DbForm::Server, "erp-schema-variant.sql", "ServerVariant"}),
                         [](const ::testing::TestParamInfo<Setup>& info) {
                             return std::string(info.param.name);
                         });
