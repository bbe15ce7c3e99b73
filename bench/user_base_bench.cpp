// What a board's user base adds to what the caller waits for, each figure
// against a baseline measured in the same run:
//
//   startup  exec to the first byte the caller receives, median of 20, of a
//            door whose settings name an Envy user base, against `cat` of a
//            small file (the door without a base is printed beside it);
//   calls    for each kind of user base (WWIV, Mystic, ENiGMA½, Envy,
//            Talisman) at 1,000 and at 100,000 users, against the same call
//            with no base, interleaved, median of 10 each:
//              title  exec to the first byte of the title, the terminal
//                     probe answered at once (the base is read before it);
//              end    the caller's key at the last prompt to the line
//                     closed (the level written into the base);
//            and the whole-life peak resident memory (ru_maxrss) of one
//            call of each, beside that of `sleep`;
//   pty      the last key to the line closed with the caller on a
//            pseudo-terminal, against the same call on a socket.
//
// A base of N users holds what the board keeps for each of them; the caller
// is user N, the last. Envy's message bases hold 10 messages per user, so
// 1,000,000 at 100,000 users; Talisman's call log 10 calls per user. WWIV's
// and Mystic's record files have their full size but only the caller's
// record written (the rest a hole): the door seeks to the caller's record.
//
//   user_base_bench [startup|calls|pty ...] [--binary PATH] [--users N,N...]
//   user_base_bench layout [--users N]   (builds the boards and leaves them, for strace or perf)
//   user_base_bench compare --binary A --binary B ...   (the no-base call of each build, interleaved)
//
// Every figure ends in one "RESULT" line (bench_support.h).
#include <sqlite3.h>
#include <sys/resource.h>
#include <termios.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "bench_support.h"
#include "envy_count.h"
#include "support/jam_base.h"

#ifndef POSTRIX_BINARY
#define POSTRIX_BINARY "postrix"
#endif

namespace {

using namespace std::chrono_literals;
using namespace bench;

constexpr int kBases = 10;
constexpr int kMessagesPerUser = 10;
constexpr int kCallsPerUser = 10;
constexpr int kCallerPosts = 12;   // in 60 calls: 20 %, below the required 25
constexpr int kCallerCalls = 60;
constexpr const char* kCaller = "BENCH CALLER";
constexpr const char* kBaseName = "Bench Caller";

struct Db {
    sqlite3* db = nullptr;
    explicit Db(const fs::path& path) {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
            std::fprintf(stderr, "open %s\n", path.c_str());
            std::exit(2);
        }
    }
    ~Db() { sqlite3_close(db); }
    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql.c_str(), err);
            std::exit(2);
        }
    }
    // Runs sql once per row 1..n, binding the row number as ?1.
    void EachRow(const std::string& sql, int n) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
            std::exit(2);
        }
        for (int i = 1; i <= n; ++i) {
            sqlite3_bind_int(s, 1, i);
            if (sqlite3_step(s) != SQLITE_DONE) {
                std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
                std::exit(2);
            }
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
    }
};

void PutAt(const fs::path& file, off_t at, const std::string& bytes) {
    const int fd = open(file.c_str(), O_WRONLY);
    if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size())) {
        std::perror(file.c_str());
        std::exit(2);
    }
    close(fd);
}

void SparseFile(const fs::path& file, off_t size) {
    WriteFile(file, "");
    if (truncate(file.c_str(), size) != 0) {
        std::perror(file.c_str());
        std::exit(2);
    }
}

// One kind of base: builds it for n users in dir (returning the UserBase
// setting) and puts the caller's level back to 30 before each call.
struct Kind {
    const char* name;
    bool countInDropFile;  // DOOR.SYS line 52 carries the posts
    std::function<std::string(const fs::path& dir, int n)> build;
    std::function<void(const fs::path& dir, int n)> reset;
    // What the board keeps open on its base while a door runs (ENiGMA½'s
    // one connection for the process's life); nothing for the others.
    std::function<std::unique_ptr<Db>(const fs::path& dir)> held = nullptr;
    // The board's own DOOR.SYS lines where they differ from the others'.
    std::function<void(std::vector<std::string>& lines)> doorSys = nullptr;
};

