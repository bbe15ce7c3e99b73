// postrix --check on a board of each drop-file format: the dry run leaves
// the board's directory exactly as it was, and the decision it reports is
// what a real call on the same board then does; a broken set-up gives exit
// status 1 with the refusal as the last line.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/pcboard_files.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
constexpr auto npos = std::string::npos;

// Every entry under root: its kind, permission bits, modification time and
// bytes. Reading a file changes none of these; writing or creating does.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string entry = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec) + " ";
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(e.path(), std::ios::binary);
            entry += std::string(std::istreambuf_iterator<char>(in), {});
        }
        out[fs::relative(e.path(), root).string()] = entry;
    }
    return out;
}

struct Report {
    int status = -1;
    std::string text;
    std::string lastLine;
    std::string NewLevelLine() const {
        const size_t at = text.find("  new level ");
        return at == npos ? "" : text.substr(at, text.find('\n', at) - at);
    }
    // The level name the report says item 12 of userinfo.dat will hold.
    std::string NewLevelName() const {
        std::smatch m;
        const std::string l = NewLevelLine();
        return std::regex_search(l, m, std::regex("\"([^\"]*)\"$")) ? m[1].str() : "?";
    }
};

// COM4 names a device that does not exist, on any machine.
const std::map<std::string, std::string> kNoCom4 = {{"COM4", "/dev/postrix-no-such-device"}};

Report RunCheck(const TempDir& dir, const std::vector<std::string>& args, long memoryLimit = -1,
               const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> all = {"--check"};
    all.insert(all.end(), args.begin(), args.end());
    std::map<std::string, std::string> allEnv = kNoCom4;
    allEnv.insert(env.begin(), env.end());
    DoorOptions options{all, dir.path(), allEnv, CallerLine::kPipes};
    options.memoryLimit = memoryLimit;
    DoorProcess door(options);
    Report r;
    r.status = door.Wait(30s);
    r.text = door.CallerOutput();  // standard output
    std::string t = r.text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    r.lastLine = t.substr(t.rfind('\n') + 1);
    return r;
}

// A board of one format: its files, and what the report must say of it.
struct Format {
    const char* name;
    std::function<void(const TempDir&)> write;
    std::string rule;  // start of the rule the report names
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

void DoorSysBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "DOOR.SYS");
    dir.Write("DOOR.SYS", board::Join(board::DoorSysLines(15, 60, 12)));
}

void UserInfoDatBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "node4/USERINFO.DAT");
    std::vector<std::string> doorSys(52);
    doorSys[0] = "COM1:";
    doorSys[3] = "4";
    doorSys[9] = "MARY POSTER";
    doorSys[14] = "30";
    doorSys[15] = "40";
    doorSys[18] = "90";
    doorSys[51] = "4";
    dir.Write("node4/DOOR.SYS", board::Join(doorSys));
    dir.Write("node4/USERINFO.DAT",
              board::Join({"MARY POSTER", "2400", "X3", "N", "Y", "13:05 12-01-26", "X7", "45", "X9", "2", "0",
                           "SILVER", "0", "X14", "MARY", "X16", "0", "0", "11-30-26"}));
}

void UsersSysBoard(const TempDir& dir) { fixture::WriteUsersSysBoard(dir, fixture::UsersSys().I32(254, 30).str()); }

void PcboardSysBoard(const TempDir& dir) { fixture::WritePcboardSysBoard(dir); }

void CallInfoBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "NODE5/CALLINFO.BBS");
    dir.Write("NODE5/CALLINFO.BBS",
              board::Join({"JOHN Q PUBLIC", "3", "SPRINGFIELD, IL", "40", "50", "COLOR", "SECRET", "117", "15",
                           "X10", "10:00 12-01-26", "1,2,3", "2", "1024", "120", "16", "217-555-0100",
                           "07/03/93 21:10", "N", "Z", "03-01-94", "60", "24", "X24", "5", "9", "X27", "REMOTE",
                           "COM1", "01-15-70", "38400", "X32", "V.42BIS/MNP5", "X34", "5", "X36"}));
}

void ChainBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "chain.txt");
    dir.Write("CHAIN.TXT", board::Join({"117", "JOHNNY", "JOHN Q PUBLIC", "", "30", "M", "0", "12/01/26", "80",
                                        "24", "40", "", "", "1", "1", "3600", "/bbs/", "/bbs/files/", "/bbs/log",
                                        "19200", "1", "Test Board", "SAM SYSOP", "36000", "120", "100", "3",
                                        "2000", "9"}));
}

void DorInfoBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "node2/dorinfo2.def");
    dir.Write("node2/DORINFO2.DEF", board::Join({"THE TEST BOARD", "SAM", "SYSOP", "COM2", "19200 BAUD,N,8,1", "0",
                                                 "JOHN", "PUBLIC", "SPRINGFIELD, IL", "1", " 35", " 60", "MNP"}));
}

void SfDoorsBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "node6/SFDOORS.DAT");
    dir.Write("node6/SFDOORS.DAT",
              board::Join({"117", "JOHN Q PUBLIC", "SECRET", "JOHN", "9600", "1", "40", "0", "X9", "TRUE", "25",
                           "5", "9", "90", "52200", "0", "X17", "X18", "X19", "X20", "FALSE", "X22", "X23", "6",
                           "0", "2", "1024", "120", "2000", "9000", "217-555-0100", "SPRINGFIELD, IL"}));
}

void GtUserBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "gtuser.bbs", {}, {"2", "4"});
    dir.Write("GTUSER.BBS", std::string("Z JOHN PUBLIC 19200 ANSI 12-01-26 60 45 ") +
                                board::ClockText(board::WallMinute()) + "\r\n");
}

void TriBbsBoard(const TempDir& dir) {
    board::WriteDoorFiles(dir, "node7/TRIBBS.SYS");
    dir.Write("node7/TRIBBS.SYS",
              board::Join({"117", "JOHN Q PUBLIC", "SECRET", "50", "N", "Y", "45", "217-555-0100", "SPRINGFIELD, IL",
                           "01-15-70", "7", "2", "2400", "19200", "Y", "N", "THE RATIO BOARD", "JANE SYSOP"}));
}

const std::string kNoCount = "outside the rule: ";

class CheckFormat : public ::testing::TestWithParam<Format> {};

TEST_P(CheckFormat, ReportsWhatTheCallThenDoes) {
    const Format& f = GetParam();
    TempDir dir;
    f.write(dir);
    const auto before = Snapshot(dir.path());
    const Report r = RunCheck(dir, {"postrix.cfg", "FD"});
    EXPECT_EQ(Snapshot(dir.path()), before) << "the dry run changed the board";
    ASSERT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.lastLine, "The call would run.");
    EXPECT_NE(r.text.find("  rule            " + f.rule), npos) << r.text;
    const bool count = f.rule.rfind(kNoCount, 0) != 0;
    EXPECT_EQ(r.text.find("carries no message count: every caller is left outside the rule") == npos, count)
        << r.text;
    EXPECT_NE(r.text.find("Configuration lines as read:\n   1  "), npos);

    // The real call on the same board.
    const bool titlePrompt = f.rule.rfind("below the required ratio", 0) == 0;
    const board::CallResult call = board::RunCall(dir, {.titlePrompt = titlePrompt});
    ASSERT_EQ(call.exitCode, 0);
    EXPECT_FALSE(dir.Exists("JAMBEX.ERR"));
    EXPECT_EQ(board::LevelName(dir), r.NewLevelName()) << r.NewLevelLine();
    EXPECT_EQ(call.received.find("Posting Ratio") != npos, count);
}

INSTANTIATE_TEST_SUITE_P(
    Check, CheckFormat,
    ::testing::Values(Format{"DoorSys", DoorSysBoard, "below the required ratio"},
                      Format{"UserInfoDat", UserInfoDatBoard, "below the required ratio"},
                      Format{"UsersSys", UsersSysBoard, "a ratio of 50 or more"},
                      Format{"PcboardSys", PcboardSysBoard, kNoCount + "PCBOARD.SYS carries no message count"},
                      Format{"CallInfoBbs", CallInfoBoard, kNoCount + "CALLINFO.BBS carries no message count"},
                      Format{"ChainTxt", ChainBoard, kNoCount + "CHAIN.TXT carries no message count"},
                      Format{"DorInfoDef", DorInfoBoard, kNoCount + "DORINFOx.DEF carries no message count"},
                      Format{"SfDoorsDat", SfDoorsBoard, kNoCount + "SFDOORS.DAT carries no message count"},
                      Format{"GtUserBbs", GtUserBoard, kNoCount + "GTUSER.BBS carries no message count"},
                      Format{"TriBbsSys", TriBbsBoard, kNoCount + "TRIBBS.SYS carries no message count"}),
    [](const ::testing::TestParamInfo<Format>& p) { return std::string(p.param.name); });

