#pragma once
// A fresh ERP database for one test, built from a schema script of tests/fixtures, in a
// folder of its own that goes away with it.
//
// Embedded: a plain file path, opened in-process by the embedded engine.
// Server:   "127.0.0.1:<path>", through the Firebird server that scripts/firebird-server.sh
//           starts (the test run sets MONITOR_FB_SERVER when it did), or "<server>:<path>"
//           through another one (a test's own server, "127.0.0.1/3062").
#include <optional>
#include <string>
#include <vector>

enum class DbForm { Embedded, Server };

class TestDatabase {
public:
    explicit TestDatabase(DbForm form = DbForm::Embedded, const std::string& schema = "erp-schema.sql",
                          const std::string& server = "127.0.0.1");
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // True when a Firebird server for the Server form is running.
    static bool serverAvailable();
    // Full path of a file in tests/fixtures.
    static std::string fixture(const std::string& name);
    // The statements of a script: separated by ';' at a line end; "--" lines are comments.
    static std::vector<std::string> splitScript(const std::string& text);

    DbForm form() const { return form_; }
    const std::string& connectionString() const { return connectionString_; }
    const std::string& folder() const { return folder_; }  // the database's own temp folder

    // Each of these attaches, runs, commits and detaches: nothing stays attached between
    // calls, so the code under test (or another process) may open the file freely.
    void runScript(const std::string& path);
    void exec(const std::string& sql);
    void execStatements(const std::vector<std::string>& statements);
    // First column of the first row; nullopt for a null value or no row at all.
    std::optional<std::string> scalar(const std::string& sql);

private:
    DbForm form_;
    std::string folder_;
    std::string file_;
    std::string connectionString_;
};
