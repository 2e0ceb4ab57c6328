// One file must not stop the monitor: a row the ERP holds locked, answers that are garbage,
// huge, cut short, oddly named or gone before they are read.
#include "kind_answers.h"
#include "platform/FileTimes.h"
#include "support/CycleRig.h"

#include <QDir>
#include <gtest/gtest.h>

#include <chrono>

namespace {

struct BadInputRig : CycleRig {
    BadInputRig()
    {
        frm.errorLogger = [this](const std::exception& e) { logged.push_back(e.what()); };
        inst.db.execStatements({
            "insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (101, 1201)",
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, "
            "id_ambiente_nfe) values (1, 101, 'NFe" +
                answers::accessKey(1201, 12345678) + "', 12345678, 4)",
        });
    }
    std::string lot() const { return "NFe" + answers::accessKey(1201, 12345678) + "-num-lot.xml"; }
    void putBatchWithReceipt()
    {
        Installation::writeFile(retorno() + lot(), answers::numLot("420"));
        answers::Receipt r;
        r.nRec = "351000000001201";
        Installation::writeFile(retorno() + "000000000000420-rec.xml", answers::receipt(r));
    }
    std::vector<std::string> logged;
};

TEST(CycleBadInput, ARowLockedByTheErpLeavesTheFileForTheNextRun)
{
    BadInputRig rig;
    rig.putBatchWithReceipt();

    // The ERP holds the invoice's NF-e row in an open transaction of its own.
    db::Connection erp;
    erp.setConnectionString(rig.inst.db.connectionString());
    erp.open();
    db::Transaction erpTx(erp);
    db::Query hold(erp, erpTx);
    hold.setSql("update mov_nfe set id_ambiente_nfe = 4 where id_nf_comercio = 101");
    hold.execSql();

    rig.frm.Timer1Timer();
    rig.frm.Timer1Timer();

    EXPECT_TRUE(Installation::exists(rig.retorno() + rig.lot()));
    EXPECT_TRUE(rig.frm.Timer1.isActive()) << "the monitor keeps running";
    EXPECT_TRUE(rig.frm.IBD_Banco.connected());
    ASSERT_EQ(rig.logged.size(), 1u) << "logged once, not every 5 s";
    EXPECT_NE(rig.logged[0].find("update conflicts with concurrent update"), std::string::npos)
        << rig.logged[0];
    EXPECT_EQ(rig.inst.db.scalar("select no_lote_nfe from mov_nfe where id_nfe = 1"), std::nullopt);
    EXPECT_EQ(rig.frm.iLotesProcessados, 0) << "counted when handled, not at each try";

    // Once the ERP lets go, the next run handles the file.
    erpTx.commit();
    rig.frm.Timer1Timer();
    EXPECT_TRUE(Installation::exists(rig.ok() + rig.lot()));
    EXPECT_EQ(rig.inst.db.scalar("select no_lote_nfe from mov_nfe where id_nfe = 1"), "420");
    EXPECT_EQ(rig.frm.iLotesProcessados, 1);
}

TEST(CycleBadInput, AReceiptThatCannotBeStoredYetKeepsItsBatchFileBesideIt)
{
    BadInputRig rig;
    Installation::writeFile(rig.retorno() + rig.lot(), answers::numLot("420"));
    answers::Receipt r;
    r.nRec = "351000000001201";

    // The receipt arrives during the wait, while the ERP happens to hold the invoice's row.
    db::Connection erp;
    erp.setConnectionString(rig.inst.db.connectionString());
    erp.open();
    db::Transaction erpTx(erp);
    db::Query hold(erp, erpTx);
    rig.inst.world.sleeper.onSleep = [&](int) {
        if (Installation::exists(rig.retorno() + "000000000000420-rec.xml"))
            return;
        Installation::writeFile(rig.retorno() + "000000000000420-rec.xml", answers::receipt(r));
        hold.setSql("update mov_nfe set id_ambiente_nfe = 4 where id_nf_comercio = 101");
        hold.execSql();
    };
    rig.frm.Timer1Timer();

    // Not a batch in OK and an orphan receipt in Erro: both wait for the next run.
    EXPECT_TRUE(Installation::exists(rig.retorno() + rig.lot()));
    EXPECT_TRUE(Installation::exists(rig.retorno() + "000000000000420-rec.xml"));
    EXPECT_EQ(rig.frm.iSolicitacaoInconsistente, 0);
    EXPECT_EQ(rig.logged.size(), 1u);

    erpTx.commit();
    rig.frm.Timer1Timer();
    EXPECT_TRUE(Installation::exists(rig.ok() + rig.lot()));
    EXPECT_TRUE(Installation::exists(rig.ok() + "000000000000420-rec.xml"));
    EXPECT_TRUE(Installation::exists(rig.ok() + "351000000001201-ped-rec.xml"));
    EXPECT_EQ(rig.inst.db.scalar("select no_recibo_nfe from mov_nfe where id_nfe = 1"), "351000000001201");
    EXPECT_EQ(rig.frm.iLotesProcessados, 1);
    EXPECT_EQ(rig.frm.iPedidosGerados, 1);
}

TEST(CycleBadInput, AReceiptQueryThatCannotBeWrittenIsAnErrorOfTheCycle)
{
    BadInputRig rig;
    rig.putBatchWithReceipt();
    // Something that is not a file stands where the query goes.
    QDir().mkpath(QString::fromStdString(rig.ok() + "351000000001201-ped-rec.xml"));
    rig.frm.Timer1Timer();
    EXPECT_FALSE(rig.frm.Timer1.isActive()) << "stopped until \"Reiniciar\", as any cycle error";
    ASSERT_EQ(rig.logged.size(), 1u);
    EXPECT_NE(rig.logged[0].find("351000000001201-ped-rec.xml"), std::string::npos);
}

TEST(CycleBadInput, GarbageHugeTruncatedAndOddlyNamedFilesNeverStopTheMonitor)
{
    struct Case {
        const char* what;
        std::string name, bytes;
        enum { ToErro, StaysInRetorno, Waits } outcome;
        bool old = false;  // last written ten minutes ago
    };
    const std::string key = answers::accessKey(1201, 12345678);
    std::string garbage(4096, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 131 + 7) % 256);
    const Case cases[] = {
        {"binary garbage", "NFe" + key + "-num-lot.xml", garbage, Case::ToErro},
        {"a 10 MB single line", "NFe" + key + "-num-lot.xml", std::string(10 * 1024 * 1024, 'x'),
         Case::ToErro},
        // Still being written: it waits, unlogged; left so for long, it is handled as it stands.
        {"cut short", "NFe" + key + "-num-lot.xml",
         "<?xml version=\"1.0\"?>\r\n<DadosLoteNfe>\r\n<NumeroLoteGerado>42", Case::Waits},
        {"cut short long ago", "NFe" + key + "-num-lot.xml",
         "<?xml version=\"1.0\"?>\r\n<DadosLoteNfe>\r\n<NumeroLoteGerado>42", Case::ToErro, true},
        {"letters where the batch number goes", "NFe" + key + "-num-lot.xml", answers::numLot("4x2"),
         Case::StaysInRetorno},
        // Shifted by the blank or the accent's bytes, the name carries another invoice
        // number: one the ERP does not have.
        {"a blank in the name", "NFe " + key + "-num-lot.xml", answers::numLot("420"), Case::ToErro},
        {"an accent in the name", "NFe\xC3\xA7" + key + "-num-lot.xml", answers::numLot("420"), Case::ToErro},
        {"too short a name", "NFe123-num-lot.xml", answers::numLot("420"), Case::StaysInRetorno},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BadInputRig rig;
        Installation::writeFile(rig.retorno() + c.name, c.bytes);
        if (c.old)
            platform::setLastWriteTime(rig.retorno() + c.name,
                                       std::chrono::system_clock::now() - std::chrono::minutes(10));
        rig.frm.Timer1Timer();
        rig.frm.Timer1Timer();
        EXPECT_TRUE(rig.frm.Timer1.isActive());
        EXPECT_TRUE(rig.frm.IBD_Banco.connected());
        if (c.outcome == Case::ToErro) {
            EXPECT_TRUE(Installation::exists(rig.erro() + c.name));
            EXPECT_EQ(rig.frm.iLotesErro, 1);
        } else {
            EXPECT_TRUE(Installation::exists(rig.retorno() + c.name));
            EXPECT_EQ(rig.logged.size(), c.outcome == Case::Waits ? 0u : 1u);
            EXPECT_EQ(rig.frm.iLotesProcessados, 0) << "nothing counted for a file that waits";
        }
    }
}

