// A board's SQLite database, opened for one job and closed with its owner.
// Every statement is prepared with bound parameters: a value from a drop
// file is never part of the SQL text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "os/fd.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ub {

// What went wrong, in words for the error log, and whether it was a lock
// that was not granted in time.
struct SqlError {
    std::string what;
    bool busy = false;
};

// The error for the error log; a lock not granted says how long it waited.
std::string Described(const SqlError& e, int waitedSeconds);

class SqlStatement;

class SqlDatabase {
public:
    enum class Mode { kReadOnly, kReadWrite };
    // Opens an existing database (never creates one); waits up to busyMs
    // for a lock another process holds. Throws SqlError.
    SqlDatabase(const std::string& path, Mode mode, int busyMs);
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    // A statement without parameters or rows ("BEGIN IMMEDIATE", "COMMIT").
    void Run(const char* sql);
    // Rows the last INSERT, UPDATE or DELETE changed.
    int64_t Changes() const;
    sqlite3* handle() const { return db_; }
    const std::string& path() const { return path_; }
    [[noreturn]] void Fail(const std::string& doing) const;

private:
    sqlite3* db_ = nullptr;
    std::string path_;
    pc::Fd dir_;  // the checked directory the database is opened through, held while it is open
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
    std::string Text(int column) const;
    int64_t Number(int column) const;
    bool IsNull(int column) const;

private:
    SqlDatabase& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The text of the first column of the first row, if there is a row.
std::optional<std::string> FirstText(SqlStatement& statement);

}  // namespace ub