constexpr off_t kWwivRecord = 1024, kWwivSl = 584;
constexpr off_t kMysticRecord = 1536, kMysticSecurity = 921;

std::string BuildWwiv(const fs::path& dir, int n) {
    fs::create_directories(dir / "wwiv");
    SparseFile(dir / "wwiv/user.lst", (n + 1) * kWwivRecord);
    PutAt(dir / "wwiv/user.lst", n * kWwivRecord, std::string(kBaseName) + '\0');
    return "wwiv:" + (dir / "wwiv").string();
}

std::string BuildMystic(const fs::path& dir, int n) {
    fs::create_directories(dir / "mystic");
    SparseFile(dir / "mystic/users.dat", n * kMysticRecord);
    PutAt(dir / "mystic/users.dat", (n - 1) * kMysticRecord + 8,
          std::string(1, static_cast<char>(std::strlen(kBaseName))) + kBaseName);
    return "mystic:" + (dir / "mystic").string();
}

// The users and details tables Envy and Talisman create (Envy's
// User::open_database; Talisman's adds lastr and subs), no index on details,
// and for each user the attributes the board writes for a caller who has
// called: Envy's new-user record and its logon (time left, calls, last call,
// level at the last call), Talisman's new-user record. Each user's rows
// stand together, as a board that wrote them at sign-up would leave them
// but for the logon rows, which follow all the users' records.
void DetailsBase(const fs::path& path, int n, bool envy) {
    Db db(path);
    db.Exec("CREATE TABLE users(id INTEGER PRIMARY KEY, username TEXT COLLATE NOCASE UNIQUE, password TEXT, salt TEXT)");
    db.Exec("CREATE TABLE details(uid INTEGER, attrib TEXT COLLATE NOCASE, value TEXT COLLATE NOCASE)");
    if (!envy) {
        db.Exec("CREATE TABLE lastr(uid INTEGER, msgbase TEXT, mid INTEGER)");
        db.Exec("CREATE TABLE subs(uid INTEGER, msgbase TEXT)");
    }
    db.Exec("BEGIN");
    db.EachRow("INSERT INTO users VALUES (?1, 'Caller ' || ?1, 'p', 's')", n - 1);
    db.Exec("INSERT INTO users VALUES (" + std::to_string(n) + ", '" + kBaseName + "', 'p', 's')");
    db.EachRow("INSERT INTO details VALUES (?1, 'fullname', 'Someone Else'), (?1, 'location', 'Springfield'), "
               "(?1, 'email', 'someone@example.org'), (?1, 'seclevel', '20')",
               n);
    if (envy)
        db.EachRow("INSERT INTO details VALUES (?1, 'time-left', '60'), (?1, 'total-calls', '7'), "
                   "(?1, 'last-call', '1767225600'), (?1, 'last-sec-level', '20')",
                   n);
    const std::string caller = std::to_string(n);
    db.Exec("UPDATE details SET value = '30' WHERE uid = " + caller + " AND attrib = 'seclevel'");
    if (envy)
        db.Exec("UPDATE details SET value = '" + std::to_string(kCallerCalls) + "' WHERE uid = " + caller +
                " AND attrib = 'total-calls'");
    db.Exec("COMMIT");
}

void ResetDetails(const fs::path& path, int n) {
    Db db(path);
    db.Exec("UPDATE details SET value = '30' WHERE uid = " + std::to_string(n) + " AND attrib = 'seclevel'");
}

// JAM bases with kMessagesPerUser messages per user, kCallerPosts of them
// the caller's, spread over kBases bases.
void JamBases(const fs::path& msgs, int messages) {
    fs::create_directories(msgs);
    for (int b = 0; b < kBases; ++b) {
        std::vector<jam::Message> list;
        const int here = messages / kBases;
        list.reserve(static_cast<size_t>(here));
        for (int i = 0; i < here; ++i)
            list.push_back({i < kCallerPosts / kBases + (b < kCallerPosts % kBases) ? kBaseName
                                                                                   : "Caller " + std::to_string(i % 5000)});
        WriteFile(msgs / ("area" + std::to_string(b) + ".jhr"), jam::HeaderFile(list));
    }
}

