// Answers written to hurt: every value a kind reads replaced by SQL text, quotes, huge or
// binary values, numbers beyond 64 bits, impossible dates; names with blanks, accents, ".."
// and 255 characters. Whatever the value, the monitor keeps running, the file ends in OK or
// Erro or waits in Retorno, and nothing but the intended columns of the intended row changes.
#include "db/Firebird.h"
#include "kind_event_answers.h"
#include "support/CycleRig.h"
#include "support/ProcessFigures.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <functional>
#include <set>

namespace {

// ---- the whole database, row by row -------------------------------------------------------
using Row = std::vector<std::optional<std::string>>;
using Snapshot = std::map<std::string, std::vector<Row>>;  // by table; first column first

// Reads every user table through a connection of its own, opened on the test database's connection
// string. It lists the table names first, then reads each table's column count and all its rows
// ordered by the first column, keeping SQL NULL as std::nullopt. A table with no rows gets no
// entry in the map.
Snapshot snapshot(TestDatabase& database)
{
    db::Connection connection;
    connection.setConnectionString(database.connectionString());
    connection.open();
    db::Transaction transaction(connection);
    db::Query query(connection, transaction);
    // System tables (nonzero rdb$system_flag) and views (which carry view BLR) are left out. trim
    // drops the blank padding Firebird keeps in its names.
    query.setSql("select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
                 "and rdb$view_blr is null order by 1");
    query.open();
    std::vector<std::string> tables;
    for (; !query.eof(); query.next())
        tables.push_back(query.asString(std::size_t{0}));
    query.close();
    Snapshot out;
    for (const std::string& table : tables) {
        query.setSql("select count(*) from rdb$relation_fields where rdb$relation_name = '" + table + "'");
        query.open();
        // The column count is needed because each row is read by index. count(*) comes back as
        // text and is parsed with stoll.
        const auto columns = static_cast<std::size_t>(std::stoll(query.asString(std::size_t{0})));
        query.close();
        // "order by 1" keeps both snapshots' rows in the same order, which the row-by-row equality
        // in runAndCheck relies on.
        query.setSql("select * from " + table + " order by 1");
        query.open();
        for (; !query.eof(); query.next()) {
            Row row;
            for (std::size_t i = 0; i < columns; ++i)
                row.push_back(query.isNull(i) ? std::nullopt : std::optional<std::string>(query.asString(i)));
            out[table].push_back(row);
        }
        query.close();
    }
    connection.close();
    return out;
}

// Asks for the column at position 0, 1, 2 and so on until a position has no row, so names[c]
// matches column c of "select *". A gap in the positions would end the list early.
std::vector<std::string> columnNames(TestDatabase& database, const std::string& table)
{
    std::vector<std::string> names;
    for (int i = 0;; ++i) {
        const auto name = database.scalar("select trim(rdb$field_name) from rdb$relation_fields where "
                                          "rdb$relation_name = '" +
                                          table + "' and rdb$field_position = " + std::to_string(i));
        if (!name)
            return names;
        names.push_back(*name);
    }
}

// The columns a kind may write: on the row of this table whose first column is key.
struct Intended {
    // Both compare as text: the table as the catalogue reports it, e.g. "MOV_NFE", and the key as
    // the first column's text, e.g. "103".
    std::string table, key;
    std::set<std::string> columns;
};

// Every change between before and after that no Intended allows; new status-catalogue rows
// (ID_TABELA 52) are the kinds' own registrations; the process log stamps the first send.
std::vector<std::string> unintendedChanges(TestDatabase& database, const Snapshot& before,
                                           const Snapshot& after, const std::vector<Intended>& intended)
{
    // Rows are compared whole. A row in before but not in after is gone, and one in after but not
    // in before is added. A gone row whose first column reappears among the added rows counts as
    // that row changed, and each differing column is reported unless an Intended for this table
    // and key lists it. For example, MOV_NFE row 103 gaining CD_ST_NFE passes for the protocol
    // family, while the same change on decoy row 900 is reported.
    std::vector<std::string> out;
    for (const auto& [table, rowsAfter] : after) {
        // A table absent from before counts as empty there, so all its rows come out as added.
        const std::vector<Row>& rowsBefore = before.count(table) ? before.at(table) : std::vector<Row>{};
        std::vector<Row> gone, added;
        for (const Row& r : rowsBefore)
            if (std::find(rowsAfter.begin(), rowsAfter.end(), r) == rowsAfter.end())
                gone.push_back(r);
        for (const Row& r : rowsAfter)
            if (std::find(rowsBefore.begin(), rowsBefore.end(), r) == rowsBefore.end())
                added.push_back(r);
        const std::vector<std::string> names = columnNames(database, table);
        for (const Row& was : gone) {
            const auto now =
                std::find_if(added.begin(), added.end(), [&](const Row& r) { return r[0] == was[0]; });
            // No added row shares the key, so the row is reported as removed.
            if (now == added.end()) {
                out.push_back(table + " row " + was[0].value_or("<null>") + " removed");
                continue;
            }
            // When several Intended entries name the same table and key, the last one listed is
            // used.
            const Intended* allowed = nullptr;
            for (const Intended& i : intended)
                if (i.table == table && was[0] == i.key)
                    allowed = &i;
            for (std::size_t c = 0; c < was.size(); ++c)
                if (was[c] != (*now)[c] && (!allowed || !allowed->columns.count(names[c])))
                    out.push_back(table + " row " + was[0].value_or("<null>") + " column " + names[c]);
            // Taking the matched row out of added keeps it from being reported as a new row below.
            added.erase(now);
        }
        // What is left are new rows. Only rows of TAB_OPCAO_TABELA whose third column is "52"
        // pass.
        for (const Row& r : added)
            if (!(table == "TAB_OPCAO_TABELA" && r[2] == "52"))
                out.push_back(table + " row " + r[0].value_or("<null>") + " added");
    }
    return out;
}

// ---- hostile values -------------------------------------------------------------------------
struct Hostile {
    const char* what;
    std::string value;
};

std::vector<Hostile> hostileValues()
{
    // Each value replaces one field at a time. The two values just past 64 bits sit one beyond the
    // largest and one below the smallest signed 64-bit number. The byte strings built with an
    // explicit length keep their embedded NUL and what follows it, which a plain C string would
    // cut off.
    return {
        {"SQL text", "'; delete from mov_nfe; --"},
        {"quotes", "O'Brien \"aspas\" '' \\' <&amp;>"},
        {"10,000 digits", std::string(10000, '9')},
        {"10,000 letters", std::string(10000, 'x')},
        {"control bytes", std::string("1\x01\x02\x1b\x7f\t\r0", 8)},
        {"a NUL byte", std::string("13\0"
                                   "5",
                                   4)},
        {"invalid UTF-8", "\xC3\x28\xFF\xFE\x80"},
        {"digits beyond 64 bits", "123456789012345678901234567890"},
        {"just beyond 64 bits", "9223372036854775808"},
        {"below the smallest 64-bit number", "-9223372036854775809"},
        {"an impossible date", "2026-02-30T25:61:00"},
        {"an impossible date with zone", "2026-13-45T09:30:00-99:99"},
        {"empty", ""},
    };
}

// A kind family: how to build its answer with one value replaced, its seed rows, the file's
// name and what it may change.
struct Family {
    const char* kind;
    // Statements run on the test database before the first snapshot.
    std::vector<std::string> seed;
    std::string fileName;
    std::vector<std::string> fields;
    // Called with ("", "") it replaces nothing and gives the plain answer.
    std::function<std::string(const std::string& field, const std::string& value)> answer;
    std::vector<Intended> intended;
};

// Builds two inserts sharing one id: the commercial invoice with its number, and the mov_nfe row
// linked to it with an access key built from nNF and cNF. extraColumns and extraValues are spliced
// in as given, so each must start with ", ".
std::vector<std::string> invoiceRows(int id, long long nNF, long long cNF,
                                     const std::string& extraColumns = "",
                                     const std::string& extraValues = "")
{
    return {"insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (" + std::to_string(id) +
                ", " + std::to_string(nNF) + ")",
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, "
            "id_ambiente_nfe" +
                extraColumns + ") values (" + std::to_string(id) + ", " + std::to_string(id) + ", 'NFe" +
                answers::accessKey(nNF, cNF) + "', " + std::to_string(cNF) + ", 4" + extraValues + ")"};
}

// A decoy beside each seeded invoice: the row a misread key or an injected statement would hit.
std::vector<std::string> decoy()
{
    // Row 900 has its own number and numeric code, hence its own access key, and its status and
    // protocol are already filled. Any write to it shows up as a change that no family allows.
    return invoiceRows(900, 1900, 99999999, ", cd_st_nfe, no_protocolo_nfe", ", 100, '135260000000900'");
}

// Appends b's statements after a's, so seeds run in the order written.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Family protocolFamily()
{
    // The key and receipt number are those seeded on row 103, so the plain answer finds that row.
    // Only MOV_NFE row 103 may change, and only in the listed columns.
    const std::string key = answers::accessKey(1303, 33333333);
    return {"protocol",
            invoiceRows(103, 1303, 33333333, ", no_recibo_nfe", ", '351000000001303'") + decoy(),
            "351000000001303-pro-rec.xml",
            {"nRec", "tpAmb", "batch cStat", "chNFe", "dhRecbto", "nProt", "cStat", "xMotivo", "digVal"},
            [key](const std::string& field, const std::string& v) {
                answers::Protocol p;
                // Unless chNFe is the field under test, the protocol carries row 103's key.
                p.chNFe = field == "chNFe" ? v : key;
                if (field == "dhRecbto")
                    p.dhRecbto = v;
                if (field == "nProt")
                    p.nProt = v;
                if (field == "cStat")
                    p.cStat = v;
                if (field == "xMotivo")
                    p.xMotivo = v;
                if (field == "digVal")
                    p.digVal = v;
                // The receipt number, the batch status and the environment keep their plain values
                // unless one of them is the field under test.
                return answers::retConsReci(field == "nRec" ? v : "351000000001303",
                                            field == "batch cStat" ? v : "104", {p}, true,
                                            field == "tpAmb" ? v : "2");
            },
            {{"MOV_NFE",
              "103",
              {"CD_ST_LOTE_NFE", "NO_PROTOCOLO_NFE", "DH_PROCESSA_NFE", "CD_ST_NFE", "TX_LOG_PROCESSO",
               "DH_REMESSA_NFE"}}}};
}

// Works on a copy of e and replaces the one named field. A name it does not know, "" included,
// leaves e unchanged.
answers::EventResult withField(answers::EventResult e, const std::string& field, const std::string& v)
{
    if (field == "chNFe")
        e.chNFe = v;
    if (field == "cStat")
        e.cStat = v;
    if (field == "xMotivo")
        e.xMotivo = v;
    if (field == "tpEvento")
        e.tpEvento = v;
    if (field == "nSeqEvento")
        e.nSeqEvento = v;
    if (field == "dhRegEvento")
        e.dhRegEvento = v;
    if (field == "nProt")
        e.nProt = v;
    return e;
}

// Shared by the cancellation and correction families, which are both answered with retEnvEvento.
const std::vector<std::string> kEventFields = {"batch cStat", "chNFe",      "cStat",       "xMotivo",
                                               "tpEvento",    "nSeqEvento", "dhRegEvento", "nProt"};

Family cancellationFamily()
{
    // Row 105 is seeded with lot status, status and protocol already filled, and the file is named
    // by answers::cancellationFile for its key.
    const std::string key = answers::accessKey(1306, 66666666);
    return {
        "cancellation",
        invoiceRows(105, 1306, 66666666, ", cd_st_lote_nfe, cd_st_nfe, no_protocolo_nfe",
                    ", 104, 100, '135260000123456'") +
            decoy(),
        answers::cancellationFile(key),
        kEventFields,
        [key](const std::string& field, const std::string& v) {
            return answers::retEnvEvento({withField(answers::cancellation(key), field, v)},
                                         field == "batch cStat" ? v : "128");
        },
        {{"MOV_NFE",
          "105",
          {"CD_ST_CANCEL_NFE", "DH_CANCEL_NFE", "NO_PROT_CANCEL_NFE", "TX_LOG_PROCESSO", "DH_REMESSA_NFE"}}}};
}

Family correctionFamily()
{
    // Invoice 104 has letters 1 and 2, and decoy invoice 900 has its own letter 1. The answer is
    // for sequence "1" on invoice 104, so only letter row 1 and the log columns of MOV_NFE 104 may
    // change. Letter row 3 is the row that a lookup by sequence alone would also match.
    const std::string key = answers::accessKey(1304, 44444444);
    return {"correction letter",
            invoiceRows(104, 1304, 44444444) + decoy() +
                std::vector<std::string>{"insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, "
                                         "no_sequencial) values (1, 104, 1)",
                                         "insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, "
                                         "no_sequencial) values (2, 104, 2)",
                                         "insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, "
                                         "no_sequencial) values (3, 900, "
                                         "1)"},
            key + "-01-ret-env-cce.xml",
            kEventFields,
            [key](const std::string& field, const std::string& v) {
                const auto letter =
                    answers::correctionLetter(key, "1", "135260000088888", "2026-12-12T09:45:00-03:00");
                return answers::retEnvEvento({withField(letter, field, v)},
                                             field == "batch cStat" ? v : "128");
            },
            {{"MOV_NFE_CORRECAO", "1", {"CD_ST_CORRECAO", "DH_AUTORIZACAO", "NO_PROTOCOLO", "DS_MOTIVO"}},
             {"MOV_NFE", "104", {"TX_LOG_PROCESSO", "DH_REMESSA_NFE"}}}};
}

Family voidingFamily()
{
    // Row 1 holds the identifier the answer and file are named after. Row 2, for numbers 511 to
    // 520, must stay as seeded.
    const std::string id = answers::voidingId(500, 510);
    return {"number voiding",
            {"insert into mov_nfe_inutil (id_nfe_inutil, cd_identificador) values (1, '" + id + "')",
             "insert into mov_nfe_inutil (id_nfe_inutil, cd_identificador) values (2, '" +
                 answers::voidingId(511, 520) + "')"},
            id + "-inu.xml",
            {"cStat", "xMotivo", "dhRecbto", "nProt"},
            [](const std::string& field, const std::string& v) {
                answers::Voiding voiding;
                if (field == "cStat")
                    voiding.cStat = v;
                if (field == "xMotivo")
                    voiding.xMotivo = v;
                if (field == "dhRecbto")
                    voiding.dhRecbto = v;
                if (field == "nProt")
                    voiding.nProt = v;
                return answers::retInutNFe(voiding);
            },
            {{"MOV_NFE_INUTIL", "1", {"CD_RESPOSTA", "DH_PROCESSAMENTO", "NO_PROTOCOLO", "DS_RESPOSTA"}}}};
}

struct HostileRig : CycleRig {
    // Errors handed to errorLogger are kept in logged. The seed runs and before is taken here,
    // ahead of any tick.
    explicit HostileRig(const Family& family)
    {
        frm.errorLogger = [this](const std::exception& e) { logged.push_back(e.what()); };
        inst.db.execStatements(family.seed);
        before = snapshot(inst.db);
    }
    // Looks in OK, then Erro, then Retorno, and gives "gone" when the name is in none of them.
    std::string whereIs(const std::string& name) const
    {
        if (Installation::exists(ok() + name))
            return "ok";
        if (Installation::exists(erro() + name))
            return "erro";
        if (Installation::exists(retorno() + name))
            return "retorno";
        return "gone";
    }
    std::vector<std::string> logged;
    Snapshot before;
};

// Two runs over one file; what every hostile case must show, whatever the value.
std::string runAndCheck(const Family& family, const std::string& name, const std::string& bytes)
{
    // Each call builds a new rig, so each case is seeded and snapshotted on its own. The file goes
    // into Retorno and the timer handler is then called twice.
    HostileRig rig(family);
    Installation::writeFile(rig.retorno() + name, bytes);
    rig.frm.Timer1Timer();
    rig.frm.Timer1Timer();
    EXPECT_TRUE(rig.frm.Timer1.isActive()) << "the monitor keeps running";
    EXPECT_TRUE(rig.frm.IBD_Banco.connected());
    EXPECT_EQ(rig.inst.world.app.quitRequests, 0);
    // A failing case prints the last message logged.
    EXPECT_LE(rig.logged.size(), 1u) << "one log block at most: "
                                     << (rig.logged.empty() ? "" : rig.logged.back());
    const Snapshot after = snapshot(rig.inst.db);
    const std::string where = rig.whereIs(name);
    EXPECT_NE(where, "gone");
    const auto changes = unintendedChanges(rig.inst.db, rig.before, after,
                                           where == "retorno" ? std::vector<Intended>{} : family.intended);
    for (const std::string& c : changes)
        ADD_FAILURE() << "unintended change: " << c;
    if (where == "retorno") {
        // Nothing written for a file that did not move, apart from the status catalogue.
        for (const auto& [table, rows] : after)
            if (table != "TAB_OPCAO_TABELA") {
                EXPECT_EQ(rows, rig.before.at(table)) << table;
            }
    }
    return where;
}

std::vector<Family> families()
{
    return {protocolFamily(), cancellationFamily(), correctionFamily(), voidingFamily()};
}

TEST(HostileAnswers, EveryValueOfEveryKindChangesOnlyItsOwnColumns)
{
    // Four families with 9, 8, 8 and 4 fields, times 13 hostile values, make 29 × 13 = 377 runs.
    // Each run only has to pass runAndCheck, wherever the file ends up.
    int tried = 0;
    for (const Family& family : families()) {
        // The answer as SEFAZ sends it must itself pass and write something: the table is about
        // the values, not a seed that never matches.
        {
            SCOPED_TRACE(std::string(family.kind) + ": the plain answer");
            EXPECT_EQ(runAndCheck(family, family.fileName, family.answer("", "")), "ok");
        }
        for (const std::string& field : family.fields)
            for (const Hostile& h : hostileValues()) {
                SCOPED_TRACE(std::string(family.kind) + ", " + field + ": " + h.what);
                runAndCheck(family, family.fileName, family.answer(field, h.value));
                ++tried;
            }
    }
    // Records the count in the test report.
    RecordProperty("hostile_values_tried", tried);
}

TEST(HostileAnswers, OddFileNamesEndInErroOrWait)
{
    int tried = 0;
    for (const Family& family : families()) {
        const std::string plain = family.answer("", "");
        // stem is the name up to its first '-', and suffix is the rest. For the protocol family,
        // "351000000001303-pro-rec.xml" gives the 12-character suffix "-pro-rec.xml", so the
        // 255-character name holds 243 sevens and the blank goes after "35100".
        const std::string suffix = family.fileName.substr(family.fileName.find('-'));
        const std::string stem = family.fileName.substr(0, family.fileName.find('-'));
        const std::vector<std::pair<const char*, std::string>> names = {
            {"a blank", stem.substr(0, 5) + " " + stem.substr(5) + suffix},
            {"an accent", "\xC3\xA7" + stem + suffix},
            {"dots", ".." + suffix},
            {"dots in the stem", stem.substr(0, 3) + ".." + stem.substr(3) + suffix},
            {"SQL text", "'; delete from mov_nfe; --" + suffix},
            {"255 characters", std::string(255 - suffix.size(), '7') + suffix},
            {"invalid UTF-8", "\xFF\xFE" + stem + suffix},
        };
        for (const auto& [what, name] : names) {
            SCOPED_TRACE(std::string(family.kind) + ", a name with " + what);
            // Each odd name carries the plain answer, so the name is the only hostile part.
            runAndCheck(family, name, plain);
            ++tried;
        }
    }
    RecordProperty("hostile_names_tried", tried);
}

// ru_maxrss is the process's peak resident size, in kilobytes on Linux. Because it is a peak it
// never falls, so a difference shows only how far a call pushed it above earlier peaks.
long maxResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(HostileAnswers, AHundredMegabyteProtocolOnOneLineEndsOrWaitsWithoutCopiesOfIt)
{
    const Family family = protocolFamily();
    HostileRig rig(family);
    const std::string path = rig.retorno() + family.fileName;
    {
        // Written in pieces: the test itself never holds it.
        const std::string whole = family.answer("xMotivo", "@");
        const auto cut = whole.find('@');
        std::ofstream out(path, std::ios::binary);
        out << whole.substr(0, cut);
        // 100 chunks of 1 << 20 = 1,048,576 bytes write 104,857,600 'x' characters into xMotivo,
        // all on one line.
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 100; ++i)
            out << chunk;
        out << whole.substr(cut + 1);
    }
    const long residentBefore = maxResidentKb();
    // Only a single tick runs here.
    rig.frm.Timer1Timer();
    // Kilobytes divided by 1024 give megabytes.
    const long grownMb = (maxResidentKb() - residentBefore) / 1024;
    EXPECT_TRUE(rig.frm.Timer1.isActive());
    EXPECT_LE(rig.logged.size(), 1u);
    const std::string where = rig.whereIs(family.fileName);
    EXPECT_TRUE(where == "ok" || where == "erro" || where == "retorno") << where;
    // One copy of the line while it is searched is the reader's price; several are not. (Under
    // AddressSanitizer freed blocks stay quarantined: the peak says nothing there.)
    if (!kUnderAddressSanitizer) {
        // A limit of 250 MB leaves room for about two copies of the 100 MB value. Three copies
        // would already need 300 MB.
        EXPECT_LT(grownMb, 250) << "the peak grew by " << grownMb << " MB for a 100 MB file";
    }
    // Unlike runAndCheck, family.intended applies here wherever the file ends up, Retorno
    // included.
    const auto changes = unintendedChanges(rig.inst.db, rig.before, snapshot(rig.inst.db), family.intended);
    for (const std::string& c : changes)
        ADD_FAILURE() << "unintended change: " << c;
}

}  // namespace
