// What a board's size costs the door, each figure against a baseline
// measured in the same run:
//
//   jam   the caller's posts counted in 1,000,000 JAM messages (10 bases),
//         base by base as Envy's msgbases.toml lists them (the door's
//         path), median of 5, against reading the same header files whole with
//         read(2); and the peak memory the count adds, at 1,000,000
//         messages against 100,000 (it must not grow with the base);
//   lock  Envy's level written for one of 100,000 users: the board's write
//         lock held from BEGIN IMMEDIATE to COMMIT, median of 20, against
//         the same transaction with the one UPDATE by uid and attribute
//         that finds the rows by scanning the table.
//
//   user_base_scale_bench [jam|lock ...]
//
// Every figure ends in one "RESULT" line (bench_support.h).
#include <sqlite3.h>

#include <cstring>

#include "bench_support.h"
#include "envy_count.h"
#include "support/jam_base.h"
#include "userbase/board_table.h"
#include "userbase/details_table.h"
#include "userbase/sqlite_db.h"
#include "userbase/user_base_setting.h"

namespace {

using namespace bench;

constexpr const char* kCaller = "BENCH CALLER";

void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), err);
        std::exit(2);
    }
}

constexpr int kBases = 10;

// Bases of `messages` headers in all, 12 of them the caller's, in dir/msgs,
// and the msgbases.toml listing them in dir/data.
void WriteBases(const fs::path& top, int messages) {
    const fs::path dir = top / "msgs";
    fs::create_directories(dir);
    fs::create_directories(top / "data");
    WriteFile(top / "data/msgbases.toml", EnvyBaseList(kBases));
    for (int b = 0; b < kBases; ++b) {
        std::vector<jam::Message> list;
        for (int i = 0; i < messages / kBases; ++i)
            list.push_back({i < 12 / kBases + (b < 12 % kBases) ? kCaller : "Caller " + std::to_string(i % 500)});
        WriteFile(dir / ("area" + std::to_string(b) + ".jhr"), jam::HeaderFile(list));
    }
}

long ProcKb(const char* key) { return KbField(ReadProc(getpid(), "status"), key); }

// The peak resident memory a count adds, in a child of its own so that no
// count before it has left its pages behind: the peak is set back to what
// is resident, then read again after the count.
long CountPeakKb(const fs::path& dir) {
    int p[2];
    if (pipe(p) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        WriteFile("/proc/self/clear_refs", "5");
        const long before = ProcKb("VmRSS");
        CountAsEnvy((dir / "data").string(), (dir / "msgs").string(), kCaller);
        const long added = ProcKb("VmHWM") - before;
        [[maybe_unused]] const ssize_t n = write(p[1], &added, sizeof added);
        _exit(0);
    }
    close(p[1]);
    long added = -1;
    if (read(p[0], &added, sizeof added) != sizeof added) added = -1;
    close(p[0]);
    Reap(pid);
    return added;
}

bool Jam() {
    const fs::path dir = MakeTempDir("scale-jam");
    WriteBases(dir / "small", 100000);
    WriteBases(dir / "large", 1000000);
    const std::string largeData = (dir / "large/data").string(), large = (dir / "large/msgs").string();
    std::vector<double> counting, reading;
    int64_t found = 0;
    size_t bytes = 0;
    for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        found = CountAsEnvy(largeData, large, kCaller);
        counting.push_back(Seconds(Clock::now() - t0));
        t0 = Clock::now();
        bytes = ReadEveryFileWhole(large);
        reading.push_back(Seconds(Clock::now() - t0));
    }
    std::vector<double> smallPeaks, largePeaks;
    for (int i = 0; i < 5; ++i) {
        smallPeaks.push_back(static_cast<double>(CountPeakKb(dir / "small")));
        largePeaks.push_back(static_cast<double>(CountPeakKb(dir / "large")));
    }
    const long smallPeak = static_cast<long>(Median(smallPeaks)), largePeak = static_cast<long>(Median(largePeaks));
    fs::remove_all(dir);
    const double c = Median(counting) * 1e3, r = Median(reading) * 1e3;
    std::printf("jam: 1,000,000 JAM messages in 10 bases (%.1f MiB of headers), the caller's %lld found, median of 5\n",
                static_cast<double>(bytes) / (1 << 20), static_cast<long long>(found));
    std::printf("  peak memory added by the count (median of 5): %ld kB at 100,000 messages, %ld kB at 1,000,000\n",
                smallPeak,
                largePeak);
    const bool countOk = Result("jam count 1M", c, r, "ms", "read them", "<= 30 ms", found == 12 && c <= 30);
    // A page or two of noise aside, the same memory at ten times the size.
    const bool peakOk = Result("jam count peak", static_cast<double>(largePeak), static_cast<double>(smallPeak),
                               "kB", "at 100,000", "+ <= 16 kB", largePeak - smallPeak <= 16);
    return countOk && peakOk;
}

