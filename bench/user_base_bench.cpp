// What a board's user base adds to a call, each figure against a baseline
// measured in the same run:
//
//   startup  exec to the first byte the caller receives, median of 20, of a
//            door whose settings name an Envy user base, against `cat` of a
//            small file (the door without a base is printed beside it);
//   end      the caller's key at the title's prompt to the door's end (the
//            level written into the base: a transaction and its syncs),
//            median of 10, against the same call without a base, the two
//            interleaved; the target is the time added;
//   count    the caller's posts counted in Envy's JAM bases holding 100,000
//            messages, median of 5, against reading the same header files
//            whole with read(2).
//
//   user_base_bench [startup|end|count ...] [--binary PATH]
//
// Every figure ends in one "RESULT" line (bench_support.h).
#include <sqlite3.h>

#include <cstring>

#include "bench_support.h"
#include "support/jam_base.h"
#include "userbase/jam_headers.h"

#ifndef POSTRIX_BINARY
#define POSTRIX_BINARY "postrix"
#endif

namespace {

using namespace std::chrono_literals;
using namespace bench;

constexpr int kMessages = 100000;
constexpr int kBases = 10;
constexpr const char* kCaller = "BENCH CALLER";


void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), err);
        std::exit(2);
    }
}

// An Envy board beside the DOOR.SYS of PrepareBoard: user 1 is the caller,
// 12 of the messages are theirs (as DOOR.SYS line 52 says), the rest other
// callers'. The configuration names the base after the ClosingPause item.
void AddEnvyBase(const fs::path& dir) {
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "msgs");
    sqlite3* db = nullptr;
    sqlite3_open((dir / "data/users.sqlite3").c_str(), &db);
    Exec(db, "CREATE TABLE users(id INTEGER PRIMARY KEY, username TEXT COLLATE NOCASE UNIQUE, password, salt)");
    Exec(db, "CREATE TABLE details(uid INTEGER, attrib TEXT COLLATE NOCASE, value TEXT COLLATE NOCASE)");
    Exec(db, std::string("INSERT INTO users VALUES (1, '") + kCaller + "', 'x', 'y')");
    Exec(db, "INSERT INTO details VALUES (1, 'seclevel', '30'), (1, 'total-calls', '60')");
    sqlite3_close(db);
    for (int b = 0; b < kBases; ++b) {
        std::vector<jam::Message> messages;
        for (int i = 0; i < kMessages / kBases; ++i)
            messages.push_back({i < 12 / kBases + (b < 12 % kBases) ? kCaller : "Caller " + std::to_string(i % 500)});
        WriteFile(dir / "msgs" / ("area" + std::to_string(b) + ".jhr"), jam::HeaderFile(messages));
    }
    std::ifstream in(dir / "door.cfg");
    std::string cfg((std::istreambuf_iterator<char>(in)), {});
    // DOOR.SYS line 26 (the user number) and 36 (the login name).
    WriteFile(dir / "door.cfg", cfg + CrLf({"0", "envy:" + (dir / "data").string() + ":" + (dir / "msgs").string()}));
    std::ifstream ds(dir / "DOOR.SYS");
    std::string doorSys((std::istreambuf_iterator<char>(ds)), {});
    std::vector<std::string> lines;
    for (size_t at = 0; at < doorSys.size();) {
        const size_t end = doorSys.find("\r\n", at);
        lines.push_back(doorSys.substr(at, end - at));
        at = end + 2;
    }
    lines[25] = "1";
    lines[35] = kCaller;
    lines[51] = "0";
    WriteFile(dir / "DOOR.SYS", CrLf(lines));
}


