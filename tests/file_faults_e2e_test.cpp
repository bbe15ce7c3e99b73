// Faults in the file layer, on the real binary: for each write-back format
// and each board's user base, every open, read, write, fsync, rename, flock
// and close the call makes is failed in turn (the Nth of its kind, N = 1, 2,
// ... until a call makes fewer), and on a board of each way of writing back
// also every call of the kind from the Nth on. Each time the board finds
// each of its files either as it was or as a call without faults leaves it,
// never a mix; a fault that changed the outcome is named in JAMBEX.ERR with
// the file and the reason, under its errno's error code; no replacement is
// left half-made; the door ends as it always does (exit 0).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/board.h"
#include "support/door_process.h"
#include "support/error_log.h"
#include "support/jam_base.h"
#include "support/pcboard_files.h"
#include "support/sqlite_file.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
constexpr auto npos = std::string::npos;

// ---- the boards ----

std::string Sql(const std::string& path, const std::string& query) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &s, nullptr) == SQLITE_OK) {
            while (sqlite3_step(s) == SQLITE_ROW) {
                const unsigned char* t = sqlite3_column_text(s, 0);
                out += (t ? reinterpret_cast<const char*>(t) : "NULL") + std::string("\n");
            }
        } else {
            out = std::string("error: ") + sqlite3_errmsg(db);
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

void UserBaseLine(const TempDir& dir, const std::string& setting) {
    dir.Write("postrix.cfg", dir.Read("postrix.cfg") + board::Join({"0", setting}));
}

// DOOR.SYS replaced whole through a new file and a rename.
void DoorSysBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "DOOR.SYS");
    dir.Write("DOOR.SYS", board::Join(board::BelowRatioDoorSysLines()));
}

// USERS.SYS, PCBOARD.SYS and the user file written in place, field by field:
// 12 messages in 60 calls reduce the caller from 20 to 10 (a caller raised
// would hold every run 3 s longer at the thanks).
void UsersSysBoard(const TempDir& dir) { fixture::WriteUsersSysBoard(dir, fixture::UsersSys().I32(254, 12).str()); }

// PCBOARD.SYS carries no message count: its write-back is the clock's
// minutes alone. Minutes used start at a value no call writes, so the old
// record and the new one differ however long the call takes.
constexpr int kNeverWrittenMinutes = 32000;

void PcboardSysBoard(const TempDir& dir) {
    fixture::WritePcboardSysBoard(dir, fixture::PcboardSys().I16(54, kNeverWrittenMinutes).str());
}

constexpr size_t kWwivRecord = 1024, kWwivSl = 584, kMysticRecord = 1536, kMysticSecurity = 921, kUser = 5;