// The leftover of a write-back killed before its rename is the real call's
// to clear: the dry run touches no file, that one included.
TEST(Check, LeavesAKilledWriteBacksLeftoverInPlace) {
    TempDir dir;
    DoorSysBoard(dir);
    dir.Write(".userinfo.dat.Z9y8X7", "MARY SMITH\r\n");
    const time_t then = std::time(nullptr) - 120;
    const utimbuf times{then, then};
    ASSERT_EQ(utime(dir.File(".userinfo.dat.Z9y8X7").c_str(), &times), 0);
    const auto before = Snapshot(dir.path());
    const Report r = RunCheck(dir, {"postrix.cfg", "FD"});
    ASSERT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(Snapshot(dir.path()), before) << "the dry run changed the board";
}

// A caller's name from the drop file reaches the sysop's terminal as
// characters only: no escape, no 8-bit control introducer.
TEST(Check, CallerTextsCannotControlTheSysopsTerminal) {
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    std::vector<std::string> lines = board::DoorSysLines(15, 60, 12);
    lines[9] = "JOHN\x1b[2J\x9b" "31mCALLER";
    dir.Write("DOOR.SYS", board::Join(lines));
    const Report r = RunCheck(dir, {"postrix.cfg", "FD"});
    ASSERT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.text.find('\x1b'), npos);
    EXPECT_EQ(r.text.find('\x9b'), npos);
    EXPECT_NE(r.text.find("\"JOHN^[[2J\xC2\xA2" "31mCALLER\""), npos) << r.text;
}

// The refusal, too: a path's 8-bit control introducer is shown as its
// character, never sent as itself.
TEST(Check, ARefusalCannotControlTheSysopsTerminal) {
    TempDir dir;
    const Report r = RunCheck(dir, {"post\x9b" "2Jrix.cfg", "FD"});
    EXPECT_EQ(r.status, 1) << r.text;
    EXPECT_EQ(r.text.find('\x9b'), npos);
    EXPECT_EQ(r.lastLine.rfind("refused: Configuration file \"post\xC2\xA2" "2Jrix.cfg\": File not found", 0), 0u)
        << r.lastLine;
}

// A set-up that runs, but not as the sysop may think: each doubt is a
// warning, and the call would still run.
TEST(Check, WarnsAboutDoubtfulSetUps) {
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    dir.Write("usr/local/etc/postrix.cfg", board::ConfigText("DOOR.SYS"));
    std::vector<std::string> lines = board::DoorSysLines(15, 60, 12, "COM0:");  // a local call
    lines[33] = "gen/";  // a general directory that does not exist
    dir.Write("DOOR.SYS", board::Join(lines));
    const auto before = Snapshot(dir.path());
    const Report r = RunCheck(dir, {"usr/local/etc/postrix.cfg", "FD"});
    // Not even the note a real call leaves about a local call on FD.
    EXPECT_EQ(Snapshot(dir.path()), before) << "the dry run changed the board";
    ASSERT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.lastLine, "The call would run.");
    const size_t warnings = r.text.find("Warnings:\n");
    ASSERT_NE(warnings, npos) << r.text;
    const std::string w = r.text.substr(warnings);
    // A path through /usr/local is no local call: nothing is said of it.
    EXPECT_EQ(w.find("LOCAL"), npos) << w;
    // The call is called local by the drop file, not remote, beside that warning.
    EXPECT_NE(r.text.find("  call            local by the drop file, served on the FD line as a caller's\n"), npos)
        << r.text;
    EXPECT_EQ(r.text.find("remote"), npos) << r.text;
    for (const std::string& expected :
         {std::string("the drop file reports a local call, but FD is given: the call is shown on standard input and "
                      "output as to a caller, with a note in JAMBEX.ERR; fix: none where the board runs local calls on "
                      "FD, else see the drop file's port and speed"),
          "the title file \"" + dir.path() + "/gen/title.scr\" is missing: a caller below the ratio sees no title ("
          "title.scr is for ANSI callers); fix: put it there, or make the general directory the drop file names the "
          "one it is in",
          "the title file \"" + dir.path() + "/gen/title.bbs\" is missing: a caller below the ratio sees no title ("
          "title.bbs is for the others); fix: put it there, or make the general directory the drop file names the "
          "one it is in",
          "the activity-log directory \"" + dir.path() + "/gen\" is missing: the call writes no activity line (a "
          "note in JAMBEX.ERR) and runs on; fix: make it, or set ActivityLogOn to 0"})
        EXPECT_NE(w.find("  " + expected + "\n"), npos) << expected << "\n" << w;
    EXPECT_EQ(w.find("message count"), npos);
}

