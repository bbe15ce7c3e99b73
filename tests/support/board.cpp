/*
 * Builds the files a door is started with, runs it through a DoorProcess, and turns what it leaves
 * behind back into lines and screen rows. Text goes out through Join and comes back through Lines,
 * so both agree on CR LF as the line end. A test writes the files first, then makes the call with
 * RunCall or CallToTheEnd, then reads the results. CallerScreen replays received bytes through the
 * pc console, whose screen and parser are shared state and are reset for each replay.
 */
#include "support/board.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>

#include "screen/console_device.h"

namespace board {

// The order of the lines is what matters: path, board name and two names, then `extra`, then the
// settings. With the default settings and no extra this gives 14 lines, the fifth being "25".
std::string ConfigText(const std::string& dropPath, const Settings& s,
                       const std::vector<std::string>& extra) {
    std::vector<std::string> lines = {dropPath, kBbsName, "Sam", "Sysop"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    // The braced list needs one element type, so the "0" is wrapped in std::string; a bare literal
    // would not compile here.
    for (const std::string& l :
         {std::to_string(s.requiredRatio), s.reducedName, std::to_string(s.reducedLevel),
          s.normalName, std::to_string(s.normalLevel), s.excellentName,
          std::to_string(s.excellentLevel), std::string("0"), std::to_string(s.exemptLevel),
          std::to_string(s.activityLogOn)})
        lines.push_back(l);
    return Join(lines);
}

std::vector<std::string> DoorSysLines(int level, int calls, int messages, const std::string& port) {
    return {port, "38400", "8", "1", "38400", "Y", "N", "N", "N", "JOHN CALLER",  // 1-10
            "SPRINGFIELD", "555-1212", "555-1213", "SECRET", std::to_string(level),
            std::to_string(calls), "12-01-26", "3600", "60", "GR",  // 11-20
            "24", "N", "1,2,3", "1", "12-31-99", "5", "Z", "3", "10", "0",  // 21-30
            "9999", "01-01-70", "./", "./", "SAM SYSOP", "JOHNNY", "00:00", "Y", "N", "N",  // 31-40
            "7", "0", "12-01-26", "13:00", "12:00", "9999", "0", "100", "2000", "Likes ANSI",  // 41-50
            "4", std::to_string(messages)};
}

std::vector<std::string> BelowRatioDoorSysLines(const std::string& genDirectory) {
    return {"COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", "MARY SMITH",            // 1-10
            "SPRINGFIELD, IL", "217-555-0100", "217-555-0199", "SECRET", "30", "60", "12-01-26",  // 11-17
            "3600", "60", "GR", "24", "N", "1", "1", "12-31-27", "7", "Z", "3", "4", "0",          // 18-30
            "1000", "01-01-80", "./", genDirectory, "Jane Doe", "mary", "00:00", "Y", "N", "Y",   // 31-40
            "7", "0", "12-01-26", "13:00", "13:00", "99", "0", "10", "20", "comment",             // 41-50
            "2", "12"};                                                                            // 51-52
}

std::vector<std::string> SparseDoorSysLines(const std::string& dirWithSlash) {
    std::vector<std::string> d(52, "");
    d[0] = "COM1:";
    d[1] = d[4] = "38400";
    d[2] = "8";
    d[3] = "1";
    d[5] = "Y";
    d[6] = d[7] = d[8] = "N";
    d[9] = "JOHN DOE";
    d[14] = "30";
    d[15] = "60";
    d[16] = "07/03/1993";
    d[18] = "45";
    d[19] = "GR";
    d[32] = d[33] = dirWithSlash;
    d[43] = "10:00";
    d[51] = "12";
    return d;
}

// The values stand in the order ConfigText uses, but are written out by hand, so a change of order
// there has to be made here too.
void WriteSparseDoorFiles(const TempDir& dir) {
    dir.Write("door.cfg", Join({dir.path() + "/DOOR.SYS", "Test BBS", "Joe", "Sysop", "25", "reduced", "10",
                                "normal", "20", "excellent", "30", "0", "100", "0"}));
    std::vector<std::string> info;
    for (int i = 1; i <= 19; ++i) info.push_back("item" + std::to_string(i));
    dir.Write("userinfo.dat", Join(info));
    std::vector<std::string> title;
    for (int i = 1; i <= 30; ++i) title.push_back("Title line " + std::to_string(i));
    dir.Write("title.scr", Join(title));
}

std::string UserInfoText() {
    std::vector<std::string> items;
    // Item 12 is the one LevelName reads back, at index 11, so a test can see whether the old name
    // was replaced.
    for (int i = 1; i <= 19; ++i) items.push_back(i == 12 ? kOldLevelName : "item" + std::to_string(i));
    return Join(items);
}

void WriteDoorFiles(const TempDir& dir, const std::string& dropPath, const Settings& s,
                    const std::vector<std::string>& extra) {
    dir.Write("postrix.cfg", ConfigText(dropPath, s, extra));
    dir.Write("userinfo.dat", UserInfoText());
    // The two title files carry different marks, so the bytes received show which of them was
    // sent.
    dir.Write("title.scr", std::string("\x1b[2J\x1b[1;33m") + kTitleScrMark + "\x1b[0m\r\n");
    dir.Write("title.bbs", std::string(kTitleBbsMark) + "\r\n");
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// "a\r\n\r\nb" gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    // Stopping at the end of the text keeps a final CR LF from adding an empty line: "a\r\n" gives
    // just "a".
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at));
            break;
        }
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// "a\r\nb" gives just "a", where Lines would give "b" as well.
std::vector<std::string> CompleteLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    return lines;
}

