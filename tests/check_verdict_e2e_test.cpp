// --check gives the real call's verdict: on the same files, run as root for
// a board whose files are another user's, it exits 0 exactly when that
// user's real call passes start-up, and otherwise 1 with the error (code and
// location) or the refusal the real call ends with; the set-up's other
// mistakes are warnings in the same run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/sqlite_file.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
constexpr auto npos = std::string::npos;

// The board's user: no account's, so nothing of the machine's is theirs.
constexpr uid_t kBoardUser = 65534;
constexpr gid_t kBoardGroup = 65534;

void GiveAllTo(const TempDir& dir, uid_t uid, gid_t gid) {
    ASSERT_EQ(::chown(dir.path().c_str(), uid, gid), 0);
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        ASSERT_EQ(::lchown(e.path().c_str(), uid, gid), 0) << e.path();
}

void GiveToRoot(const TempDir& dir, const std::string& name) { ASSERT_EQ(::chown(dir.File(name).c_str(), 0, 0), 0); }

// How a call or a check ended: refused (with an error's code and location,
// 0 and 0 for a refusal without one) or passed.
struct Ending {
    bool refused = false;
    int code = 0;
    int location = 0;
    std::string refusal;  // a refusal's own text ("UserBase ... refused: ...")
};

// The error report's numbers in text as the error log ("ERROR #  70  in
// Line 2209") or the check ("ERROR # 70 in Line 2209") writes them.
void ReadError(const std::string& text, Ending& e) {
    std::smatch m;
    if (std::regex_search(text, m, std::regex("ERROR # +(\\d+) +in Line +(-?\\d+)"))) {
        e.refused = true;
        e.code = std::stoi(m[1]);
        e.location = std::stoi(m[2]);
    }
    if (std::regex_search(text, m, std::regex("UserBase \"[^\"]*\" refused: .*?(?= ON \\d\\d-\\d\\d-\\d{4} AT|;|$)"))) {
        e.refused = true;
        e.refusal = m[0];
    }
}

// The real call of the board's user, as far as it goes.
Ending RealCall(const TempDir& dir, const std::string& runtime) {
    DoorOptions o{{"postrix.cfg", "FD"}, dir.path(), {{"XDG_RUNTIME_DIR", runtime}}, CallerLine::kSocket};
    o.uid = static_cast<int>(kBoardUser);
    o.gid = static_cast<int>(kBoardGroup);
    DoorProcess door(o);
    bool answered = false, pressed = false;
    const auto end = std::chrono::steady_clock::now() + 40s;
    while (!door.HasEnded() && std::chrono::steady_clock::now() < end) {
        door.Collect(50ms);
        if (!answered && door.CallerOutput().find("\x1b[6n") != npos) {
            door.SendCaller("\x1b[1;1R");
            answered = true;
        }
        if (!pressed && door.CallerOutput().find("PRESS [ANY] KEY") != npos) {
            door.SendCaller("\r");
            pressed = true;
        }
    }
    EXPECT_EQ(door.Wait(10s), 0) << "the door's exit code is always 0";
    Ending e;
    if (dir.Exists("JAMBEX.ERR")) ReadError(dir.Read("JAMBEX.ERR"), e);
    return e;
}

struct Check {
    int status = -1;
    std::string text;
    std::string lastLine;
    std::vector<std::string> warnings;
};

Check RunCheck(const TempDir& dir) {
    DoorProcess door({{"--check", "postrix.cfg", "FD"}, dir.path(), {}, CallerLine::kPipes});
    Check c;
    c.status = door.Wait(30s);
    c.text = door.CallerOutput();
    std::string t = c.text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    c.lastLine = t.substr(t.rfind('\n') + 1);
    const size_t at = c.text.find("Warnings:\n");
    if (at != npos) {
        std::istringstream in(c.text.substr(at + 10));
        for (std::string l; std::getline(in, l) && l.rfind("  ", 0) == 0;) c.warnings.push_back(l.substr(2));
    }
    return c;
}

// The door's files with the settings as the board's recipes write them: a
// ClosingPause line after the ten settings.
void DoorSysBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "DOOR.SYS");
    dir.Write("DOOR.SYS", board::Join(board::DoorSysLines(15, 60, 12)));
    dir.Write("postrix.cfg", dir.Read("postrix.cfg") + board::Join({"5"}));
}