// The write-back a DOOR.SYS call would make, line by line, and the same
// lines after the real call.
TEST(Check, ListsTheLinesACallWouldChange) {
    TempDir dir;
    DoorSysBoard(dir);
    const Report r = RunCheck(dir, {"postrix.cfg", "FD"});
    ASSERT_EQ(r.status, 0) << r.text;
    EXPECT_NE(r.text.find("  new level       10 \"RESTRICTED\""), npos) << r.text;
    EXPECT_NE(r.text.find("/DOOR.SYS\": rewritten\n    line 15: \"15\" -> \"10\"\n"), npos) << r.text;
    EXPECT_NE(r.text.find("/userinfo.dat\": rewritten\n    line 12: \"OLDNAME\" -> \"RESTRICTED\"\n"), npos)
        << r.text;
    EXPECT_NE(r.text.find("  \"" + dir.path() + "/ACTIVITY.001\" (created): one line appended\n"
                          "    + \"      # POSTRIX [20%] executed at "),
              npos)
        << r.text;
    board::RunCall(dir);
    EXPECT_EQ(board::Lines(dir.Read("DOOR.SYS"))[14], "10");
}

// A drop file far larger than the memory the door may use: the dry run
// reads of it what a call reads, and one whose first line alone is more
// than that memory is a refusal, not a crash.
TEST(Check, ADropFileLargerThanTheDoorsMemoryIsNoCrash) {
#ifdef POSTRIX_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer cannot run under a 2 GiB address-space limit";
#endif
    constexpr long kTwoGiB = 2L << 30;
    TempDir dir;
    DoorSysBoard(dir);
    // The board's 52 lines, then 4 GiB of zeros, which take no disk space.
    const off_t lines = static_cast<off_t>(dir.Read("DOOR.SYS").size());
    ASSERT_EQ(::truncate(dir.File("DOOR.SYS").c_str(), lines + (off_t{4} << 30)), 0);
    Report r = RunCheck(dir, {"postrix.cfg", "FD"}, kTwoGiB);
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.lastLine, "The call would run.");
    EXPECT_NE(r.text.find("    line 15: \"15\" -> \"10\"\n"), npos) << r.text;
    EXPECT_NE(r.text.find("    line 53 and any after it: (dropped)\n"), npos) << r.text;

    // No line end at all: one line of 1 GiB, under half of that. The line is
    // kept only as far as a line is ever kept, as in the call itself.
    dir.Write("DOOR.SYS", "");
    ASSERT_EQ(::truncate(dir.File("DOOR.SYS").c_str(), off_t{1} << 30), 0);
    r = RunCheck(dir, {"postrix.cfg", "FD"}, kTwoGiB / 4);
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.lastLine, "The call would run.");
}

// A board that cannot take a call: exit status 1, the refusal last, and
// still nothing written (no JAMBEX.ERR either).
struct Broken {
    const char* name;
    std::function<void(const TempDir&)> write;
    std::vector<std::string> args;
    std::string refusal;  // part of the last line
};

void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

class CheckBroken : public ::testing::TestWithParam<Broken> {};

