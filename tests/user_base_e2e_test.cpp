// The ratio rule against each board's own user base, on the real binary:
// the caller is found by the drop file's number and name, the counts come
// from where that board keeps them, and the new level lands in the one
// field the board reads, under the board's lock, with every other byte,
// row and column (and the journal mode) as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/error_log.h"
#include "support/jam_base.h"
#include "support/pty_process.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"
#include "support/watch_board.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
constexpr auto npos = std::string::npos;

constexpr int kUser = 5;  // DOOR.SYS line 26 of board::DoorSysLines

// The caller as the base holds them; the drop file always says JOHN CALLER,
// alias JOHNNY.
struct Caller {
    std::string baseName = "John Caller";
    int posts = 12;
    int logons = 60;
    int level = 30;
};

// ---- SQLite, as the test writes and reads it back ----

struct Db {
    sqlite3* db = nullptr;
    explicit Db(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) ADD_FAILURE() << "open " << path;
        sqlite3_busy_timeout(db, 5000);
    }
    ~Db() { sqlite3_close(db); }
    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) ADD_FAILURE() << sql << ": " << err;
        sqlite3_free(err);
    }
    // Every row of the query, its columns joined by '|', the rows by '\n'.
    std::string Rows(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
            return "?";
        }
        std::string out;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const unsigned char* t = sqlite3_column_text(s, i);
                out += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
            out += "\n";
        }
        sqlite3_finalize(s);
        return out;
    }
};

std::string Q(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Whole tables with their rowids (except the rows `skip` names) and the
// journal mode: what the door must leave as it was.
std::string DbState(const std::string& path, const std::vector<std::pair<std::string, std::string>>& tables) {
    Db db(path);
    std::string out = "journal_mode " + db.Rows("PRAGMA journal_mode");
    for (const auto& [table, skip] : tables)
        out += "[" + table + "]\n" +
               db.Rows("SELECT rowid, * FROM " + table + (skip.empty() ? "" : " WHERE NOT (" + skip + ")") +
                       " ORDER BY rowid");
    return out;
}

// ---- record files ----

std::string RecordFile(size_t records, size_t size) {
    std::string bytes(records * size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    return bytes;
}

void Put(std::string& bytes, size_t at, const std::string& what) { bytes.replace(at, what.size(), what); }

// ---- each board's base ----

struct Kind {
    const char* name;
    // Writes the base for the caller into dir; returns the UserBase setting.
    std::function<std::string(const TempDir&, const Caller&)> build;
    // The caller's level as the base now holds it.
    std::function<std::string(const TempDir&)> level;
    // What the base holds for that level after the door set it.
    std::function<std::string(int level, const std::string& name)> expect;
    // Everything in the base but the caller's level.
    std::function<std::string(const TempDir&)> rest;
    bool countInDropFile;  // DOOR.SYS line 52 carries the posts
    enum { kNoLock, kFlock, kSqlite } lock;
    std::string file;      // the file the level goes into, under dir
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

constexpr size_t kWwivRecord = 1024, kWwivSl = 584;
constexpr size_t kMysticRecord = 1536, kMysticSecurity = 921;

std::string WwivBuild(const TempDir& dir, const Caller& c) {
    std::string bytes = RecordFile(8, kWwivRecord);
    for (size_t n = 1; n < 8; ++n) Put(bytes, n * kWwivRecord, std::string("SOMEONE ") + char('A' + n) + '\0');
    Put(bytes, kUser * kWwivRecord, c.baseName + std::string(1, '\0'));
    bytes[kUser * kWwivRecord + kWwivSl] = static_cast<char>(c.level);
    fs::create_directories(dir.File("wwiv/data"));
    dir.Write("wwiv/data/user.lst", bytes);
    return "wwiv:" + dir.File("wwiv/data");
}

std::string MysticBuild(const TempDir& dir, const Caller& c) {
    std::string bytes = RecordFile(7, kMysticRecord);
    const size_t at = (kUser - 1) * kMysticRecord;
    // The handle is the alias here: the board matches either name.
    const std::string handle = c.baseName == "John Caller" ? "Johnny" : c.baseName;
    Put(bytes, at + 8, std::string(1, static_cast<char>(handle.size())) + handle);
    bytes[at + kMysticSecurity] = static_cast<char>(c.level & 0xff);
    bytes[at + kMysticSecurity + 1] = static_cast<char>((c.level >> 8) & 0xff);
    fs::create_directories(dir.File("mystic/data"));
    dir.Write("mystic/data/users.dat", bytes);
    return "mystic:" + dir.File("mystic/data");
}

// The users and details tables Envy and Talisman create, with other users
// around the caller and the caller's level in two rows (the table has no
// unique key).
void DetailsBase(const std::string& path, const Caller& c, bool withCalls) {
    Db db(path);
    db.Exec("CREATE TABLE users(id INTEGER PRIMARY KEY, username TEXT COLLATE NOCASE UNIQUE, password TEXT, salt TEXT)");
    db.Exec("CREATE TABLE details(uid INTEGER, attrib TEXT COLLATE NOCASE, value TEXT COLLATE NOCASE)");
    db.Exec("INSERT INTO users VALUES (1, 'sysop', 'x', 'y'), (4, 'Ann Other', 'p4', 's4'), (5, " + Q(c.baseName) +
            ", 'p5', 's5'), (6, 'Bob Sixth', 'p6', 's6')");
    db.Exec("INSERT INTO details VALUES (4, 'seclevel', '30'), (5, 'seclevel', '" + std::to_string(c.level) +
            "'), (5, 'location', 'Springfield'), (6, 'seclevel', '20'), (5, 'SECLEVEL', '" +
            std::to_string(c.level) + "')");
    if (withCalls) db.Exec("INSERT INTO details VALUES (5, 'total-calls', '" + std::to_string(c.logons) + "')");
}

std::string DetailsLevel(const std::string& path) {
    Db db(path);
    return db.Rows("SELECT group_concat(value) FROM (SELECT value FROM details WHERE uid = 5 AND attrib = 'seclevel' "
                   "ORDER BY rowid)");
}

// Envy's list of bases: the general one in the message directory, an echo
// area in a subdirectory, and a netmail base, whose private mail is no post.
constexpr const char* kEnvyBases =
    "[[msgbase]]\nname = \"LOCAL: General\"\nfile = \"general\"\ngroup = \"local\"\n\n"
    "[[msgbase]]\nname = \"NET: Echo\"\nfile = \"net/echo\"\ntype = \"EchoMail\"\naka = \"21:1/100\"\n\n"
    "[[msgbase]]\nname = \"NET: Mail\"\nfile = \"mail\"\ntype = \"netmail\"\n";

std::string EnvyBuild(const TempDir& dir, const Caller& c) {
    fs::create_directories(dir.File("envy/data"));
    fs::create_directories(dir.File("envy/msgs/net"));
    DetailsBase(dir.File("envy/data/users.sqlite3"), c, true);
    dir.Write("envy/data/msgbases.toml", kEnvyBases);
    // The caller's posts spread over the two listed bases, among others' and
    // one the caller deleted; the netmail base and a base the board no
    // longer lists hold more of the caller's messages, which do not count.
    std::vector<jam::Message> general, echo, other(30, jam::Message{c.baseName});
    for (int i = 0; i < c.posts; ++i) (i % 2 ? general : echo).push_back({c.baseName});
    general.push_back({"Ann Other"});
    general.push_back({c.baseName, true});
    echo.push_back({"Bob Sixth"});
    dir.Write("envy/msgs/general.jhr", jam::HeaderFile(general));
    dir.Write("envy/msgs/net/echo.jhr", jam::HeaderFile(echo));
    dir.Write("envy/msgs/general.jdt", "message texts, never read");
    dir.Write("envy/msgs/mail.jhr", jam::HeaderFile(other));
    dir.Write("envy/msgs/old.jhr", jam::HeaderFile(other));
    return "envy:" + dir.File("envy/data") + ":" + dir.File("envy/msgs");
}

std::string TalismanBuild(const TempDir& dir, const Caller& c) {
    fs::create_directories(dir.File("talisman/data"));
    DetailsBase(dir.File("talisman/data/users.sqlite3"), c, false);
    Db log(dir.File("talisman/data/call_log.sqlite3"));
    log.Exec("CREATE TABLE calllog(id INTEGER PRIMARY KEY, username TEXT, node INTEGER, timeon INTEGER, "
             "timeoff INTEGER, rundoor INTEGER, upload INTEGER, download INTEGER, msgpost INTEGER)");
    log.Exec("BEGIN");
    for (int i = 0; i < c.logons; ++i) {
        const int posts = i == 0 ? c.posts - (c.posts / 2) : i == 1 ? c.posts / 2 : 0;
        log.Exec("INSERT INTO calllog (username, node, timeon, timeoff, rundoor, upload, download, msgpost) VALUES (" +
                 Q(c.baseName) + ", 1, " + std::to_string(1000 + i) + ", " + std::to_string(2000 + i) +
                 ", 0, 0, 0, " + std::to_string(posts) + ")");
    }
    // The log is keyed by the exact username: these are someone else's.
    log.Exec("INSERT INTO calllog (username, node, timeon, timeoff, rundoor, upload, download, msgpost) VALUES "
             "('Ann Other', 2, 5, 6, 0, 0, 0, 99), ('JOHN CALLER', 2, 5, 6, 0, 0, 0, 99)");
    log.Exec("COMMIT");
    return "talisman:" + dir.File("talisman/data");
}

std::string EnigmaBuild(const TempDir& dir, const Caller& c) {
    fs::create_directories(dir.File("enigma/db"));
    Db db(dir.File("enigma/db/user.sqlite3"));
    db.Rows("PRAGMA journal_mode = WAL");
    db.Exec("CREATE TABLE user(id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL UNIQUE)");
    db.Exec("CREATE TABLE user_property(user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL, prop_value VARCHAR, "
            "UNIQUE(user_id, prop_name))");
    db.Exec("CREATE TABLE user_group_member(group_name VARCHAR NOT NULL, user_id INTEGER NOT NULL, "
            "UNIQUE(group_name, user_id))");
    db.Exec("INSERT INTO user VALUES (1, 'sysop'), (5, " + Q(c.baseName) + "), (6, 'Bob Sixth')");
    db.Exec("INSERT INTO user_property VALUES (5, 'post_count', '" + std::to_string(c.posts) +
            "'), (5, 'login_count', '" + std::to_string(c.logons) + "'), (5, 'real_name', 'John Caller'), "
            "(6, 'post_count', '900'), (6, 'login_count', '1'), (5, 'postrix_level_number', '" +
            std::to_string(c.level) + "')");
    db.Exec("INSERT INTO user_group_member VALUES ('users', 5), ('users', 6), ('sysops', 1)");
    return "enigma:" + dir.File("enigma/db");
}

std::string EnigmaLevel(const TempDir& dir) {
    Db db(dir.File("enigma/db/user.sqlite3"));
    return db.Rows("SELECT group_concat(prop_name || '=' || prop_value) FROM (SELECT * FROM user_property "
                   "WHERE user_id = 5 AND prop_name LIKE 'postrix_level%' ORDER BY prop_name)");
}

std::string Byte(const std::string& bytes, size_t at) {
    return std::to_string(static_cast<unsigned char>(bytes.at(at)));
}

std::string WithoutBytes(std::string bytes, size_t at, size_t n) {
    bytes.replace(at, n, std::string(n, '\0'));
    return bytes;
}

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"Wwiv", WwivBuild,
         [](const TempDir& d) { return Byte(d.Read("wwiv/data/user.lst"), kUser * kWwivRecord + kWwivSl); },
         [](int level, const std::string&) { return std::to_string(level); },
         [](const TempDir& d) { return WithoutBytes(d.Read("wwiv/data/user.lst"), kUser * kWwivRecord + kWwivSl, 1); },
         true, Kind::kFlock, "wwiv/data/user.lst"},
        {"Mystic", MysticBuild,
         [](const TempDir& d) {
             const std::string b = d.Read("mystic/data/users.dat");
             const size_t at = (kUser - 1) * kMysticRecord + kMysticSecurity;
             return std::to_string(static_cast<int16_t>(static_cast<unsigned char>(b.at(at)) |
                                                        static_cast<unsigned char>(b.at(at + 1)) << 8));
         },
         [](int level, const std::string&) { return std::to_string(level); },
         [](const TempDir& d) {
             return WithoutBytes(d.Read("mystic/data/users.dat"), (kUser - 1) * kMysticRecord + kMysticSecurity, 2);
         },
         true, Kind::kNoLock, "mystic/data/users.dat"},
        {"Envy", EnvyBuild, [](const TempDir& d) { return DetailsLevel(d.File("envy/data/users.sqlite3")); },
         [](int level, const std::string&) { return std::to_string(level) + "," + std::to_string(level) + "\n"; },
         [](const TempDir& d) {
             return DbState(d.File("envy/data/users.sqlite3"),
                            {{"users", ""}, {"details", "uid = 5 AND attrib = 'seclevel'"}}) +
                    d.Read("envy/msgs/general.jhr") + d.Read("envy/msgs/net/echo.jhr") +
                    d.Read("envy/data/msgbases.toml");
         },
         false, Kind::kSqlite, "envy/data/users.sqlite3"},
        {"Talisman", TalismanBuild,
         [](const TempDir& d) { return DetailsLevel(d.File("talisman/data/users.sqlite3")); },
         [](int level, const std::string&) { return std::to_string(level) + "," + std::to_string(level) + "\n"; },
         [](const TempDir& d) {
             return DbState(d.File("talisman/data/users.sqlite3"),
                            {{"users", ""}, {"details", "uid = 5 AND attrib = 'seclevel'"}}) +
                    DbState(d.File("talisman/data/call_log.sqlite3"), {{"calllog", ""}});
         },
         false, Kind::kSqlite, "talisman/data/users.sqlite3"},
        {"Enigma", EnigmaBuild, EnigmaLevel,
         [](int level, const std::string& name) {
             return "postrix_level=" + name + ",postrix_level_number=" + std::to_string(level) + "\n";
         },
         [](const TempDir& d) {
             return DbState(d.File("enigma/db/user.sqlite3"),
                            {{"user", ""},
                             {"user_property", "user_id = 5 AND prop_name LIKE 'postrix_level%'"},
                             {"user_group_member", ""}});
         },
         false, Kind::kSqlite, "enigma/db/user.sqlite3"},
    };
    return kinds;
}

