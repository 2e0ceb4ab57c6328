// The database layer against real Firebird databases: the embedded engine and, when the
// test run started one, a server on 127.0.0.1.
#include "db/Firebird.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>

using db::Connection;
using db::EIBInterBaseError;
using db::Query;
using db::Transaction;

namespace {

// Gives the readable suffix for parameterised test names, for example DbConnection/...Server.
const char* formName(DbForm form)
{
    return form == DbForm::Embedded ? "Embedded" : "Server";
}

// Strips only trailing blanks, the padding of CHAR columns; for example "204  " becomes "204".
// Leading blanks are kept.
std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// One fresh database per test, with the test's own connection and transaction on it.
class DbFixture {
protected:
    // Returns false only for the server form when no server is available, and the caller then
    // skips the test. Each call creates a fresh database from the schema file and opens the
    // fixture's connection to it.
    bool setUpDatabase(DbForm form, const std::string& schema)
    {
        if (form == DbForm::Server && !TestDatabase::serverAvailable())
            return false;
        db.emplace(form, schema);
        connection.setConnectionString(db->connectionString());
        connection.open();
        return true;
    }

    // Runs a statement on the test's connection; parameters as the caller binds them.
    Query& run(const std::string& sql)
    {
        // Sets the SQL text only. The caller chains its binds and then calls open or execSql to
        // run the statement.
        query.setSql(sql);
        return query;
    }

    // The id of this connection's attachment on the server, used to find it in the mon$ tables.
    std::string currentConnectionId()
    {
        // Leaves the query open on this one row, so the result is read straight away.
        run("select current_connection as id from rdb$database").open();
        return query.asString("id");
    }