std::string BuildEnvy(const fs::path& dir, int n) {
    fs::create_directories(dir / "envy/data");
    DetailsBase(dir / "envy/data/users.sqlite3", n, true);
    WriteFile(dir / "envy/data/msgbases.toml", EnvyBaseList(kBases));
    JamBases(dir / "envy/msgs", n * kMessagesPerUser);
    return "envy:" + (dir / "envy/data").string() + ":" + (dir / "envy/msgs").string();
}

std::string BuildTalisman(const fs::path& dir, int n) {
    fs::create_directories(dir / "talisman");
    DetailsBase(dir / "talisman/users.sqlite3", n, false);
    Db log(dir / "talisman/call_log.sqlite3");
    log.Exec("CREATE TABLE calllog(id INTEGER PRIMARY KEY, username TEXT, node INTEGER, timeon INTEGER, "
             "timeoff INTEGER, rundoor INTEGER, upload INTEGER, download INTEGER, msgpost INTEGER)");
    log.Exec("BEGIN");
    log.EachRow("INSERT INTO calllog (username, node, timeon, timeoff, rundoor, upload, download, msgpost) "
                "VALUES ('Caller ' || (?1 % " + std::to_string(std::max(n - 1, 1)) + " + 1), 1, ?1, ?1 + 60, 0, 0, 0, 1)",
                (n - 1) * kCallsPerUser);
    // The caller's calls: kCallerPosts posts in all.
    log.EachRow(std::string("INSERT INTO calllog (username, node, timeon, timeoff, rundoor, upload, download, msgpost) "
                            "VALUES ('") + kBaseName + "', 1, ?1, ?1 + 60, 0, 0, 0, ?1 <= " +
                    std::to_string(kCallerPosts) + ")",
                kCallerCalls);
    log.Exec("COMMIT");
    return "talisman:" + (dir / "talisman").string();
}

