// The processing log of an NF-e, on a real database with the log as a text blob and as a
// long VARCHAR.
#include "cycle/UnPrincipal.h"
#include "support/Fakes.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test gets a fresh embedded database built from the schema file named by the parameter, and
// a main window whose IBD_Banco is connected to it before the test body runs.
class ProcessLogTest : public ::testing::TestWithParam<const char*> {
protected:
    ProcessLogTest() : db(DbForm::Embedded, GetParam()), services(world.services("", "")), frm(services)
    {
        frm.IBD_Banco.setConnectionString(db.connectionString());
        frm.IBD_Banco.open();
    }

    // A NULL log or a missing row both read as "<null>", so tests can tell "never written" apart
    // from an empty string.
    std::string logOf(int idNfe)
    {
        return db.scalar("select tx_log_processo from mov_nfe where id_nfe = " + std::to_string(idNfe))
            .value_or("<null>");
    }
    std::string stampOf(int idNfe)
    {
        return db.scalar("select dh_remessa_nfe from mov_nfe where id_nfe = " + std::to_string(idNfe))
            .value_or("<null>");
    }

    // Members are built in this order: services takes world's fakes and frm takes services, so
    // moving these fields would hand frm an unbuilt dependency.
    TestDatabase db;
    FakeWorld world;
    Services services;
    TfrmPrincipal frm;
};

}  // namespace

TEST_P(ProcessLogTest, FirstEventStampsAndSecondAppendsAfterACarriageReturn)
{
    db.exec("insert into mov_nfe (id_nfe, id_nf_comercio) values (7, 100)");

    frm.Pc_GravaLogProcessoNFe(100, "Atualizando número do lote da NFe");
    // The UTF-8 message is stored with one byte per accented letter, so "ú" becomes 0xFA; the time
    // is the fake clock's default.
    const std::string first = "12/12/2026 09:30:15 - Atualizando n\xFAmero do lote da NFe";
    EXPECT_EQ(logOf(7), first);
    EXPECT_EQ(stampOf(7), "2026-12-12 09:30:15");

    // Moving the fake clock shows that the second line takes the new time while dh_remessa_nfe
    // keeps the first one.
    world.clock.when = QDateTime(QDate(2027, 1, 2), QTime(23, 4, 5));
    frm.Pc_GravaLogProcessoNFe(100, "Atualizando número do recibo da NFe");
    EXPECT_EQ(logOf(7), first + "\r02/01/2027 23:04:05 - Atualizando n\xFAmero do recibo da NFe");
    EXPECT_EQ(stampOf(7), "2026-12-12 09:30:15");
}

TEST_P(ProcessLogTest, OnlyTheNewestRowOfTheInvoiceReceivesTheLine)
{
    // Invoice 100 has rows 9 and 7; only 9, the higher id_nfe, should change, and invoice 101 must
    // stay untouched.
    db.execStatements({
        "insert into mov_nfe (id_nfe, id_nf_comercio) values (9, 100)",
        "insert into mov_nfe (id_nfe, id_nf_comercio) values (7, 100)",
        "insert into mov_nfe (id_nfe, id_nf_comercio) values (12, 101)",
    });
    frm.Pc_GravaLogProcessoNFe(100, "Atualizando informações da autorização da NF-e");
    EXPECT_EQ(logOf(9), "12/12/2026 09:30:15 - Atualizando informa\xE7\xF5"
                        "es da autoriza\xE7\xE3o da NF-e");
    EXPECT_EQ(logOf(7), "<null>");
    EXPECT_EQ(stampOf(7), "<null>");
    EXPECT_EQ(logOf(12), "<null>");
}

TEST_P(ProcessLogTest, InvoiceWithoutRowChangesNothing)
{
    db.exec("insert into mov_nfe (id_nfe, id_nf_comercio, tx_log_processo) values (7, 100, 'x')");
    EXPECT_NO_THROW(frm.Pc_GravaLogProcessoNFe(555, "Atualizando número do lote da NFe"));
    EXPECT_EQ(logOf(7), "x");
    EXPECT_EQ(stampOf(7), "<null>");
}

TEST_P(ProcessLogTest, OldBytesAndQuotesAreKeptAsTheyAre)
{
    // An old log written by the ERP: two lines, a quote, UTF-8 bytes from an answer file.
    const std::string old = "01/01/2026 08:00:00 - Lote d'\xC3\xA1gua\r01/01/2026 08:00:01 - ''";
    // Quotes are doubled for the SQL literal, so d'água is inserted as d''água and read back
    // unchanged.
    std::string literal;
    for (const char c : old)
        literal += c == '\'' ? std::string("''") : std::string(1, c);
    // With dh_remessa_nfe already set, appending must not restamp it.
    db.exec("insert into mov_nfe (id_nfe, id_nf_comercio, dh_remessa_nfe, tx_log_processo) values "
            "(7, 100, '01.01.2026 08:00:00', '" +
            literal + "')");

    frm.Pc_GravaLogProcessoNFe(100, "Cliente d'Ávila");
    EXPECT_EQ(logOf(7), old + "\r12/12/2026 09:30:15 - Cliente d'\xC1vila");
    EXPECT_EQ(stampOf(7), "2026-01-01 08:00:00");
}

INSTANTIATE_TEST_SUITE_P(ProcessLog, ProcessLogTest,
                         ::testing::Values("erp-schema.sql", "erp-schema-variant.sql"), [](const auto& info) {
                             // The blob and varchar names match the two forms of tx_log_processo
                             // described in the file header.
                             return std::string(info.param) == "erp-schema.sql" ? "blob" : "varchar";
                         });
