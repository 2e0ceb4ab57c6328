/*
 * Wraps the Firebird client's object API for the monitor as a connection, its transactions and
 * text-only queries. Connection attaches through the master interface's dispatcher and keeps a
 * list of its live Transaction impls, so that close() can end each one before detaching and its
 * destructor can cut their back-pointers. A Transaction starts its handle lazily, on the first
 * statement a Query runs, and commit or rollback drops the handle so the next statement starts a
 * fresh one. Query collects positional parameters after setSql, and run() prepares, builds an
 * input message from them, fetches every row into optional text cells, then frees the statement.
 * Every client failure passes through raise() as an EIBInterBaseError, and DatabaseCalls counts
 * statements and transaction ends.
 */
#include "db/Firebird.h"

#include "db/DatabaseCalls.h"
#include "platform/Blank.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

namespace db {

using namespace Firebird;

// ---------------------------------------------------------------------------------------
// Client plumbing: the master interface, one status per call sequence, owning pointers.

namespace {

IMaster* master()
{
    // A function-local static is initialised once, even with concurrent first calls, so every
    // caller shares one master interface.
    static IMaster* const instance = fb_get_master_interface();
    return instance;
}

IUtil* util()
{
    return master()->getUtilInterface();
}

// Firebird's own error vector turned into our exception: the interpreted text as the
// client formats it, the SQL code and every isc_ code.
[[noreturn]] void raise(CheckStatusWrapper& status)
{
    // The buffer is zeroed and formatStatus gets one byte less than its size, so the text always
    // keeps a terminating zero.
    char text[8192] = {};
    util()->formatStatus(text, sizeof text - 1, &status);
    std::string message(text);
    // The client's formatted text ends in line breaks, which are stripped so the message fits on
    // one line.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();

    const ISC_STATUS* vector = status.getErrors();
    std::vector<long> codes;
    // The status vector is a run of (kind, argument) pairs ending at isc_arg_end, except
    // isc_arg_cstring, which carries a length and a pointer and so takes three slots. Each
    // isc_arg_gds argument is collected, e.g. a vector holding isc_arg_gds with isc_lock_conflict
    // and then isc_arg_end yields codes {isc_lock_conflict}.
    for (std::size_t i = 0; vector[i] != isc_arg_end;) {
        const ISC_STATUS kind = vector[i];
        if (kind == isc_arg_gds)
            codes.push_back(static_cast<long>(vector[i + 1]));
        i += kind == isc_arg_cstring ? 3 : 2;
    }
    const long sqlCode = isc_sqlcode(vector);
    // The first gds code is kept apart from the full list; with no gds entry it is 0.
    const long first = codes.empty() ? 0 : codes.front();
    throw EIBInterBaseError(message.empty() ? "Unknown Firebird error" : message, sqlCode, first,
                            std::move(codes));
}

// One IStatus per sequence of calls, wrapped in CheckStatusWrapper so client calls record errors
// instead of throwing; check() after each call turns a recorded error into EIBInterBaseError, and
// clear() resets it before the next attempt.
class Status {
public:
    Status() : raw_(master()->getStatus()), wrapper_(raw_) {}
    ~Status() { raw_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    CheckStatusWrapper* get() { return &wrapper_; }
    // Only the errors bit counts as a failure; a status that holds only warnings passes.
    bool failed() const { return (wrapper_.getState() & IStatus::STATE_ERRORS) != 0; }
    void check()
    {
        if (failed())
            raise(wrapper_);
    }
    void clear() { wrapper_.init(); }

private:
    IStatus* raw_;
    CheckStatusWrapper wrapper_;
};

// Releaser fits reference-counted interfaces (attachments, statements, blobs), Disposer fits
// objects that are disposed instead, such as the XPB builder.
struct Releaser {
    template <class T>
    void operator()(T* p) const
    {
        p->release();
    }
};
struct Disposer {
    template <class T>
    void operator()(T* p) const
    {
        p->dispose();
    }
};
// Owns one reference. Calls that end an object (free, close, commit, detach) release it
// on success: the owner then lets go with .release().
template <class T>
using Ref = std::unique_ptr<T, Releaser>;
template <class T>
using DisposeRef = std::unique_ptr<T, Disposer>;

// "host:path" goes through a server; a plain path (no colon, a leading slash or a Windows
// drive such as C:\) opens the file with the embedded engine.
bool isPlainPath(const std::string& connectionString)
{
    const auto colon = connectionString.find(':');
    if (colon == std::string::npos)
        return true;
    if (!connectionString.empty() && (connectionString[0] == '/' || connectionString[0] == '\\'))
        return true;
    // "C:\..." is a drive; "X:C:\..." is the server X.
    return colon == 1 && std::isalpha(static_cast<unsigned char>(connectionString[0])) &&
           connectionString.size() > 2 && (connectionString[2] == '\\' || connectionString[2] == '/');
}

DisposeRef<IXpbBuilder> makeDpb(Status& status, const std::string& connectionString, const std::string& user,
                                const std::string& password)
{
    DisposeRef<IXpbBuilder> dpb(util()->getXpbBuilder(status.get(), IXpbBuilder::DPB, nullptr, 0));
    status.check();
    dpb->insertString(status.get(), isc_dpb_user_name, user.c_str());
    status.check();
    dpb->insertString(status.get(), isc_dpb_password, password.c_str());
    status.check();
    if (isPlainPath(connectionString)) {
        // A plain path names the embedded engine provider, so the dispatcher opens the file
        // in-process instead of trying a network server.
        dpb->insertString(status.get(), isc_dpb_config, "Providers=Engine12");
        status.check();
    }
    return dpb;
}

bool sameName(std::string_view a, std::string_view b)
{
    // A case-insensitive comparison, ASCII only, so asString("id_nf_comercio") finds the alias
    // ID_NF_COMERCIO that the server reports.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// memcpy reads a value from any offset of a message buffer without alignment or aliasing concerns.
template <class T>
T load(const unsigned char* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <class T>
void store(unsigned char* p, const T& value)
{
    std::memcpy(p, &value, sizeof value);
}

// An integer with its scale as decimal text: 1234 scale -2 is "12.34".
std::string scaledText(std::int64_t value, int scale)
{
    const bool negative = value < 0;
    // Negating through uint64 gives the magnitude even for the most negative int64, which has no
    // positive int64.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (scale > 0) {
        // A positive scale multiplies by powers of ten by appending zeros; a zero stays "0"
        // instead of turning into "00".
        if (magnitude != 0)
            digits.append(static_cast<std::size_t>(scale), '0');
    } else if (scale < 0) {
        const auto fraction = static_cast<std::size_t>(-scale);
        // Pads so at least one digit is left before the point: 5 with scale -2 becomes "005", then
        // "0.05"; -1234 with scale -2 becomes "-12.34".
        if (digits.size() <= fraction)
            digits.insert(0, fraction - digits.size() + 1, '0');
        digits.insert(digits.size() - fraction, 1, '.');
    }
    return negative ? "-" + digits : digits;
}

std::string dateText(ISC_DATE date)
{
    unsigned year = 0, month = 0, day = 0;
    util()->decodeDate(date, &year, &month, &day);
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", year, month, day);
    return text;
}

std::string timeText(ISC_TIME time)
{
    unsigned hours = 0, minutes = 0, seconds = 0, fractions = 0;
    util()->decodeTime(time, &hours, &minutes, &seconds, &fractions);
    char text[16];
    // Fractions of a second are decoded but not shown: a time reads as hh:mm:ss.
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", hours, minutes, seconds);
    return text;
}

std::string floatText(double value, int digits)
{
    char text[64];
    // %g with 7 significant digits for FLOAT and 15 for DOUBLE, so the text shows no spurious
    // binary digits.
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

// Whole content of a blob.
std::string readBlob(Status& status, IAttachment* attachment, ITransaction* transaction, ISC_QUAD id)
{
    Ref<IBlob> blob(attachment->openBlob(status.get(), transaction, &id, 0, nullptr));
    status.check();
    std::string bytes;
    char chunk[32768];
    // getSegment returns RESULT_SEGMENT when the chunk held only part of a segment and RESULT_OK
    // for a whole one; both are appended, and any other result (no more data) ends the loop.
    for (;;) {
        unsigned length = 0;
        const int result = blob->getSegment(status.get(), sizeof chunk, chunk, &length);
        status.check();
        if (result != IStatus::RESULT_OK && result != IStatus::RESULT_SEGMENT)
            break;
        bytes.append(chunk, length);
    }
    blob->close(status.get());
    status.check();
    (void)blob.release();
    return bytes;
}

ISC_QUAD writeBlob(Status& status, IAttachment* attachment, ITransaction* transaction, std::string_view bytes)
{
    ISC_QUAD id{};
    Ref<IBlob> blob(attachment->createBlob(status.get(), transaction, &id, 0, nullptr));
    status.check();
    // Bytes go in pieces of at most 32767; an empty string still creates an empty blob and returns
    // its id.
    constexpr std::size_t kSegment = 32767;
    for (std::size_t at = 0; at < bytes.size(); at += kSegment) {
        const auto length = static_cast<unsigned>(std::min(kSegment, bytes.size() - at));
        blob->putSegment(status.get(), length, bytes.data() + at);
        status.check();
    }
    blob->close(status.get());
    status.check();
    (void)blob.release();
    return id;
}

constexpr std::size_t kMaxVarying = 32765;  // longest VARCHAR Firebird accepts

}  // namespace

// ---------------------------------------------------------------------------------------
// Errors

bool EIBInterBaseError::isLockConflict() const noexcept
{
    // A conflict may appear as the first code or anywhere deeper in the vector, so both are
    // checked.
    auto conflict = [](long code) {
        return code == isc_lock_conflict || code == isc_update_conflict || code == isc_deadlock;
    };
    return conflict(gdsCode_) || std::any_of(gdsCodes_.begin(), gdsCodes_.end(), conflict);
}

bool EIBInterBaseError::isValueMisfit() const noexcept
{
    auto misfit = [](long code) {
        return code == isc_arith_except || code == isc_string_truncation || code == isc_convert_error;
    };
    return misfit(gdsCode_) || std::any_of(gdsCodes_.begin(), gdsCodes_.end(), misfit);
}

bool EIBInterBaseError::connectionLost() const noexcept
{
    auto lost = [](long code) {
        switch (code) {
        case isc_network_error:        // "Unable to complete network request to host"
        case isc_net_read_err:         // "Error reading data from the connection."
        case isc_net_write_err:        // "Error writing data to the connection."
        case isc_lost_db_connection:   // "connection lost to database"
        case isc_conn_lost:            // "Connection lost to pipe server" (a local connection)
        case isc_att_shutdown:         // "connection shutdown"
        case isc_shutdown:             // "database ... shutdown"
        case isc_shutinprog:           // "database ... shutdown in progress"
        case isc_net_server_shutdown:  // "... server is shutdown"
            return true;
        default: return false;
        }
    };
    return lost(gdsCode_) || std::any_of(gdsCodes_.begin(), gdsCodes_.end(), lost);
}

// ---------------------------------------------------------------------------------------
// Connection and transaction state

struct Transaction::Impl {
    Connection::Impl* owner = nullptr;  // null once the connection object is gone
    ITransaction* handle = nullptr;     // null when no transaction is running

    // Ends the transaction without reporting anything: commit, else roll back, else drop.
    void endQuietly() noexcept
    {
        // Used where no exception may leave (destructors, close): a failed commit falls back to
        // rollback, and a failed rollback only drops the local reference; in every case the handle
        // is forgotten.
        if (!handle)
            return;
        Status status;
        handle->commit(status.get());
        if (status.failed()) {
            status.clear();
            handle->rollback(status.get());
            if (status.failed())
                handle->release();
        }
        handle = nullptr;
    }
};

struct Connection::Impl {
    // Null while detached; connected() reads exactly this.
    IAttachment* attachment = nullptr;
    // Filled by each Transaction constructor and emptied by its destructor, so close() can reach
    // every transaction still running.
    std::vector<Transaction::Impl*> transactions;
};

Connection::Connection() : impl_(std::make_unique<Impl>()) {}

Connection::~Connection()
{
    // close() ends the transactions while their impls are still registered; only then is each
    // back-pointer cut, so a Transaction that outlives the connection does not touch the list.
    close();
    for (auto* transaction : impl_->transactions)
        transaction->owner = nullptr;
}

void Connection::setConnectionString(std::string connectionString)
{
    connectionString_ = std::move(connectionString);
}

bool Connection::connected() const noexcept
{
    return impl_->attachment != nullptr;
}

void Connection::open(const std::string& user, const std::string& password)
{
    // Already attached: a second open, even with other credentials, keeps the existing attachment.
    if (impl_->attachment)
        return;
    Status status;
    auto dpb = makeDpb(status, connectionString_, user, password);
    const unsigned length = dpb->getBufferLength(status.get());
    status.check();
    const unsigned char* buffer = dpb->getBuffer(status.get());
    status.check();
    // The dispatcher routes the attach to the remote or embedded provider, according to the string
    // and the DPB's Providers setting.
    Ref<IProvider> provider(master()->getDispatcher());
    IAttachment* attachment =
        provider->attachDatabase(status.get(), connectionString_.c_str(), length, buffer);
    status.check();
    // Stored only after check(), so a failed attach leaves connected() false.
    impl_->attachment = attachment;
}

void Connection::close() noexcept
{
    if (!impl_->attachment)
        return;
    // Pending work of every open transaction is committed (or rolled back) before the detach.
    for (auto* transaction : impl_->transactions)
        transaction->endQuietly();
    Status status;
    impl_->attachment->detach(status.get());
    if (status.failed())
        impl_->attachment->release();  // a broken connection: just drop our side
    impl_->attachment = nullptr;
}

void Connection::createDatabase(const std::string& connectionString, const std::string& user,
                                const std::string& password)
{
    Status status;
    auto dpb = makeDpb(status, connectionString, user, password);
    // New databases get SQL dialect 3 and the NONE character set, matching the dialect run()
    // prepares with and the charset 0 it binds text with.
    dpb->insertInt(status.get(), isc_dpb_sql_dialect, 3);
    status.check();
    dpb->insertString(status.get(), isc_dpb_set_db_charset, "NONE");
    status.check();
    const unsigned length = dpb->getBufferLength(status.get());
    status.check();
    const unsigned char* buffer = dpb->getBuffer(status.get());
    status.check();
    Ref<IProvider> provider(master()->getDispatcher());
    Ref<IAttachment> attachment(
        provider->createDatabase(status.get(), connectionString.c_str(), length, buffer));
    status.check();
    // The database is only created here; its attachment is detached at once and later work goes
    // through open().
    attachment->detach(status.get());
    status.check();
    (void)attachment.release();
}

Transaction::Transaction(Connection& connection) : connection_(connection), impl_(std::make_unique<Impl>())
{
    impl_->owner = &connection.impl();
    // The connection's list must reach this impl so close() can end the transaction.
    impl_->owner->transactions.push_back(impl_.get());
}

Transaction::~Transaction()
{
    impl_->endQuietly();
    if (impl_->owner) {
        auto& list = impl_->owner->transactions;
        // The owner is null once the connection was destroyed; then there is no list to leave.
        list.erase(std::remove(list.begin(), list.end(), impl_.get()), list.end());
    }
}

bool Transaction::active() const noexcept
{
    return impl_->handle != nullptr;
}

void Transaction::start()
{
    if (impl_->handle)
        return;
    // A transaction needs an attached connection that still exists.
    if (!impl_->owner || !impl_->owner->attachment)
        throw MonitorError("Database not open: the transaction cannot start");
    // Read-write, read committed with record versions, and nowait: a row locked by another
    // transaction fails at once with a conflict that isLockConflict recognises, rather than
    // blocking the cycle.
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                        isc_tpb_rec_version, isc_tpb_nowait};
    Status status;
    ITransaction* handle = impl_->owner->attachment->startTransaction(status.get(), sizeof tpb, tpb);
    status.check();
    impl_->handle = handle;
}

void Transaction::commit()
{
    if (!impl_->handle)
        return;
    // Counted before the call, so a commit that fails is still counted as a transaction end.
    DatabaseCalls::countTransactionEnd();
    Status status;
    impl_->handle->commit(status.get());
    status.check();
    // The handle is forgotten only after a successful commit; a failed one leaves the transaction
    // active for a rollback.
    impl_->handle = nullptr;
}

void Transaction::commitRetaining()
{
    if (!impl_->handle)
        return;
    DatabaseCalls::countTransactionEnd();
    Status status;
    // commitRetaining keeps the same handle and its context, so the transaction stays active.
    impl_->handle->commitRetaining(status.get());
    status.check();
}

void Transaction::rollback()
{
    if (!impl_->handle)
        return;
    DatabaseCalls::countTransactionEnd();
    Status status;
    impl_->handle->rollback(status.get());
    status.check();
    impl_->handle = nullptr;
}

// ---------------------------------------------------------------------------------------
// Query

Query::Query(Connection& connection, Transaction& transaction)
    : connection_(connection), transaction_(transaction)
{
}

Query::~Query() = default;

void Query::setSql(std::string sql)
{
    // Replacing the SQL drops the old rows and bindings; parameters must be bound after setSql, in
    // the order of the statement's placeholders.
    close();
    clearParams();
    sql_ = std::move(sql);
}

Query& Query::bindText(std::string_view bytes)
{
    // Parameters are only collected here; their number is checked against the statement's
    // placeholders when run() prepares it.
    params_.push_back({Param::Text, std::string(bytes), 0});
    return *this;
}

Query& Query::bindInt(std::int64_t value)
{
    params_.push_back({Param::Int, {}, value});
    return *this;
}

Query& Query::bindNull()
{
    params_.push_back({Param::Null, {}, 0});
    return *this;
}

void Query::clearParams()
{
    params_.clear();
}

void Query::open()
{
    run(true);
}

void Query::execSql()
{
    run(false);
}

void Query::close()
{
    // active_ is false until an open() keeps a result; eof() is then true.
    active_ = false;
    fields_.clear();
    rows_.clear();
    current_ = 0;
}

bool Query::eof() const
{
    return current_ >= rows_.size();
}

void Query::next()
{
    // next() never moves past rows_.size(), so eof() stays true once reached.
    if (current_ < rows_.size())
        ++current_;
}

void Query::first()
{
    current_ = 0;
}

std::size_t Query::fieldIndex(std::string_view field) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (sameName(fields_[i].name, field))
            return i;
    // An unknown name throws rather than reading as null, so a misspelt column cannot pass
    // silently.
    throw MonitorError("Field '" + std::string(field) + "' not found");
}

// The current row's cell. Past the last row the last one stays current; an empty result
// reads as null.
const std::optional<std::string>& Query::cell(std::size_t index) const
{
    static const std::optional<std::string> none;
    if (index >= fields_.size())
        throw MonitorError("Field index " + std::to_string(index) + " out of range");
    if (rows_.empty())
        return none;
    return rows_[std::min(current_, rows_.size() - 1)][index];
}

bool Query::isNull(std::string_view field) const
{
    return !cell(fieldIndex(field)).has_value();
}

std::string Query::asString(std::string_view field) const
{
    return cell(fieldIndex(field)).value_or(std::string());
}

// Null reads as 0. Padding and a leading '+' are accepted (" +42 " gives 42); anything else, such
// as "12.50" from a scaled column or an overflow, throws EConvertError.
std::int64_t Query::asInt(std::string_view field) const
{
    const auto& value = cell(fieldIndex(field));
    if (!value)
        return 0;
    std::string_view text = platform::trimmed(*value);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw EConvertError("'" + *value + "' is not a valid integer value");
    return number;
}

bool Query::isNull(std::size_t index) const
{
    return !cell(index).has_value();
}

std::string Query::asString(std::size_t index) const
{
    return cell(index).value_or(std::string());
}

namespace {

struct Column {
    unsigned type = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

std::optional<std::string> readCell(Status& status, IAttachment* attachment, ITransaction* transaction,
                                    const Column& column, const std::string& name,
                                    const unsigned char* message)
{
    // A nonzero null indicator means SQL NULL, whatever the data bytes hold.
    if (load<short>(message + column.nullOffset) != 0)
        return std::nullopt;
    const unsigned char* p = message + column.offset;
    switch (column.type) {
    // CHAR keeps its full declared length, blank padding included, which is why callers trim such
    // columns.
    case SQL_TEXT: return std::string(reinterpret_cast<const char*>(p), column.length);
    case SQL_VARYING:
        // A VARCHAR starts with a two-byte length, followed by that many bytes.
        return std::string(reinterpret_cast<const char*>(p) + sizeof(unsigned short),
                           load<unsigned short>(p));
    case SQL_SHORT: return scaledText(load<std::int16_t>(p), column.scale);
    case SQL_LONG: return scaledText(load<std::int32_t>(p), column.scale);
    case SQL_INT64: return scaledText(load<std::int64_t>(p), column.scale);
    case SQL_FLOAT: return floatText(load<float>(p), 7);
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return floatText(load<double>(p), 15);
    case SQL_TIMESTAMP: {
        const auto stamp = load<ISC_TIMESTAMP>(p);
        return dateText(stamp.timestamp_date) + " " + timeText(stamp.timestamp_time);
    }
    case SQL_TYPE_DATE: return dateText(load<ISC_DATE>(p));
    case SQL_TYPE_TIME: return timeText(load<ISC_TIME>(p));
    case SQL_BOOLEAN: return load<FB_BOOLEAN>(p) ? "true" : "false";
    // Blobs are read whole during the fetch, in the same transaction, so the cell holds the
    // content and not an id.
    case SQL_BLOB: return readBlob(status, attachment, transaction, load<ISC_QUAD>(p));
    case SQL_NULL: return std::nullopt;
    default:
        throw MonitorError("Field '" + name + "' has a type the monitor cannot read (" +
                           std::to_string(column.type) + ")");
    }
}

}  // namespace

void Query::run(bool wantRows)
{
    close();
    rowsAffected_ = 0;
    // Statements run in the query's transaction on the query's connection; a mismatch is refused
    // before anything starts.
    if (&transaction_.connection() != &connection_)
        throw MonitorError("The query's transaction belongs to another connection");
    if (!connection_.connected())
        throw MonitorError("Database not open");
    // The first statement after a commit or rollback starts a new transaction here.
    transaction_.start();
    // Counted before prepare, so a statement that fails to prepare or execute still counts.
    DatabaseCalls::countStatement();
    IAttachment* attachment = connection_.impl().attachment;
    ITransaction* transaction = transaction_.impl().handle;

    Status status;
    // SQL_DIALECT_V6 is dialect 3, matching createDatabase.
    Ref<IStatement> statement(attachment->prepare(status.get(), transaction, 0, sql_.c_str(), SQL_DIALECT_V6,
                                                  IStatement::PREPARE_PREFETCH_METADATA));
    status.check();

    // " commit" and " rollback" end our own transaction object, so that the next statement
    // starts a fresh one.
    const unsigned type = statement->getType(status.get());
    status.check();
    // COMMIT and ROLLBACK statements are routed to the Transaction object so its handle state
    // stays right; any "retain" in the text selects commitRetaining, e.g. " commit retain".
    if (type == isc_info_sql_stmt_commit || type == isc_info_sql_stmt_rollback) {
        statement->free(status.get());
        status.check();
        (void)statement.release();
        std::string lower(sql_);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const bool retain = lower.find("retain") != std::string::npos;
        if (type == isc_info_sql_stmt_commit)
            retain ? transaction_.commitRetaining() : transaction_.commit();
        else if (retain)
            throw MonitorError("ROLLBACK RETAIN is not supported");
        else
            transaction_.rollback();
        return;
    }

    // Input: each parameter's described type, overridden by what was bound.
    Ref<IMessageMetadata> described(statement->getInputMetadata(status.get()));
    status.check();
    const unsigned paramCount = described->getCount(status.get());
    status.check();
    // Every placeholder needs exactly one bound value, counting bindNull.
    if (paramCount != params_.size())
        throw MonitorError("The statement has " + std::to_string(paramCount) + " parameter(s) but " +
                           std::to_string(params_.size()) + " value(s) were bound: " + sql_);
    Ref<IMessageMetadata> input;
    std::vector<unsigned char> inBuffer;
    if (paramCount > 0) {
        std::vector<bool> blob(paramCount);
        Ref<IMetadataBuilder> builder(described->getBuilder(status.get()));
        status.check();
        for (unsigned i = 0; i < paramCount; ++i) {
            // Clearing the low bit drops the nullable flag, leaving the base type to compare.
            blob[i] = (described->getType(status.get(), i) & ~1u) == SQL_BLOB;
            status.check();
            const Param& param = params_[i];
            // Blob and null parameters keep the type the server described; the others are
            // overridden by what was bound.
            if (blob[i] || param.kind == Param::Null)
                continue;
            if (param.kind == Param::Text) {
                if (param.text.size() > kMaxVarying)
                    throw MonitorError("Parameter " + std::to_string(i + 1) + " is " +
                                       std::to_string(param.text.size()) +
                                       " bytes long; a text parameter holds at most " +
                                       std::to_string(kMaxVarying) + " bytes");
                builder->setType(status.get(), i, SQL_VARYING);
                status.check();
                // Each text parameter is sized to its own bytes; an empty string still reserves
                // one byte, and its two-byte prefix holds 0.
                builder->setLength(status.get(), i,
                                   static_cast<unsigned>(std::max<std::size_t>(param.text.size(), 1)));
                status.check();
                // Charset 0 passes the bytes unconverted.
                builder->setCharSet(status.get(), i, 0);
                status.check();
            } else {
                // Every integer goes as a BIGINT with scale 0; the server converts it to the
                // placeholder's own type.
                builder->setType(status.get(), i, SQL_INT64);
                status.check();
                builder->setLength(status.get(), i, sizeof(std::int64_t));
                status.check();
            }
            builder->setSubType(status.get(), i, 0);
            status.check();
            builder->setScale(status.get(), i, 0);
            status.check();
        }
        input.reset(builder->getMetadata(status.get()));
        status.check();
        inBuffer.assign(input->getMessageLength(status.get()), 0);
        status.check();
        for (unsigned i = 0; i < paramCount; ++i) {
            const Param& param = params_[i];
            const unsigned offset = input->getOffset(status.get(), i);
            status.check();
            const unsigned nullOffset = input->getNullOffset(status.get(), i);
            status.check();
            unsigned char* p = inBuffer.data() + offset;
            // The null indicator is written for every parameter: -1 for a bound null, 0 for any
            // value.
            store<short>(inBuffer.data() + nullOffset, param.kind == Param::Null ? -1 : 0);
            if (param.kind == Param::Null)
                continue;
            if (blob[i]) {
                // A value for a blob placeholder is written to a new blob in the same transaction
                // (an integer as its decimal text), and the message carries its id.
                const std::string text =
                    param.kind == Param::Text ? param.text : std::to_string(param.integer);
                store(p, writeBlob(status, attachment, transaction, text));
            } else if (param.kind == Param::Text) {
                store(p, static_cast<unsigned short>(param.text.size()));
                std::copy(param.text.begin(), param.text.end(),
                          p + sizeof(unsigned short));  // length-prefixed
            } else {
                store(p, param.integer);
            }
        }
    }

    // Output: native types, read into text.
    Ref<IMessageMetadata> output(statement->getOutputMetadata(status.get()));
    status.check();
    const unsigned fieldCount = output->getCount(status.get());
    status.check();
    std::vector<Field> fields(fieldCount);
    std::vector<Column> columns(fieldCount);
    for (unsigned i = 0; i < fieldCount; ++i) {
        Column& column = columns[i];
        // The nullable bit is stripped so the switch in readCell sees the base type.
        column.type = output->getType(status.get(), i) & ~1u;
        status.check();
        column.scale = output->getScale(status.get(), i);
        status.check();
        column.length = output->getLength(status.get(), i);
        status.check();
        column.offset = output->getOffset(status.get(), i);
        status.check();
        column.nullOffset = output->getNullOffset(status.get(), i);
        status.check();
        const char* alias = output->getAlias(status.get(), i);
        status.check();
        fields[i].name = alias ? alias : "";
        // Numeric marks integer columns without a scale, the ones whose text is a plain whole
        // number.
        fields[i].numeric = column.scale == 0 &&
                            (column.type == SQL_SHORT || column.type == SQL_LONG || column.type == SQL_INT64);
    }
    std::vector<unsigned char> outBuffer(output->getMessageLength(status.get()));
    status.check();
    // readRow reads outBuffer as the last fetch or execute filled it, so it must run right after
    // each fetch.
    auto readRow = [&] {
        Row row;
        row.reserve(fieldCount);
        for (unsigned i = 0; i < fieldCount; ++i)
            row.push_back(
                readCell(status, attachment, transaction, columns[i], fields[i].name, outBuffer.data()));
        return row;
    };

    std::vector<Row> rows;
    const unsigned flags = statement->getFlags(status.get());
    status.check();
    void* inData = inBuffer.empty() ? nullptr : inBuffer.data();
    // A statement with a cursor is fetched to the end only for open(); execSql opens and closes
    // the cursor without reading rows.
    if (flags & IStatement::FLAG_HAS_CURSOR) {
        Ref<IResultSet> cursor(
            statement->openCursor(status.get(), transaction, input.get(), inData, output.get(), 0));
        status.check();
        while (wantRows) {
            const int result = cursor->fetchNext(status.get(), outBuffer.data());
            status.check();
            if (result != IStatus::RESULT_OK)
                break;
            rows.push_back(readRow());
        }
        cursor->close(status.get());
        status.check();
        (void)cursor.release();
    } else {
        // Without a cursor (an insert, update or procedure call) the output, if any, is a single
        // row filled by execute.
        statement->execute(status.get(), transaction, input.get(), inData,
                           fieldCount ? output.get() : nullptr, fieldCount ? outBuffer.data() : nullptr);
        status.check();
        if (fieldCount && wantRows)
            rows.push_back(readRow());
    }
    const ISC_UINT64 affected = statement->getAffectedRecords(status.get());
    status.check();
    statement->free(status.get());
    status.check();
    (void)statement.release();

    // The server's unsigned count is capped at the largest int64 before storing.
    rowsAffected_ =
        static_cast<std::int64_t>(std::min<ISC_UINT64>(affected, std::numeric_limits<std::int64_t>::max()));
    // Only open() keeps fields and rows; after execSql the query stays closed and eof() is true.
    if (wantRows) {
        fields_ = std::move(fields);
        rows_ = std::move(rows);
        current_ = 0;
        active_ = true;
    }
}

}  // namespace db
