// The structure upgrade of tab_parametro against real databases, in both forms and on both
// schema variants.
#include "db/Firebird.h"
#include "db/StructureUpgrade.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Param = std::tuple<DbForm, const char*>;

class StructureUpgrade : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override
    {
        if (std::get<0>(GetParam()) == DbForm::Server && !TestDatabase::serverAvailable())
            GTEST_SKIP() << "no Firebird server on 127.0.0.1 (scripts/firebird-server.sh start)";
        db = std::make_unique<TestDatabase>(std::get<0>(GetParam()), std::get<1>(GetParam()));
        db->exec("insert into tab_parametro (id_parametro, nm_caminho_raiz_nfe) values (1, '/nfe')");
    }

    bool hasColumn(const char* column)
    {
        return db->scalar(std::string("select count(*) from rdb$relation_fields where rdb$relation_name = "
                                      "'TAB_PARAMETRO' and rdb$field_name = '") +
                          column + "'") == "1";
    }

    // Runs the upgrade on a connection as the monitor has it at that point: attached, its
    // own transaction busy with the parameter row.
    void upgrade()
    {
        db::Connection banco;
        banco.setConnectionString(db->connectionString());
        banco.open();
        db::Transaction main(banco);
        db::Query parametro(banco, main);
        parametro.setSql("select nm_caminho_raiz_nfe from tab_parametro");
        parametro.open();
        try {
            Pc_AtualizaEstruturaBanco(banco);
        } catch (...) {
            banco.close();
            throw;
        }
        EXPECT_NO_THROW(main.commit());
        banco.close();
    }

    std::unique_ptr<TestDatabase> db;
};

TEST_P(StructureUpgrade, AddsAndFillsWhateverIsMissing)
{
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::optional<std::string> script, versao;
    };
    const Case cases[] = {
        {"without the columns", {}, "7", "Versao Inicial"},
        {"with script_rodado only",
         {"alter table tab_parametro add script_rodado integer",
          "update tab_parametro set script_rodado = 5"},
         "5",
         "Versao Inicial"},
        {"with VERSAO_ERP only",
         {"alter table tab_parametro add VERSAO_ERP varchar(30)",
          "update tab_parametro set VERSAO_ERP = 'ERP 2.1'"},
         "7",
         "ERP 2.1"},
        {"with both, filled",
         {"alter table tab_parametro add script_rodado integer",
          "alter table tab_parametro add VERSAO_ERP varchar(30)",
          "update tab_parametro set script_rodado = 5, VERSAO_ERP = 'ERP 2.1'"},
         "5",
         "ERP 2.1"},
        {"with both, left null by an earlier start",
         {"alter table tab_parametro add script_rodado integer",
          "alter table tab_parametro add VERSAO_ERP varchar(30)"},
         "7",
         "Versao Inicial"},
    };
    for (const auto& c : cases) {
        SetUp();
        db->execStatements({"insert into mov_log_atualizacao (no_log_atualizacao) values (3)",
                            "insert into mov_log_atualizacao (no_log_atualizacao) values (7)"});
        for (const auto& s : c.before)
            db->exec(s);
        ASSERT_NO_THROW(upgrade()) << c.name;
        EXPECT_TRUE(hasColumn("SCRIPT_RODADO")) << c.name;
        EXPECT_TRUE(hasColumn("VERSAO_ERP")) << c.name;
        EXPECT_EQ(db->scalar("select script_rodado from tab_parametro"), c.script) << c.name;
        EXPECT_EQ(db->scalar("select VERSAO_ERP from tab_parametro"), c.versao) << c.name;
        // A second start changes nothing.
        ASSERT_NO_THROW(upgrade()) << c.name;
        EXPECT_EQ(db->scalar("select script_rodado from tab_parametro"), c.script) << c.name;
        EXPECT_EQ(db->scalar("select VERSAO_ERP from tab_parametro"), c.versao) << c.name;
    }
}

TEST_P(StructureUpgrade, EmptyUpdateLogLeavesTheScriptNumberNull)
{
    upgrade();
    EXPECT_EQ(db->scalar("select script_rodado from tab_parametro"), std::nullopt);
    EXPECT_EQ(db->scalar("select VERSAO_ERP from tab_parametro"), "Versao Inicial");
}

// Without the update log the script number cannot be had: that column stays null and the
// error is raised, but the version column is added and filled all the same, and nothing
// is left pending on the monitor's connection.
TEST_P(StructureUpgrade, WithoutTheUpdateLogTheVersionIsStillFilled)
{
    db->exec("drop table mov_log_atualizacao");
    EXPECT_THROW(upgrade(), db::EIBInterBaseError);
    EXPECT_TRUE(hasColumn("SCRIPT_RODADO"));
    EXPECT_TRUE(hasColumn("VERSAO_ERP"));
    EXPECT_EQ(db->scalar("select script_rodado from tab_parametro"), std::nullopt);
    EXPECT_EQ(db->scalar("select VERSAO_ERP from tab_parametro"), "Versao Inicial");
    // The next start tries the script number again and fails the same way, nothing more.
    EXPECT_THROW(upgrade(), db::EIBInterBaseError);
    EXPECT_EQ(db->scalar("select VERSAO_ERP from tab_parametro"), "Versao Inicial");
}

INSTANTIATE_TEST_SUITE_P(FormsAndSchemas, StructureUpgrade,
                         ::testing::Combine(::testing::Values(DbForm::Embedded, DbForm::Server),
                                            ::testing::Values("erp-schema.sql", "erp-schema-variant.sql")));

}  // namespace
