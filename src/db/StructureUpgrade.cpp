#include "db/StructureUpgrade.h"

#include <exception>
#include <string>

namespace {

struct UpgradeColumn {
    const char* catalogueName;  // as the catalogue spells it
    const char* definition;     // what the alter statement adds
    const char* firstValue;     // the update that gives it its first value
};

const UpgradeColumn kColumns[] = {
    {"SCRIPT_RODADO", "script_rodado integer",
     " update tab_parametro a set a.script_rodado = (select max(a.no_log_atualizacao) from "
     "mov_log_atualizacao "
     "a) where a.script_rodado is null"},
    {"VERSAO_ERP", "VERSAO_ERP varchar(30)",
     " update tab_parametro a set a.VERSAO_ERP = 'Versao Inicial' where a.VERSAO_ERP is null"},
};

// The ERP's own catalogue test, blanks and all; only the column name varies.
std::string catalogueQuery(const char* column)
{
    return " sELECT r.* FROM RDB$RELATION_fields r" + std::string(16, ' ') + "where" + std::string(48, ' ') +
           "r.RDB$relation_name =" + "'TAB_PARAMETRO'" + " and  r.RDB$field_name = " + "'" + column + "'";
}

bool hasRows(db::Query& query, const std::string& sql)
{
    query.setSql(sql);
    query.open();
    const bool found = !query.eof();
    query.close();
    return found;
}

void upgradeColumn(db::Connection& banco, const UpgradeColumn& column)
{
    db::Transaction own(banco);
    db::Query query(banco, own);
    try {
        if (!hasRows(query, catalogueQuery(column.catalogueName))) {
            query.setSql(std::string("alter table tab_parametro add ") + column.definition);
            query.execSql();
            own.commit();  // the new column becomes usable
        }
        // A column left null by an earlier start that failed half-way gets its value now.
        if (hasRows(query, std::string("select first 1 1 from tab_parametro a where a.") +
                               column.catalogueName + " is null")) {
            query.setSql(column.firstValue);
            query.execSql();
        }
        own.commit();
    } catch (...) {
        try {
            own.rollback();
        } catch (const std::exception&) {
            // the first error is the one worth reporting
        }
        throw;
    }
}

}  // namespace

void Pc_AtualizaEstruturaBanco(db::Connection& Banco)
{
    std::exception_ptr firstError;
    for (const UpgradeColumn& column : kColumns) {
        try {
            upgradeColumn(Banco, column);
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}