// A whole call: the probe answered, the title's prompt answered; the time
// from that key to the end of the door (the caller's line closed).
double EndSeconds(const std::string& binary, const fs::path& dir) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    const pid_t pid = SpawnDoor(binary, dir, sv[1]);
    close(sv[1]);
    std::string got;
    double took = -1;
    if (ReadUntil(sv[0], got, "\x1b[6n", 20s) && SendAll(sv[0], "\x1b[1;1R") &&
        ReadUntil(sv[0], got, "To Exit", 30s) && SendAll(sv[0], "E") &&
        ReadUntil(sv[0], got, "PRESS [ANY] KEY TO CONTINUE", 30s)) {
        const auto t0 = Clock::now();
        SendAll(sv[0], "\r");
        ReadUntil(sv[0], got, "\x01never", 30s);  // until the door closes the line
        took = Seconds(Clock::now() - t0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(sv[0]);
    return took;
}

// One call on a board of its own, so each finds the caller at level 30.
double EndOfOneCall(const std::string& binary, bool withBase) {
    const fs::path dir = MakeTempDir("userbase");
    PrepareBoard(dir, PagedTitle());
    if (withBase) AddEnvyBase(dir);
    const double took = EndSeconds(binary, dir);
    fs::remove_all(dir);
    return took;
}

bool Startup(const std::string& binary) {
    const fs::path dir = MakeTempDir("userbase-startup");
    PrepareBoard(dir, PagedTitle());
    const fs::path plain = MakeTempDir("userbase-plain");
    PrepareBoard(plain, PagedTitle());
    AddEnvyBase(dir);
    WriteFile(dir / "small.txt", "A small file.\r\n");
    const std::vector<std::string> door = {binary, (dir / "door.cfg").string(), "FD"};
    const std::vector<std::string> bare = {binary, (plain / "door.cfg").string(), "FD"};
    const std::vector<std::string> cat = {Which("cat"), (dir / "small.txt").string()};
    std::vector<double> doorTimes, bareTimes, catTimes;
    FirstByteSeconds(door, dir);
    FirstByteSeconds(bare, plain);
    FirstByteSeconds(cat, dir);
    for (int i = 0; i < 20; ++i) {
        doorTimes.push_back(FirstByteSeconds(door, dir));
        bareTimes.push_back(FirstByteSeconds(bare, plain));
        catTimes.push_back(FirstByteSeconds(cat, dir));
    }
    fs::remove_all(dir);
    fs::remove_all(plain);
    if (std::find(doorTimes.begin(), doorTimes.end(), -1.0) != doorTimes.end()) {
        std::printf("startup: the door sent nothing within 10 s\n");
        return Result("user base startup", 0, 0, "ms", "cat", "<= 1.30", false);
    }
    const double d = Median(doorTimes) * 1e3, b = Median(bareTimes) * 1e3, c = Median(catTimes) * 1e3;
    std::printf("startup: exec to first byte on a socketpair, median of 20 (first run of each discarded)\n");
    std::printf("  with an Envy base %.3f ms, without %.3f ms, cat %.3f ms\n", d, b, c);
    return Result("user base startup", d, c, "ms", "cat", "<= 1.30", c > 0 && d / c <= 1.30);
}

bool End(const std::string& binary) {
    std::vector<double> with, without;
    // Interleaved, so that whatever else the machine does falls on both.
    for (int i = 0; i < 10; ++i) {
        with.push_back(EndOfOneCall(binary, true));
        without.push_back(EndOfOneCall(binary, false));
    }
    if (std::find(with.begin(), with.end(), -1.0) != with.end() ||
        std::find(without.begin(), without.end(), -1.0) != without.end()) {
        std::printf("end: a call did not reach its prompt\n");
        return Result("user base end", 0, 0, "ms", "no base", "+ <= 50 ms", false);
    }
    const double w = Median(with) * 1e3, wo = Median(without) * 1e3;
    std::printf("end: the key at the title's prompt to the door's end, median of 10 calls each\n");
    std::printf("  with an Envy base (level written) %.3f ms, without %.3f ms\n", w, wo);
    return Result("user base end", w, wo, "ms", "no base", "+ <= 50 ms", w - wo <= 50);
}

bool Count() {
    const fs::path dir = MakeTempDir("userbase-count");
    PrepareBoard(dir, PagedTitle());
    AddEnvyBase(dir);
    const std::string msgs = (dir / "msgs").string();
    std::vector<double> counting, reading;
    int64_t found = 0;
    size_t bytes = 0;
    for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        found = ub::CountMessagesFrom(msgs, kCaller).messages;
        counting.push_back(Seconds(Clock::now() - t0));
        t0 = Clock::now();
        bytes = 0;
        for (const auto& e : fs::directory_iterator(msgs)) {
            std::string all(static_cast<size_t>(fs::file_size(e.path())), '\0');
            const int fd = open(e.path().c_str(), O_RDONLY);
            const ssize_t n = read(fd, all.data(), all.size());
            close(fd);
            if (n > 0) bytes += static_cast<size_t>(n);
        }
        reading.push_back(Seconds(Clock::now() - t0));
    }
    fs::remove_all(dir);
    const double c = Median(counting), r = Median(reading);
    std::printf("count: %d JAM messages in %d bases (%.1f MiB of headers), the caller's %lld found, median of 5\n",
                kMessages, kBases, static_cast<double>(bytes) / (1 << 20), static_cast<long long>(found));
    return Result("envy post count", c, r, "s", "read them", "< 0.2 s", found == 12 && c < 0.2);
}

}  // namespace

int main(int argc, char** argv) {
    std::string binary = POSTRIX_BINARY;
    std::vector<std::string> figures;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--binary") == 0 && i + 1 < argc)
            binary = argv[++i];
        else
            figures.push_back(argv[i]);
    }
    if (figures.empty()) figures = {"startup", "end", "count"};
    bool ok = true;
    for (const std::string& f : figures) {
        if (f == "startup") ok &= Startup(binary);
        else if (f == "end") ok &= End(binary);
        else if (f == "count") ok &= Count();
        else {
            std::fprintf(stderr, "user_base_bench: unknown figure %s\n", f.c_str());
            return 2;
        }
    }
    return ok ? 0 : 1;
}
