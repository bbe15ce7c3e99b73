// A board's SQLite database, opened for one job and closed with its owner.
// Every statement is prepared with bound parameters: a value from a drop
// file is never part of the SQL text. A lock another process holds is waited
// for in the call's lock wait (userbase/board_lock), never inside SQLite; a
// statement that runs past its limit on the door's clock, or while the
// caller hangs up, is abandoned; a text read from the database is cut to
// kTextCap bytes before the door uses it.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "os/clock.h"
#include "os/fd.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ub {

// How long one statement may run.
constexpr std::chrono::seconds kStatementLimit{5};
// The longest text taken from a database; a name of the board's is far shorter.
constexpr size_t kTextCap = 1024;

// What went wrong, in words for the error log, the file it was at, and
// whether it was a lock that was not granted in time or a caller who hung up.
struct SqlError {
    std::string what;
    bool busy = false;
    std::string file{};
    bool hungUp = false;
};

class SqlStatement;

class SqlDatabase {
public:
    enum class Mode { kReadOnly, kReadWrite };
    // Opens an existing database (never creates one). Throws SqlError.
    SqlDatabase(const std::string& path, Mode mode);
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    // A statement without parameters or rows ("BEGIN IMMEDIATE", "COMMIT").
    void Run(const char* sql);
    // Rows the last INSERT, UPDATE or DELETE changed.
    int64_t Changes() const;
    sqlite3* handle() const { return db_; }
    const std::string& path() const { return path_; }
    [[noreturn]] void Fail(const std::string& doing);

    // For SqlStatement: `attempt` (one call into SQLite, returning its code)
    // again until the database is not busy, waiting in the call's lock wait.
    int UntilNotBusy(const std::function<int()>& attempt, const std::string& doing);
    // For SqlStatement: the statement about to run must end by `deadline`.
    void RunsUntil(pc::MonoTime deadline) {
        deadline_ = deadline;
        abandoned_ = Abandoned::kNo;
    }
    // For SqlStatement: no statement runs (why one was abandoned is kept).
    void Idle() { deadline_ = pc::MonoTime::max(); }
    // For the progress handler: true to abandon the statement running.
    bool Abandon();

private:
    enum class Abandoned { kNo, kOverdue, kHungUp, kFaulted };
    bool AbandonNow();
    // An exception kept from inside SQLite's code, thrown now.
    void ThrowPending();
    std::exception_ptr pending_;
    sqlite3* db_ = nullptr;
    std::string path_;
    std::string copy_;  // a dry run's private copy of the database, removed at the end
    pc::Fd dir_;  // the checked directory the database is opened through, held while it is open
    pc::MonoTime deadline_ = pc::MonoTime::max();
    pc::MonoTime nextServe_{};
    Abandoned abandoned_ = Abandoned::kNo;
};

class SqlStatement {
public:
    SqlStatement(SqlDatabase& db, const char* sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    // Parameters are numbered from 1.
    SqlStatement& Bind(int index, const std::string& text);
    SqlStatement& Bind(int index, int64_t number);
    // The next row: true while there is one.
    bool Step();
    // Runs a statement that returns no rows.
    void Done();
    // At most kTextCap bytes of the column; Cut says whether there were more.
    std::string Text(int column) const;
    bool Cut(int column) const;
    int64_t Number(int column) const;
    bool IsNull(int column) const;

private:
    SqlDatabase& db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool started_ = false;
    pc::MonoTime deadline_{};
};

// Benchmarks only: told when a Run statement ("BEGIN IMMEDIATE", "COMMIT")
// starts and when it has ended; nullptr for none.
using RunObserver = void (*)(const char* sql, bool ended);
void SetRunObserverForBench(RunObserver observer);

// The text of the first column of the first row, if there is a row.
std::optional<std::string> FirstText(SqlStatement& statement);

}  // namespace ub