// The door's own files in dir and the board's DOOR.SYS for the caller, with
// the UserBase line after the settings (and ClosingPause 0 before it).
void WriteBoard(const TempDir& dir, const Kind& kind, const Caller& c, const std::string& setting) {
    board::WriteDoorFiles(dir, "DOOR.SYS");
    dir.Write("postrix.cfg", dir.Read("postrix.cfg") + board::Join({"0", setting}));
    // Boards that keep the count elsewhere write 0 on line 52.
    dir.Write("DOOR.SYS", board::Join(board::DoorSysLines(c.level, c.logons, kind.countInDropFile ? c.posts : 0)));
}

std::vector<std::string> Traces(const TempDir& dir) {
    return dir.Exists("JAMBEX.ERR") ? errlog::Traces(dir.Read("JAMBEX.ERR")) : std::vector<std::string>{};
}

std::string DropLevel(const TempDir& dir) { return board::Lines(dir.Read("DOOR.SYS")).at(14); }

// Every file under dir with its bytes.
std::map<std::string, std::string> Files(const TempDir& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir.path()).string()] = dir.Read(fs::relative(e.path(), dir.path()).string());
    return out;
}

// The files created, removed or changed between two looks.
std::vector<std::string> Changed(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes) out.push_back(name);
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) out.push_back(name + " (created)");
    return out;
}

class UserBaseE2E : public ::testing::TestWithParam<Kind> {
protected:
    const Kind& kind() const { return GetParam(); }
    // Builds the board; returns the state of the base besides the level.
    std::string Build(const Caller& c) {
        setting_ = kind().build(dir_, c);
        WriteBoard(dir_, kind(), c, setting_);
        return kind().rest(dir_);
    }
    TempDir dir_;
    std::string setting_;
};

TEST_P(UserBaseE2E, BelowRatioCallerIsReducedInTheBase) {
    const std::string rest = Build({});
    const board::CallResult r = board::RunCall(dir_);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.received.find("Your Current Posting Ratio Is: 20% "), npos) << r.received;
    EXPECT_EQ(kind().level(dir_), kind().expect(10, "RESTRICTED"));
    EXPECT_EQ(kind().rest(dir_), rest);
    EXPECT_EQ(DropLevel(dir_), "10");
    EXPECT_EQ(board::LevelName(dir_), "RESTRICTED");
    EXPECT_TRUE(Traces(dir_).empty()) << dir_.Read("JAMBEX.ERR");
}