// An Envy users.sqlite3 of `users` users, four details rows each (as the
// board keeps them, no index), the caller user 50,000.
void WriteUsers(const fs::path& path, int users) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db, "CREATE TABLE users(id INTEGER PRIMARY KEY, username TEXT COLLATE NOCASE UNIQUE, password, salt)");
    Exec(db, "CREATE TABLE details(uid INTEGER, attrib TEXT COLLATE NOCASE, value TEXT COLLATE NOCASE)");
    Exec(db, "BEGIN");
    for (int u = 1; u <= users; ++u) {
        const std::string id = std::to_string(u);
        Exec(db, "INSERT INTO users VALUES (" + id + ", '" + (u == users / 2 ? std::string(kCaller) : "User " + id) +
                     "', 'x', 'y')");
        Exec(db, "INSERT INTO details VALUES (" + id + ", 'seclevel', '30'), (" + id + ", 'total-calls', '60'), (" +
                     id + ", 'location', 'Springfield'), (" + id + ", 'email', 'u" + id + "@example.org')");
    }
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

Clock::time_point beginDone, commitStart, commitDone;

void Observe(const char* sql, bool ended) {
    if (std::strcmp(sql, "BEGIN IMMEDIATE") == 0 && ended) beginDone = Clock::now();
    if (std::strcmp(sql, "COMMIT") == 0) (ended ? commitDone : commitStart) = Clock::now();
}

bool Lock() {
    constexpr int kUsers = 100000;
    const fs::path dir = MakeTempDir("scale-lock");
    WriteUsers(dir / "users.sqlite3", kUsers);
    // What this bench and those before it wrote goes to the disk first, so
    // that the commits timed wait for their own syncs only.
    sync();
    fs::create_directories(dir / "msgs");
    const ub::UserBaseSetting setting =
        ub::ParseUserBaseSetting("envy:" + dir.string() + ":" + (dir / "msgs").string()).setting;
    ub::CallerKeys keys;
    keys.number = kUsers / 2;
    keys.fullName = kCaller;
    std::vector<double> door, doorSynced, scan, scanSynced;
    ub::SetRunObserverForBench(Observe);
    for (int i = 0; i < 20; ++i) {
        // The door: its read, then its write of a new level.
        const ub::BaseCaller caller = setting.board->find(setting, keys);
        if (!caller.found || caller.levelRows.empty()) {
            std::fprintf(stderr, "lock: the caller was not found: %s\n", caller.problem.c_str());
            return false;
        }
        const std::string problem = ub::WriteLevel(setting, caller, keys, 10 + i % 2, "");
        if (!problem.empty()) {
            std::fprintf(stderr, "lock: %s\n", problem.c_str());
            return false;
        }
        door.push_back(Seconds(commitStart - beginDone));
        doorSynced.push_back(Seconds(commitDone - beginDone));

        // The baseline: the same transaction, the rows found by the attribute.
        sqlite3* db = nullptr;
        sqlite3_open((dir / "users.sqlite3").c_str(), &db);
        Exec(db, "BEGIN IMMEDIATE");
        const auto t0 = Clock::now();
        Exec(db, "SELECT username FROM users WHERE id = " + std::to_string(keys.number));
        Exec(db, "UPDATE details SET value = '" + std::to_string(20 + i % 2) + "' WHERE uid = " +
                     std::to_string(keys.number) + " AND attrib = 'seclevel'");
        const auto t1 = Clock::now();
        Exec(db, "COMMIT");
        const auto t2 = Clock::now();
        sqlite3_close(db);
        scan.push_back(Seconds(t1 - t0));
        scanSynced.push_back(Seconds(t2 - t0));
    }
    ub::SetRunObserverForBench(nullptr);
    fs::remove_all(dir);
    const double d = Median(door) * 1e3, s = Median(scan) * 1e3;
    const double ds = Median(doorSynced) * 1e3, ss = Median(scanSynced) * 1e3;
    std::printf("lock: Envy's level for user %d of %d (4 details rows each), median of 20\n", kUsers / 2, kUsers);
    std::printf("  BEGIN IMMEDIATE to COMMIT: %.3f ms (scan %.3f ms); to COMMIT's end, its syncs included: %.3f ms "
                "(scan %.3f ms)\n",
                d, s, ds, ss);
    return Result("write lock held", d, s, "ms", "scan", "<= 1 ms", d <= 1.0);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> figures(argv + 1, argv + argc);
    if (figures.empty()) figures = {"jam", "lock"};
    bool ok = true;
    for (const std::string& f : figures) {
        if (f == "jam") ok &= Jam();
        else if (f == "lock") ok &= Lock();
        else {
            std::fprintf(stderr, "user_base_scale_bench: unknown figure %s\n", f.c_str());
            return 2;
        }
    }
    return ok ? 0 : 1;
}