    // The database is optional so that it is created only after the server check has passed.
    std::optional<TestDatabase> db;
    Connection connection;
    // Members are built in the order they are declared. The transaction needs the connection and
    // the query needs both, so this order has to stay.
    Transaction transaction{connection};
    Query query{connection, transaction};
};

// The skip message tells how to start the shared server and point the tests at it.
constexpr const char* kNoServer =
    "no Firebird server: run scripts/firebird-server.sh start and set MONITOR_FB_SERVER=127.0.0.1";

// --------------------------------------------------------------------------------------
// Connection, transaction and their failures, in both connection forms.

class DbConnection : public DbFixture, public ::testing::TestWithParam<DbForm> {
protected:
    void SetUp() override
    {
        if (!setUpDatabase(GetParam(), "erp-schema.sql"))
            GTEST_SKIP() << kNoServer;
    }
};

TEST_P(DbConnection, ClosesAndReopensWithTheSameTransaction)
{
    // Field names are looked up without regard to case: "n" is given in lowercase and read back as
    // "N".
    run("select count(*) as n from tab_parametro").open();
    EXPECT_EQ(query.asInt("N"), 0);
    // The first statement starts the transaction. No explicit start was called.
    EXPECT_TRUE(transaction.active());

    connection.close();
    EXPECT_FALSE(connection.connected());
    // Closing the connection also ends its transaction.
    EXPECT_FALSE(transaction.active());
    connection.close();  // harmless twice
    // Using a closed connection fails in the monitor's own layer with MonitorError, not with a
    // Firebird error.
    EXPECT_THROW(run("select 1 from rdb$database").open(), MonitorError);

    // Reopening lets the same transaction and query objects work again. The next statement
    // restarts the transaction.
    connection.open();
    run("select 1 as one from rdb$database").open();
    EXPECT_EQ(query.asString("ONE"), "1");
    EXPECT_TRUE(transaction.active());
}

TEST_P(DbConnection, FileThatIsNoDatabaseFailsWithFirebirdsText)
{
    const auto path = std::filesystem::path(db->folder()) / "notes.fdb";
    {
        // The text file is written and closed before the open attempt, because the stream is
        // released at the end of this block.
        std::ofstream notes(path);
        for (int line = 0; line < 2000; ++line)
            notes << "this is not a database, only some lines of text\n";
    }
    Connection other;
    const std::string prefix = GetParam() == DbForm::Server ? "127.0.0.1:" : "";
    other.setConnectionString(prefix + path.string());
    try {
        other.open();
        FAIL() << "opened a text file as a database";
    } catch (const EIBInterBaseError& e) {
        EXPECT_EQ(errorClassName(e), "EIBInterBaseError");
        EXPECT_NE(std::string(e.what()).find("is not a valid database"), std::string::npos) << e.what();
        // A refused database carries a non-zero Firebird error code but is not classed as a lock
        // conflict.
        EXPECT_NE(e.gdsCode(), 0);
        EXPECT_FALSE(e.isLockConflict());
    }
    EXPECT_FALSE(other.connected());
}

TEST_P(DbConnection, RowHeldByAnotherTransactionIsALockConflict)
{
    db->exec("insert into mov_nfe (id_nfe, id_nf_comercio) values (1, 10)");
    // The test's transaction stays open, so it holds the row until it commits.
    run("update mov_nfe set cd_st_nfe = 100 where id_nfe = 1").execSql();  // not committed

    // A second, independent connection takes the role of the ERP writing the same row.
    Connection erp;
    erp.setConnectionString(db->connectionString());
    erp.open();
    Transaction erpTransaction(erp);
    Query erpQuery(erp, erpTransaction);
    erpQuery.setSql("update mov_nfe set cd_st_nfe = 110 where id_nfe = 1");
    try {
        erpQuery.execSql();
        FAIL() << "the held row was updated";
    } catch (const EIBInterBaseError& e) {
        EXPECT_TRUE(e.isLockConflict()) << e.what();
        EXPECT_NE(std::string(e.what()).find("update conflicts with concurrent update"), std::string::npos)
            << e.what();
    }

    transaction.commit();
    // The retry is made in the same ERP transaction without restarting it.
    erpQuery.execSql();  // read committed: the row is free once the holder commits
    EXPECT_EQ(erpQuery.rowsAffected(), 1);
    erpTransaction.commit();
    // The scalar is read through the database's own connection, so it sees only committed data.
    EXPECT_EQ(db->scalar("select cd_st_nfe from mov_nfe where id_nfe = 1"), "110");
}

TEST_P(DbConnection, CommitEndsTheTransactionInTheServer)
{
    const std::string id = currentConnectionId();
    // Counts the transactions this attachment has open on the server, as the monitoring tables see
    // them.
    const std::string openTransactions =
        "select count(*) from mon$transactions where mon$attachment_id = " + id;
    EXPECT_EQ(db->scalar(openTransactions), "1");

    // commitRetaining commits but keeps the transaction open, so the count stays at 1.
    transaction.commitRetaining();
    EXPECT_TRUE(transaction.active());

    transaction.commit();
    EXPECT_FALSE(transaction.active());
    EXPECT_EQ(db->scalar(openTransactions), "0");

    // The statement " commit" is the same hard commit.
    run("insert into mov_log_atualizacao (no_log_atualizacao) values (7)").execSql();
    EXPECT_TRUE(transaction.active());
    // The leading blank matters: a statement " commit" is treated as the same hard commit, ending
    // the transaction.
    run(" commit").execSql();
    EXPECT_FALSE(transaction.active());
    EXPECT_EQ(db->scalar(openTransactions), "0");
    EXPECT_EQ(db->scalar("select max(no_log_atualizacao) from mov_log_atualizacao"), "7");

    // The next statement starts a new transaction and sees what others committed meanwhile.
    db->exec("insert into mov_log_atualizacao (no_log_atualizacao) values (8)");
    run("select max(no_log_atualizacao) as last_script from mov_log_atualizacao").open();
    // The value is 8, not 7: the new transaction sees the row that another connection committed
    // after the hard commit.
    EXPECT_EQ(query.asInt("last_script"), 8);
    EXPECT_TRUE(transaction.active());
}

TEST_P(DbConnection, BrokenConnectionClosesQuietlyAndReopens)
{
    const std::string id = currentConnectionId();
    // The test's own attachment is deleted through another connection, so the test's connection
    // breaks on the server side.
    db->exec("delete from mon$attachments where mon$attachment_id = " + id);

    EXPECT_THROW(run("select count(*) from cad_pessoa").open(), EIBInterBaseError);
    // Closing a broken connection does not throw, and afterwards the connection and its
    // transaction both read as inactive.
    connection.close();
    EXPECT_FALSE(connection.connected());
    EXPECT_FALSE(transaction.active());

    connection.open();
    run("select count(*) as n from cad_pessoa").open();
    EXPECT_EQ(query.asInt("n"), 0);
}

// The generator turns each parameter into its suffix, giving test names such as
// DbConnection/...Embedded.
INSTANTIATE_TEST_SUITE_P(DbForms, DbConnection, ::testing::Values(DbForm::Embedded, DbForm::Server),
                         [](const auto& info) { return std::string(formName(info.param)); });

TEST(DbConnectionErrors, FailedOpenCarriesFirebirdsText)
{
    const std::string network = "Unable to complete network request to host";
    struct Case {
        const char* connectionString;
        bool throughNetwork;
        // An empty expected text matches every message, because find("") returns 0. In that case
        // only the network check applies.
        const char* expected;  // part of the message
    };
    const Case cases[] = {
        // A server where nothing listens.
        {"127.0.0.1/3999:/tmp/nowhere.fdb", true, "Unable to complete network request to host \"127.0.0.1"},
        // A plain path goes to the embedded engine.
        {"/nonexistent/folder/BANCO.FDB", false, "/nonexistent/folder/BANCO.FDB"},
        // So does a Windows drive path (which this engine cannot open here): no host "C".
        {"C:\\ERP\\Dados\\BANCO.FDB", false, ""},
        // A one-letter server name is a server, not a drive.
        {"Z:C:\\ERP\\Dados\\BANCO.FDB", true, "Unable to complete network request to host \"Z\""},
    };
    for (const auto& c : cases) {
        Connection connection;
        connection.setConnectionString(c.connectionString);
        try {
            connection.open();
            // ADD_FAILURE, not FAIL, so that one case opening by mistake does not stop the
            // remaining cases.
            ADD_FAILURE() << "opened " << c.connectionString;
        } catch (const EIBInterBaseError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
            // The network text must appear exactly when the connection string names a host.
            EXPECT_EQ(message.find(network) != std::string::npos, c.throughNetwork) << message;
        }
        EXPECT_FALSE(connection.connected());
    }
}

// --------------------------------------------------------------------------------------
// Values in and out, in both forms and on both schema variants.

using ValuesParam = std::tuple<DbForm, const char*>;

class DbValues : public DbFixture, public ::testing::TestWithParam<ValuesParam> {
protected:
    void SetUp() override
    {
        if (!setUpDatabase(std::get<0>(GetParam()), std::get<1>(GetParam())))
            GTEST_SKIP() << kNoServer;
        // Seeds one invoice (10, number 1234) with two NF-e rows that share the numeric code
        // 12345678, plus option 5 of table 52 with code "100".
        db->execStatements({
            "insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (10, 1234)",
            "insert into mov_nfe (id_nfe, id_nf_comercio, no_cod_numerico_nfe) values (1, 10, 12345678)",
            "insert into mov_nfe (id_nfe, id_nf_comercio, no_cod_numerico_nfe) values (2, 10, 12345678)",
            "insert into tab_opcao_tabela (id_opcao_tabela, id_tabela, cd_opcao_tabela) values (5, 52, "
            "'100')",
        });
    }
    // True for the plain schema, whose processing log is a blob. The variant schema uses a long
    // VARCHAR instead.
    bool blobLog() const { return std::string(std::get<1>(GetParam())) == "erp-schema.sql"; }
};

TEST_P(DbValues, BareNumbersBindAsIntegersQuotedTextAsText)
{
    // nr_nota_fiscal = 000001234: a numeric comparison, whatever the zeros.
    run("select id_nf_comercio from mov_nf_comercio where nr_nota_fiscal = ?")
        .bindInt(std::stoll("000001234"))
        .open();
    ASSERT_EQ(query.recordCount(), 1u);
    EXPECT_EQ(query.asInt("ID_NF_COMERCIO"), 10);

    run("select n.id_nfe from mov_nfe n join mov_nf_comercio c on c.id_nf_comercio = n.id_nf_comercio"
        " where c.nr_nota_fiscal = ? and n.no_cod_numerico_nfe = ? order by n.id_nfe")
        .bindInt(1234)
        .bindInt(std::stoll("012345678"))
        .open();
    // Two rows match because both NF-e share invoice 10 and the code 12345678.
    EXPECT_EQ(query.recordCount(), 2u);

    // A bare number into a text column stores its digits; every row of the invoice changes.
    run("update mov_nfe set no_recibo_nfe = ?, no_lote_nfe = ? where id_nf_comercio = ?")
        .bindInt(123)
        .bindInt(310000000012345)
        .bindInt(10)
        .execSql();
    // Both NF-e rows belong to invoice 10, so the update touches two rows.
    EXPECT_EQ(query.rowsAffected(), 2);
    run("select no_recibo_nfe, no_lote_nfe from mov_nfe where id_nfe = 1").open();
    // no_recibo_nfe comes back blank-padded, so it is trimmed before the comparison.
    EXPECT_EQ(rtrim(query.asString("no_recibo_nfe")), "123");
    EXPECT_EQ(query.asString("no_lote_nfe"), "310000000012345");
    // The same stored text also reads as a whole number through asInt.
    EXPECT_EQ(query.asInt("no_lote_nfe"), 310000000012345);

    // Quoted text against a code column, VARCHAR or blank-padded CHAR alike.
    run("select id_opcao_tabela from tab_opcao_tabela where cd_opcao_tabela = ? and id_tabela = ?")
        .bindText("100")
        .bindInt(52)
        .open();
    ASSERT_EQ(query.recordCount(), 1u);
    EXPECT_EQ(query.asInt("id_opcao_tabela"), 5);

    // A code registered as bare digits is stored as its text.
    run("insert into tab_opcao_tabela (id_opcao_tabela, id_tabela, cd_opcao_tabela, ds_opcao_tabela)"
        " values (?, 52, ?, ?)")
        .bindInt(6)
        .bindInt(204)
        .bindText("Rejeicao: Duplicidade de NF-e")
        .execSql();
    run("select cd_opcao_tabela as cd from tab_opcao_tabela where id_opcao_tabela = 6").open();
    // The bare number 204 was stored as text and reads back "204" once its padding is trimmed.
    EXPECT_EQ(rtrim(query.asString("cd")), "204");
}

TEST_P(DbValues, BytesGoInAndComeOutUnchanged)
{
    const std::string windows1252 = "Autoriza\xE7\xE3o de uso \x96 \x93\x80\x94";
    const std::string utf8 = "Autorização de uso – “€”";
    // Every byte value from 1 to 255, with no zero byte, so the text holds 255 characters.
    std::string everyByte;
    for (int c = 1; c < 256; ++c)
        everyByte += static_cast<char>(c);

    // The code column's description gets only the two readable texts. The all-bytes text is sent
    // only to the log column below.
    for (const std::string& text : {windows1252, utf8}) {
        run("update tab_opcao_tabela set ds_opcao_tabela = ? where id_opcao_tabela = 5")
            .bindText(text)
            .execSql();
        run("select ds_opcao_tabela from tab_opcao_tabela where id_opcao_tabela = 5").open();
        EXPECT_EQ(rtrim(query.asString("ds_opcao_tabela")), text);
    }
    for (const std::string& text : {windows1252, utf8, everyByte}) {
        run("update mov_nfe set tx_log_processo = ? where id_nfe = 1").bindText(text).execSql();
        run("select tx_log_processo from mov_nfe where id_nfe = 1").open();
        // No trimming is done here: the log column must return exactly the bytes that were stored.
        EXPECT_EQ(query.asString("tx_log_processo"), text);
    }
}

TEST_P(DbValues, LongProcessingLogFitsItsColumn)
{
    // A blob log takes anything; the long VARCHAR variant up to its size.
    std::string log;
    // Plain schema: 40 × 1024 + 17 = 40977 bytes. Variant schema: 31000, up to the VARCHAR's size.
    const std::size_t size = blobLog() ? 40 * 1024 + 17 : 31000;
    // Lines are appended until the text reaches the size, and then the text is cut to exactly that
    // length.
    for (int line = 0; log.size() < size; ++line)
        log += "05/03/2024 06:07:08 - Atualizando n\xFAmero do lote da NFe " + std::to_string(line) + "\r";
    log.resize(size);

    run("update mov_nfe set tx_log_processo = ? where id_nfe = 2").bindText(log).execSql();
    // Committing first means the read runs in a new transaction and sees the stored value.
    transaction.commit();
    run("select tx_log_processo from mov_nfe where id_nfe = 2").open();
    // The size is checked first, so a truncated value shows up as a plain length difference.
    EXPECT_EQ(query.asString("tx_log_processo").size(), log.size());
    EXPECT_EQ(query.asString("tx_log_processo"), log);
}

TEST_P(DbValues, NullsAndDates)
{
    // Four parameters are set to NULL, and the timestamp is given as day.month.year text.
    run("update mov_nfe set no_protocolo_nfe = ?, dh_processa_nfe = ?, cd_st_nfe = ?, tx_log_processo = ?,"
        " dh_recebto_nfe = ? where id_nfe = 1")
        .bindNull()
        .bindNull()
        .bindNull()
        .bindNull()
        .bindText("05.03.2024 06:07:08")
        .execSql();
    run("select no_protocolo_nfe, dh_processa_nfe, cd_st_nfe, tx_log_processo, dh_recebto_nfe"
        " from mov_nfe where id_nfe = 1")
        .open();
    for (const char* field : {"no_protocolo_nfe", "dh_processa_nfe", "cd_st_nfe", "tx_log_processo"}) {
        EXPECT_TRUE(query.isNull(field)) << field;
        // A NULL field reads as an empty string and as 0, without throwing.
        EXPECT_EQ(query.asString(field), "") << field;
        EXPECT_EQ(query.asInt(field), 0) << field;
    }
    // The timestamp is read back in year-month-day order, to whole seconds.
    EXPECT_EQ(query.asString("dh_recebto_nfe"), "2024-03-05 06:07:08");
}

TEST_P(DbValues, ParameterCountMustMatch)
{
    // Only one of the two parameters is bound.
    run("update mov_nfe set cd_st_nfe = ? where id_nfe = ?").bindInt(100);
    try {
        query.execSql();
        FAIL() << "ran with a missing parameter";
    } catch (const MonitorError& e) {
        // The error names both counts, the expected one first.
        EXPECT_NE(std::string(e.what()).find("2 parameter(s) but 1"), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(DbSchemas, DbValues,
                         ::testing::Combine(::testing::Values(DbForm::Embedded, DbForm::Server),
                                            ::testing::Values("erp-schema.sql", "erp-schema-variant.sql")),
                         [](const auto& info) {
                             // Gives names such as EmbeddedPlain or ServerVariant, built from the
                             // form and the schema file.
                             return std::string(formName(std::get<0>(info.param))) +
                                    (std::string(std::get<1>(info.param)) == "erp-schema.sql" ? "Plain"
                                                                                              : "Variant");
                         });

// --------------------------------------------------------------------------------------
// How each column type reads as text; one embedded database for the whole suite.

class DbTypes : public ::testing::Test {
protected:
    // One embedded database is shared by every DbTypes test. It is created once and freed in
    // TearDownTestSuite.
    static void SetUpTestSuite() { database = new TestDatabase(DbForm::Embedded); }
    static void TearDownTestSuite()
    {
        delete database;
        database = nullptr;
    }
    // Each test still opens its own connection, transaction and query on the shared database.
    void SetUp() override
    {
        connection.setConnectionString(database->connectionString());
        connection.open();
    }
    static TestDatabase* database;
    Connection connection;
    Transaction transaction{connection};
    Query query{connection, transaction};
};
TestDatabase* DbTypes::database = nullptr;

TEST_F(DbTypes, EachTypeReadsAsText)
{
    struct Case {
        const char* expression;
        const char* text;
    };
    // CHAR keeps its padding, NUMERIC keeps its scale ("12.50"), and TIMESTAMP drops the fraction
    // of a second.
    const Case cases[] = {
        {"cast('ab' as char(4))", "ab  "},
        {"cast('ab' as varchar(10))", "ab"},
        {"cast(-7 as smallint)", "-7"},
        {"cast(2147483647 as integer)", "2147483647"},
        {"cast(310000000012345 as bigint)", "310000000012345"},
        {"cast(1234 as numeric(15,0))", "1234"},
        {"cast(12.5 as numeric(15,2))", "12.50"},
        {"cast(-0.05 as numeric(9,2))", "-0.05"},
        {"cast(1.5 as double precision)", "1.5"},
        {"cast('2024-03-05 06:07:08.123' as timestamp)", "2024-03-05 06:07:08"},
        {"cast('2024-03-05' as date)", "2024-03-05"},
        {"cast('06:07:08' as time)", "06:07:08"},
        {"true", "true"},
        {"false", "false"},
        {"cast('texto longo' as blob sub_type text)", "texto longo"},
    };
    for (const auto& c : cases) {
        query.setSql(std::string("select ") + c.expression + " as valor from rdb$database");
        query.open();
        EXPECT_EQ(query.asString("VALOR"), c.text) << c.expression;
        // Reading by column position 0 must give the same text as reading by name.
        EXPECT_EQ(query.asString(std::size_t{0}), c.text) << c.expression;
    }
}

TEST_F(DbTypes, WholeNumbersOnlyForAsInt)
{
    query.setSql("select ' 42 ' as padded, cast('123' as char(15)) as code, '12a' as mixed,"
                 " '' as empty_text, cast(9 as smallint) as small from rdb$database");
    query.open();
    // Blanks around digits are accepted, so " 42 " reads as 42.
    EXPECT_EQ(query.asInt("padded"), 42);
    // The CHAR(15) padding after "123" is accepted, and the field is found despite the mixed-case
    // name "Code".
    EXPECT_EQ(query.asInt("Code"), 123);
    EXPECT_EQ(query.asInt("SMALL"), 9);
    // Text that is not entirely digits, or is empty, throws EConvertError rather than reading as
    // 0.
    EXPECT_THROW(query.asInt("mixed"), EConvertError);
    EXPECT_THROW(query.asInt("empty_text"), EConvertError);
    // An unknown field name fails in the monitor's layer with MonitorError.
    EXPECT_THROW(query.asString("no_such_field"), MonitorError);
}

TEST_F(DbTypes, RowsAreWalkedInOrder)
{
    query.setSql("select rdb$relation_id as id from rdb$relations where rdb$relation_id < 3 order by 1");
    query.open();
    std::string seen;
    // The loop visits each row once, stopping when eof becomes true after the last next().
    for (; !query.eof(); query.next())
        seen += query.asString("id") + ";";
    EXPECT_EQ(seen, "0;1;2;");
    // first() moves the query back to the first row without running the query again.
    query.first();
    EXPECT_EQ(query.asString("id"), "0");

    query.setSql("select 1 as id from rdb$database where 1 = 0");
    query.open();
    EXPECT_TRUE(query.eof());
    // On an empty result, eof is true at once and the field reads as NULL.
    EXPECT_TRUE(query.isNull("id"));
}

}  // namespace
