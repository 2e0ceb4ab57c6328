#pragma once
// The ERP database through the Firebird client's object-oriented API.
//
// Connection (the main window's IBD_Banco), Transaction (IBT_Banco: read committed, record
// versions, no wait, write) and Query. A query prepares, runs and reads its statement in
// one go: open() fetches every row into memory and releases the cursor and the statement
// at once, so no Firebird object outlives a call and a hard commit never cuts a result
// that is still being walked.
//
// Values are bound as parameters ('?' in the statement text), never spliced into it:
// bindInt for what the statement would write as bare digits, bindText for quoted text,
// bindNull for the bare word null. No connection character set is named: text bytes go in
// and come out unchanged.
#include "errors/Errors.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {

// Errors reported by the Firebird client. The message is Firebird's own interpreted text,
// since the fatal-error rules look for "Error reading data", "unprepared dynamic SQL" and
// "Unable to complete network request to host" in it. A lost connection is told by its
// codes, whatever the text (see connectionLost).
class EIBInterBaseError : public MonitorError {
public:
    EIBInterBaseError(const std::string& message, long sqlCode, long gdsCode, std::vector<long> gdsCodes = {})
        : MonitorError(message), sqlCode_(sqlCode), gdsCode_(gdsCode), gdsCodes_(std::move(gdsCodes))
    {
    }
    const char* className() const noexcept override { return "EIBInterBaseError"; }
    long sqlCode() const noexcept { return sqlCode_; }
    long gdsCode() const noexcept { return gdsCode_; }  // first isc_ code of the status
    // Every isc_ code of the status, in order (the first one included).
    const std::vector<long>& gdsCodes() const noexcept { return gdsCodes_; }
    // A lock conflict with another transaction (the ERP holding the row): Firebird's
    // "lock conflict on no wait transaction", "update conflicts with concurrent update",
    // "deadlock".
    bool isLockConflict() const noexcept;
    // A bound value that does not fit its column or type: "arithmetic exception, numeric
    // overflow, or string truncation", "conversion error from string".
    bool isValueMisfit() const noexcept;
    // The connection is gone. Over TCP the client says "Error reading data from the
    // connection." at the first call after the server went away, "Error writing data to the
    // connection." at every later one, "connection shutdown" when the database or the
    // attachment was shut down, and "Unable to complete network request to host" when it
    // cannot reach the server at all.
    bool connectionLost() const noexcept override;

private:
    long sqlCode_;
    long gdsCode_;
    std::vector<long> gdsCodes_;
};

inline constexpr const char* kDefaultUser = "sysdba";
inline constexpr const char* kDefaultPassword = "qorvandel";

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // "host:path" reaches a Firebird server; a plain path opens the file with the embedded
    // engine.
    void setConnectionString(std::string connectionString);
    const std::string& connectionString() const { return connectionString_; }

    void open(const std::string& user = kDefaultUser,
              const std::string& password = kDefaultPassword);  // throws EIBInterBaseError
    // Commits what is pending and detaches. Never throws: a connection that is already
    // broken is simply dropped.
    void close() noexcept;
    bool connected() const noexcept;

    // Creates an empty database (default character set NONE) and leaves it closed.
    static void createDatabase(const std::string& connectionString, const std::string& user = kDefaultUser,
                               const std::string& password = kDefaultPassword);

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::string connectionString_;
    std::unique_ptr<Impl> impl_;
};

class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Connection& connection() { return connection_; }
    void start();  // no-op when active
    bool active() const noexcept;
    void commit();           // hard commit; the next statement starts a new transaction
    void commitRetaining();  // commit, keep the transaction context open
    void rollback();

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    Connection& connection_;
    std::unique_ptr<Impl> impl_;
};

class Query {
public:
    Query(Connection& connection, Transaction& transaction);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Sets the statement text; closes the result and clears the bound parameters.
    void setSql(std::string sql);
    const std::string& sql() const { return sql_; }

    // Parameters, in the order of the '?' marks.
    Query& bindText(std::string_view bytes);
    Query& bindInt(std::int64_t value);
    Query& bindNull();
    void clearParams();

    // Runs a select (starting the transaction when needed) and fetches every row.
    void open();
    // Runs a statement that returns no rows.
    void execSql();
    // Rows affected by the last execSql (updates, deletes, inserts).
    std::int64_t rowsAffected() const { return rowsAffected_; }
    void close();  // drops the fetched rows

    bool active() const { return active_; }
    bool eof() const;
    void next();
    void first();
    std::size_t recordCount() const { return rows_.size(); }

    // Fields of the current row by name, without regard to case. A name that the result
    // does not have throws MonitorError.
    bool isNull(std::string_view field) const;
    std::string asString(std::string_view field) const;  // empty for null
    std::int64_t asInt(std::string_view field) const;    // 0 for null; EConvertError when not a whole number
    // Field by position (0-based), for "the first column".
    bool isNull(std::size_t index) const;
    std::string asString(std::size_t index) const;

private:
    struct Param {
        enum Kind { Text, Int, Null } kind;
        std::string text;
        std::int64_t integer = 0;
    };
    struct Field {
        std::string name;      // alias, upper case as Firebird gives it
        bool numeric = false;  // integer kinds (scale 0)
    };
    using Row = std::vector<std::optional<std::string>>;

    std::size_t fieldIndex(std::string_view field) const;
    const std::optional<std::string>& cell(std::size_t index) const;
    void run(bool wantRows);

    Connection& connection_;
    Transaction& transaction_;
    std::string sql_;
    std::vector<Param> params_;
    std::vector<Field> fields_;
    std::vector<Row> rows_;
    std::size_t current_ = 0;
    bool active_ = false;
    std::int64_t rowsAffected_ = 0;
};

}  // namespace db
