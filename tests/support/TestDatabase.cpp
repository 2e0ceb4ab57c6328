/*
 * Creates a throwaway Firebird database in a fresh temp folder, turns forced writes off and runs a
 * schema script into it. Any failure during that drops the database, deletes the folder and
 * rethrows. Each later helper opens its own db::Connection, works inside one transaction and
 * closes it, so no attachment outlives a call. housekeeping uses the Firebird interfaces directly,
 * and the destructor uses it to drop the database before removing its folder.
 */
#include "support/TestDatabase.h"

#include "db/Firebird.h"

#include <firebird/Interface.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// create_directory returns false for a folder that already exists, so the loop draws again until
// it makes a new one. No two databases share a folder.
std::string uniqueFolder()
{
    static std::mt19937_64 random{std::random_device{}()};
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        const fs::path candidate = base / ("monitor-db-" + std::to_string(random() % 1000000000ULL));
        if (fs::create_directory(candidate))
            return candidate.string();
    }
}

// For example, "  a b \r" gives "a b", and a string of only whitespace gives "".
std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Attaches with the client directly, for what the monitor itself never does to a
// database: switch forced writes off, drop it.
enum class Housekeeping { AsyncWrites, Drop };

// CheckStatusWrapper collects errors instead of throwing, so every failure just leaves done false.
// The attachment is released here only when detach or drop failed; a successful detach or drop
// releases it.
bool housekeeping(const std::string& connectionString, Housekeeping what) noexcept
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    IStatus* raw = master->getStatus();
    CheckStatusWrapper status(raw);
    bool done = false;
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    if (dpb && status.isEmpty()) {
        dpb->insertString(&status, isc_dpb_user_name, db::kDefaultUser);
        dpb->insertString(&status, isc_dpb_password, db::kDefaultPassword);
        // Forced writes are set through the attach parameters, and the setting stays with the
        // database after detach.
        if (what == Housekeeping::AsyncWrites)
            dpb->insertInt(&status, isc_dpb_force_write, 0);
        IProvider* provider = master->getDispatcher();
        IAttachment* attachment = provider->attachDatabase(
            &status, connectionString.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        if (attachment && status.isEmpty()) {
            if (what == Housekeeping::Drop)
                attachment->dropDatabase(&status);
            else
                attachment->detach(&status);
            done = status.isEmpty();
            if (!done)
                attachment->release();
        }
        provider->release();
    }
    if (dpb)
        dpb->dispose();
    // The status is disposed last because the builder, provider and attachment calls all wrote
    // into it.
    raw->dispose();
    return done;
}

}  // namespace

TestDatabase::TestDatabase(DbForm form, const std::string& schema, const std::string& server)
    : form_(form), folder_(uniqueFolder())
{
    file_ = (fs::path(folder_) / "erp.fdb").string();
    if (form_ == DbForm::Server) {
        // The server runs as its own user and creates the file itself.
        fs::permissions(folder_, fs::perms::all);
        connectionString_ = server + ":" + file_;
    } else {
        connectionString_ = file_;
    }
    try {
        db::Connection::createDatabase(connectionString_);
        // Throw-away databases: no flush to disk at every commit.
        housekeeping(connectionString_, Housekeeping::AsyncWrites);
        runScript(fixture(schema));
    } catch (...) {
        housekeeping(connectionString_, Housekeeping::Drop);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        throw;
    }
}

TestDatabase::~TestDatabase()
{
    // The drop comes first, so the engine has let go of the file before the folder is removed.
    housekeeping(connectionString_, Housekeeping::Drop);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

bool TestDatabase::serverAvailable()
{
    // An unset or empty variable both count as no server.
    const char* server = std::getenv("MONITOR_FB_SERVER");
    return server && *server;
}

std::string TestDatabase::fixture(const std::string& name)
{
    return (fs::path(MONITOR_FIXTURES_DIR) / name).string();
}

// A statement ends only when a trimmed line ends with ';'. Blank lines and lines starting with
// "--" are skipped, even inside a statement. For example, "create table t (a int);\n-- x\ninsert
// into t values (1);" gives two statements without their semicolons. Text left after the last ';'
// becomes one more statement.
std::vector<std::string> TestDatabase::splitScript(const std::string& text)
{
    std::vector<std::string> statements;
    std::istringstream lines(text);
    std::string line, current;
    while (std::getline(lines, line)) {
        const std::string t = trimmed(line);
        if (t.empty() || t.rfind("--", 0) == 0)
            continue;
        current += line;
        current += '\n';
        if (t.back() == ';') {
            // current ends with ';' here, so after trimming, pop_back removes exactly that
            // semicolon.
            current = trimmed(current);
            current.pop_back();
            statements.push_back(current);
            current.clear();
        }
    }
    if (!trimmed(current).empty())
        statements.push_back(trimmed(current));
    return statements;
}

void TestDatabase::runScript(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Throws before anything is attached. In the constructor this triggers the drop and cleanup.
    if (!in)
        throw std::runtime_error("cannot read the script " + path);
    std::ostringstream text;
    text << in.rdbuf();
    execStatements(splitScript(text.str()));
}

// All statements share one connection. Each is committed before the next runs, so statements that
// ran before a failing one stay committed.
void TestDatabase::execStatements(const std::vector<std::string>& statements)
{
    db::Connection connection;
    connection.setConnectionString(connectionString_);
    connection.open();
    db::Transaction transaction(connection);
    db::Query query(connection, transaction);
    for (const auto& sql : statements) {
        query.setSql(sql);
        query.execSql();
        transaction.commit();  // table definitions must be committed before use
    }
    connection.close();
}

void TestDatabase::exec(const std::string& sql)
{
    execStatements({sql});
}

std::optional<std::string> TestDatabase::scalar(const std::string& sql)
{
    db::Connection connection;
    connection.setConnectionString(connectionString_);
    connection.open();
    db::Transaction transaction(connection);
    db::Query query(connection, transaction);
    query.setSql(sql);
    query.open();
    std::optional<std::string> value;
    // Only the first row is read.
    if (!query.eof() && !query.isNull(std::size_t{0}))
        value = query.asString(std::size_t{0});
    connection.close();
    return value;
}