std::string Records(size_t count, size_t size) {
    std::string bytes(count * size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    return bytes;
}

// WWIV's user.lst under its flock, the SL byte in place.
void WwivBoard(const TempDir& dir) {
    std::string bytes = Records(8, kWwivRecord);
    bytes.replace(kUser * kWwivRecord, 12, std::string("John Caller") + '\0');
    bytes[kUser * kWwivRecord + kWwivSl] = 30;
    fs::create_directories(dir.File("wwiv/data"));
    dir.Write("wwiv/data/user.lst", bytes);
    board::WriteDoorFiles(dir, "DOOR.SYS");
    UserBaseLine(dir, "wwiv:" + dir.File("wwiv/data"));
    dir.Write("DOOR.SYS", board::Join(board::DoorSysLines(30, 60, 12)));
}

// Mystic's users.dat, no lock, the 16-bit Security in place.
void MysticBoard(const TempDir& dir) {
    std::string bytes = Records(7, kMysticRecord);
    const size_t at = (kUser - 1) * kMysticRecord;
    bytes.replace(at + 8, 7, std::string(1, 6) + "Johnny");
    bytes[at + kMysticSecurity] = 30;
    bytes[at + kMysticSecurity + 1] = 0;
    fs::create_directories(dir.File("mystic/data"));
    dir.Write("mystic/data/users.dat", bytes);
    board::WriteDoorFiles(dir, "DOOR.SYS");
    UserBaseLine(dir, "mystic:" + dir.File("mystic/data"));
    dir.Write("DOOR.SYS", board::Join(board::DoorSysLines(30, 60, 12)));
}

// Talisman and Envy keep their users alike: the sysop and the caller (uid
// 5), each user's attributes as rows of details.
constexpr const char* kUsersAndDetails =
    "CREATE TABLE users(id INTEGER PRIMARY KEY, username TEXT COLLATE NOCASE UNIQUE, password TEXT, salt TEXT);"
    "CREATE TABLE details(uid INTEGER, attrib TEXT COLLATE NOCASE, value TEXT COLLATE NOCASE);"
    "INSERT INTO users VALUES (1, 'sysop', 'x', 'y'), (5, 'John Caller', 'p', 's');";

// Talisman's two databases, the level a details row written in one transaction.
void TalismanBoard(const TempDir& dir) {
    fs::create_directories(dir.File("talisman/data"));
    SqlExec(dir.File("talisman/data/users.sqlite3"),
            std::string(kUsersAndDetails) +
            "INSERT INTO details VALUES (5, 'seclevel', '30'), (5, 'location', 'Springfield'), (5, 'SECLEVEL', '30');");
    std::string log =
        "CREATE TABLE calllog(id INTEGER PRIMARY KEY, username TEXT, node INTEGER, timeon INTEGER, timeoff INTEGER, "
        "rundoor INTEGER, upload INTEGER, download INTEGER, msgpost INTEGER); BEGIN;";
    for (int i = 0; i < 60; ++i)
        log += "INSERT INTO calllog (username, node, timeon, timeoff, rundoor, upload, download, msgpost) VALUES "
               "('John Caller', 1, " + std::to_string(1000 + i) + ", " + std::to_string(2000 + i) + ", 0, 0, 0, " +
               (i == 0 ? "12" : "0") + ");";
    SqlExec(dir.File("talisman/data/call_log.sqlite3"), log + "COMMIT;");
    board::WriteDoorFiles(dir, "DOOR.SYS");
    UserBaseLine(dir, "talisman:" + dir.File("talisman/data"));
    dir.Write("DOOR.SYS", board::Join(board::DoorSysLines(30, 60, 0)));
}

// Envy's users and details, its list of bases and two JAM bases: 20 and 10
// of the caller's posts in 60 logons ('total-calls'), 50 %, raise the caller
// from 20 to 30; either base alone would judge them on too few.
void EnvyBoard(const TempDir& dir) {
    fs::create_directories(dir.File("envy/data"));
    fs::create_directories(dir.File("envy/msgs"));
    SqlExec(dir.File("envy/data/users.sqlite3"),
            std::string(kUsersAndDetails) +
            "INSERT INTO details VALUES (5, 'seclevel', '20'), (5, 'total-calls', '60'), (5, 'SECLEVEL', '20');");
    dir.Write("envy/data/msgbases.toml", "[[msgbase]]\nname = \"General\"\nfile = \"general\"\n\n"
                                         "[[msgbase]]\nname = \"Echo\"\nfile = \"echo\"\ntype = \"EchoMail\"\n");
    std::vector<jam::Message> general(20, jam::Message{"John Caller"}), echo(10, jam::Message{"John Caller"});
    general.push_back({"Ann Other"});
    dir.Write("envy/msgs/general.jhr", jam::HeaderFile(general));
    dir.Write("envy/msgs/echo.jhr", jam::HeaderFile(echo));
    board::WriteDoorFiles(dir, "DOOR.SYS");
    UserBaseLine(dir, "envy:" + dir.File("envy/data") + ":" + dir.File("envy/msgs"));
    dir.Write("DOOR.SYS", board::Join(board::DoorSysLines(20, 60, 0)));
}

// ENiGMA½'s user.sqlite3 in WAL mode: 12 posts in 60 logons as properties,
// the level the door's two properties.
void EnigmaBoard(const TempDir& dir) {
    fs::create_directories(dir.File("enigma/db"));
    SqlExec(dir.File("enigma/db/user.sqlite3"),
            "PRAGMA journal_mode = WAL;"
            "CREATE TABLE user(id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL UNIQUE);"
            "CREATE TABLE user_property(user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL, prop_value VARCHAR, "
            "UNIQUE(user_id, prop_name));"
            "CREATE TABLE user_group_member(group_name VARCHAR NOT NULL, user_id INTEGER NOT NULL, "
            "UNIQUE(group_name, user_id));"
            "INSERT INTO user VALUES (1, 'sysop'), (5, 'John Caller');"
            "INSERT INTO user_property VALUES (5, 'post_count', '12'), (5, 'login_count', '60'), "
            "(5, 'real_name', 'John Caller'), (5, 'postrix_level_number', '30');"
            "INSERT INTO user_group_member VALUES ('users', 5), ('sysops', 1);");
    board::WriteDoorFiles(dir, "DOOR.SYS");
    UserBaseLine(dir, "enigma:" + dir.File("enigma/db"));
    dir.Write("DOOR.SYS", board::Join(board::DoorSysLines(30, 60, 0)));
}

// The text formats that carry no message count, as a Linux board writes
// them (LF line ends; the door writes CR LF back): the caller keeps the
// level, the file is rewritten whole with the minutes left.
std::string LfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

void DorInfoBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "DORINFO1.DEF");
    dir.Write("DORINFO1.DEF", LfLines({"THE TEST BOARD", "SAM", "SYSOP", "COM1", "19200 BAUD,N,8,1", "0", "JOHN",
                                       "PUBLIC", "SPRINGFIELD, IL", "1", "35", "60", "MNP"}));
}

void CallInfoBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "CALLINFO.BBS");
    // 30 lines: 36 come back.
    dir.Write("CALLINFO.BBS", LfLines({"JOHN Q PUBLIC", "3", "SPRINGFIELD, IL", "40", "50", "COLOR", "SECRET", "117",
                                       "15", "X10", "10:00 12-01-26", "1,2,3", "2", "1024", "120", "16",
                                       "217-555-0100", "07/03/93 21:10", "N", "Z", "03-01-94", "60", "24", "X24",
                                       "5", "9", "X27", "REMOTE", "COM1", "01-15-70"}));
}

void SfDoorsBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "SFDOORS.DAT");
    dir.Write("SFDOORS.DAT", LfLines({"117", "JOHN Q PUBLIC", "SECRET", "JOHN", "9600", "1", "40", "0", "X9",
                                      "TRUE", "25", "5", "9", "90", "52200", "0", "X17", "X18", "X19", "X20",
                                      "FALSE", "X22", "X23", "1", "0", "2", "1024", "120", "2000", "9000",
                                      "217-555-0100", "SPRINGFIELD, IL"}));
}

void TriBbsBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "TRIBBS.SYS");
    dir.Write("TRIBBS.SYS", LfLines({"117", "JOHN Q PUBLIC", "SECRET", "9", "N", "Y", "45", "217-555-0100",
                                     "SPRINGFIELD, IL", "01-15-70", "1", "2", "2400", "19200", "Y", "N",
                                     "THE RATIO BOARD", "JANE SYSOP"}));
}

// USERINFO.DAT in a node directory with its DOOR.SYS (12 messages in 60
// calls: reduced): the board's USERINFO.DAT gets the minutes, the door's
// own userinfo.dat the new level's name.
void UserInfoBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "node1/USERINFO.DAT");
    fs::create_directories(dir.File("node1"));
    dir.Write("node1/DOOR.SYS", LfLines(board::DoorSysLines(30, 60, 12)));
    dir.Write("node1/USERINFO.DAT", LfLines({"JOHN CALLER", "38400", "X3", "N", "Y", "13:05 12-01-26", "X7", "45",
                                             "X9", "2", "0", "SILVER", "0", "X14", "JOHNNY", "X16", "0", "0",
                                             "11-30-26"}));
}