void EditConfig(const TempDir& dir, const std::function<void(std::vector<std::string>&)>& edit) {
    std::vector<std::string> lines = board::Lines(dir.Read("postrix.cfg"));
    edit(lines);
    dir.Write("postrix.cfg", board::Join(lines));
}

// A set-up mistake, made after the board's files are the board user's.
struct Mistake {
    const char* name;
    std::function<void(const TempDir&)> make;
    // Parts that each of the check's warnings must hold, one warning each.
    std::vector<std::vector<std::string>> warnings;
};

void PrintTo(const Mistake& m, std::ostream* os) { *os << m.name; }

class CheckVerdict : public ::testing::TestWithParam<Mistake> {};

TEST_P(CheckVerdict, IsTheRealCallsVerdict) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of another user need root to be made";
    const Mistake& m = GetParam();
    TempDir dir, runtime;
    DoorSysBoard(dir);
    GiveAllTo(dir, kBoardUser, kBoardGroup);
    ASSERT_EQ(::chown(runtime.path().c_str(), kBoardUser, kBoardGroup), 0);
    m.make(dir);

    const Check check = RunCheck(dir);
    EXPECT_NE(check.text.find("(uid 65534), the owner of \"" + dir.File("postrix.cfg") + "\", as the board runs the door."), npos)
        << check.text;
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR")) << "the check wrote the error log";
    const Ending call = RealCall(dir, runtime.path());

    // A set-up as the recipes write it has nothing to warn of.
    if (m.warnings.empty()) {
        EXPECT_EQ(check.warnings, std::vector<std::string>{"none"}) << check.text;
    }
    for (const std::vector<std::string>& parts : m.warnings) {
        const bool found = std::any_of(check.warnings.begin(), check.warnings.end(), [&](const std::string& w) {
            return std::all_of(parts.begin(), parts.end(), [&](const std::string& p) { return w.find(p) != npos; });
        });
        EXPECT_TRUE(found) << parts.front() << "\n" << check.text;
    }
    if (!call.refused) {
        EXPECT_EQ(check.status, 0) << check.text;
        EXPECT_EQ(check.lastLine, "The call would run.");
        return;
    }
    EXPECT_EQ(check.status, 1) << check.text;
    ASSERT_EQ(check.lastLine.rfind("refused: ", 0), 0u) << check.text;
    Ending checked;
    ReadError(check.lastLine, checked);
    EXPECT_EQ(checked.code, call.code) << check.lastLine;
    EXPECT_EQ(checked.location, call.location) << check.lastLine;
    EXPECT_EQ(checked.refusal, call.refusal) << check.lastLine;
}

const std::string kShiftedOn = "every later setting is read one item late";

