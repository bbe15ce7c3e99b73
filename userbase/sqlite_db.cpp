#include "userbase/sqlite_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string_view>
#include <utility>

#include "core/door_error.h"
#include "os/checked_path.h"
#include "os/dry_run.h"
#include "os/fd.h"
#include "os/files.h"
#include "userbase/checked_sqlite_vfs.h"
#include "userbase/board_lock.h"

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

// The virtual machine's steps between two looks at the clock.
constexpr int kProgressSteps = 1000;
// How often a long statement lets the wait loop serve its sources.
constexpr std::chrono::milliseconds kServeEvery{100};

// Runs inside SQLite's own code, which no exception may cross: one thrown
// while the door is served (out of memory, a fault of the wait) is kept and
// thrown again once the statement has returned.
int OnProgress(void* db) { return static_cast<SqlDatabase*>(db)->Abandon() ? 1 : 0; }

// SQLite's words, which may quote the database's own names: cut.
std::string Message(sqlite3* db) {
    const std::string m = sqlite3_errmsg(db);
    return m.size() > 200 ? m.substr(0, 200) + "..." : m;
}

bool IsBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY; }

// More than any board's user base or its log holds: a check copies no
// more, so a file grown past it fills no temporary directory.
constexpr int64_t kLargestCopy = int64_t{1} << 30;

// Copies the file `from` of the directory dir (if there) to to, a new
// file; empty on success, else why not.
std::string CopyFile(int dir, const std::string& from, const std::string& to) {
    // Without blocking, and a regular file only: a FIFO there must not hold the door.
    pc::Fd in(::openat(dir, from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    if (!in) return errno == ENOENT ? std::string() : std::strerror(errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return std::strerror(EINVAL);
    const std::string tooLarge = from + " holds more than the " + std::to_string(kLargestCopy) + " bytes a check copies";
    if (st.st_size > kLargestCopy) return tooLarge;
    pc::Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out) return std::strerror(errno);
    char buf[65536];
    // The file may grow while it is copied: the bound holds for what is read.
    for (int64_t copied = 0;;) {
        const ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) break;
        copied += n;
        if (copied > kLargestCopy) return tooLarge;
        if (!pc::WriteAll(out.get(), std::string_view(buf, static_cast<size_t>(n)))) return std::strerror(errno);
    }
    return out.Close() == 0 ? std::string() : std::strerror(errno);
}

const char* const kCopied[] = {"", "-wal"};

void RemoveCopy(const std::string& dir) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((dir + "/db" + suffix).c_str());
    ::rmdir(dir.c_str());
}

// A directory of this user's own holding "db" and "db-wal", copies of the
// database `at` checked (path, as configured) and of its log. Throws SqlError.
std::string PrivateCopy(const pc::CheckedPath& at, const std::string& path) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/postrix-check-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr)
        throw SqlError{std::string("cannot make a private copy: ") + std::strerror(errno), false, path};
    for (const char* suffix : kCopied) {
        if (const std::string failed = CopyFile(at.dir.get(), at.name + suffix, dir + "/db" + suffix);
            !failed.empty()) {
            RemoveCopy(dir);
            throw SqlError{"cannot make a private copy: " + failed, false, path};
        }
    }
    return dir;
}

}  // namespace