// USERINFO.DAT that is the door's own userinfo.dat: the door's list and the
// drop file's writer both rewrite it.
void OwnUserInfoBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "userinfo.dat");
    dir.Write("DOOR.SYS", LfLines(board::DoorSysLines(30, 60, 12)));
    dir.Write("userinfo.dat", LfLines({"JOHN CALLER", "38400", "X3", "N", "Y", "13:05 12-01-26", "X7", "45", "X9", "2",
                                       "0", "SILVER", "0", "X14", "JOHNNY", "X16", "0", "0", "11-30-26"}));
}

// ---- what the board finds ----

// A file of the board as compared: its bytes, but for fields that hold the
// time of day (they differ between two calls a minute apart).
using Judge = std::function<std::string(const TempDir&)>;

Judge Bytes(const std::string& name, std::vector<std::pair<size_t, size_t>> clock = {}) {
    return [name, clock](const TempDir& dir) {
        if (!dir.Exists(name)) return std::string("(gone)");
        std::string b = dir.Read(name);
        for (const auto& [at, n] : clock)
            if (at + n <= b.size()) b.replace(at, n, std::string(n, '#'));
        return b;
    };
}

Judge Lines(const std::string& name, std::vector<size_t> clockLines = {}) {
    return [name, clockLines](const TempDir& dir) {
        if (!dir.Exists(name)) return std::string("(gone)");
        std::vector<std::string> lines = board::Lines(dir.Read(name));
        for (size_t l : clockLines)
            if (l - 1 < lines.size()) lines[l - 1] = "#";
        return board::Join(lines);
    };
}

// The record whole but the clock: minutes left hidden, minutes used told as
// the board's ("old") or any the door wrote ("new").
Judge PcboardClock(const std::string& name) {
    return [name](const TempDir& dir) {
        if (!dir.Exists(name)) return std::string("(gone)");
        std::string b = dir.Read(name);
        if (b.size() != 128) return b;
        const bool old = fixture::I16At(b, 54) == kNeverWrittenMinutes;
        b.replace(54, 2, old ? "OO" : "NN");
        b.replace(109, 2, "##");
        return b;
    };
}

// Lines ended by LF (a CR before it kept), so a file the board wrote with
// LF and the door's CR LF stay apart; the lines listed hold the clock.
Judge LfSplit(const std::string& name, std::vector<size_t> clockLines) {
    return [name, clockLines](const TempDir& dir) {
        if (!dir.Exists(name)) return std::string("(gone)");
        const std::string text = dir.Read(name);
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == npos) end = text.size() - 1;
            lines.push_back(text.substr(at, end + 1 - at));
            at = end + 1;
        }
        for (size_t l : clockLines)
            if (l - 1 < lines.size()) {
                std::string& line = lines[l - 1];
                const size_t end = line.find_first_of("\r\n");
                line.replace(0, end == npos ? line.size() : end, "#");
            }
        std::string out;
        for (const std::string& l : lines) out += l;
        return out;
    };
}

Judge Query(const std::string& name, const std::string& query) {
    return [name, query](const TempDir& dir) { return Sql(dir.File(name), query); };
}

