#pragma once
// How many statements the program has run and transactions it has ended: the benchmark
// compares them, per answer, with the statements each kind needs. Each statement is a
// prepare and an execute (two round trips on the server form), each commit or rollback
// one. Relaxed atomics: a count, never a synchronisation point.
#include <atomic>
#include <cstdint>

namespace db {

struct DatabaseCallCounts {
    std::uint64_t statements = 0;
    std::uint64_t transactionEnds = 0;
    DatabaseCallCounts operator-(const DatabaseCallCounts& o) const
    {
        return {statements - o.statements, transactionEnds - o.transactionEnds};
    }
};

class DatabaseCalls {
public:
    static void countStatement() { statements_.fetch_add(1, std::memory_order_relaxed); }
    static void countTransactionEnd() { transactionEnds_.fetch_add(1, std::memory_order_relaxed); }
    static DatabaseCallCounts snapshot()
    {
        return {statements_.load(std::memory_order_relaxed),
                transactionEnds_.load(std::memory_order_relaxed)};
    }

private:
    static inline std::atomic<std::uint64_t> statements_ = 0;
    static inline std::atomic<std::uint64_t> transactionEnds_ = 0;
};

}  // namespace db
