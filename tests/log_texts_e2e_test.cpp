// What the logs take from files that are not the caller's: a name read from
// a record that fails the check is "not text" when it is no printable text,
// else quoted, filtered and cut; and no entry of JAMBEX.ERR is longer than
// the writer's cap, whatever the drop file or the base held.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/board.h"
#include "support/error_log.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
constexpr auto npos = std::string::npos;
constexpr size_t kRecord = 1024, kSl = 584, kNumber = 5;

// A WWIV user file whose record 5 holds name (at most 31 bytes, NUL after).
std::string WwivFile(const std::string& name) {
    std::string bytes(8 * kRecord, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    bytes.replace(kNumber * kRecord, name.size() + 1, name + '\0');
    bytes[kNumber * kRecord + kSl] = 30;
    return bytes;
}

struct NameCase {
    const char* what;
    std::string recordName;
    std::string callerName;  // DOOR.SYS line 10
    std::string shown;       // how the note shows the record's name
    std::string never;       // what no log line may hold
};

class RecordNameTest : public ::testing::TestWithParam<NameCase> {};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

TEST_P(RecordNameTest, TheNoteShowsTheRecordsNameOnlyAsBoundedText) {
    const NameCase& c = GetParam();
    TempDir dir;
    fs::create_directories(dir.File("wwiv/data"));
    dir.Write("wwiv/data/user.lst", WwivFile(c.recordName));
    board::WriteDoorFiles(dir, "DOOR.SYS");
    dir.Write("postrix.cfg", dir.Read("postrix.cfg") + board::Join({"0", "wwiv:" + dir.File("wwiv/data")}));
    std::vector<std::string> lines = board::DoorSysLines(30, 60, 12);
    lines[9] = c.callerName;
    dir.Write("DOOR.SYS", board::Join(lines));

    const board::CallResult r = board::RunCall(dir, {.titlePrompt = false});
    EXPECT_EQ(r.exitCode, 0);
    const std::string log = dir.Read("JAMBEX.ERR");
    const std::vector<std::string> traces = errlog::Traces(log);
    ASSERT_EQ(traces.size(), 1u) << log;
    EXPECT_NE(traces[0].find("its name is " + c.shown + ", another caller's"), npos) << traces[0];
    EXPECT_EQ(log.find(c.never), npos) << log;
    // One line, bounded: the writer's cap (512) and the stamp.
    for (const std::string& line : board::Lines(log)) {
        EXPECT_LE(line.size(), 512 + std::string("Jambex: ").size() + std::string(" ON 01-04-2027 AT 04:45:00").size())
            << line.substr(0, 200);
        for (const char ch : line) {
            const auto b = static_cast<unsigned char>(ch);
            EXPECT_FALSE(b < 0x20 || b == 0x7f || (b >= 0x80 && b < 0xa0)) << "control byte " << int(b) << " in the log";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Door, RecordNameTest,
    ::testing::Values(
        NameCase{"BinaryName", std::string("\x01\x02ROOT\x1b[2J\x9bSECRET"), "JOHN CALLER", "not text", "ROOT"},
        NameCase{"PrintableName", "Mallory Else", "JOHN CALLER", "\"Mallory Else\"", "\x1b"},
        NameCase{"EightBitName", "M\x9b" "llory \xE9lse", "JOHN CALLER", "\"M?llory ?lse\"", "\x9b"},
        NameCase{"HugeCallerName", "Mallory Else", std::string(3000, 'J'), "\"Mallory Else\"",
                 std::string(600, 'J')}));

}  // namespace