TEST_P(CheckBroken, RefusesWithTheReasonLast) {
    const Broken& b = GetParam();
    TempDir dir;
    b.write(dir);
    const auto before = Snapshot(dir.path());
    const Report r = RunCheck(dir, b.args);
    EXPECT_EQ(r.status, 1) << r.text;
    EXPECT_EQ(r.lastLine.rfind("refused: ", 0), 0u) << r.text;
    EXPECT_NE(r.lastLine.find(b.refusal), npos) << r.lastLine;
    EXPECT_EQ(Snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Check, CheckBroken,
    ::testing::Values(
        Broken{"NoConfiguration", [](const TempDir&) {}, {"postrix.cfg", "FD"},
               "Configuration file \"postrix.cfg\": File not found"},
        Broken{"DropFileMissing", [](const TempDir& d) { board::WriteDoorFiles(d, "nodes/DOOR.SYS"); },
               {"postrix.cfg", "FD"}, "Drop file \"nodes/DOOR.SYS\" not found"},
        Broken{"UnknownDropFile", [](const TempDir& d) { board::WriteDoorFiles(d, "DOOR.SYX"); },
               {"postrix.cfg", "FD"}, "names no known drop file"},
        Broken{"NoSerialDevice",
               [](const TempDir& d) {
                   DoorSysBoard(d);
                   std::vector<std::string> lines = board::DoorSysLines(15, 60, 12, "COM4:");
                   d.Write("DOOR.SYS", board::Join(lines));
               },
               {"postrix.cfg"}, "Line not usable: COM4 \"/dev/postrix-no-such-device\""},
        Broken{"TabAfterTheDropFilePath",
               [](const TempDir& d) {
                   DoorSysBoard(d);
                   d.Write("postrix.cfg", board::ConfigText("DOOR.SYS\t"));
               },
               {"postrix.cfg", "FD"}, "Drop-file path \"DOOR.SYS?\" in \"postrix.cfg\" names no known drop file"},
        Broken{"ControlByteInTheGeneralDirectory",
               [](const TempDir& d) {
                   DoorSysBoard(d);
                   std::vector<std::string> lines = board::DoorSysLines(15, 60, 12);
                   lines[33] = "gen\x01/";
                   d.Write("DOOR.SYS", board::Join(lines));
               },
               {"postrix.cfg", "FD"},
               "the general directory \"gen?/\" holds a control byte: no title file or activity log can be opened"}),
    [](const ::testing::TestParamInfo<Broken>& p) { return std::string(p.param.name); });

// The lines under "Warnings:", each without its indent.
std::vector<std::string> WarningLines(const Report& r) {
    std::vector<std::string> out;
    const size_t at = r.text.find("Warnings:\n");
    if (at == npos) return out;
    std::istringstream in(r.text.substr(at + 10));
    std::string l;
    while (std::getline(in, l) && l.rfind("  ", 0) == 0) out.push_back(l.substr(2));
    return out;
}

// Settings that read otherwise than they are written, or that would make
// the call do what no sysop means, each named with its setting and line. The
// call runs with them all the same, and so the verdict says it would.
struct SettingsCase {
    const char* name;
    std::function<void(std::vector<std::string>&)> edit;  // the configuration's lines, index 0 line 1
    std::vector<std::string> warnings;                    // each a whole warning line
    std::string refusal;                                  // the last line after "refused: "; empty: the call runs
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class CheckSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(CheckSettings, NamesTheSettingAndItsLine) {
    const SettingsCase& c = GetParam();
    TempDir dir;
    DoorSysBoard(dir);  // level 15, 12 messages in 60 calls: below the ratio
    std::vector<std::string> cfg = board::Lines(board::ConfigText("DOOR.SYS"));
    c.edit(cfg);
    dir.Write("postrix.cfg", board::Join(cfg));
    const Report r = RunCheck(dir, {"postrix.cfg", "FD"});
    const std::vector<std::string> warnings = WarningLines(r);
    for (const std::string& expected : c.warnings)
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), expected), warnings.end()) << expected << "\n" << r.text;
    if (c.refusal.empty()) {
        EXPECT_EQ(r.status, 0) << r.text;
        EXPECT_EQ(r.lastLine, "The call would run.");
    } else {
        EXPECT_EQ(r.status, 1) << r.text;
        EXPECT_EQ(r.lastLine, "refused: " + c.refusal);
        EXPECT_NE(r.text.find("Decision:\n"), npos) << "the whole report comes first";
    }
}