TEST(CycleBadInput, AFileWaitingInOneCompanyDoesNotHoldBackTheSameNameInAnother)
{
    BadInputRig rig;
    // Batch numbers are per company: both folders get a "000000000000420-pro-rec.xml".
    const std::string keyFilial = answers::accessKey(77, 45678901, kCnpjFilial);
    rig.inst.db.execStatements({
        "insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (201, 77)",
        "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, "
        "id_ambiente_nfe) values (2, 201, 'NFe" +
            keyFilial + "', 45678901, 4)",
    });
    const std::string name = "000000000000420-pro-rec.xml";
    // The head office's answer is still being written: no batch status yet.
    Installation::writeFile(
        rig.retorno() + name,
        "<retEnviNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>");
    answers::Protocol authorised;
    authorised.chNFe = keyFilial;
    Installation::writeFile(rig.retorno(kCnpjFilial) + name, answers::retEnviSync(authorised));

    rig.frm.Timer1Timer();

    EXPECT_TRUE(Installation::exists(rig.retorno() + name));
    EXPECT_TRUE(Installation::exists(rig.ok(kCnpjFilial) + name));
    EXPECT_EQ(rig.inst.db.scalar("select cd_st_nfe from mov_nfe where id_nfe = 2"), "100");
}

TEST(CycleBadInput, AFileGoneBetweenListingAndReadingIsPassedOver)
{
    BadInputRig rig;
    rig.putBatchWithReceipt();
    // The events pumped after the listing are where UniNFe (or a user) can remove it.
    rig.inst.world.app.onProcessEvents = [&] {
        if (rig.frm.FileListBox1.count() > 0 && rig.frm.FileListBox1.contains(rig.lot()))
            QFile::remove(QString::fromStdString(rig.retorno() + rig.lot()));
    };
    rig.frm.Timer1Timer();
    EXPECT_TRUE(rig.frm.Timer1.isActive());
    EXPECT_TRUE(rig.frm.IBD_Banco.connected());
    EXPECT_TRUE(rig.logged.empty());
    EXPECT_EQ(rig.frm.iLotesProcessados, 0);
}

}  // namespace