// ENiGMA½'s user.sqlite3 as its core/database.js creates it (WAL, foreign
// keys, the index on user_property beside its unique key), each user with
// the properties the board keeps for a caller who has called.
std::string BuildEnigma(const fs::path& dir, int n) {
    fs::create_directories(dir / "enigma");
    Db db(dir / "enigma/user.sqlite3");
    db.Exec("PRAGMA journal_mode = WAL");
    db.Exec("PRAGMA foreign_keys = ON");
    db.Exec(R"(
        CREATE TABLE IF NOT EXISTS user (
            id          INTEGER PRIMARY KEY,
            user_name   VARCHAR NOT NULL,
            UNIQUE(user_name)
        );
        CREATE TABLE IF NOT EXISTS api_refresh_tokens (
            id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, token_hash VARCHAR NOT NULL,
            issued_at DATETIME NOT NULL, expires_at DATETIME NOT NULL, revoked INTEGER NOT NULL DEFAULT 0,
            UNIQUE(token_hash), FOREIGN KEY(user_id) REFERENCES user(id) ON DELETE CASCADE
        );
        CREATE INDEX IF NOT EXISTS api_refresh_tokens_user_idx ON api_refresh_tokens (user_id);
        CREATE TABLE IF NOT EXISTS api_keys (
            id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, key_hash VARCHAR NOT NULL,
            label VARCHAR NOT NULL DEFAULT '', scope VARCHAR NOT NULL DEFAULT 'read', created_at DATETIME NOT NULL,
            last_used_at DATETIME, revoked INTEGER NOT NULL DEFAULT 0,
            UNIQUE(key_hash), FOREIGN KEY(user_id) REFERENCES user(id) ON DELETE CASCADE
        );
        CREATE INDEX IF NOT EXISTS api_keys_user_idx ON api_keys (user_id);
        CREATE TABLE IF NOT EXISTS user_property (
            user_id     INTEGER NOT NULL,
            prop_name   VARCHAR NOT NULL,
            prop_value  VARCHAR,
            UNIQUE(user_id, prop_name),
            FOREIGN KEY(user_id) REFERENCES user(id) ON DELETE CASCADE
        );
        CREATE INDEX IF NOT EXISTS user_property_id_and_name_index0 ON user_property (user_id, prop_name);
        CREATE TABLE IF NOT EXISTS user_group_member (
            group_name  VARCHAR NOT NULL,
            user_id     INTEGER NOT NULL,
            UNIQUE(group_name, user_id)
        );
        CREATE TABLE IF NOT EXISTS user_achievement (
            user_id INTEGER NOT NULL, achievement_tag VARCHAR NOT NULL, timestamp DATETIME NOT NULL,
            match VARCHAR NOT NULL, title VARCHAR NOT NULL, text VARCHAR NOT NULL, points INTEGER NOT NULL,
            UNIQUE(user_id, achievement_tag, match), FOREIGN KEY(user_id) REFERENCES user(id) ON DELETE CASCADE
        );
        CREATE TABLE IF NOT EXISTS user_temporary_token (
            user_id INTEGER NOT NULL, token VARCHAR NOT NULL, token_type VARCHAR NOT NULL,
            timestamp DATETIME NOT NULL,
            UNIQUE(user_id, token_type), FOREIGN KEY(user_id) REFERENCES user(id) ON DELETE CASCADE
        );)");
    db.Exec("BEGIN");
    db.EachRow("INSERT INTO user VALUES (?1, 'Caller ' || ?1)", n - 1);
    db.Exec("INSERT INTO user VALUES (" + std::to_string(n) + ", '" + kBaseName + "')");
    db.EachRow("INSERT INTO user_property VALUES (?1, 'post_count', '9'), (?1, 'login_count', '7'), "
               "(?1, 'real_name', 'Someone ' || ?1)",
               n - 1);
    db.EachRow("INSERT INTO user_property VALUES (?1, 'account_status', '2'), (?1, 'location', 'Springfield'), "
               "(?1, 'email_address', 'someone@example.org'), (?1, 'account_created', '2026-01-01T00:00:00Z'), "
               "(?1, 'last_login_timestamp', '2027-01-01T00:00:00Z'), (?1, 'term_width', '80'), "
               "(?1, 'term_height', '25'), (?1, 'theme_id', 'luciano_blocktronics'), "
               "(?1, 'message_area_tag', 'local_general'), (?1, 'door_run_total_count', '3')",
               n);
    db.EachRow("INSERT INTO user_group_member VALUES ('users', ?1)", n);
    const std::string caller = std::to_string(n);
    db.Exec("INSERT INTO user_property VALUES (" + caller + ", 'post_count', '" + std::to_string(kCallerPosts) +
            "'), (" + caller + ", 'login_count', '" + std::to_string(kCallerCalls) + "'), (" + caller +
            ", 'real_name', '" + kBaseName + "'), (" + caller + ", 'postrix_level', 'normal'), (" + caller +
            ", 'postrix_level_number', '30')");
    db.Exec("COMMIT");
    return "enigma:" + (dir / "enigma").string();
}

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"wwiv", true, BuildWwiv,
         [](const fs::path& d, int n) { PutAt(d / "wwiv/user.lst", n * kWwivRecord + kWwivSl, std::string(1, 30)); }},
        {"mystic", true, BuildMystic,
         [](const fs::path& d, int n) {
             PutAt(d / "mystic/users.dat", (n - 1) * kMysticRecord + kMysticSecurity, std::string("\x1e\0", 2));
         }},
        {"enigma", false, BuildEnigma,
         [](const fs::path& d, int n) {
             Db db(d / "enigma/user.sqlite3");
             db.Exec("UPDATE user_property SET prop_value = '30' WHERE user_id = " + std::to_string(n) +
                     " AND prop_name = 'postrix_level_number'");
         },
         // The board's process holds its connection (and so the log) open.
         [](const fs::path& d) {
             auto db = std::make_unique<Db>(d / "enigma/user.sqlite3");
             db->Exec("PRAGMA foreign_keys = ON");
             db->Exec("SELECT count(*) FROM user");
             return db;
         },
         // Its DOOR.SYS names carry letters and digits only (core/dropfile.js).
         [](std::vector<std::string>& lines) {
             lines[9] = "BenchCaller";
             lines[35] = "BenchCaller";
         }},
        {"envy", false, BuildEnvy, [](const fs::path& d, int n) { ResetDetails(d / "envy/data/users.sqlite3", n); }},
        {"talisman", false, BuildTalisman,
         [](const fs::path& d, int n) { ResetDetails(d / "talisman/users.sqlite3", n); }},
    };
    return kinds;
}

