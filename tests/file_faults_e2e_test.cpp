// Faults in the file layer, on the real binary: for each way the door writes
// a board's files back, every open, read, write, fsync, rename, flock and
// close the call makes is failed in turn (the Nth of its kind, N = 1, 2, ...
// until a call makes fewer). Each time the board finds each of its files
// either as it was or as a call without faults leaves it, never a mix; a
// fault that changed the outcome is named in JAMBEX.ERR with the file and
// the reason; no replacement is left half-made; the door ends as it always
// does (exit 0).
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// USERS.SYS, PCBOARD.SYS and the user file written in place, field by field.
void UsersSysBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "node1/users.sys");
    dir.Write("node1/USERS.SYS", fixture::UsersSys().I32(254, 30).str());
    dir.Write("node1/PCBOARD.SYS", fixture::PcboardSys().str());
    dir.Write("node1/PCBOARD.DAT", fixture::PcboardDat("main/USERS"));
    dir.Write("main/USERS", fixture::UserFile(fixture::UserRecord()));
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

// Talisman's two databases, the level a details row written in one transaction.
void TalismanBoard(const TempDir& dir) {
    fs::create_directories(dir.File("talisman/data"));
    SqlExec(dir.File("talisman/data/users.sqlite3"),
            "CREATE TABLE users(id INTEGER PRIMARY KEY, username TEXT COLLATE NOCASE UNIQUE, password TEXT, salt TEXT);"
            "CREATE TABLE details(uid INTEGER, attrib TEXT COLLATE NOCASE, value TEXT COLLATE NOCASE);"
            "INSERT INTO users VALUES (1, 'sysop', 'x', 'y'), (5, 'John Caller', 'p', 's');"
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

class FileFaults : public ::testing::TestWithParam<Scenario> {};

TEST_P(FileFaults, EveryFailedCallLeavesEachFileOldOrNewAndSaysWhich) {
    const Scenario& s = GetParam();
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
    int runs = 0;
    for (const char* kind : {"open", "read", "write", "fsync", "rename", "flock", "close"}) {
        bool more = true;
        for (int first = 1; more && first < 5000; first += static_cast<int>(kSideBySide)) {
            std::vector<std::unique_ptr<TempDir>> dirs;
            std::vector<const TempDir*> raw;
            std::vector<std::string> faults, notesOf;
            for (size_t i = 0; i < kSideBySide; ++i) {
                dirs.push_back(std::make_unique<TempDir>());
                s.build(*dirs.back());
                raw.push_back(dirs.back().get());
                faults.push_back(std::string(kind) + ":" + std::to_string(first + static_cast<int>(i)) + ":EIO");
                notesOf.push_back(notes.File("struck" + std::to_string(i)));
            }
            const std::vector<Outcome> outcomes = Calls(raw, faults, notesOf);
            for (size_t i = 0; i < kSideBySide && more; ++i) {
                SCOPED_TRACE(faults[i]);
                const Outcome& o = outcomes[i];
                const TempDir& dir = *dirs[i];
                ++runs;
                EXPECT_EQ(o.exit, 0);
                bool changed = false;
                for (const auto& [name, judge] : s.files) {
                    const std::string now = judge(dir);
                    EXPECT_TRUE(now == before.at(name) || now == after.at(name)) << name << " is neither old nor new";
                    changed = changed || now != after.at(name);
                }
                EXPECT_EQ(LeftReplacements(dir), std::vector<std::string>{});
                if (!o.struck) {
                    // Fewer calls of this kind than n: the call ran as without faults.
                    EXPECT_FALSE(changed) << o.log;
                    more = false;
                    break;
                }
                if (changed) {
                    // The fault cost a write: a line of the log names the file and the reason.
                    static const std::regex named("(\"[^\"]+\"|/[^ ]+): .+");
                    bool found = false;
                    for (const std::string& t : errlog::Traces(o.log)) found = found || std::regex_search(t, named);
                    EXPECT_TRUE(found) << o.log;
                }
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
    EXPECT_GT(runs, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Board, FileFaults,
    ::testing::Values(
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
                         "AND attrib = 'seclevel' ORDER BY rowid)")}}}));

}  // namespace