SqlDatabase::SqlDatabase(const std::string& path, Mode mode) : path_(path) {
    int flags = (mode == Mode::kReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX |
                SQLITE_OPEN_NOFOLLOW;
    // Read or written, the database is opened where the link rule checked
    // it (os/files), through the directory held open.
    pc::CheckedPath at;
    try {
        at = pc::CheckedPathTo(path);
    } catch (const DoorFault& f) {
        throw SqlError{f.traced ? f.reason : "cannot open: " + f.reason, false, path};
    }
    const char* vfs = CheckedVfs();
    if (vfs == nullptr) throw SqlError{"cannot open: no /proc/self/fd to open the checked file through", false, path};
    std::string name = CheckedName(at.dir.get(), at.name);
    if (mode == Mode::kReadOnly && WalWithoutLog(at)) {
        name = FileUri(name, "mode=ro&immutable=1");
        flags |= SQLITE_OPEN_URI;
    } else if (mode == Mode::kReadOnly && pc::DryRunInForce() != nullptr) {
        // A dry run changes no byte of the board's: a reader of a log that
        // is there (a board writing, or one that went down without folding
        // it back) writes its marks, or a whole rebuilt index, into the
        // log's index. It reads a private copy of the database and its log.
        copy_ = PrivateCopy(at, path);
        name = copy_ + "/db";
        vfs = nullptr;  // the door's own file, in a directory of its own
    }
    dir_ = std::move(at.dir);
    if (sqlite3_open_v2(name.c_str(), &db_, flags, vfs) != SQLITE_OK) {
        SqlError e{std::string("cannot open: ") + (db_ ? Message(db_) : "out of memory"), false, path};
        sqlite3_close(db_);
        db_ = nullptr;
        if (!copy_.empty()) RemoveCopy(copy_);
        throw e;
    }
    sqlite3_extended_result_codes(db_, 1);
    // No busy handler: a lock another process holds returns at once, and
    // the door waits for it in its own wait loop.
    sqlite3_busy_timeout(db_, 0);
    sqlite3_progress_handler(db_, kProgressSteps, OnProgress, this);
}

SqlDatabase::~SqlDatabase() {
    // A transaction still open here failed half-way (or the call is ending):
    // take it back, whatever the clock or the line says meanwhile.
    if (db_) sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    if (db_ && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    if (!copy_.empty()) RemoveCopy(copy_);
}

void SqlDatabase::Fail(const std::string& doing) {
    ThrowPending();
    const int code = sqlite3_errcode(db_) & 0xff;
    // The statement's text is the door's own, but cut: the log line is not the place for it whole.
    const std::string what = doing.size() > 120 ? doing.substr(0, 120) + "..." : doing;
    if (code == SQLITE_INTERRUPT && abandoned_ == Abandoned::kHungUp) {
        SuperviseCall();
        throw SqlError{"the caller hung up while the door read the database", false, path_, true};
    }
    if (code == SQLITE_INTERRUPT && abandoned_ == Abandoned::kOverdue)
        throw SqlError{"a statement ran past its " + std::to_string(kStatementLimit.count()) +
                           " s and was abandoned (" + what + ")",
                       false, path_};
    throw SqlError{what + ": " + Message(db_), code == SQLITE_BUSY || code == SQLITE_LOCKED, path_};
}

int SqlDatabase::UntilNotBusy(const std::function<int()>& attempt, const std::string& doing) {
    int rc = SQLITE_OK;
    const LockOutcome outcome = WaitForBoardLock([&] {
        rc = attempt();
        return !IsBusy(rc);
    });
    if (outcome == LockOutcome::kHungUp) throw SqlError{LockNotTaken(outcome), false, path_, true};
    if (outcome == LockOutcome::kTimedOut)
        throw SqlError{"the database stayed locked past the call's " + std::to_string(kLockWaitLimit.count()) +
                           " s for the board's locks (" + doing.substr(0, 120) + ": " + Message(db_) + ")",
                       true, path_};
    return rc;
}

bool SqlDatabase::Abandon() {
    try {
        return AbandonNow();
    } catch (...) {
        pending_ = std::current_exception();
        abandoned_ = Abandoned::kFaulted;
        return true;
    }
}

void SqlDatabase::ThrowPending() {
    if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
}

bool SqlDatabase::AbandonNow() {
    const pc::MonoTime now = pc::CurrentClock().Monotonic();
    if (now >= deadline_) {
        abandoned_ = Abandoned::kOverdue;
        return true;
    }
    if (now >= nextServe_) {
        nextServe_ = now + kServeEvery;
        if (ServeWhileWorking()) {
            abandoned_ = Abandoned::kHungUp;
            return true;
        }
    }
    return false;
}

RunObserver& Observer() {
    static RunObserver observer = nullptr;
    return observer;
}

void SetRunObserverForBench(RunObserver observer) { Observer() = observer; }

void SqlDatabase::Run(const char* sql) {
    if (Observer()) Observer()(sql, false);
    SqlStatement s(*this, sql);
    s.Done();
    if (Observer()) Observer()(sql, true);
}

int64_t SqlDatabase::Changes() const { return sqlite3_changes64(db_); }

SqlStatement::SqlStatement(SqlDatabase& db, const char* sql) : db_(db) {
    // Reading the schema takes the database's lock.
    const int rc = db.UntilNotBusy(
        [&] {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            db.RunsUntil(pc::CurrentClock().Monotonic() + kStatementLimit);
            return sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr);
        },
        sql);
    db.Idle();
    if (rc != SQLITE_OK) db.Fail(sql);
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
    if (!started_) deadline_ = pc::CurrentClock().Monotonic() + kStatementLimit;
    db_.RunsUntil(deadline_);
    // A statement that has given no row yet, outside a transaction (BEGIN
    // itself) or a COMMIT, may be run again when the database was busy;
    // inside a transaction the transaction is given up instead.
    const std::string_view sql = sqlite3_sql(stmt_);
    const bool retry = !started_ && (sqlite3_get_autocommit(db_.handle()) != 0 || sql.starts_with("COMMIT"));
    started_ = true;
    const int rc = retry ? db_.UntilNotBusy(
                               [&] {
                                   // The limit counts from the try that is let in.
                                   deadline_ = pc::CurrentClock().Monotonic() + kStatementLimit;
                                   db_.RunsUntil(deadline_);
                                   const int r = sqlite3_step(stmt_);
                                   if (IsBusy(r)) sqlite3_reset(stmt_);
                                   return r;
                               },
                               sqlite3_sql(stmt_))
                         : sqlite3_step(stmt_);
    db_.Idle();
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
    if (!t) return {};
    const auto n = static_cast<size_t>(sqlite3_column_bytes(stmt_, column));
    return std::string(reinterpret_cast<const char*>(t), std::min(n, kTextCap));
}

bool SqlStatement::Cut(int column) const { return static_cast<size_t>(sqlite3_column_bytes(stmt_, column)) > kTextCap; }

int64_t SqlStatement::Number(int column) const { return sqlite3_column_int64(stmt_, column); }

bool SqlStatement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::optional<std::string> FirstText(SqlStatement& statement) {
    if (!statement.Step()) return std::nullopt;
    return statement.Text(0);
}

}  // namespace ub