// The DOOR.SYS of PrepareBoard for user n, with the configuration naming
// the base after the ClosingPause item (none: the settings as they are).
struct Board {
    fs::path dir;
    std::string doorSys;
    const Kind* kind = nullptr;
    int users = 0;
    std::shared_ptr<Db> held;  // the board's own connection, where it keeps one

    // Before each call: the drop file and the caller's level as they were.
    void Reset() const {
        WriteFile(dir / "DOOR.SYS", doorSys);
        if (kind) kind->reset(dir, users);
    }
};

Board MakeBoard(const Kind* kind, int n) {
    Board b;
    b.dir = MakeTempDir(kind ? kind->name : "nobase");
    b.kind = kind;
    b.users = n;
    PrepareBoard(b.dir, PagedTitle());
    std::ifstream ds(b.dir / "DOOR.SYS");
    std::string doorSys((std::istreambuf_iterator<char>(ds)), {});
    std::vector<std::string> lines;
    for (size_t at = 0; at < doorSys.size();) {
        const size_t end = doorSys.find("\r\n", at);
        lines.push_back(doorSys.substr(at, end - at));
        at = end + 2;
    }
    lines[25] = std::to_string(n);  // the user number
    lines[35] = kCaller;            // the alias
    if (kind) {
        if (!kind->countInDropFile) lines[51] = "0";
        if (kind->doorSys) kind->doorSys(lines);
        std::ifstream in(b.dir / "door.cfg");
        std::string cfg((std::istreambuf_iterator<char>(in)), {});
        WriteFile(b.dir / "door.cfg", cfg + CrLf({"0", kind->build(b.dir, n)}));
    }
    b.doorSys = CrLf(lines);
    b.Reset();
    if (kind && kind->held) b.held = kind->held(b.dir);
    return b;
}

struct CallTimes {
    double title = -1;  // exec to the first title byte
    double end = -1;    // the last key to the line closed
};