const std::string kShifted = ": a line missing (or one too many) above it shifts every later setting";

INSTANTIATE_TEST_SUITE_P(
    Check, CheckSettings,
    ::testing::Values(
        SettingsCase{"DeletedLine",
                     [](std::vector<std::string>& l) { l.erase(l.begin() + 5); },  // ReducedName
                     {"ReducedName (line 6) is \"10\", a number where a name belongs" + kShifted,
                      "ReducedLevel (line 7) is \"Normal\", not a number: read as 0, so 10",
                      "NormalName (line 8) is \"20\", a number where a name belongs",
                      "NormalLevel (line 9) is \"Excellent\", not a number: read as 0, so 20",
                      "the configuration ends before ActivityLogOn: it and the settings after it read as 0",
                      "ExemptLevel 1 (line 13) is not above ReducedLevel 10 (line 7): every caller is below the one "
                      "or exempt by the other, so the rule never runs; fix: make ExemptLevel the lowest level the rule "
                      "leaves alone (the board's sysop level)"},
                     ""},
        SettingsCase{"LetterForDigit", [](std::vector<std::string>& l) { l[6] = "5O"; },
                     {"ReducedLevel (line 7) is \"5O\", not a number as written: read as 5, the rest ignored"},
                     ""},
        SettingsCase{"LevelInWords", [](std::vector<std::string>& l) { l[6] = "ten"; },
                     {"ReducedLevel (line 7) is \"ten\", not a number: read as 0, so 10"}, ""},
        SettingsCase{"NegativeLevel", [](std::vector<std::string>& l) { l[6] = "-5"; },
                     {"ReducedLevel (line 7) is -5: a negative level would go into the drop file; fix: give it a level of 0 "
                      "or more"},
                     ""},
        SettingsCase{"LevelsOutOfOrder",
                     [](std::vector<std::string>& l) {
                         l[6] = "20";   // ReducedLevel, as high as NormalLevel
                         l[12] = "25";  // ExemptLevel, below ExcellentLevel 30
                     },
                     {"ReducedLevel 20 (line 7) is not below NormalLevel 20 (line 9): reaching the ratio never "
                      "raises a reduced caller",
                      "ExemptLevel 25 (line 13) is not above ExcellentLevel 30 (line 11): a caller raised to "
                      "ExcellentLevel is exempt from the next call on"},
                     ""},
        SettingsCase{"EveryoneExempt", [](std::vector<std::string>& l) { l[12] = "-5"; },
                     {"ExemptLevel -5 (line 13) is not above ReducedLevel 10 (line 7): every caller is below the one "
                      "or exempt by the other, so the rule never runs; fix: make ExemptLevel the lowest level the rule "
                      "leaves alone (the board's sysop level)"},
                     ""}),
    [](const ::testing::TestParamInfo<SettingsCase>& p) { return std::string(p.param.name); });

// The caller's level goes into the user record as one byte: a level the
// rule could give above 255 is a warning for every caller, and the call of
// a caller it would be given to ends with the writer's error.
TEST(Check, RefusesALevelTheUserRecordCannotHold) {
    TempDir dir;
    UsersSysBoard(dir);
    board::Settings s;
    s.normalLevel = 300;
    dir.Write("postrix.cfg", board::ConfigText("node1/users.sys", s));
    const Report r = RunCheck(dir, {"postrix.cfg", "FD"});
    EXPECT_EQ(r.status, 1) << r.text;
    EXPECT_NE(r.text.find("\n  NormalLevel (line 9) is 300: the drop file keeps a level in one byte, 0 to 255; fix: give it a "
                          "level of 255 or less\n"), npos)
        << r.text;
    EXPECT_NE(r.lastLine.find("Error writing back USERS.SYS"), npos) << r.lastLine;
    EXPECT_NE(r.lastLine.find("ERROR # 5 in Line 9924"), npos) << r.lastLine;
}