struct Scenario {
    const char* name;
    std::function<void(const TempDir&)> build;
    std::map<std::string, Judge> files;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// A replacement the door began and did not finish: ".NAME." and six letters or digits.
std::vector<std::string> LeftReplacements(const TempDir& dir) {
    static const std::regex temp("^\\..+\\.[A-Za-z0-9]{6}$");
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (std::regex_match(e.path().filename().string(), temp)) out.push_back(e.path().string());
    return out;
}

struct Outcome {
    int exit = -2;
    bool struck = false;
    std::string log;
};

DoorOptions Options(const TempDir& dir, const std::string& fault, const std::string& note) {
    DoorOptions o;
    o.args = {"postrix.cfg", "FD"};
    o.workDir = dir.path();
    if (!fault.empty()) o.env = {{"POSTRIX_FAULTS", fault}, {"POSTRIX_FAULT_NOTE", note}};
    ::unlink(note.c_str());
    return o;
}

// Calls side by side, each with its fault armed (empty: none): ENTER for
// every pause (the title's prompt), until each has ended. An error report
// stays 2 s on the screen, so they run together.
std::vector<Outcome> Calls(const std::vector<const TempDir*>& dirs, const std::vector<std::string>& faults,
                           const std::vector<std::string>& notes) {
    // A door may end between the look and the key: its socket's end is no signal here.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::unique_ptr<DoorProcess>> doors;
    for (size_t i = 0; i < dirs.size(); ++i) doors.push_back(std::make_unique<DoorProcess>(Options(*dirs[i], faults[i], notes[i])));
    // Served in turn: the ANSI probe answered when it comes (a door that
    // fails before it never asks), then ENTER again and again.
    std::vector<bool> answered(doors.size(), false);
    const auto until = std::chrono::steady_clock::now() + 90s;
    for (bool running = true; running && std::chrono::steady_clock::now() < until;) {
        running = false;
        for (size_t i = 0; i < doors.size(); ++i) {
            DoorProcess& d = *doors[i];
            if (d.HasEnded()) continue;
            running = true;
            if (!answered[i]) {
                if (d.WaitCaller("\x1b[6n", 5ms)) {
                    d.SendCaller("\x1b[1;1R");
                    answered[i] = true;
                }
                continue;
            }
            d.WaitCaller("\x01never", 5ms);
            d.SendCaller("\r");
        }
    }
    std::vector<Outcome> out(dirs.size());
    for (size_t i = 0; i < dirs.size(); ++i) {
        out[i].exit = doors[i]->Wait(30s);
        out[i].struck = ::access(notes[i].c_str(), F_OK) == 0;
        out[i].log = dirs[i]->Exists("JAMBEX.ERR") ? dirs[i]->Read("JAMBEX.ERR") : "";
    }
    return out;
}

constexpr size_t kSideBySide = 16;

constexpr const char* kKinds[] = {"open", "read", "write", "fsync", "rename", "flock", "close"};
constexpr size_t kKindCount = std::size(kKinds);

// Once: the Nth call of a kind fails (EIO). From then on: every call of the
// kind from the Nth fails, as on a disk gone bad or full (ENOSPC where a
// write, a sync or the close after them meets a full disk, else EIO).
enum class Persistence { kOnce, kFromThenOn };

struct Fault {
    std::string spec;  // as POSTRIX_FAULTS takes it
    int code;          // the door's error code for its errno
};

Fault FaultOf(size_t kind, int n, Persistence p) {
    const std::string k = kKinds[kind];
    const bool full = p == Persistence::kFromThenOn && (k == "write" || k == "fsync" || k == "close");
    return {k + ":" + std::to_string(n) + (full ? ":ENOSPC" : ":EIO") + (p == Persistence::kOnce ? "" : ":always"),
            full ? 61 : 57};
}

// Every error code the log reports, error lines and traces alike.
std::vector<int> ReportedCodes(const std::string& log) {
    static const std::regex code("(?:ERROR # +|Error )(-?\\d+) +in Line");
    std::vector<int> out;
    for (const std::string& l : board::Lines(log)) {
        std::smatch m;
        if (std::regex_search(l, m, code)) out.push_back(std::stoi(m[1]));
    }
    return out;
}

// Every call of every kind a call makes is failed in turn, N = 1, 2, ...
// until a call makes fewer than N of that kind. The runs are packed side by
// side across the kinds (a run an error report ends takes its 2 s whatever
// it failed), each kind's in order of N.
void FaultLoop(const Scenario& s, Persistence persistence) {
    TempDir notes;
    const std::string note = notes.File("struck");
    // As the board left them, and as a call without faults leaves them.
    std::map<std::string, std::string> before, after;
    {
        TempDir clean;
        s.build(clean);
        for (const auto& [name, judge] : s.files) before[name] = judge(clean);
        const Outcome o = Calls({&clean}, {""}, {note})[0];
        ASSERT_EQ(o.exit, 0);
        ASSERT_EQ(o.log, "") << "a call without faults logs nothing";
        for (const auto& [name, judge] : s.files) {
            after[name] = judge(clean);
            ASSERT_NE(after[name], before[name]) << name << ": the call writes it";
        }
    }
    int next[kKindCount], reached[kKindCount] = {};
    bool done[kKindCount] = {};
    std::fill(std::begin(next), std::end(next), 1);
    int costly = 0;  // runs whose fault cost a write
    for (;;) {
        std::vector<std::pair<size_t, Fault>> slots;
        for (size_t k = 0, idle = 0; slots.size() < kSideBySide && idle < kKindCount; k = (k + 1) % kKindCount) {
            if (done[k] || next[k] >= 5000) {
                ++idle;
                continue;
            }
            idle = 0;
            slots.push_back({k, FaultOf(k, next[k]++, persistence)});
        }
        if (slots.empty()) break;
        std::vector<std::unique_ptr<TempDir>> dirs;
        std::vector<const TempDir*> raw;
        std::vector<std::string> faults, notesOf;
        for (size_t i = 0; i < slots.size(); ++i) {
            dirs.push_back(std::make_unique<TempDir>());
            s.build(*dirs.back());
            raw.push_back(dirs.back().get());
            faults.push_back(slots[i].second.spec);
            notesOf.push_back(notes.File("struck" + std::to_string(i)));
        }
        const std::vector<Outcome> outcomes = Calls(raw, faults, notesOf);
        for (size_t i = 0; i < slots.size(); ++i) {
            const size_t kind = slots[i].first;
            if (done[kind]) continue;
            SCOPED_TRACE(faults[i]);
            const Outcome& o = outcomes[i];
            const TempDir& dir = *dirs[i];
            EXPECT_EQ(o.exit, 0);
            bool changed = false;
            for (const auto& [name, judge] : s.files) {
                const std::string now = judge(dir);
                EXPECT_TRUE(now == before.at(name) || now == after.at(name))
                    << name << " is neither old nor new: " << now.substr(0, 200);
                changed = changed || now != after.at(name);
            }
            EXPECT_EQ(LeftReplacements(dir), std::vector<std::string>{});
            if (!o.struck) {
                // Fewer calls of this kind than n: the call ran as without faults.
                EXPECT_FALSE(changed) << o.log;
                done[kind] = true;
                continue;
            }
            ++reached[kind];
            if (changed) {
                // The fault cost a write: a line of the log names the file and the reason.
                ++costly;
                static const std::regex named("(\"[^\"]+\"|/[^ ]+): .+");
                bool found = false;
                for (const std::string& t : errlog::Traces(o.log)) found = found || std::regex_search(t, named);
                EXPECT_TRUE(found) << o.log;
            }
            // Whatever the fault ended or noted is reported as its errno's code.
            for (const int c : ReportedCodes(o.log)) EXPECT_EQ(c, slots[i].second.code) << o.log;
            if (::testing::Test::HasFailure()) return;
        }
    }
    // The loop reached the board's files: every kind but flock is called,
    // and some fault cost the write it hit.
    for (size_t k = 0; k < kKindCount; ++k) {
        if (std::string(kKinds[k]) != "flock") {
            EXPECT_GT(reached[k], 0) << kKinds[k];
        }
    }
    EXPECT_GT(costly, 0);
}

class FileFaults : public ::testing::TestWithParam<Scenario> {};

TEST_P(FileFaults, EveryFailedCallLeavesEachFileOldOrNewAndSaysWhich) { FaultLoop(GetParam(), Persistence::kOnce); }

const std::vector<Scenario>& Scenarios() {
    static const std::vector<Scenario> all = {

        Scenario{"DoorSys", DoorSysBoard, {{"DOOR.SYS", Lines("DOOR.SYS", {19, 20, 21})}}},
        Scenario{"UsersSys",
                 UsersSysBoard,
                 {{"node1/USERS.SYS", Bytes("node1/USERS.SYS", {{134, 6}})},
                  {"main/USERS", Bytes("main/USERS")}}},
        Scenario{"Wwiv", WwivBoard, {{"wwiv/data/user.lst", Bytes("wwiv/data/user.lst")}}},
        Scenario{"Mystic", MysticBoard, {{"mystic/data/users.dat", Bytes("mystic/data/users.dat")}}},
        Scenario{"Talisman",
                 TalismanBoard,
                 {{"talisman/data/users.sqlite3",
                   Query("talisman/data/users.sqlite3",
                         "SELECT group_concat(value) FROM (SELECT value FROM details WHERE uid = 5 "
                         "AND attrib = 'seclevel' ORDER BY rowid)")}}},
        Scenario{"Envy",
                 EnvyBoard,
                 {{"envy/data/users.sqlite3",
                   Query("envy/data/users.sqlite3",
                         "SELECT group_concat(value) FROM (SELECT value FROM details WHERE uid = 5 "
                         "AND attrib = 'seclevel' ORDER BY rowid)")}}},
        Scenario{"Enigma",
                 EnigmaBoard,
                 {{"enigma/db/user.sqlite3",
                   Query("enigma/db/user.sqlite3",
                         "SELECT group_concat(prop_name || '=' || prop_value) FROM (SELECT * FROM user_property "
                         "WHERE user_id = 5 AND prop_name LIKE 'postrix_level%' ORDER BY prop_name)")}}},
        Scenario{"PcboardSys",
                 PcboardSysBoard,
                 {{"node1/PCBOARD.SYS", PcboardClock("node1/PCBOARD.SYS")}}},
        Scenario{"DorInfo", DorInfoBoard, {{"DORINFO1.DEF", LfSplit("DORINFO1.DEF", {12})}}},
        Scenario{"CallInfo", CallInfoBoard, {{"CALLINFO.BBS", LfSplit("CALLINFO.BBS", {5, 9})}}},
        Scenario{"SfDoors", SfDoorsBoard, {{"SFDOORS.DAT", LfSplit("SFDOORS.DAT", {7})}}},
        Scenario{"TriBbs", TriBbsBoard, {{"TRIBBS.SYS", LfSplit("TRIBBS.SYS", {7})}}},
        Scenario{"UserInfo",
                 UserInfoBoard,
                 {{"node1/USERINFO.DAT", LfSplit("node1/USERINFO.DAT", {8})},
                  {"userinfo.dat", Bytes("userinfo.dat")}}},
        Scenario{"OwnUserInfo", OwnUserInfoBoard, {{"userinfo.dat", LfSplit("userinfo.dat", {8})}}},
    };
    return all;
}

std::vector<Scenario> ScenariosNamed(const std::set<std::string>& names) {
    std::vector<Scenario> out;
    for (const Scenario& s : Scenarios())
        if (names.count(s.name)) out.push_back(s);
    return out;
}

std::string ScenarioName(const ::testing::TestParamInfo<Scenario>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Board, FileFaults, ::testing::ValuesIn(Scenarios()), ScenarioName);

// Every call of a kind failing from the Nth on, on a board of each way of
// writing back: a line file replaced, record files in place, a locked record
// file, a database.
class PersistentFileFaults : public ::testing::TestWithParam<Scenario> {};

TEST_P(PersistentFileFaults, EveryCallFailingFromTheNthOnLeavesEachFileOldOrNewAndSaysWhich) {
    FaultLoop(GetParam(), Persistence::kFromThenOn);
}

INSTANTIATE_TEST_SUITE_P(Board, PersistentFileFaults,
                         ::testing::ValuesIn(ScenariosNamed({"DoorSys", "UsersSys", "Wwiv", "Enigma"})), ScenarioName);

}  // namespace