// A caller's line: a socketpair, or a pseudo-terminal whose slave the door
// gets (sv[1]) and whose master is the caller's side (sv[0]).
bool OpenLine(int sv[2], bool pty) {
    if (!pty) return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0;
    sv[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (sv[0] < 0 || grantpt(sv[0]) != 0 || unlockpt(sv[0]) != 0) return false;
    sv[1] = open(ptsname(sv[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (sv[1] < 0) return false;
    termios raw{};
    tcgetattr(sv[1], &raw);
    cfmakeraw(&raw);
    tcsetattr(sv[1], TCSANOW, &raw);
    return true;
}

// A whole call: the probe answered at once, the title's prompt answered.
CallTimes Call(const std::string& binary, const fs::path& dir, bool pty = false) {
    int sv[2];
    CallTimes t;
    if (!OpenLine(sv, pty)) return t;
    const auto t0 = Clock::now();
    const pid_t pid = SpawnDoor(binary, dir, sv[1]);
    close(sv[1]);
    std::string got;
    if (ReadUntil(sv[0], got, "\x1b[6n", 20s) && SendAll(sv[0], "\x1b[1;1R") && ReadUntil(sv[0], got, "Title line 1", 20s)) {
        t.title = Seconds(Clock::now() - t0);
        if (ReadUntil(sv[0], got, "To Exit", 30s) && SendAll(sv[0], "E") &&
            ReadUntil(sv[0], got, "PRESS [ANY] KEY TO CONTINUE", 30s)) {
            const auto t1 = Clock::now();
            SendAll(sv[0], "\r");
            ReadUntil(sv[0], got, "\x01never", 30s);  // until the door closes the line
            t.end = Seconds(Clock::now() - t1);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(sv[0]);
    return t;
}

// The whole-life peak (ru_maxrss, kB) of argv run by GNU time in dir, the
// caller's side answered as in Call; -1 without /usr/bin/time. The door is
// started by time, a small process, so the peak is the door's own.
long PeakKb(const std::vector<std::string>& argv, const fs::path& dir, bool door) {
    if (access("/usr/bin/time", X_OK) != 0) return -1;
    const fs::path out = dir / "peak.txt";
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", out.string()};
    timed.insert(timed.end(), argv.begin(), argv.end());
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    const pid_t pid = Spawn(timed, dir, sv[1]);
    close(sv[1]);
    std::string got;
    if (door && ReadUntil(sv[0], got, "\x1b[6n", 20s) && SendAll(sv[0], "\x1b[1;1R") &&
        ReadUntil(sv[0], got, "To Exit", 30s) && SendAll(sv[0], "E") &&
        ReadUntil(sv[0], got, "PRESS [ANY] KEY TO CONTINUE", 30s))
        SendAll(sv[0], "\r");
    ReadUntil(sv[0], got, "\x01never", 30s);
    waitpid(pid, nullptr, 0);
    close(sv[0]);
    std::ifstream in(out);
    long kb = -1;
    in >> kb;
    fs::remove(out);
    return kb;
}

bool Startup(const std::string& binary) {
    const Board base = MakeBoard(&Kinds()[3], 1000);
    const Board plain = MakeBoard(nullptr, 1000);
    WriteFile(base.dir / "small.txt", "A small file.\r\n");
    const std::vector<std::string> door = {binary, (base.dir / "door.cfg").string(), "FD"};
    const std::vector<std::string> bare = {binary, (plain.dir / "door.cfg").string(), "FD"};
    const std::vector<std::string> cat = {Which("cat"), (base.dir / "small.txt").string()};
    std::vector<double> doorTimes, bareTimes, catTimes;
    FirstByteSeconds(door, base.dir);
    FirstByteSeconds(bare, plain.dir);
    FirstByteSeconds(cat, base.dir);
    for (int i = 0; i < 20; ++i) {
        doorTimes.push_back(FirstByteSeconds(door, base.dir));
        bareTimes.push_back(FirstByteSeconds(bare, plain.dir));
        catTimes.push_back(FirstByteSeconds(cat, base.dir));
    }
    fs::remove_all(base.dir);
    fs::remove_all(plain.dir);
    if (std::find(doorTimes.begin(), doorTimes.end(), -1.0) != doorTimes.end()) {
        std::printf("startup: the door sent nothing within 10 s\n");
        return Result("user base startup", 0, 0, "ms", "cat", "<= 1.30", false);
    }
    const double d = Median(doorTimes) * 1e3, b = Median(bareTimes) * 1e3, c = Median(catTimes) * 1e3;
    std::printf("startup: exec to first byte on a socketpair, median of 20 (first run of each discarded)\n");
    std::printf("  with an Envy base of 1,000 users %.3f ms, without %.3f ms, cat %.3f ms\n", d, b, c);
    return Result("user base startup", d, c, "ms", "cat", "<= 1.30", c > 0 && d / c <= 1.30);
}

bool Calls(const std::string& binary, const std::vector<int>& sizes) {
    constexpr int kRuns = 10;
    bool pass = true;
    const std::vector<std::string> sleeper = {Which("sleep"), "0.05"};
    for (int n : sizes) {
        const auto built = Clock::now();
        const Board none = MakeBoard(nullptr, n);
        std::vector<Board> boards;
        for (const Kind& k : Kinds()) boards.push_back(MakeBoard(&k, n));
        // The bases just written go to the disk before the calls, so that
        // a call's syncs wait for its own writes only.
        sync();
        std::printf("calls: %d users (bases built in %.1f s); median of %d calls each, interleaved with the\n"
                    "  same call without a base\n",
                    n, Seconds(Clock::now() - built), kRuns);
        std::map<std::string, std::vector<double>> title, end, noneTitle, noneEnd;
        std::map<std::string, bool> ran;  // every call of the kind and of its baseline reached its end
        for (int run = 0; run < kRuns; ++run) {
            for (const Board& b : boards) {
                b.Reset();
                const CallTimes with = Call(binary, b.dir);
                none.Reset();
                const CallTimes without = Call(binary, none.dir);
                const bool both = with.title >= 0 && with.end >= 0 && without.title >= 0 && without.end >= 0;
                ran.emplace(b.kind->name, true).first->second &= both;
                title[b.kind->name].push_back(with.title);
                end[b.kind->name].push_back(with.end);
                noneTitle[b.kind->name].push_back(without.title);
                noneEnd[b.kind->name].push_back(without.end);
            }
        }
        none.Reset();
        const long nonePeak = PeakKb({binary, (none.dir / "door.cfg").string(), "FD"}, none.dir, true);
        const long sleepPeak = PeakKb(sleeper, none.dir, false);
        std::printf("  %-9s %12s %12s %7s   %12s %12s %7s   %s\n", "kind", "title ms", "no base ms", "ratio",
                    "end ms", "no base ms", "ratio", "peak kB (no base, sleep)");
        for (const Board& b : boards) {
            const std::string name = b.kind->name;
            const double t = Median(title[name]) * 1e3, tn = Median(noneTitle[name]) * 1e3;
            const double e = Median(end[name]) * 1e3, en = Median(noneEnd[name]) * 1e3;
            b.Reset();
            const long peak = PeakKb({binary, (b.dir / "door.cfg").string(), "FD"}, b.dir, true);
            std::printf("  %-9s %12.3f %12.3f %7.2f   %12.3f %12.3f %7.2f   %ld (%ld, %ld)\n", name.c_str(), t, tn,
                        tn > 0 ? t / tn : 0, e, en, en > 0 ? e / en : 0, peak, nonePeak, sleepPeak);
        }
        // One RESULT line per kind and figure: the goal holds at 1,000 users;
        // the larger bases are printed for what they cost.
        const bool goal = n <= 1000;
        for (const Board& b : boards) {
            const std::string name = b.kind->name;
            const double t = Median(title[name]) * 1e3, tn = Median(noneTitle[name]) * 1e3;
            const double e = Median(end[name]) * 1e3, en = Median(noneEnd[name]) * 1e3;
            const std::string figure = name + " " + std::to_string(n / 1000) + "k ";
            const bool allRan = ran[name];
            if (!allRan) std::printf("calls: a %s call or its baseline did not reach its prompt or its end\n", name.c_str());
            const bool titleOk = allRan && tn > 0 && t / tn <= 1.30;
            const bool endOk = allRan && en > 0 && e / en <= 1.30;
            pass &= Result((figure + "title").c_str(), t, tn, "ms", "no base", goal ? "<= 1.30" : "(none)",
                           goal ? titleOk : allRan);
            pass &= Result((figure + "end").c_str(), e, en, "ms", "no base", goal ? "<= 1.30" : "(none)",
                           goal ? endOk : allRan);
        }
        std::vector<fs::path> dirs;
        for (const Board& b : boards) dirs.push_back(b.dir);
        boards.clear();  // the boards' connections closed before their files go
        for (const fs::path& d : dirs) fs::remove_all(d);
        fs::remove_all(none.dir);
    }
    return pass;
}

// The end of a call on a pseudo-terminal against the same call on a
// socket: the door cannot tell when the board's side has read a
// pseudo-terminal's output, so it stays 400 ms after its last output.
bool PtyEnd(const std::string& binary) {
    const Board none = MakeBoard(nullptr, 1000);
    std::vector<double> onPty, onSocket;
    bool allRan = true;
    for (int i = 0; i < 5; ++i) {
        none.Reset();
        const CallTimes p = Call(binary, none.dir, true);
        none.Reset();
        const CallTimes q = Call(binary, none.dir, false);
        allRan &= p.end >= 0 && q.end >= 0;
        onPty.push_back(p.end);
        onSocket.push_back(q.end);
    }
    fs::remove_all(none.dir);
    const double p = Median(onPty) * 1e3, q = Median(onSocket) * 1e3;
    std::printf("pty: the last key to the line closed, no base, median of 5 calls each, interleaved\n");
    std::printf("  on a pseudo-terminal %.1f ms, on a socket %.1f ms\n", p, q);
    if (!allRan) std::printf("pty: a call did not reach its end\n");
    return Result("pty end", p, q, "ms", "socket", "(none: 400 ms, no signal)", allRan);
}

// The call without a base made by each of several builds of the door,
// interleaved, median of 20 each: what a change between two builds did to
// the title and the end (the first build is the baseline).
bool Compare(const std::vector<std::string>& binaries) {
    if (binaries.size() < 2) {
        std::fprintf(stderr, "compare: give two or more --binary\n");
        return false;
    }
    constexpr int kRuns = 20;
    const Board none = MakeBoard(nullptr, 1000);
    std::vector<std::vector<double>> titles(binaries.size()), ends(binaries.size());
    bool allRan = true;
    for (int run = 0; run < kRuns; ++run) {
        for (size_t i = 0; i < binaries.size(); ++i) {
            none.Reset();
            const CallTimes t = Call(binaries[i], none.dir);
            allRan &= t.title >= 0 && t.end >= 0;
            titles[i].push_back(t.title);
            ends[i].push_back(t.end);
        }
    }
    fs::remove_all(none.dir);
    std::printf("compare: the call without a base, median of %d calls of each build, interleaved\n", kRuns);
    const double t0 = Median(titles[0]) * 1e3, e0 = Median(ends[0]) * 1e3;
    for (size_t i = 0; i < binaries.size(); ++i) {
        const double t = Median(titles[i]) * 1e3, e = Median(ends[i]) * 1e3;
        std::printf("  title %8.3f ms (%.2f)   end %8.3f ms (%.2f)   %s\n", t, t / t0, e, e / e0, binaries[i].c_str());
    }
    if (!allRan) std::printf("compare: a call did not reach its prompt or its end\n");
    return allRan;
}

// Builds each kind's board for the first size and leaves it, for a look
// with strace or perf: prints each board's directory; its door starts with
// `postrix DIR/door.cfg FD` in DIR.
bool Layout(const std::vector<int>& sizes) {
    const int n = sizes.empty() ? 1000 : sizes.front();
    std::printf("layout: %d users\n  none     %s\n", n, MakeBoard(nullptr, n).dir.c_str());
    for (const Kind& k : Kinds()) std::printf("  %-8s %s\n", k.name, MakeBoard(&k, n).dir.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string binary = POSTRIX_BINARY;
    std::vector<std::string> binaries;  // every --binary, for compare
    std::vector<std::string> figures;
    std::vector<int> sizes = {1000, 100000};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--binary") == 0 && i + 1 < argc) {
            binary = argv[++i];
            binaries.push_back(fs::absolute(binary).string());
        } else if (std::strcmp(argv[i], "--users") == 0 && i + 1 < argc) {
            sizes.clear();
            std::istringstream list(argv[++i]);
            for (std::string n; std::getline(list, n, ',');) sizes.push_back(std::max(2, std::atoi(n.c_str())));
        } else {
            figures.push_back(argv[i]);
        }
    }
    if (figures.empty()) figures = {"startup", "calls", "pty"};
    binary = fs::absolute(binary).string();
    signal(SIGPIPE, SIG_IGN);
    bool ok = true;
    for (const std::string& f : figures) {
        if (f == "startup") ok &= Startup(binary);
        else if (f == "calls") ok &= Calls(binary, sizes);
        else if (f == "pty") ok &= PtyEnd(binary);
        else if (f == "layout") ok &= Layout(sizes);
        else if (f == "compare") ok &= Compare(binaries);
        else {
            std::fprintf(stderr, "user_base_bench: unknown figure %s\n", f.c_str());
            return 2;
        }
    }
    return ok ? 0 : 1;
}
