// Any database as a board's user base: the first byte picks the board
// (Envy, Talisman, ENiGMA), the rest is either a database file itself
// ("SQLite format 3") or SQL that builds one in place of the board's
// tables (hostile schemas, views, triggers, huge rows; for Talisman the
// part after a line "--" builds call_log.sqlite3). The door then finds the
// caller and writes a level. It never crashes, never runs past its
// statement limit (the clock here moves a millisecond at each look) and
// takes no name or text longer than its cap into what it reports.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/clock.h"
#include "userbase/board_table.h"
#include "userbase/sqlite_db.h"
#include "userbase/user_base.h"

namespace {

namespace fs = std::filesystem;

// Each look at the clock is a millisecond later: a statement that never
// ends meets its limit after a few million steps, without waiting.
class SteppingClock : public pc::Clock {
public:
    pc::WallTime Now() override { return {2027, 1, 4, 12, 0, 0}; }
    pc::MonoTime Monotonic() override {
        now_ += std::chrono::milliseconds(1);
        return now_;
    }
    bool IsFake() const override { return true; }
    void Advance(std::chrono::milliseconds by) override { now_ += by; }

private:
    pc::MonoTime now_{};
};

// Nothing the fuzzer's SQL does may reach outside its own database.
int Authorize(void*, int action, const char*, const char*, const char*, const char*) {
    return action == SQLITE_ATTACH || action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

int Budget(void* left) { return --*static_cast<long*>(left) < 0 ? 1 : 0; }

void Build(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        sqlite3_set_authorizer(db, Authorize, nullptr);
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 16 << 20);
        long left = 20000;
        sqlite3_progress_handler(db, 1000, Budget, &left);
        // VACUUM INTO writes a file of the statement's naming.
        if (sql.find("VACUUM") == std::string::npos && sql.find("vacuum") == std::string::npos)
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}

void Place(const fs::path& path, const std::string& input) {
    if (input.rfind(std::string("SQLite format 3\0", 16), 0) == 0) {
        std::ofstream(path, std::ios::binary) << input;
    } else {
        Build(path, input);
    }
}

fs::path Directory() {
    static const fs::path dir = [] {
        std::string templ = (fs::temp_directory_path() / "fuzz-sqlite-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        fs::create_directories(fs::path(templ) / "msgs");
        return fs::path(templ);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static SteppingClock clock;
    pc::SetClock(&clock);
    const fs::path dir = Directory();
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) fs::remove(e.path());

    const char* kinds[] = {"envy", "talisman", "enigma"};
    const std::string kind = kinds[data[0] % 3];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string second;
    if (const size_t split = rest.find("\n--\n"); split != std::string::npos) {
        second = rest.substr(split + 4);
        rest.resize(split);
    }
    ub::UserBaseSetting setting;
    setting.board = ub::BoardNamed(kind);
    setting.directory = dir.string();
    setting.messageDirectory = (dir / "msgs").string();
    Place(dir / (kind == "enigma" ? "user.sqlite3" : "users.sqlite3"), rest);
    if (kind == "talisman") Place(dir / "call_log.sqlite3", second);

    ub::CallerKeys keys;
    keys.number = 5;
    keys.fullName = "John Caller";
    keys.alias = "Johnny";
    const auto start = clock.Monotonic();
    const ub::BaseCaller caller = setting.board->find(setting, keys);
    if (caller.name.size() > ub::kTextCap + 3 || caller.problem.size() > 4096 || caller.oldValue.size() > 4096)
        __builtin_trap();
    if (caller.found) {
        const std::string problem = ub::WriteLevel(setting, caller, keys, 10, "RESTRICTED");
        if (problem.size() > 4096) __builtin_trap();
    }
    // A handful of statements, each within its limit.
    if (clock.Monotonic() - start > 20 * ub::kStatementLimit) __builtin_trap();
    pc::SetClock(nullptr);
    return 0;
}