// Fewer than 12 lines make at() throw std::out_of_range, which fails the test instead of returning
// a wrong name.
std::string LevelName(const TempDir& dir) { return Lines(dir.Read("userinfo.dat")).at(11); }

std::vector<std::string> ActivityLog(const TempDir& dir, const std::string& name) {
    return dir.Exists(name) ? Lines(dir.Read(name)) : std::vector<std::string>{};
}

bool IsExecutedLine(const std::string& line, const std::string& ratioText) {
    const std::regex re("      # POSTRIX \\[" + std::regex_replace(ratioText, std::regex("-"), "\\-") +
                        "\\] executed at \\d\\d:\\d\\d on \\d\\d-\\d\\d-\\d\\d ");
    // The whole line has to match, including the six leading blanks and the one at the end. Digits
    // are checked for form only, so "99:99" passes as a time.
    return std::regex_match(line, re);
}

std::string ChangeLine(const std::string& verb, const std::string& name, int level) {
    return "      # Users access level has been " + verb + " to " + name + " (" +
           std::to_string(level) + ") ";
}

// Local time in the test's own time zone, from 0 to 1439.
int WallMinute() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_hour * 60 + tm.tm_min;
}

// 785 gives 785 / 60 = 13 and 785 % 60 = 5, so "13:05". Minutes past midnight wrap: 1445 gives
// "00:05". The minute must not be negative.
std::string ClockText(int minuteOfDay) {
    auto two = [](int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); };
    return two(minuteOfDay / 60 % 24) + ":" + two(minuteOfDay % 60);
}

CallResult RunCall(const TempDir& dir, const CallPlan& plan) {
    using namespace std::chrono_literals;
    DoorOptions o;
    o.args = plan.args;
    o.workDir = plan.workDir.empty() ? dir.path() : plan.workDir;
    o.env = plan.env;
    o.caller = plan.line;
    o.comPort = plan.comPort;
    o.callerHandle = plan.callerHandle;
    DoorProcess door(o);
    if (plan.answerAnsi) {
        // EXPECT and not ASSERT, because ASSERT can only leave a function that returns void. After
        // a failure the call goes on to Wait.
        EXPECT_TRUE(door.AnswerAnsiProbe(20s)) << door.CallerOutput();
    }
    if (plan.titlePrompt) {
        EXPECT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE  ", 20s)) << door.CallerOutput();
        door.SendCaller("\r");
    }
    CallResult r;
    // Wait comes before the copy of the output, since it also collects what the door writes on its
    // way out.
    r.exitCode = door.Wait(60s);
    r.received = door.CallerOutput();
    return r;
}

// A failed ASSERT returns early, and the destructor of `door` then kills the door if it is still
// running.
void CallToTheEnd(const DoorOptions& options, const std::function<void()>& atPrompt) {
    using namespace std::chrono_literals;
    DoorProcess door(options);
    ASSERT_TRUE(door.AnswerAnsiProbe(20s));
    ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE", 20s)) << door.CallerOutput();
    // Must run before the ENTER is sent, while the door is still held at the prompt.
    atPrompt();
    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(30s), 0);
    EXPECT_NE(door.CallerOutput().find("Thank You For Using"), std::string::npos) << door.CallerOutput();
}

// Both resets are needed: colours, text or a half-read escape sequence from an earlier replay
// would otherwise show up in this one.
CallerScreen::CallerScreen(const std::string& received) {
    pc::ResetScreen();
    pc::ResetConsoleParser();
    // A terminal ignores NUL, which the file display sends after each line.
    std::string shown;
    for (char ch : received)
        if (ch != '\0') shown += ch;
    pc::ConsoleWrite(shown);
    screen_ = pc::Screen();
}

std::string CallerScreen::Row(int row) const {
    std::string s;
    for (int c = 1; c <= pc::kScreenCols; ++c) s += static_cast<char>(screen_.At(row, c).ch);
    return s;
}

// The bar after each row makes trailing blanks visible.
std::string CallerScreen::Dump() const {
    std::string s;
    for (int r = 1; r <= pc::kScreenRows; ++r) s += Row(r) + "|\n";
    return s;
}

// Rows and columns count from 1, so a match at the start of a row sets col to 1. Text that wraps
// onto the next row is not found, and col is left alone when there is no match.
int CallerScreen::Find(const std::string& text, int* col) const {
    for (int r = 1; r <= pc::kScreenRows; ++r) {
        size_t at = Row(r).find(text);
        if (at != std::string::npos) {
            if (col) *col = static_cast<int>(at) + 1;
            return r;
        }
    }
    return 0;
}

}  // namespace board