INSTANTIATE_TEST_SUITE_P(
    Check, CheckVerdict,
    ::testing::Values(
        Mistake{"AsSetUp", [](const TempDir&) {}, {}},
        // The board's user may not replace root's file, though it may
        // write in the directory: error 70 at 2209.
        Mistake{"DropFileTheUserMayNotReplace", [](const TempDir& d) { GiveToRoot(d, "DOOR.SYS"); },
                {{"the call ends at start-up", "ERROR # 70 in Line 2209"}}},
        Mistake{"DropFileDirectoryTakesNoNewFile",
                [](const TempDir& d) {
                    fs::create_directories(d.File("node1"));
                    ::rename(d.File("DOOR.SYS").c_str(), d.File("node1/DOOR.SYS").c_str());
                    EditConfig(d, [](std::vector<std::string>& l) { l[0] = "node1/DOOR.SYS"; });
                    GiveToRoot(d, "node1");
                    ASSERT_EQ(::chown(d.File("node1/DOOR.SYS").c_str(), kBoardUser, kBoardGroup), 0);
                },
                {{"the call ends at start-up", "ERROR # 70 in Line 2209"}}},
        Mistake{"UserListTheUserMayNotReplace", [](const TempDir& d) { GiveToRoot(d, "userinfo.dat"); },
                {{"the call ends at start-up", "ERROR # 70 in Line 1040"}}},
        // Both at once: the call ends on the first; the second is shown too.
        Mistake{"TwoFilesTheUserMayNotReplace",
                [](const TempDir& d) {
                    GiveToRoot(d, "DOOR.SYS");
                    GiveToRoot(d, "userinfo.dat");
                },
                {{"the call ends at start-up", "in Line 2209"}, {"once that is mended", "in Line 1040"}}},
        // A refused UserBase hides nothing else.
        Mistake{"UnknownBoardKindAndNoTitles",
                [](const TempDir& d) {
                    EditConfig(d, [&](std::vector<std::string>& l) { l.push_back("pcboard:" + d.path()); });
                    fs::remove(d.File("title.scr"));
                    fs::remove(d.File("title.bbs"));
                },
                {{"the call ends at start-up", "unknown board kind \"pcboard\""},
                 {"/title.scr\"", "a caller below the ratio sees no title", "fix:"}}},
        // 15 lines: the comment's item pushes ClosingPause's 5 into UserBase.
        Mistake{"CommentAfterTheRatio",
                [](const TempDir& d) { EditConfig(d, [](std::vector<std::string>& l) { l[4] = "25 # ratio"; }); },
                {{"RequiredRatio (line 5)", "\"# ratio\"", "ReducedName", kShiftedOn}}},
        // 14 lines: the call runs, but not with the settings written.
        Mistake{"CommentAfterTheRatioWithoutClosingPause",
                [](const TempDir& d) {
                    EditConfig(d, [](std::vector<std::string>& l) {
                        l.pop_back();
                        l[4] = "25 # ratio";
                    });
                },
                {{"RequiredRatio (line 5)", "\"# ratio\"", kShiftedOn}}},
        Mistake{"ActivityLogOnLineDeleted",
                [](const TempDir& d) { EditConfig(d, [](std::vector<std::string>& l) { l.erase(l.begin() + 13); }); },
                {{"line 14", "ActivityLogOn", "missing", "ClosingPause"}}},
        Mistake{"ReducedNameLineDeleted",
                [](const TempDir& d) { EditConfig(d, [](std::vector<std::string>& l) { l.erase(l.begin() + 5); }); },
                {{"line 6", "ReducedName", "missing"}}},
        Mistake{"ALineTooMany",
                [](const TempDir& d) {
                    EditConfig(d, [](std::vector<std::string>& l) { l.insert(l.begin() + 8, "Normal"); });
                },
                {{"line 9", "one too many"}}},
        // A user.lst of another layout: its "name" is bytes, not text.
        Mistake{"UserBaseOfAnotherLayout",
                [](const TempDir& d) {
                    fs::create_directories(d.File("wwiv/data"));
                    std::string bytes(8 * 1024, '\0');
                    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
                    d.Write("wwiv/data/user.lst", bytes);
                    EditConfig(d, [&](std::vector<std::string>& l) { l.push_back("wwiv:" + d.File("wwiv/data")); });
                },
                {{"/wwiv/data/user.lst\"", "holds no text", "outside the rule", "fix:"}}},
        // An Envy message directory that holds none of the bases the board
        // lists: there is no count.
        Mistake{"EnvyMessageDirectoryEmpty",
                [](const TempDir& d) {
                    fs::create_directories(d.File("envy/data"));
                    fs::create_directories(d.File("envy/msgs"));
                    SqlExec(d.File("envy/data/users.sqlite3"),
                        "CREATE TABLE users(id INTEGER PRIMARY KEY, username TEXT COLLATE NOCASE UNIQUE, password "
                        "TEXT, salt TEXT); CREATE TABLE details(uid INTEGER, attrib TEXT COLLATE NOCASE, value TEXT "
                        "COLLATE NOCASE); INSERT INTO users VALUES (5, 'John Caller', 'p', 's'); "
                        "INSERT INTO details VALUES (5, 'seclevel', '15')");
                    d.Write("envy/data/msgbases.toml", "[[msgbase]]\nname = \"General\"\nfile = \"general\"\n");
                    EditConfig(d, [&](std::vector<std::string>& l) {
                        l.push_back("envy:" + d.File("envy/data") + ":" + d.File("envy/msgs"));
                    });
                    GiveAllTo(d, kBoardUser, kBoardGroup);
                },
                {{"no post count", "the call leaves the caller outside the rule", "fix:"}}},
        Mistake{"NoTitleFiles",
                [](const TempDir& d) {
                    fs::remove(d.File("title.scr"));
                    fs::remove(d.File("title.bbs"));
                },
                {{"/title.scr\"", "a caller below the ratio sees no title", "fix:"}}}),
    [](const ::testing::TestParamInfo<Mistake>& p) { return std::string(p.param.name); });

}  // namespace
