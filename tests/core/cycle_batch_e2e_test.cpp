// An NF-e from batch to authorisation through the monitor's timer: a first cycle meets the
// batch-number files and their receipts, a second one the answers to the receipt queries.
#include "kind_answers.h"
#include "support/CycleRig.h"

#include <gtest/gtest.h>

namespace {

std::map<std::string, std::string> labelsOf(const RecordingView& view,
                                            std::initializer_list<const char*> names)
{
    std::map<std::string, std::string> out;
    for (const char* n : names)
        out[n] = view.label(n);
    return out;
}

// Lists every file in a folder through platform::listFiles with the "*" pattern; the expected
// vectors below are written in the order this listing returns them.
std::vector<std::string> files(const std::string& folder)
{
    return platform::listFiles(folder, "*");
}

}  // namespace

// Runs two timer cycles against one installation, checking after each the mov_nfe columns, the log
// column, where each file was moved, the dialogs, the pauses, the counters and the labels.
TEST(CycleBatchEndToEnd, BatchReceiptThenProtocolThroughTheTimer)
{
    // The form reports label changes only through the view set below, and its connection points at
    // the installation's own database, so the cycle reads and writes the rows seeded here.
    Installation inst;
    inst.seedStandard();
    Services services = inst.services();
    RecordingView view;
    TfrmPrincipal frm(services);
    frm.setView(&view);
    frm.IBD_Banco.setConnectionString(inst.db.connectionString());

    // Two NF-e of the head office on their way, one batch file of an NF-e the ERP does not know.
    const std::string keyA = answers::accessKey(1201, 12345678), keyB = answers::accessKey(1202, 23456789);
    // Both invoices get a mov_nfe row whose key is "NFe" plus the access key, the same text the
    // batch-number file names start with; invoice 1299, used for lotX, gets no row at all.
    inst.db.execStatements({
        "insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (101, 1201)",
        "insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (102, 1202)",
        "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, "
        "id_ambiente_nfe) "
        "values (1, 101, 'NFe" +
            keyA + "', 12345678, 4)",
        "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, "
        "id_ambiente_nfe) "
        "values (2, 102, 'NFe" +
            keyB + "', 23456789, 4)",
    });
    // Each folder string is used as a prefix with a file name appended directly (retorno + lotA),
    // so the path returned by inst.folder must already end in a separator.
    const std::string retorno = inst.folder(kCnpjMatriz, "Retorno"),
                      ok = inst.folder(kCnpjMatriz, "Retorno/OK"), erro = inst.folder(kCnpjMatriz, "Erro"),
                      envio = inst.folder(kCnpjMatriz, "Envio");
    // Batch-number files are named "NFe" + key + "-num-lot.xml"; lotX carries a key that no
    // mov_nfe row has, so it is the file expected in Erro and the cause of the one dialog checked
    // below.
    const std::string lotA = "NFe" + keyA + "-num-lot.xml", lotB = "NFe" + keyB + "-num-lot.xml",
                      lotX = "NFe" + answers::accessKey(1299, 99999999) + "-num-lot.xml";
    // recB differs from recA in versaoFirst as well as in nRec, yet both rows are expected to end
    // the same way, so the receipt reading must not depend on that flag.
    answers::Receipt recA, recB;
    recA.nRec = "351000000001201";
    recB.nRec = "351000000001202";
    recB.versaoFirst = false;
    // Receipt files are named by the batch number padded with zeros to fifteen digits: "420"
    // becomes "000000000000420-rec.xml". This is how invoice 101, whose batch file says 420, gets
    // recA's receipt number.
    Installation::writeFile(retorno + lotA, answers::numLot("420"));
    Installation::writeFile(retorno + "000000000000420-rec.xml", answers::receipt(recA));
    // lotB is written with numLot's second argument set, and it is still expected to give batch
    // 421 and recB's receipt.
    Installation::writeFile(retorno + lotB, answers::numLot("421", true));
    Installation::writeFile(retorno + "000000000000421-rec.xml", answers::receipt(recB));
    Installation::writeFile(retorno + lotX, answers::numLot("422"));

    // ---- first cycle: batch numbers and receipts ----------------------------------------------
    frm.Timer1Timer();

    // Reads one mov_nfe column of an invoice as text; an SQL null becomes "<null>" through
    // value_or, so the null case compares like any other value.
    const auto column = [&](int invoice, const std::string& c) {
        return inst.db
            .scalar("select " + c + " from mov_nfe where id_nf_comercio = " + std::to_string(invoice))
            .value_or("<null>");
    };
    EXPECT_EQ(column(101, "no_lote_nfe"), "420");
    EXPECT_EQ(column(101, "cd_st_recebto_nfe"), "103");
    EXPECT_EQ(column(101, "no_recibo_nfe"), "351000000001201");
    EXPECT_EQ(column(101, "dh_recebto_nfe"), "2026-12-12 09:30:00");
    EXPECT_EQ(column(101, "qt_media_resposta_nfe"), "1");
    EXPECT_EQ(column(102, "no_lote_nfe"), "421");
    EXPECT_EQ(column(102, "no_recibo_nfe"), "351000000001202");
    EXPECT_EQ(column(101, "dh_remessa_nfe"), "2026-12-12 09:30:15");
    // The cycle appends entries to tx_log_processo joined by "\r", in the order batch number,
    // receipt number, query generated; logLine builds each entry the same way the cycle does.
    const std::string lote = logLine("Atualizando n\xFAmero do lote da NFe"),
                      recibo = logLine("Atualizando n\xFAmero do recibo da NFe"),
                      consulta = logLine("Gerada uma consulta do recibo da NF-e");
    EXPECT_EQ(column(101, "tx_log_processo"), lote + "\r" + recibo + "\r" + consulta);

    // Retorno is emptied: both receipts, both valid batch files and the two query requests the
    // cycle generated, named "<nRec>-ped-rec.xml", all end up in Retorno/OK.
    EXPECT_TRUE(files(retorno).empty());
    EXPECT_EQ(files(ok), (std::vector<std::string>{"000000000000420-rec.xml", "000000000000421-rec.xml",
                                                   "351000000001201-ped-rec.xml",
                                                   "351000000001202-ped-rec.xml", lotA, lotB}));
    // The generated request for recB is compared byte for byte, so any change to its header,
    // attributes or spacing fails here.
    EXPECT_EQ(Installation::readFile(ok + "351000000001202-ped-rec.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><consReciNFe versao=\"4.00\" "
              "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><nRec>351000000001202</nRec>"
              "</consReciNFe>");
    // Only lotX goes to Erro, and Envio stays empty in the first cycle; no pause is taken in this
    // cycle.
    EXPECT_EQ(files(erro), std::vector<std::string>{lotX});
    EXPECT_TRUE(files(envio).empty());
    EXPECT_EQ(inst.world.dialogs.shown.size(), 1u);  // the unknown NF-e's batch
    EXPECT_TRUE(inst.world.sleeper.pauses.empty());
    // lblLotesProcessados counts all three batch files, including the failed lotX, which
    // lblLotesErro counts once; lblPedidosGerados counts the two generated requests.
    EXPECT_EQ(labelsOf(view, {"lblLotesProcessados", "lblLotesErro", "lblRecebtosErro", "lblPedidosGerados",
                              "lblSolicitacaoInconsistente"}),
              (std::map<std::string, std::string>{{"lblLotesProcessados", "3"},
                                                  {"lblLotesErro", "1"},
                                                  {"lblRecebtosErro", "0"},
                                                  {"lblPedidosGerados", "2"},
                                                  {"lblSolicitacaoInconsistente", "0"}}));
    EXPECT_TRUE(frm.Timer1.isActive());

    // ---- second cycle: the answers to the receipt queries ---------------------------------------
    answers::Protocol authorised;
    authorised.chNFe = keyA;
    Installation::writeFile(retorno + "351000000001201-pro-rec.xml",
                            answers::retConsReci("351000000001201", "104", {authorised}));
    Installation::writeFile(retorno + "351000000001202-pro-rec.xml",
                            answers::retConsReci("351000000001202", "105", {}, false));
    // The same form runs again, so the counters from the first cycle carry over into this one.
    frm.Timer1Timer();

    // Invoice 101 takes the batch status, the protocol number, the protocol's time and the NF-e
    // status from the answer. Invoice 102 gets only the batch status; its NF-e status and protocol
    // stay null.
    EXPECT_EQ(column(101, "cd_st_lote_nfe"), "104");
    EXPECT_EQ(column(101, "no_protocolo_nfe"), "135260000123456");
    EXPECT_EQ(column(101, "dh_processa_nfe"), "2026-12-12 09:31:05");  // the protocol's own time
    EXPECT_EQ(column(101, "cd_st_nfe"), "100");
    EXPECT_EQ(column(102, "cd_st_lote_nfe"), "105");
    EXPECT_EQ(column(102, "cd_st_nfe"), "<null>");
    EXPECT_EQ(column(102, "no_protocolo_nfe"), "<null>");
    // Both logs gain the batch-status entry. After it, 101 gets the authorisation entry and 102 an
    // entry about a new batch-status query.
    const std::string situacao = logLine("Atualizando n\xFAmero da situa\xE7\xE3o do lote da NF-e");
    EXPECT_EQ(column(101, "tx_log_processo"),
              lote + "\r" + recibo + "\r" + consulta + "\r" + situacao + "\r" +
                  logLine("Atualizando informa\xE7\xF5\x65s da autoriza\xE7\xE3o da NF-e"));
    EXPECT_EQ(column(102, "tx_log_processo"),
              lote + "\r" + recibo + "\r" + consulta + "\r" + situacao + "\r" +
                  logLine("Gerada uma consulta da situa\xE7\xE3o do lote da NF-e"));

    EXPECT_TRUE(files(retorno).empty());
    // Eight files: the six from the first cycle plus the two "-pro-rec.xml" answers.
    EXPECT_EQ(files(ok).size(), 8u);
    EXPECT_TRUE(Installation::exists(ok + "351000000001201-pro-rec.xml"));
    EXPECT_TRUE(Installation::exists(ok + "351000000001202-pro-rec.xml"));
    EXPECT_EQ(files(erro), std::vector<std::string>{lotX});
    // A request under the same name as 102's first-cycle request is now left in Envio, while the
    // earlier copy stays in OK.
    EXPECT_EQ(files(envio), std::vector<std::string>{"351000000001202-ped-rec.xml"});
    // Three 5000 ms pauses in this cycle, against none in the first.
    EXPECT_EQ(inst.world.sleeper.pauses, (std::vector<int>{5000, 5000, 5000}));
    EXPECT_EQ(inst.world.dialogs.shown.size(), 1u);
    // iPedidosGerados reaches 3: two requests from the first cycle plus the new one for 102, which
    // shows the counters accumulate across cycles.
    EXPECT_EQ(frm.iConsultasNFe, 2);
    EXPECT_EQ(frm.iNFeAutorizada, 1);
    EXPECT_EQ(frm.iPedidosGerados, 3);
    EXPECT_EQ(labelsOf(view, {"lbConsultasNFe", "lblNFeAutorizada", "lblNFeErro", "lblConfirmacaoErro",
                              "lblChaveNFeErro", "lblPedidosGerados", "lblLotesProcessados"}),
              (std::map<std::string, std::string>{{"lbConsultasNFe", "2"},
                                                  {"lblNFeAutorizada", "1"},
                                                  {"lblNFeErro", "0"},
                                                  {"lblConfirmacaoErro", "0"},
                                                  {"lblChaveNFeErro", "0"},
                                                  {"lblPedidosGerados", "3"},
                                                  {"lblLotesProcessados", "3"}}));
    // The file-name label is cleared once the cycle has finished with its files.
    EXPECT_EQ(view.label("lblNomeArquivo"), "");
    EXPECT_TRUE(frm.Timer1.isActive());
    EXPECT_EQ(inst.world.app.quitRequests, 0);
}

// UniNFe writes its answers straight under their names: a cycle may meet a batch-number file
// before its batch number, or a protocol answer cut after the batch status. Either waits,
// unlogged and uncounted, and is handled whole on a later cycle.
TEST(CycleBatchEndToEnd, AnswersCaughtWhileBeingWrittenWaitForTheirEnd)
{
    // CycleRig supplies a seeded installation, the form and a recording view, along with accessors
    // for the Retorno, OK, Erro and Envio folders.
    CycleRig rig;
    std::vector<std::string> logged;
    // Every exception passed to the form's error logger is collected here, so the test can require
    // that a half-written file raises none.
    rig.frm.errorLogger = [&](const std::exception& e) { logged.push_back(e.what()); };
    const std::string key = answers::accessKey(1201, 12345678);
    // The row already has its receipt number, so the protocol answer can be matched without going
    // through the batch step first.
    rig.inst.db.execStatements(
        {"insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (101, 1201)",
         "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, "
         "id_ambiente_nfe, no_recibo_nfe) values (1, 101, 'NFe" +
             key + "', 12345678, 4, '351000000001201')"});
    answers::Protocol p;
    p.chNFe = key;
    const std::string lot = "NFe" + key + "-num-lot.xml", proRec = "351000000001201-pro-rec.xml";
    const std::string wholeLot = answers::numLot("420"),
                      wholeProRec = answers::retConsReci("351000000001201", "104", {p});
    // The batch file is cut just before "<NumeroLoteGerado>". If that tag were missing, find would
    // return npos and substr would keep the whole text, so the test depends on numLot writing the
    // tag.
    Installation::writeFile(rig.retorno() + lot, wholeLot.substr(0, wholeLot.find("<NumeroLoteGerado>")));
    // The protocol answer is cut just before its first "<protNFe", which leaves the batch status
    // present but no protocol.
    Installation::writeFile(rig.retorno() + proRec, wholeProRec.substr(0, wholeProRec.find("<protNFe")));

    rig.frm.Timer1Timer();

    // Both files stay in Retorno, untouched. The coalesce query turns the null batch number, batch
    // status and protocol into "0|0|", which proves the row was not written.
    EXPECT_TRUE(Installation::exists(rig.retorno() + lot));
    EXPECT_TRUE(Installation::exists(rig.retorno() + proRec));
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(rig.frm.iLotesProcessados + rig.frm.iLotesErro + rig.frm.iConsultasNFe + rig.frm.iNFeErro, 0);
    EXPECT_EQ(
        rig.inst.db.scalar("select coalesce(no_lote_nfe, 0) || '|' || coalesce(cd_st_lote_nfe, 0) || '|' || "
                           "coalesce(no_protocolo_nfe, '') from mov_nfe where id_nfe = 1"),
        "0|0|");

    // Only the protocol answer is completed; the batch file is left cut.
    Installation::writeFile(rig.retorno() + proRec, wholeProRec);
    rig.frm.Timer1Timer();

    // The completed answer is handled in full, while the still-cut batch file keeps waiting in
    // Retorno without raising an error.
    EXPECT_TRUE(Installation::exists(rig.ok() + proRec));
    EXPECT_EQ(rig.inst.db.scalar("select cd_st_nfe || '|' || no_protocolo_nfe from mov_nfe where id_nfe = 1"),
              "100|135260000123456");
    EXPECT_TRUE(Installation::exists(rig.retorno() + lot));
    EXPECT_TRUE(logged.empty());
}
