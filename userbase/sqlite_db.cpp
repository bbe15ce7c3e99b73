#include "userbase/sqlite_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "core/door_error.h"
#include "os/checked_path.h"
#include "os/files.h"
#include "userbase/checked_sqlite_vfs.h"

namespace ub {

namespace {

// A database in WAL mode whose log is not there has no writer open on it.
// A read-only connection would create the log and its index beside it, so
// such a file is read as it stands, with nothing created. Looked at in the
// directory the link rule checked.
bool WalWithoutLog(const pc::CheckedPath& at) {
    struct stat st {};
    if (::fstatat(at.dir.get(), (at.name + "-wal").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return false;
    unsigned char header[20] = {};
    try {
        const pc::Fd fd = pc::OpenRegularInDirectory(at.dir.get(), pc::DirectoryOf(at.path), at.name);
        return pc::ReadAllAt(fd.get(), 0, header, sizeof header) == static_cast<ssize_t>(sizeof header) &&
               header[18] == 2 && header[19] == 2;
    } catch (const DoorFault&) {
        return false;  // the open that follows reports it
    }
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
    int flags = (mode == Mode::kReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX |
                SQLITE_OPEN_NOFOLLOW;
    // Read or written, the database is opened where the link rule checked
    // it (os/files), through the directory held open.
    pc::CheckedPath at;
    try {
        at = pc::CheckedPathTo(path);
    } catch (const DoorFault& f) {
        throw SqlError{f.traced ? f.reason : "cannot open: " + f.reason, false};
    }
    const char* vfs = CheckedVfs();
    if (vfs == nullptr) throw SqlError{"cannot open: no /proc/self/fd to open the checked file through", false};
    std::string name = CheckedName(at.dir.get(), at.name);
    if (mode == Mode::kReadOnly && WalWithoutLog(at)) {
        name = FileUri(name, "mode=ro&immutable=1");
        flags |= SQLITE_OPEN_URI;
    }
    dir_ = std::move(at.dir);
    if (sqlite3_open_v2(name.c_str(), &db_, flags, vfs) != SQLITE_OK) {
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