TEST_P(UserBaseE2E, ExcellentCallerIsRaisedInTheBase) {
    const std::string rest = Build({.posts = 40, .logons = 60, .level = 15});
    const board::CallResult r = board::RunCall(dir_, {.titlePrompt = false});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.received.find("Your Current Posting Ratio Is: 66% "), npos) << r.received;
    EXPECT_EQ(kind().level(dir_), kind().expect(30, "EXCELLENT"));
    EXPECT_EQ(kind().rest(dir_), rest);
    EXPECT_EQ(DropLevel(dir_), "30");
    EXPECT_TRUE(Traces(dir_).empty()) << dir_.Read("JAMBEX.ERR");
}

TEST_P(UserBaseE2E, AnotherNameUnderTheNumberChangesNothing) {
    const std::string rest = Build({.baseName = "Mallory Else"});
    const std::string level = kind().level(dir_);
    const board::CallResult r = board::RunCall(dir_, {.titlePrompt = false});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.received.find("Your Current Posting Ratio Is"), npos) << "outside the rule: no ratio screen";
    EXPECT_EQ(kind().level(dir_), level);
    EXPECT_EQ(kind().rest(dir_), rest);
    EXPECT_EQ(DropLevel(dir_), "30");
    EXPECT_EQ(board::LevelName(dir_), board::kOldLevelName);
    const std::vector<std::string> log = board::ActivityLog(dir_, "ACTIVITY.001");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("executed"), npos);
    const std::string err = dir_.Exists("JAMBEX.ERR") ? dir_.Read("JAMBEX.ERR") : "";
    EXPECT_TRUE(errlog::OneTraceWith(err, {dir_.File(kind().file), "caller 5", "JOHN CALLER", "JOHNNY", "Mallory Else",
                                           "outside the rule"}))
        << err;
}

// Run as root, the door reads and writes the base only through links of
// root or of the owner of what they lead to: another user who may make links
// where the base lies cannot turn the call into a read or a write of a file
// of root's. The caller is then left outside the rule, as for a base that
// cannot be read.
TEST_P(UserBaseE2E, AnotherUsersLinkToTheBaseIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to be made";
    Build({});
    const std::string level = kind().level(dir_);
    ASSERT_EQ(::mkdir(dir_.File("elsewhere").c_str(), 0700), 0);
    const std::string target = dir_.File("elsewhere/base");
    fs::rename(dir_.File(kind().file), target);
    ASSERT_EQ(::symlink(target.c_str(), dir_.File(kind().file).c_str()), 0);
    ASSERT_EQ(::lchown(dir_.File(kind().file).c_str(), 65534, 65534), 0);
    const board::CallResult r = board::RunCall(dir_, {.titlePrompt = false});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.received.find("Your Current Posting Ratio Is"), npos) << "outside the rule: no ratio screen";
    EXPECT_EQ(kind().level(dir_), level) << "written through the link";
    EXPECT_EQ(DropLevel(dir_), "30");
    const std::string err = dir_.Exists("JAMBEX.ERR") ? dir_.Read("JAMBEX.ERR") : "";
    // The refusal's trace, and the note that leaves the caller outside the rule.
    const std::string refusal = "link \"" + dir_.File(kind().file) + "\" of user 65534 leads to a file of user 0: not followed";
    const std::vector<std::string> traces = errlog::Traces(err);
    ASSERT_EQ(traces.size(), 2u) << err;
    EXPECT_EQ(traces[0], refusal);
    EXPECT_NE(traces[1].find(refusal + "; the caller is left outside the rule"), npos) << err;

    // The dry run shows nothing of it.
    DoorProcess check({{"--check", "postrix.cfg", "FD"}, dir_.path(), {}, CallerLine::kPipes});
    EXPECT_EQ(check.Wait(30s), 1);
    const std::string report = check.CallerOutput();
    EXPECT_EQ(report.find("John Caller"), npos) << report;
    EXPECT_NE(report.find("the user base \"" + dir_.File(kind().file) +
                          "\" is reached through a link of another user: not shown"),
              npos)
        << report;
}

TEST_P(UserBaseE2E, CheckReportsTheChangeAndWritesNothing) {
    Build({});
    const std::map<std::string, std::string> before = Files(dir_);
    DoorProcess door({{"--check", "postrix.cfg", "FD"}, dir_.path(), {}, CallerLine::kPipes});
    ASSERT_EQ(door.Wait(30s), 0) << door.CallerOutput();
    const std::string report = door.CallerOutput();
    EXPECT_NE(report.find("  board           " + std::string(setting_.substr(0, setting_.find(':')))), npos) << report;
    EXPECT_NE(report.find("  record          5 \"" + std::string(kind().lock == Kind::kNoLock ? "Johnny" : "John Caller") + "\""),
              npos)
        << report;
    EXPECT_NE(report.find("  posts           12 from "), npos) << report;
    EXPECT_NE(report.find("  logons          60 from "), npos) << report;
    EXPECT_NE(report.find("  field           " + dir_.File(kind().file)), npos) << report;
    EXPECT_NE(report.find(kind().lock == Kind::kSqlite && std::string(kind().name) == "Enigma"
                              ? "-> \"RESTRICTED\", '10'"
                              : "-> 10"),
              npos)
        << report;
    EXPECT_NE(report.find("  honoured        "), npos) << report;
    EXPECT_EQ(Changed(before, Files(dir_)), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Board, UserBaseE2E, ::testing::ValuesIn(Kinds()),
                         [](const ::testing::TestParamInfo<Kind>& p) { return std::string(p.param.name); });

// ---- the board's lock, held by another process ----

// Holds the lock the board would hold on the base until released.
class HeldLock {
public:
    HeldLock(const Kind& kind, const std::string& path) {
        if (kind.lock == Kind::kFlock) {
            fd_ = ::open(path.c_str(), O_RDWR);
            EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
        } else {
            db_ = std::make_unique<Db>(path);
            db_->Exec("BEGIN EXCLUSIVE");
        }
    }
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (db_) db_->Exec("COMMIT");
        db_.reset();
    }
    ~HeldLock() { Release(); }

private:
    int fd_ = -1;
    std::unique_ptr<Db> db_;
};

struct LockCase {
    const char* kind;
    int heldSeconds;
    bool written;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.kind << c.heldSeconds; }

class UserBaseLockE2E : public ::testing::TestWithParam<LockCase> {};

// The lock is taken while the door waits at the title's prompt (after it
// read the base, before it writes), and let go after the seconds.
TEST_P(UserBaseLockE2E, AHeldLockIsWaitedForUpToTenSeconds) {
    const Kind& kind = *std::find_if(Kinds().begin(), Kinds().end(),
                                     [&](const Kind& k) { return std::string(k.name) == GetParam().kind; });
    TempDir dir;
    const std::string setting = kind.build(dir, {});
    WriteBoard(dir, kind, {}, setting);
    const std::string level = kind.level(dir);
    const std::string rest = kind.rest(dir);
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    std::unique_ptr<HeldLock> lock;
    std::thread releaser;
    std::chrono::steady_clock::time_point taken;
    board::CallToTheEnd(o, [&] {
        lock = std::make_unique<HeldLock>(kind, dir.File(kind.file));
        taken = std::chrono::steady_clock::now();
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::seconds(GetParam().heldSeconds));
            lock->Release();
        });
    });
    // From the key that ends the title's prompt the door has nothing left
    // to wait for but the lock.
    const auto held = std::chrono::steady_clock::now() - taken;
    releaser.join();
    EXPECT_EQ(kind.rest(dir), rest);
    EXPECT_EQ(DropLevel(dir), "10") << "the drop file goes back either way";
    const std::string err = dir.Exists("JAMBEX.ERR") ? dir.Read("JAMBEX.ERR") : "";
    // The activity log tells what the board has: the change, byte for byte,
    // only when the base took it.
    const std::vector<std::string> log = board::ActivityLog(dir, "ACTIVITY.001");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("executed"), npos) << log[0];
    if (GetParam().written) {
        EXPECT_EQ(log[1], board::ChangeLine("reduced", "RESTRICTED", 10));
        EXPECT_EQ(kind.level(dir), kind.expect(10, "RESTRICTED"));
        EXPECT_TRUE(Traces(dir).empty()) << err;
        EXPECT_GE(held, std::chrono::milliseconds(2900)) << "the door wrote without waiting for the lock";
    } else {
        EXPECT_EQ(log[1], "      # Users access level unchanged: it was to be reduced to RESTRICTED (10), but the "
                          "board's user base was not written (see JAMBEX.ERR) ");
        EXPECT_EQ(log[1].find("has been"), npos);
        EXPECT_EQ(kind.level(dir), level);
        EXPECT_TRUE(errlog::OneTraceWith(err, {"level 10", "caller 5", "not written", dir.File(kind.file), "10 s"}))
            << err;
        EXPECT_GE(held, std::chrono::milliseconds(9900)) << "the door gave up before its ten seconds";
        EXPECT_LT(held, 14s) << "the door gave up before the lock was let go";
    }
}