// A token on line 1 whose variable the board did not set leaves a hole in
// the path: the warning says which, beside the refusal for the missing file.
TEST(Check, NamesAnUnsetNodeVariable) {
    TempDir dir;
    board::WriteDoorFiles(dir, "node%PCBNODE%/DOOR.SYS");
    dir.Write("node1/DOOR.SYS", board::Join(board::DoorSysLines(15, 60, 12)));
    const std::string warning = "line 1 holds %PCBNODE%, but PCBNODE is not set: the token is left out of the drop "
                                "file's path; fix: set PCBNODE in the board's door command (postrix-node.sh sets "
                                "PCBNODE), or write the path out";
    const Report unset = RunCheck(dir, {"postrix.cfg", "FD"});
    EXPECT_EQ(unset.status, 1) << unset.text;
    const std::vector<std::string> w = WarningLines(unset);
    EXPECT_NE(std::find(w.begin(), w.end(), warning), w.end()) << unset.text;
    EXPECT_EQ(unset.lastLine.rfind("refused: ", 0), 0u) << unset.text;

    const Report set = RunCheck(dir, {"postrix.cfg", "FD"}, -1, {{"PCBNODE", "1"}});
    EXPECT_EQ(set.status, 0) << set.text;
    for (const std::string& l : WarningLines(set)) EXPECT_EQ(l.find("PCBNODE"), npos) << l;
}

// A count of 0 from a board that writes 0 for every caller is named as the
// board's, with a pointer to its recipe; the same 0 from a board whose
// DOOR.SYS has its directories is a caller who has not posted.
TEST(Check, SaysWhenTheBoardAlwaysWritesAZeroCount) {
    struct Shape {
        const char* line33;
        const char* line34;
        const char* boards;  // nullptr: no such warning
    };
    for (const Shape& shape : {Shape{"", "", "Envy, Talisman or Magicka"}, Shape{"X:\\MAIN\\", "X:\\GEN\\", "ENiGMA\xC2\xBD"},
                               Shape{"./", "./", nullptr}}) {
        TempDir dir;
        board::WriteDoorFiles(dir, "DOOR.SYS");
        std::vector<std::string> lines = board::DoorSysLines(20, 50, 0);
        lines[32] = shape.line33;
        lines[33] = shape.line34;
        dir.Write("DOOR.SYS", board::Join(lines));
        const Report r = RunCheck(dir, {"postrix.cfg", "FD"});
        ASSERT_EQ(r.status, 0) << r.text;
        const std::vector<std::string> w = WarningLines(r);
        const auto note = std::find_if(w.begin(), w.end(),
                                       [](const std::string& l) { return l.rfind("the message count is 0", 0) == 0; });
        if (shape.boards == nullptr) {
            EXPECT_EQ(note, w.end()) << r.text;
            continue;
        }
        ASSERT_NE(note, w.end()) << shape.line33 << "\n" << r.text;
        EXPECT_EQ(*note, std::string("the message count is 0, and lines 33 and 34 are as ") + shape.boards +
                             " writes them: that board writes 0 on line 52 for every caller, so every ratio is 0; "
                             "see its recipe in the sysop guide (Recipes for Linux boards)");
    }
}

}  // namespace

namespace {

void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
}

// A board's user base in WAL mode as an unclean shutdown leaves it: the
// database, its log with the last writes still in it, and the log's
// shared-memory index, none of them folded back.
void UncleanWalBase(const TempDir& dir, const std::string& to) {
    TempDir live;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(live.File("user.sqlite3").c_str(), &db), SQLITE_OK);
    Exec(db, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0");
    Exec(db, "CREATE TABLE user(id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL UNIQUE);"
             "CREATE TABLE user_property(user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL, prop_value VARCHAR,"
             " UNIQUE(user_id, prop_name));"
             "CREATE TABLE user_group_member(group_name VARCHAR NOT NULL, user_id INTEGER NOT NULL,"
             " UNIQUE(group_name, user_id));"
             "INSERT INTO user VALUES (1, 'sysop'), (5, 'John Caller');"
             "INSERT INTO user_property VALUES (5, 'post_count', '12'), (5, 'login_count', '60');"
             "INSERT INTO user_group_member VALUES ('users', 5)");
    std::filesystem::create_directories(dir.File(to));
    for (const char* name : {"user.sqlite3", "user.sqlite3-wal", "user.sqlite3-shm"})
        std::filesystem::copy_file(live.File(name), dir.File(to + "/" + name));
    sqlite3_close(db);
}

}  // namespace

