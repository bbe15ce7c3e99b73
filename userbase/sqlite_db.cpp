#include "userbase/sqlite_db.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>

#include "os/files.h"

namespace ub {

namespace {

// A database in WAL mode whose log is not there has no writer open on it.
// A read-only connection would create the log and its index beside it, so
// such a file is read as it stands, with nothing created.
bool WalWithoutLog(const std::string& path) {
    struct stat st {};
    if (::stat((path + "-wal").c_str(), &st) == 0) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char header[20] = {};
    const bool read = std::fread(header, 1, sizeof header, f) == sizeof header;
    std::fclose(f);
    return read && header[18] == 2 && header[19] == 2;
}

// The path as a URI: every byte but the unreserved ones percent-encoded, so
// nothing in it can be taken for a URI parameter.
std::string FileUri(const std::string& path, const char* parameters) {
    std::string uri = "file:";
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            uri += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri + "?" + parameters;
}

}  // namespace

std::string Described(const SqlError& e, int waitedSeconds) {
    if (!e.busy) return e.what;
    return "the database stayed locked for " + std::to_string(waitedSeconds) + " s (" + e.what + ")";
}

SqlDatabase::SqlDatabase(const std::string& path, Mode mode, int busyMs) : path_(path) {
    int flags = (mode == Mode::kReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    std::string name = path;
    if (mode != Mode::kReadOnly) {
        // Written only through links the door follows (os/files).
        std::string refusal;
        name = pc::PathThroughLinks(path, refusal);
        if (!refusal.empty()) throw SqlError{refusal, false};
        flags |= SQLITE_OPEN_NOFOLLOW;
    }
    if (mode == Mode::kReadOnly && WalWithoutLog(path)) {
        name = FileUri(path, "mode=ro&immutable=1");
        flags |= SQLITE_OPEN_URI;
    }
    if (sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        SqlError e{std::string("cannot open: ") + (db_ ? sqlite3_errmsg(db_) : "out of memory"), false};
        sqlite3_close(db_);
        db_ = nullptr;
        throw e;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyMs);
}

SqlDatabase::~SqlDatabase() {
    // A transaction still open here failed half-way: take it back.
    if (db_ && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
}

void SqlDatabase::Fail(const std::string& doing) const {
    const int code = sqlite3_errcode(db_) & 0xff;
    throw SqlError{doing + ": " + sqlite3_errmsg(db_), code == SQLITE_BUSY || code == SQLITE_LOCKED};
}

void SqlDatabase::Run(const char* sql) {
    SqlStatement s(*this, sql);
    s.Done();
}

int64_t SqlDatabase::Changes() const { return sqlite3_changes64(db_); }

SqlStatement::SqlStatement(SqlDatabase& db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) db.Fail(sql);
}

SqlStatement::~SqlStatement() { sqlite3_finalize(stmt_); }

SqlStatement& SqlStatement::Bind(int index, const std::string& text) {
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        db_.Fail("bind");
    return *this;
}

SqlStatement& SqlStatement::Bind(int index, int64_t number) {
    if (sqlite3_bind_int64(stmt_, index, number) != SQLITE_OK) db_.Fail("bind");
    return *this;
}

bool SqlStatement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_.Fail(sqlite3_sql(stmt_));
}

void SqlStatement::Done() {
    while (Step()) {
    }
}

std::string SqlStatement::Text(int column) const {
    const unsigned char* t = sqlite3_column_text(stmt_, column);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
}

int64_t SqlStatement::Number(int column) const { return sqlite3_column_int64(stmt_, column); }

bool SqlStatement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::optional<std::string> FirstText(SqlStatement& statement) {
    if (!statement.Step()) return std::nullopt;
    return statement.Text(0);
}

}  // namespace ub