INSTANTIATE_TEST_SUITE_P(Board, UserBaseLockE2E,
                         ::testing::Values(LockCase{"Wwiv", 3, true}, LockCase{"Wwiv", 15, false},
                                           LockCase{"Envy", 3, true}, LockCase{"Envy", 15, false},
                                           LockCase{"Enigma", 3, true}, LockCase{"Enigma", 15, false}),
                         [](const ::testing::TestParamInfo<LockCase>& p) {
                             return std::string(p.param.kind) + (p.param.written ? "Waited" : "GivenUp");
                         });

// ---- waiting for the lock is a wait like any other ----

const Kind& KindNamed(const std::string& name) {
    return *std::find_if(Kinds().begin(), Kinds().end(), [&](const Kind& k) { return k.name == name; });
}

constexpr const char* kBusyLine = "The Board Is Busy, One Moment Please . . .";

class UserBaseLockWaitE2E : public ::testing::TestWithParam<const char*> {};

// The lock is held past the limit from the title's prompt on. Meanwhile the
// door serves its sysop's terminal and a viewer who attaches (both show the
// busy line it puts up after a second), and the caller's hang-up ends the
// call at once with nothing written to the base.
TEST_P(UserBaseLockWaitE2E, ServesTheConsoleAndAViewerAndEndsAtOnceOnAHangup) {
    const Kind& kind = KindNamed(GetParam());
    TempDir dir, runtime;
    WriteBoard(dir, kind, {}, kind.build(dir, {}));
    const std::string level = kind.level(dir);
    const std::string rest = kind.rest(dir);
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    o.sysopTerminal = true;
    o.env = {{"XDG_RUNTIME_DIR", runtime.path()}};
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe(20s));
    ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE", 20s)) << door.CallerOutput();
    HeldLock lock(kind, dir.File(kind.file));
    const auto taken = std::chrono::steady_clock::now();
    door.SendCaller("\r");
    ASSERT_TRUE(door.WaitCaller(kBusyLine, 5s)) << door.CallerOutput();
    EXPECT_GE(std::chrono::steady_clock::now() - taken, 900ms) << "told before a second of waiting";
    EXPECT_TRUE(SysopShows(door, 0, 25, 80, kBusyLine));
    PtyProcess viewer({"--attach"}, o.env, 24, 80);
    EXPECT_TRUE(watch_test::ShowsText(viewer, kBusyLine, 5s)) << watch_test::Replay(viewer.Output()).Dump();
    ASSERT_LT(std::chrono::steady_clock::now() - taken, 8s) << "too slow to see the wait end on the hang-up";

    const auto hangup = std::chrono::steady_clock::now();
    door.CloseCaller();
    EXPECT_EQ(door.Wait(10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - hangup, 1500ms) << "the hang-up did not end the wait";
    lock.Release();
    EXPECT_EQ(kind.level(dir), level) << "written after the caller hung up";
    EXPECT_EQ(kind.rest(dir), rest);
    const std::string err = dir.Exists("JAMBEX.ERR") ? dir.Read("JAMBEX.ERR") : "";
    EXPECT_EQ(err.find("not granted"), npos) << err;
    EXPECT_EQ(err.find("stayed locked"), npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Board, UserBaseLockWaitE2E, ::testing::Values("Wwiv", "Envy"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

// The limit is the call's, not each file's: Talisman's two databases locked
// in turn (the users for 4 s, the call log past the limit) keep the call
// waiting 10 s in all, and the note names the file given up on.
TEST(UserBaseLockLimit, CountsOverEveryFileOfTheCall) {
    const Kind& kind = KindNamed("Talisman");
    TempDir dir;
    WriteBoard(dir, kind, {}, kind.build(dir, {}));
    const std::string callLog = dir.File("talisman/data/call_log.sqlite3");
    HeldLock users(kind, dir.File(kind.file));
    HeldLock log(kind, callLog);
    DoorProcess door({{"postrix.cfg", "FD"}, dir.path(), {}, CallerLine::kSocket});
    ASSERT_TRUE(door.AnswerAnsiProbe(20s));
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(4s);
    users.Release();
    EXPECT_EQ(door.Wait(30s), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    log.Release();
    EXPECT_GE(waited, 9500ms);
    EXPECT_LT(waited, 12s) << "each file waited ten seconds of its own";
    EXPECT_EQ(door.CallerOutput().find("Your Current Posting Ratio Is"), npos) << "the caller is outside the rule";
    const std::string err = dir.Exists("JAMBEX.ERR") ? dir.Read("JAMBEX.ERR") : "";
    EXPECT_TRUE(errlog::OneTraceWith(err, {"UserBase " + callLog + ":", "10 s", "outside the rule"})) << err;
}

// ---- the level written by the rows read ----

struct MovedRows {
    const char* name;
    const char* change;      // made while the door waits at the title's prompt
    std::string callerRows;  // the caller's seclevel values after the call, by rowid
    std::string othersRows;  // user 6's
};

void PrintTo(const MovedRows& m, std::ostream* os) { *os << m.name; }

class UserBaseMovedRowsE2E : public ::testing::TestWithParam<MovedRows> {};

// The door writes the level by the rows it read, each checked to be still
// the caller's: a row given to another user meanwhile keeps that user's
// value, and rows replaced meanwhile are found again by the attribute.
TEST_P(UserBaseMovedRowsE2E, WritesOnlyRowsThatAreStillTheCallers) {
    const Kind& kind = KindNamed("Envy");
    TempDir dir;
    WriteBoard(dir, kind, {}, kind.build(dir, {}));
    const std::string base = dir.File(kind.file);
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    board::CallToTheEnd(o, [&] { Db(base).Exec(GetParam().change); });
    Db db(base);
    EXPECT_EQ(db.Rows("SELECT value FROM details WHERE uid = 5 AND attrib = 'seclevel' ORDER BY rowid"),
              GetParam().callerRows);
    EXPECT_EQ(db.Rows("SELECT value FROM details WHERE uid = 6 AND attrib = 'seclevel' ORDER BY rowid"),
              GetParam().othersRows);
    EXPECT_TRUE(Traces(dir).empty()) << dir.Read("JAMBEX.ERR");
}

INSTANTIATE_TEST_SUITE_P(
    Board, UserBaseMovedRowsE2E,
    ::testing::Values(
        MovedRows{"NoneMoved", "SELECT 1", "10\n10\n", "20\n"},
        // The caller's first row of the level (rowid 2) becomes user 6's.
        MovedRows{"GivenToAnother", "UPDATE details SET uid = 6 WHERE rowid = 2", "10\n", "30\n20\n"},
        MovedRows{"Replaced",
                  "DELETE FROM details WHERE uid = 5 AND attrib = 'seclevel'; "
                  "INSERT INTO details VALUES (5, 'seclevel', '30')",
                  "10\n", "20\n"}),
    [](const ::testing::TestParamInfo<MovedRows>& p) { return std::string(p.param.name); });

// ---- a hostile database ----

struct Hostile {
    const char* name;
    const char* schema;  // replaces Envy's users table
    bool hangUp;         // the caller hangs up a second into the read
    std::string note;    // in the trace; empty: none
    std::chrono::milliseconds within;
};

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

class UserBaseHostileDbE2E : public ::testing::TestWithParam<Hostile> {};

// A users "table" that never ends is abandoned on the statement's limit
// with a note naming the file, or at once when the caller hangs up; a name
// of 50 MB is cut before it reaches the error log.
TEST_P(UserBaseHostileDbE2E, EndsTheCallPromptlyAndKeepsTheLogSmall) {
    const Kind& kind = KindNamed("Envy");
    TempDir dir;
    WriteBoard(dir, kind, {}, kind.build(dir, {}));
    const std::string base = dir.File(kind.file);
    {
        Db db(base);
        db.Exec("DROP TABLE users");
        db.Exec(GetParam().schema);
    }
    DoorProcess door({{"postrix.cfg", "FD"}, dir.path(), {}, CallerLine::kSocket});
    ASSERT_TRUE(door.AnswerAnsiProbe(20s));
    const auto start = std::chrono::steady_clock::now();
    if (GetParam().hangUp) {
        std::this_thread::sleep_for(1s);
        door.CloseCaller();
    }
    EXPECT_EQ(door.Wait(30s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, GetParam().within);
    EXPECT_EQ(door.CallerOutput().find("Your Current Posting Ratio Is"), npos);
    const std::string err = dir.Exists("JAMBEX.ERR") ? dir.Read("JAMBEX.ERR") : "";
    EXPECT_LT(err.size(), 4096u);
    if (!GetParam().note.empty()) {
        EXPECT_TRUE(errlog::OneTraceWith(err, {"UserBase " + base + ":", GetParam().note, "outside the rule"})) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Board, UserBaseHostileDbE2E,
    ::testing::Values(
        Hostile{"EndlessView",
                "CREATE VIEW users AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                "SELECT n + 100 AS id, 'John Caller' AS username FROM r",
                false, "a statement ran past its 5 s and was abandoned", 8s},
        Hostile{"EndlessViewHungUp",
                "CREATE VIEW users AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                "SELECT n + 100 AS id, 'John Caller' AS username FROM r",
                true, "", 2500ms},
        Hostile{"HugeName",
                "CREATE TABLE users AS SELECT 5 AS id, 'John Caller' || zeroblob(50000000) AS username",
                false, "another caller's", 10s}),
    [](const ::testing::TestParamInfo<Hostile>& p) { return std::string(p.param.name); });

// ---- a message base of any size ----

struct HugeBase {
    const char* name;
    uint64_t size;  // the header file's size, a hole after its two messages
    bool counted;
};

void PrintTo(const HugeBase& h, std::ostream* os) { *os << h.name; }

class UserBaseHugeJamE2E : public ::testing::TestWithParam<HugeBase> {};

// A third base of the caller's, its header file sparse: one of 3 GiB is
// counted (its two messages, then the hole is a broken header) in the
// memory of a small one; one of 1 TiB, larger than a JAM base can be, is no
// count at all, and the caller is left outside the rule with a note.
TEST_P(UserBaseHugeJamE2E, IsCountedOrRefusedInTheMemoryOfASmallOne) {
    const Kind& kind = KindNamed("Envy");
    TempDir dir;
    WriteBoard(dir, kind, {}, kind.build(dir, {}));
    const std::string level = kind.level(dir);
    const std::string huge = dir.File("envy/msgs/huge.jhr");
    dir.Write("envy/data/msgbases.toml", std::string(kEnvyBases) + "[[msgbase]]\nname = \"Huge\"\nfile = \"huge\"\n");
    dir.Write("envy/msgs/huge.jhr", jam::HeaderFile({{"John Caller"}, {"John Caller"}}));
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(GetParam().size)), 0) << std::strerror(errno);
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
#ifndef POSTRIX_TEST_ASAN
    // The address sanitizer's shadow memory cannot live under a small
    // address-space limit; there the count and the refusal are still checked.
    o.memoryLimit = 256L << 20;
#endif
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe(20s));
    if (GetParam().counted) {
        ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE", 20s)) << door.CallerOutput();
        door.SendCaller("\r");
    }
    EXPECT_EQ(door.Wait(30s), 0);
    const std::string err = dir.Exists("JAMBEX.ERR") ? dir.Read("JAMBEX.ERR") : "";
    if (GetParam().counted) {
        EXPECT_NE(door.CallerOutput().find("Your Current Posting Ratio Is: 23% "), npos) << door.CallerOutput();
        EXPECT_EQ(kind.level(dir), kind.expect(10, "RESTRICTED"));
        EXPECT_TRUE(Traces(dir).empty()) << err;
    } else {
        EXPECT_EQ(door.CallerOutput().find("Your Current Posting Ratio Is"), npos) << door.CallerOutput();
        EXPECT_EQ(kind.level(dir), level);
        EXPECT_TRUE(errlog::OneTraceWith(err, {huge, "4 GiB", "not counted", "outside the rule"})) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(Board, UserBaseHugeJamE2E,
                         ::testing::Values(HugeBase{"ThreeGiB", 3ull << 30, true},
                                           HugeBase{"OneTiB", 1ull << 40, false}),
                         [](const ::testing::TestParamInfo<HugeBase>& p) { return std::string(p.param.name); });

// ---- out of memory ----

// Out of memory in the middle of a call (here the names of 60,000 message
// bases Envy lists, under a limit of address space they do not fit in)
// ends it through the error exit with error 7 and its trace; the runtime's
// own words reach neither the caller's line nor standard error, and the
// door does not abort.
TEST(UserBaseOutOfMemoryE2E, EndsTheCallThroughTheErrorExit) {
#ifdef POSTRIX_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer cannot run under a small address-space limit";
#endif
    const Kind& kind = KindNamed("Envy");
    TempDir dir;
    WriteBoard(dir, kind, {}, kind.build(dir, {}));
    const std::string level = kind.level(dir);
    std::string list;
    for (int i = 0; i < 60000; ++i)
        list += "[[msgbase]]\nfile = \"" + std::string(190, 'b') + std::to_string(i) + "\"\n";
    dir.Write("envy/data/msgbases.toml", list);
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    o.memoryLimit = 12L << 20;
    o.stderrPath = dir.File("stderr.txt");
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe(20s));
    EXPECT_EQ(door.Wait(30s), 0) << "the door did not end by its own exit";
    const std::string err = dir.Exists("JAMBEX.ERR") ? dir.Read("JAMBEX.ERR") : "";
    EXPECT_NE(err.find("ERROR #  7  in Line 1090 "), npos) << err;
    EXPECT_TRUE(errlog::OneTraceWith(err, {"Out of memory"})) << err;
    for (const std::string& seen : {door.CallerOutput(), dir.Read("stderr.txt")}) {
        EXPECT_EQ(seen.find("bad_alloc"), npos) << seen;
        EXPECT_EQ(seen.find("terminate"), npos) << seen;
    }
    EXPECT_EQ(kind.level(dir), level);
}

// ---- a write that cannot be made ----

struct FailedWrite {
    const char* name;
    const char* kind;
    long fileSizeLimit;  // for the door, -1: none
    bool removeBase;     // the base's file goes while the door waits at the prompt
    std::string why;
};

void PrintTo(const FailedWrite& f, std::ostream* os) { *os << f.name; }

class UserBaseFailedWriteE2E : public ::testing::TestWithParam<FailedWrite> {};

TEST_P(UserBaseFailedWriteE2E, WritesNothingNotesWhyAndStillWritesTheDropFileBack) {
    const Kind& kind = *std::find_if(Kinds().begin(), Kinds().end(),
                                     [&](const Kind& k) { return std::string(k.name) == GetParam().kind; });
    TempDir dir;
    WriteBoard(dir, kind, {}, kind.build(dir, {}));
    const std::string before = dir.Read(kind.file);
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    o.fileSizeLimit = GetParam().fileSizeLimit;
    board::CallToTheEnd(o, [&] {
        if (GetParam().removeBase) fs::remove(dir.File(kind.file));
    });
    EXPECT_EQ(dir.Exists(kind.file), !GetParam().removeBase) << "a file that has gone is not made anew";
    if (!GetParam().removeBase) {
        EXPECT_TRUE(dir.Read(kind.file) == before) << "the base changed";
    }
    EXPECT_EQ(DropLevel(dir), "10");
    const std::string err = dir.Exists("JAMBEX.ERR") ? dir.Read("JAMBEX.ERR") : "";
    EXPECT_TRUE(errlog::OneTraceWith(err, {"level 10", "not written", dir.File(kind.file), GetParam().why})) << err;
}

// The WWIV record is at 5 x 1024: a file-size limit below it fails the
// write as a full disk does.
INSTANTIATE_TEST_SUITE_P(
    Board, UserBaseFailedWriteE2E,
    ::testing::Values(FailedWrite{"WwivFileGone", "Wwiv", -1, true, "No such file or directory"},
                      FailedWrite{"EnvyFileGone", "Envy", -1, true, "cannot open"},
                      FailedWrite{"WwivFileTooLarge", "Wwiv", 4096, false, "File too large"}),
    [](const ::testing::TestParamInfo<FailedWrite>& p) { return std::string(p.param.name); });

// ENiGMA writes a cleaned-up form of the name into the drop file: the names
// are compared on their letters and digits there, and only there.
TEST(UserBaseNames, OnlyEnigmaComparesTheNamesOnLettersAndDigits) {
    for (const Kind& kind : {Kinds()[0], Kinds()[4]}) {
        TempDir dir;
        const Caller c{.baseName = "John.Caller"};
        WriteBoard(dir, kind, c, kind.build(dir, c));
        const bool sanitized = std::string(kind.name) == "Enigma";
        if (sanitized) {
            board::RunCall(dir);
            EXPECT_EQ(kind.level(dir), kind.expect(10, "RESTRICTED"));
        } else {
            board::RunCall(dir, {.titlePrompt = false});
            EXPECT_EQ(kind.level(dir), "30") << kind.name << ": another name";
        }
    }
}

// ---- ENiGMA's gates ----

// The level is the door's own property there, so every caller the rule
// measures gets it, changed or not: a caller at 30 % and one at 60 % whom
// the door never reduced (no property yet, the board's legacy level 30 in
// the drop file) end with the name the menus' rule admits.
TEST(UserBaseEnigma, EveryMeasuredCallerGetsTheLevelNamingTheirStanding) {
    struct Case {
        int posts;
        const char* ratio;
        const char* name;
    };
    for (const Case& k : {Case{18, "30%", "NORMAL"}, Case{36, "60%", "EXCELLENT"}}) {
        SCOPED_TRACE(k.ratio);
        TempDir dir;
        const Kind& enigma = KindNamed("Enigma");
        const Caller c{.posts = k.posts, .logons = 60, .level = 30};
        WriteBoard(dir, enigma, c, enigma.build(dir, c));
        Db(dir.File("enigma/db/user.sqlite3")).Exec("DELETE FROM user_property WHERE prop_name LIKE 'postrix%'");
        ASSERT_EQ(enigma.level(dir), "NULL\n");

        DoorProcess check({{"--check", "postrix.cfg", "FD"}, dir.path(), {}, CallerLine::kPipes});
        ASSERT_EQ(check.Wait(30s), 0) << check.CallerOutput();
        EXPECT_NE(check.CallerOutput().find("(none) -> \"" + std::string(k.name) + "\", '30'"), npos)
            << check.CallerOutput();

        const board::CallResult r = board::RunCall(dir, {.titlePrompt = false});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.received.find("Your Current Posting Ratio Is: " + std::string(k.ratio) + " "), npos);
        EXPECT_EQ(enigma.level(dir), enigma.expect(30, k.name));
        EXPECT_TRUE(Traces(dir).empty()) << dir.Read("JAMBEX.ERR");
        // Nothing changed, so the activity log claims no change.
        EXPECT_EQ(board::ActivityLog(dir, "ACTIVITY.001").size(), 1u);
    }
}

// A level name the menus' PV[postrix_level,NAME] cannot hold is warned of.
TEST(UserBaseEnigma, CheckWarnsOfALevelNameTheAccessRuleCannotHold) {
    TempDir dir;
    const Kind& enigma = KindNamed("Enigma");
    const std::string setting = enigma.build(dir, {});
    board::WriteDoorFiles(dir, "DOOR.SYS", {.normalName = "Good Standing"});
    dir.Write("postrix.cfg", dir.Read("postrix.cfg") + board::Join({"0", setting}));
    dir.Write("DOOR.SYS", board::Join(board::DoorSysLines(30, 60, 0)));
    DoorProcess check({{"--check", "postrix.cfg", "FD"}, dir.path(), {}, CallerLine::kPipes});
    ASSERT_EQ(check.Wait(30s), 0) << check.CallerOutput();
    const std::string report = check.CallerOutput();
    EXPECT_NE(report.find("level name \"GOOD STANDING\" holds a blank"), npos) << report;
    EXPECT_EQ(report.find("level name \"RESTRICTED\""), npos) << report;
}

// ENiGMA's drop file names the caller on letters and digits only: where
// that does not tell the record apart, the real name must be the record's.
TEST(UserBaseEnigma, ANamesakeDoesNotPassTheNameCheck) {
    struct Case {
        const char* name;
        const char* recordFive;  // record 5's user name
        const char* recordSix;   // record 6's
        const char* realName;    // the drop file's line 10
        bool taken;
        bool shared;  // the reason says another user's name cleans to the same
    };
    for (const Case& k :
         {Case{"the caller whose name another cleans to", "Johnny", "J.o.h.n.n.y", "JOHN CALLER", true, false},
          Case{"the namesake, naming record 5", "Johnny", "J.o.h.n.n.y", "JANE OTHER", false, true},
          Case{"a dotted name, its real name another's", "J.O.H.N.N.Y", "Bob Sixth", "JANE OTHER", false, false},
          Case{"a dotted name another cleans to, its real name another's", "J.O.H.N.N.Y", "Johnny", "JANE OTHER",
               false, true},
          Case{"a dotted name and its own real name", "J.O.H.N.N.Y", "Bob Sixth", "JOHN CALLER", true, false}}) {
        SCOPED_TRACE(k.name);
        TempDir dir;
        const Kind& enigma = KindNamed("Enigma");
        const Caller c{.baseName = k.recordFive};
        WriteBoard(dir, enigma, c, enigma.build(dir, c));
        Db db(dir.File("enigma/db/user.sqlite3"));
        if (std::string(k.recordSix) != "Bob Sixth")
            db.Exec("UPDATE user SET user_name = " + Q(k.recordSix) +
                    " WHERE id = 6; INSERT INTO user_property VALUES (6, 'real_name', 'Jane Other')");
        std::vector<std::string> lines = board::Lines(dir.Read("DOOR.SYS"));
        lines.at(9) = k.realName;
        dir.Write("DOOR.SYS", board::Join(lines));
        const std::string level = enigma.level(dir);

        const board::CallResult r = board::RunCall(dir, {.titlePrompt = k.taken});
        EXPECT_EQ(r.exitCode, 0);
        const std::string err = dir.Exists("JAMBEX.ERR") ? dir.Read("JAMBEX.ERR") : "";
        if (k.taken) {
            EXPECT_EQ(enigma.level(dir), enigma.expect(10, "RESTRICTED"));
            EXPECT_TRUE(Traces(dir).empty()) << err;
        } else {
            EXPECT_EQ(r.received.find("Your Current Posting Ratio Is"), npos) << "outside the rule";
            EXPECT_EQ(enigma.level(dir), level);
            EXPECT_TRUE(errlog::OneTraceWith(err, {"caller 5", "real name", k.realName, "John Caller",
                                                   "outside the rule"}))
                << err;
            EXPECT_EQ(err.find("as another user's is") != npos, k.shared) << err;
        }
    }
}

// Where the names do not identify the record, the record's own names reach
// the error log as any other record's do: cut, the bytes past the cut not
// shown.
TEST(UserBaseEnigma, ANamesakesLongNamesReachTheLogCut) {
    TempDir dir;
    const Kind& enigma = KindNamed("Enigma");
    const Caller c{.baseName = "J.O.H.N.N.Y"};
    WriteBoard(dir, enigma, c, enigma.build(dir, c));
    Db db(dir.File("enigma/db/user.sqlite3"));
    db.Exec("UPDATE user_property SET prop_value = '" + std::string(600, 'X') +
            "' WHERE user_id = 5 AND prop_name = 'real_name'");
    std::vector<std::string> lines = board::Lines(dir.Read("DOOR.SYS"));
    lines.at(9) = "JANE OTHER";
    dir.Write("DOOR.SYS", board::Join(lines));
    const board::CallResult r = board::RunCall(dir, {.titlePrompt = false});
    EXPECT_EQ(r.exitCode, 0);
    const std::string err = dir.Exists("JAMBEX.ERR") ? dir.Read("JAMBEX.ERR") : "";
    EXPECT_TRUE(errlog::OneTraceWith(err, {"caller 5", "\"J.O.H.N.N.Y\"", "\"" + std::string(64, 'X') + "\"...",
                                           "outside the rule"}))
        << err;
    EXPECT_EQ(err.find(std::string(65, 'X')), npos) << err;
}

// ---- Talisman's older layout ----

// A record an older Talisman made keeps the level as 'sec_level', which
// that board reads: the change goes there, no 'seclevel' row is made, and
// --check says which field the board reads.
TEST(UserBaseTalisman, AnOlderRecordsSecLevelIsTheFieldWritten) {
    TempDir dir;
    const Kind& talisman = KindNamed("Talisman");
    WriteBoard(dir, talisman, {}, talisman.build(dir, {}));
    const std::string users = dir.File("talisman/data/users.sqlite3");
    Db(users).Exec("UPDATE details SET attrib = 'sec_level' WHERE uid = 5 AND attrib = 'seclevel'");
    const auto rows = [&] {
        return Db(users).Rows("SELECT attrib, value FROM details WHERE uid = 5 AND attrib LIKE 'sec%' ORDER BY rowid");
    };
    ASSERT_EQ(rows(), "sec_level|30\nsec_level|30\n");

    DoorProcess check({{"--check", "postrix.cfg", "FD"}, dir.path(), {}, CallerLine::kPipes});
    ASSERT_EQ(check.Wait(30s), 0) << check.CallerOutput();
    const std::string report = check.CallerOutput();
    EXPECT_NE(report.find("attrib 'sec_level').value (the board reads 'sec_level'"), npos) << report;
    EXPECT_NE(report.find("'30' -> 10"), npos) << report;

    const board::CallResult r = board::RunCall(dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(rows(), "sec_level|10\nsec_level|10\n");
    EXPECT_TRUE(Traces(dir).empty()) << dir.Read("JAMBEX.ERR");
}

// ---- counts beyond the drop file's 16 bits ----

TEST(UserBaseCounts, ACountAbove32767IsUsedAtItsRealValueAndWrittenBackAsRead) {
    TempDir dir;
    const Kind& wwiv = Kinds()[0];
    const Caller c{.posts = 40000, .logons = 50000, .level = 15};
    const std::string setting = wwiv.build(dir, c);
    WriteBoard(dir, wwiv, c, setting);
    const board::CallResult r = board::RunCall(dir, {.titlePrompt = false});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.received.find("Your Current Posting Ratio Is: 80% "), npos) << r.received;
    EXPECT_EQ(wwiv.level(dir), "30");
    const std::vector<std::string> lines = board::Lines(dir.Read("DOOR.SYS"));
    EXPECT_EQ(lines.at(51), "40000");
    EXPECT_EQ(lines.at(15), "50000");
}

// ---- where the counts come from, and what --check says of them ----

struct CountCase {
    const char* name;
    Caller caller;
    // Changes the board after it is built; returns the setting to use.
    std::function<std::string(const TempDir&, const std::string& setting)> change;
    std::string ratio;    // the ratio the call shows; empty: outside the rule
    std::string note;     // in a JAMBEX.ERR note of the call
    std::string warning;  // among --check's warnings
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class UserBaseCountsE2E : public ::testing::TestWithParam<CountCase> {};

TEST_P(UserBaseCountsE2E, TheCallCountsWhatTheBoardListsAndCheckWarnsOfWhatItMisses) {
    const CountCase& k = GetParam();
    TempDir dir;
    const Kind& envy = Kinds()[2];
    const std::string setting = k.change(dir, envy.build(dir, k.caller));
    WriteBoard(dir, envy, k.caller, setting);
    const std::string level = envy.level(dir);

    DoorProcess check({{"--check", "postrix.cfg", "FD"}, dir.path(), {}, CallerLine::kPipes});
    EXPECT_EQ(check.Wait(30s), 0) << check.CallerOutput();
    const std::string report = check.CallerOutput();
    const size_t warnings = report.find("Warnings:");
    ASSERT_NE(warnings, npos) << report;
    EXPECT_NE(report.find(k.warning, warnings), npos) << report;
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR")) << "the check writes nothing";

    const board::CallResult r = board::RunCall(dir, {.titlePrompt = k.ratio == "10%" || k.ratio == "0%"});
    EXPECT_EQ(r.exitCode, 0);
    if (k.ratio.empty()) {
        EXPECT_EQ(r.received.find("Your Current Posting Ratio Is"), npos) << "outside the rule: no ratio screen";
        EXPECT_EQ(envy.level(dir), level);
    } else {
        EXPECT_NE(r.received.find("Your Current Posting Ratio Is: " + k.ratio + " "), npos) << r.received;
    }
    const std::string err = dir.Exists("JAMBEX.ERR") ? dir.Read("JAMBEX.ERR") : "";
    if (k.note.empty()) {
        EXPECT_EQ(err, "");
    } else {
        EXPECT_NE(err.find("NOTE UserBase"), npos) << err;
        EXPECT_NE(err.find(k.note), npos) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Envy, UserBaseCountsE2E,
    ::testing::Values(
        CountCase{"AListedBaseNotThere", {},
                  [](const TempDir& d, const std::string& s) {
                      fs::remove(d.File("envy/msgs/net/echo.jhr"));
                      return s;
                  },
                  "10%", "net/echo.jhr: No such file or directory",
                  "posts counted in 1 of the 2 message bases the board lists (not there: net/echo): the call "
                  "counts the caller's posts in those only"},
        CountCase{"AnEmptyMessageDirectory", {},
                  [](const TempDir& d, const std::string& s) {
                      fs::create_directories(d.File("empty"));
                      return s.substr(0, s.rfind(':') + 1) + d.File("empty");
                  },
                  "", "no post count: none of the 2 base(s) msgbases.toml lists is in",
                  "the user base gave no post count (none of the 2 base(s) msgbases.toml lists is in"},
        CountCase{"NoBaseListedButNetmail", {},
                  [](const TempDir& d, const std::string& s) {
                      d.Write("envy/data/msgbases.toml", "[[msgbase]]\nname = \"Mail\"\nfile = \"mail\"\ntype = \"netmail\"\n");
                      return s;
                  },
                  "", "msgbases.toml lists no local or echomail base; the caller is left outside the rule",
                  "the call leaves the caller outside the rule, no ratio taken, no level changed"},
        CountCase{"AListThatDoesNotParse", {},
                  [](const TempDir& d, const std::string& s) {
                      d.Write("envy/data/msgbases.toml", "[[msgbase]]\nfile = \"general\"\n[[msgbase\n");
                      return s;
                  },
                  "", "msgbases.toml line 3", "the user base gave no post count"},
        CountCase{"EveryCountZero", {.posts = 0, .logons = 0},
                  [](const TempDir&, const std::string& s) { return s; }, "0%", "",
                  "gives 0 posts and 0 logons for the caller"}),
    [](const ::testing::TestParamInfo<CountCase>& p) { return std::string(p.param.name); });

// ---- settings that cannot be used ----

struct Refusal {
    const char* name;
    std::function<std::string(const TempDir&)> setting;
    std::string why;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class UserBaseRefusalE2E : public ::testing::TestWithParam<Refusal> {};

TEST_P(UserBaseRefusalE2E, IsRefusedAtStartAndByCheck) {
    TempDir dir;
    const std::string setting = GetParam().setting(dir);
    WriteBoard(dir, Kinds()[0], {}, setting);
    const std::string dropBefore = dir.Read("DOOR.SYS");
    {
        DoorProcess door({{"postrix.cfg", "FD"}, dir.path(), {}, CallerLine::kSocket});
        EXPECT_EQ(door.Wait(30s), 0);
        EXPECT_EQ(door.CallerOutput().find("Posting Ratio"), npos);
    }
    EXPECT_EQ(dir.Read("DOOR.SYS"), dropBefore) << "a refused call writes nothing back";
    const std::string err = dir.Exists("JAMBEX.ERR") ? dir.Read("JAMBEX.ERR") : "";
    EXPECT_TRUE(errlog::OneTraceWith(err, {"UserBase", setting, GetParam().why})) << err;

    DoorProcess check({{"--check", "postrix.cfg", "FD"}, dir.path(), {}, CallerLine::kPipes});
    EXPECT_EQ(check.Wait(30s), 1);
    std::string out = check.CallerOutput();
    while (!out.empty() && out.back() == '\n') out.pop_back();
    const std::string last = out.substr(out.rfind('\n') + 1);
    EXPECT_EQ(last.rfind("refused: ", 0), 0u) << out;
    EXPECT_NE(last.find(GetParam().why), npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Setting, UserBaseRefusalE2E,
    ::testing::Values(
        Refusal{"UnknownKind", [](const TempDir& d) { return "pcboard:" + d.path(); }, "unknown board kind \"pcboard\""},
        Refusal{"Magicka", [](const TempDir& d) { return "magicka:" + d.path(); }, "would be lost"},
        Refusal{"NoUserFile", [](const TempDir& d) { return "wwiv:" + d.path(); }, "holds no user.lst"},
        Refusal{"EnvyWithoutMessages",
                [](const TempDir& d) {
                    DetailsBase(d.File("users.sqlite3"), {}, true);
                    return "envy:" + d.path();
                },
                "message directory"}),
    [](const ::testing::TestParamInfo<Refusal>& p) { return std::string(p.param.name); });

// ---- DOOR32.SYS: no count of its own, the caller found by number and names ----

// How the board connects the caller, as DOOR32.SYS line 1 and 2 say it and
// as the door is started.
struct Door32Comm {
    const char* name;
    const char* type;    // line 1
    const char* handle;  // line 2
    CallerLine line;
    std::vector<std::string> args;
    int callerHandle = -1;
};

void PrintTo(const Door32Comm& c, std::ostream* os) { *os << c.name; }

constexpr int kSocketHandle = 20;  // above anything the test process has open

const std::vector<Door32Comm>& Door32Comms() {
    static const std::vector<Door32Comm> comms = {
        {"Local", "0", "0", CallerLine::kNone, {"postrix.cfg"}},
        {"Serial", "1", "1", CallerLine::kSerialDevice, {"postrix.cfg"}},
        {"SocketHandle", "2", "20", CallerLine::kSocket, {"postrix.cfg"}, kSocketHandle},
        // A board that keeps the caller on standard input and output.
        {"SocketOnFd", "2", "-1", CallerLine::kSocket, {"postrix.cfg", "FD"}},
    };
    return comms;
}

std::string Door32Text(const std::string& type, const std::string& handle) {
    return board::Join({type, handle, "38400", "Test Board", std::to_string(kUser), "JOHN CALLER", "JOHNNY", "30",
                        "60", "1", "1"});
}

// The door's files for a DOOR32.SYS call; setting empty: no UserBase line.
void WriteDoor32Board(const TempDir& dir, const std::string& setting, const std::string& type,
                      const std::string& handle) {
    board::WriteDoorFiles(dir, "DOOR32.SYS");
    if (!setting.empty()) dir.Write("postrix.cfg", dir.Read("postrix.cfg") + board::Join({"0", setting}));
    dir.Write("DOOR32.SYS", Door32Text(type, handle));
}

// The call to its end; what the caller (or, for a local call, the sysop) saw.
board::CallResult RunDoor32Call(const TempDir& dir, const Door32Comm& comm, bool titlePrompt) {
    if (comm.line != CallerLine::kNone)
        return board::RunCall(dir, {.titlePrompt = titlePrompt,
                                    .line = comm.line,
                                    .args = comm.args,
                                    .callerHandle = comm.callerHandle});
    DoorOptions o;
    o.args = comm.args;
    o.workDir = dir.path();
    o.caller = CallerLine::kNone;
    o.sysopTerminal = true;
    DoorProcess door(o);
    if (titlePrompt) {
        EXPECT_TRUE(door.WaitSysop("PRESS [ANY] KEY TO CONTINUE", 20s)) << door.SysopOutput();
        door.SendSysop("\r");
    }
    board::CallResult r;
    r.exitCode = door.Wait(60s);
    r.received = door.SysopOutput();
    EXPECT_EQ(door.CallerOutput(), "");
    return r;
}

class Door32E2E : public ::testing::TestWithParam<std::tuple<Kind, Door32Comm>> {};

// The boards that count posts themselves give the rule its count; the ones
// whose count only DOOR.SYS carries leave the caller outside the rule.
TEST_P(Door32E2E, TheCallerIsFoundByNumberAndNamesAndTheLevelGoesToTheBase) {
    const auto& [kind, comm] = GetParam();
    TempDir dir;
    const std::string setting = kind.build(dir, {});
    WriteDoor32Board(dir, setting, comm.type, comm.handle);
    const std::string drop = dir.Read("DOOR32.SYS");
    const std::string rest = kind.rest(dir);
    const std::string level = kind.level(dir);
    const bool counted = !kind.countInDropFile;

    const board::CallResult r = RunDoor32Call(dir, comm, counted);
    EXPECT_EQ(r.exitCode, 0) << r.received;
    EXPECT_EQ(r.received.find("Your Current Posting Ratio Is: 20% ") != npos, counted) << r.received;
    EXPECT_EQ(kind.level(dir), counted ? kind.expect(10, "RESTRICTED") : level);
    EXPECT_EQ(kind.rest(dir), rest);
    EXPECT_EQ(dir.Read("DOOR32.SYS"), drop) << "not written back";
    const std::vector<std::string> log = board::ActivityLog(dir, "ACTIVITY.001");
    ASSERT_EQ(log.size(), counted ? 2u : 1u);
    if (counted) {
        EXPECT_EQ(board::LevelName(dir), "RESTRICTED");
        EXPECT_EQ(log[1].rfind(board::ChangeLine("reduced", "RESTRICTED", 10), 0), 0u) << log[1];
        EXPECT_TRUE(Traces(dir).empty()) << dir.Read("JAMBEX.ERR");
    }
}

INSTANTIATE_TEST_SUITE_P(Board, Door32E2E, ::testing::Combine(::testing::ValuesIn(Kinds()), ::testing::ValuesIn(Door32Comms())),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, Door32Comm>>& p) {
                             return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name;
                         });

// --check says where the count comes from, or why there is none.
TEST_P(UserBaseE2E, CheckOfADoor32CallSaysWhereTheCountComesFrom) {
    TempDir dir;
    WriteDoor32Board(dir, kind().build(dir, {}), "2", "-1");
    DoorProcess check({{"--check", "postrix.cfg", "FD"}, dir.path(), {}, CallerLine::kPipes});
    check.Wait(30s);
    const std::string report = check.CallerOutput();
    EXPECT_NE(report.find("  drop file       DOOR32.SYS, "), npos) << report;
    EXPECT_NE(report.find("  message count   not carried by this format"), npos) << report;
    EXPECT_NE(report.find("  record          5 "), npos) << report;
    if (kind().countInDropFile) {
        EXPECT_NE(report.find("  posts           none: DOOR32.SYS carries no count"), npos) << report;
        EXPECT_NE(report.find("DOOR32.SYS carries no message count and the user base"), npos) << report;
    } else {
        EXPECT_NE(report.find("  posts           12 from "), npos) << report;
        EXPECT_EQ(report.find("carries no message count"), npos) << report;
    }
}

// Without a UserBase nothing gives a count: the caller is outside the rule,
// and --check says so.
TEST(Door32, WithoutAUserBaseTheCallerIsOutsideTheRule) {
    TempDir dir;
    WriteDoor32Board(dir, "", "2", std::to_string(kSocketHandle));
    const board::CallResult r = board::RunCall(dir, {.titlePrompt = false, .args = {"postrix.cfg"}, .callerHandle = kSocketHandle});
    EXPECT_EQ(r.exitCode, 0) << r.received;
    EXPECT_EQ(r.received.find("Your Current Posting Ratio Is"), npos) << r.received;
    EXPECT_NE(r.received.find("Thank You For Using"), npos) << r.received;
    EXPECT_EQ(dir.Read("DOOR32.SYS"), Door32Text("2", std::to_string(kSocketHandle)));

    DoorProcess check({{"--check", "postrix.cfg", "FD"}, dir.path(), {}, CallerLine::kPipes});
    check.Wait(30s);
    EXPECT_NE(check.CallerOutput().find("DOOR32.SYS carries no message count: every caller is left outside the rule"),
              npos)
        << check.CallerOutput();
}

// A handle that is not an open socket is no caller's line: the call is
// refused at the line's opening, JAMBEX.ERR naming the handle and why.
struct BadHandle {
    const char* name;
    const char* handle;
    const char* why;
};

void PrintTo(const BadHandle& b, std::ostream* os) { *os << b.name; }

class Door32BadHandleE2E : public ::testing::TestWithParam<BadHandle> {};

TEST_P(Door32BadHandleE2E, IsRefusedClearly) {
    TempDir dir;
    const std::string setting = EnvyBuild(dir, {});
    WriteDoor32Board(dir, setting, "2", GetParam().handle);
    const std::string base = dir.Read("envy/data/users.sqlite3");
    // The caller is on a socket, but not on the descriptor the file names.
    DoorOptions o;
    o.args = {"postrix.cfg"};
    o.workDir = dir.path();
    o.callerHandle = kSocketHandle;
    DoorProcess door(o);
    door.Wait(30s);
    EXPECT_EQ(door.CallerOutput().find("Posting Ratio"), npos) << door.CallerOutput();
    EXPECT_EQ(dir.Read("envy/data/users.sqlite3"), base);
    const std::string err = dir.Exists("JAMBEX.ERR") ? dir.Read("JAMBEX.ERR") : "";
    EXPECT_EQ(errlog::LoggedLocation(err, 52), 2207) << err;
    EXPECT_TRUE(errlog::OneTraceWith(err, {"DOOR32.SYS line 2, socket handle \"" + std::string(GetParam().handle) + "\"",
                                           GetParam().why}))
        << err;

    // The dry run has its report on standard output: descriptor 0 is a pipe there.
    DoorProcess check({{"--check", "postrix.cfg"}, dir.path(), {}, CallerLine::kPipes});
    check.Wait(30s);
    const std::string report = check.CallerOutput();
    const std::string shown = "socket handle \"" + std::string(GetParam().handle) + "\" (drop file line 2): ";
    EXPECT_NE(report.find(shown), npos) << report;
    EXPECT_NE(report.find("; a call is refused", report.find(shown)), npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Handle, Door32BadHandleE2E,
                         ::testing::Values(BadHandle{"NotOpen", "21", "not open"},
                                           BadHandle{"DevNull", "0", "not a socket: a character device"},
                                           BadHandle{"NoneWithoutFd", "-1", "not a descriptor"}),
                         [](const ::testing::TestParamInfo<BadHandle>& p) { return std::string(p.param.name); });

}  // namespace
