// An authorised NF-e cancelled, through the monitor's timer: a first cycle meets SEFAZ's
// answer to the cancellation request, a second one the answer to the situation query that
// confirms it (101).
#include "kind_event_answers.h"
#include "support/CycleRig.h"

#include <gtest/gtest.h>

namespace {

// Lists every file in a folder through platform::listFiles with the "*" pattern.
std::vector<std::string> files(const std::string& folder)
{
    return platform::listFiles(folder, "*");
}

}  // namespace

// The NF-e starts out authorised. The first cycle handles the cancellation answer, the second the
// situation answer, and each is checked against the authorisation columns and the correction
// letter so that neither is overwritten.
TEST(CycleCancellationEndToEnd, AuthorisedThenCancelledThenConfirmedThroughTheTimer)
{
    CycleRig rig;
    std::vector<std::string> logged;
    // Any exception passed to the error logger is collected; the test ends by requiring that none
    // was.
    rig.frm.errorLogger = [&](const std::exception& e) { logged.push_back(e.what()); };
    const std::string key = answers::accessKey(1201, 12345678);
    // The seeded log column is null, so after the cancellation the log holds exactly one entry,
    // with no "\r" separator.
    rig.inst.db.execStatements({
        "insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (101, 1201)",
        "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, "
        "id_ambiente_nfe, "
        "no_recibo_nfe, cd_st_lote_nfe, cd_st_nfe, no_protocolo_nfe, dh_processa_nfe, dh_remessa_nfe) values "
        "(1, "
        "101, 'NFe" +
            key +
            "', 12345678, 4, '351000000001201', 104, 100, '135260000123456', '2026-12-12 09:31:05', "
            "'2026-12-12 09:00:00')",
        // A correction letter of the same NF-e, sequence 1 as the cancellation's.
        "insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, no_sequencial, ds_correcao, "
        "cd_st_correcao, dh_autorizacao, no_protocolo) values (1, 101, 1, 'Endereco de entrega', '135', "
        "'2026-12-12 09:40:00', '135260000700001')",
    });
    // Reads one column of the single mov_nfe row as text, with SQL null shown as "<null>".
    const auto column = [&](const std::string& c) {
        return rig.inst.db.scalar("select " + c + " from mov_nfe where id_nfe = 1").value_or("<null>");
    };
    // Reads several columns in the given order, so a group of columns is compared in one
    // expectation.
    const auto row = [&](std::initializer_list<const char*> columns) {
        std::vector<std::string> out;
        for (const char* c : columns)
            out.push_back(column(c));
        return out;
    };
    const std::vector<std::string> authorisation = {"104", "100", "135260000123456", "2026-12-12 09:31:05"};
    const std::string cancelLog = logLine("Atualizando informa\xE7\xF5\x65s do cancelamento da NF-e");
    // The letter's expected text has padding trimmed and the timestamp as the database renders it,
    // with four fractional digits.
    const std::string letter = "135|2026-12-12 09:40:00.0000|135260000700001";
    // Joins the letter's status, time and protocol with "|". In SQL, a null in any part makes the
    // whole concatenation null, which then reads as "<null>".
    const auto letterRow = [&] {
        return rig.inst.db
            .scalar("select trim(cd_st_correcao) || '|' || dh_autorizacao || '|' || trim(no_protocolo) "
                    "from mov_nfe_correcao where id_nfe_correcao = 1")
            .value_or("<null>");
    };
    // ASSERT stops the test if the seeded letter does not read back as expected, so a seeding
    // fault is not blamed on the cycles.
    ASSERT_EQ(letterRow(), letter);

    // ---- first cycle: the cancellation registered ---------------------------------------------
    const std::string cancelFile = answers::cancellationFile(key);
    // The answer holds a single cancellation event for the seeded key.
    Installation::writeFile(rig.retorno() + cancelFile, answers::retEnvEvento({answers::cancellation(key)}));
    rig.frm.Timer1Timer();

    // The cancellation columns take status 135, the event's time and its protocol, while the
    // situation columns stay null.
    EXPECT_EQ(row({"cd_st_cancel_nfe", "dh_cancel_nfe", "no_prot_cancel_nfe"}),
              (std::vector<std::string>{"135", "2026-12-12 10:15:20", "135260000999999"}));
    EXPECT_EQ(row({"cd_st_lote_nfe", "cd_st_nfe", "no_protocolo_nfe", "dh_processa_nfe"}), authorisation);
    EXPECT_EQ(row({"cd_st_sit_nfe", "dh_situacao_nfe", "no_prot_sit_nfe"}),
              (std::vector<std::string>{"<null>", "<null>", "<null>"}));
    EXPECT_EQ(column("tx_log_processo"), cancelLog);
    // dh_remessa_nfe keeps its seeded value, so handling the cancellation does not touch the send
    // time.
    EXPECT_EQ(column("dh_remessa_nfe"), "2026-12-12 09:00:00");
    // The correction letter also has sequence 1, yet it is left as it was, so the cancellation is
    // not matched to the letter by sequence.
    EXPECT_EQ(letterRow(), letter);
    EXPECT_TRUE(files(rig.retorno()).empty());
    EXPECT_EQ(files(rig.ok()), std::vector<std::string>{cancelFile});
    // The file moved to OK still contains the protocol element preceded by "\r\n".
    EXPECT_NE(Installation::readFile(rig.ok() + cancelFile).find("\r\n<nProt>135260000999999</nProt>"),
              std::string::npos);
    EXPECT_TRUE(files(rig.erro()).empty());
    EXPECT_EQ(rig.frm.iConfirmacaoRecebida, 1);
    EXPECT_EQ(rig.frm.iNFeCancelada, 1);
    EXPECT_EQ(rig.view.label("lblNFeCanceladas"), "1");
    EXPECT_EQ(rig.view.label("lblNFeErro"), "0");
    EXPECT_EQ(rig.view.label("lblConfirmacaoErro"), "0");
    EXPECT_TRUE(rig.inst.world.sleeper.pauses.empty());
    EXPECT_TRUE(rig.inst.world.dialogs.shown.empty());
    EXPECT_TRUE(rig.frm.Timer1.isActive());

    // ---- second cycle: the situation query confirms it ------------------------------------------
    answers::Situation sit;
    sit.chNFe = key;
    sit.events = {answers::cancellation(key)};
    const std::string sitFile = answers::situationFile(key);
    Installation::writeFile(rig.retorno() + sitFile, answers::retConsSitNFe(sit));
    rig.frm.Timer1Timer();

    // Only the cancellation status changes, from 135 to 101; the cancellation time, the protocol
    // and the null situation columns stay as they were.
    EXPECT_EQ(row({"cd_st_cancel_nfe", "dh_cancel_nfe", "no_prot_cancel_nfe"}),
              (std::vector<std::string>{"101", "2026-12-12 10:15:20", "135260000999999"}));
    EXPECT_EQ(row({"cd_st_lote_nfe", "cd_st_nfe", "no_protocolo_nfe", "dh_processa_nfe"}), authorisation);
    EXPECT_EQ(row({"cd_st_sit_nfe", "dh_situacao_nfe", "no_prot_sit_nfe"}),
              (std::vector<std::string>{"<null>", "<null>", "<null>"}));
    EXPECT_EQ(column("tx_log_processo"), cancelLog);  // no correction letter in the answer
    EXPECT_EQ(letterRow(), letter);
    EXPECT_TRUE(files(rig.retorno()).empty());
    EXPECT_EQ(files(rig.ok()), (std::vector<std::string>{cancelFile, sitFile}));
    EXPECT_TRUE(files(rig.erro()).empty());
    // The situation answer counts as one query, and the NF-e is not counted a second time as
    // cancelled.
    EXPECT_EQ(rig.frm.iConsultasNFe, 1);
    EXPECT_EQ(rig.view.label("lbConsultasNFe"), "1");
    EXPECT_EQ(rig.frm.iNFeCancelada, 1);
    EXPECT_EQ(rig.inst.world.sleeper.pauses, std::vector<int>{5000});
    EXPECT_TRUE(rig.inst.world.dialogs.shown.empty());
    // After both cycles, each status code appears exactly once in the catalogue table, id_tabela
    // 52.
    for (const char* code : {"101", "135"})
        EXPECT_EQ(rig.inst.db.scalar("select count(*) from tab_opcao_tabela where id_tabela = 52 and "
                                     "trim(cd_opcao_tabela) = '" +
                                     std::string(code) + "'"),
                  "1")
            << code;
    EXPECT_EQ(rig.view.label("lblNomeArquivo"), "");
    EXPECT_TRUE(rig.frm.Timer1.isActive());
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(rig.inst.world.app.quitRequests, 0);
}