// The board's write-ahead log and its index are the board's files too: the
// dry run changes no byte of either, even where the board went down
// without folding the log back.
TEST(Check, ChangesNoByteOfAWalBaseLeftByAnUncleanShutdown) {
    TempDir dir;
    DoorSysBoard(dir);
    UncleanWalBase(dir, "enigma/db");
    ASSERT_TRUE(dir.Exists("enigma/db/user.sqlite3-shm"));
    dir.Write("postrix.cfg", dir.Read("postrix.cfg") + board::Join({"0", "enigma:" + dir.File("enigma/db")}));
    const auto before = Snapshot(dir.path());
    const Report r = RunCheck(dir, {"postrix.cfg", "FD"});
    EXPECT_EQ(Snapshot(dir.path()), before) << "the dry run changed the board";
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_NE(r.text.find("  record          5 \"John Caller\""), npos) << r.text;
}

namespace {

// A caller the rule leaves alone: userinfo.dat's level name is what the
// last call on the node left there, and the report says so rather than
// giving it as this caller's.
TEST(Check, GivesNoEarlierCallersLevelNameAsTheCallers) {
    TempDir dir;
    board::WriteDoorFiles(dir, "DOOR.SYS");
    dir.Write("DOOR.SYS", board::Join(board::DoorSysLines(200, 60, 12)));  // exempt
    const Report r = RunCheck(dir, {"postrix.cfg", "FD"});
    ASSERT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.NewLevelLine(),
              "  new level       unchanged, 200; userinfo.dat keeps the level name an earlier call left: \"OLDNAME\"");
    EXPECT_EQ(r.text.find("200 \"OLDNAME\""), npos) << r.text;
}

}  // namespace

namespace {

// Between calls a board may have no drop file at all: the refusal is the
// call's, and the warning says why there is none and how to check during
// a call.
TEST(Check, SaysHowToCheckWhereTheDropFileIsThereOnlyDuringACall) {
    TempDir dir;
    board::WriteDoorFiles(dir, "e/1/temp/door.sys");
    const Report r = RunCheck(dir, {"postrix.cfg", "FD"});
    EXPECT_EQ(r.status, 1) << r.text;
    EXPECT_NE(r.lastLine.find("not found"), npos) << r.lastLine;
    const std::vector<std::string> w = WarningLines(r);
    ASSERT_EQ(w.size(), 1u) << r.text;
    EXPECT_EQ(w[0].rfind("the drop file \"" + dir.path() + "/e/1/temp/door.sys\" is not there now", 0), 0u) << w[0];
    EXPECT_NE(w[0].find("create \"" + dir.path() + "/check-next-call\" and make a call"), npos) << w[0];
}

}  // namespace

namespace {

// The wrapper runs the door in node<N>/ beside it: a check run beside the
// wrapper reads another userinfo.dat and other title files than the call,
// and says so.
TEST(Check, SaysWhenRunBesideTheWrapperInsteadOfInTheNodesDirectory) {
    TempDir dir;
    DoorSysBoard(dir);
    dir.Write("postrix.cfg", board::ConfigText(dir.File("DOOR.SYS")));
    dir.Write("postrix-node.sh", "#!/bin/sh\n");
    Report r = RunCheck(dir, {"postrix.cfg", "FD"});
    EXPECT_EQ(r.status, 0) << r.text;
    const std::vector<std::string> w = WarningLines(r);
    const auto note = std::find_if(w.begin(), w.end(), [](const std::string& l) {
        return l.rfind("the check runs in the door's directory", 0) == 0;
    });
    ASSERT_NE(note, w.end()) << r.text;
    EXPECT_NE(note->find("runs the door in \"" + dir.path() + "/node1\""), npos) << *note;
    EXPECT_NE(note->find("(cd node1 && PCBNODE=1 postrix --check ...)"), npos) << *note;

    // Run from the node's directory, it says nothing of the kind.
    std::filesystem::create_directories(dir.File("node1"));
    DoorOptions options{{"--check", dir.File("postrix.cfg"), "FD"}, dir.File("node1"), kNoCom4, CallerLine::kPipes};
    DoorProcess check(options);
    EXPECT_EQ(check.Wait(30s), 0) << check.CallerOutput();
    EXPECT_EQ(check.CallerOutput().find("the check runs in the door's directory"), npos) << check.CallerOutput();
}

}  // namespace
