// The table of boards drives the UserBase setting's parser and the guide:
// every row's files are required in the directory the setting names, its
// kind is listed when an unknown one is refused, and the guide's table is
// the one the rows give.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "userbase/board_table.h"
#include "userbase/user_base_setting.h"

namespace {

namespace fs = std::filesystem;

// The setting for a row, its directories under dir.
std::string SettingFor(const TempDir& dir, const ub::BoardRow& b) {
    // A row named "x" gives "x:<dir>/data", or "x:<dir>/data:<dir>/msgs" when it takes a message
    // directory.
    std::string s = std::string(b.name) + ":" + dir.File("data");
    if (b.messageDirectory) s += ":" + dir.File("msgs");
    return s;
}

// Both directories are made for every row, even one whose setting names no message directory. The
// files are empty, so a row passes on their presence alone.
void MakeBoard(const TempDir& dir, const ub::BoardRow& b) {
    fs::create_directories(dir.File("data"));
    fs::create_directories(dir.File("msgs"));
    for (const char* f : b.files) dir.Write(std::string("data/") + f, "");
}

TEST(BoardTable, EachUsableRowIsParsedToItselfAndNeedsEachOfItsFiles) {
    for (const ub::BoardRow& b : ub::Boards()) {
        if (b.refused != nullptr) continue;
        SCOPED_TRACE(b.name);
        ASSERT_NE(b.find, nullptr);
        ASSERT_NE(b.write, nullptr);
        {
            TempDir dir;
            MakeBoard(dir, b);
            const ub::ParsedUserBase p = ub::ParseUserBaseSetting(SettingFor(dir, b));
            EXPECT_EQ(p.problem, "");
            // Compares addresses: the parser must hand back the table's own row, not a copy of it.
            EXPECT_EQ(p.setting.board, &b);
            EXPECT_EQ(p.setting.directory, dir.File("data"));
        }
        for (const char* missing : b.files) {
            // A fresh directory for each file leaves exactly one missing, so the problem can be
            // matched to that name.
            TempDir dir;
            MakeBoard(dir, b);
            fs::remove(dir.File(std::string("data/") + missing));
            const ub::ParsedUserBase p = ub::ParseUserBaseSetting(SettingFor(dir, b));
            EXPECT_NE(p.problem.find(std::string("holds no ") + missing), std::string::npos) << p.problem;
        }
    }
}

TEST(BoardTable, AnUnknownKindListsEveryUsableKindAndARefusedBoardSaysWhy) {
    const ub::ParsedUserBase unknown = ub::ParseUserBaseSetting("pcboard:/x");
    for (const ub::BoardRow& b : ub::Boards()) {
        SCOPED_TRACE(b.name);
        const bool listed = unknown.problem.find(b.name) != std::string::npos;
        // Checks both ways: a usable name must appear and a refused one must not. The match is by
        // substring, so a refused name inside a usable one would count as listed.
        EXPECT_EQ(listed, b.refused == nullptr) << unknown.problem;
        if (b.refused == nullptr) continue;
        const ub::ParsedUserBase p = ub::ParseUserBaseSetting(std::string(b.name) + ":/x");
        // /x is not created here, and the whole text must match, so the refusal has to win over
        // any complaint about the directory.
        EXPECT_EQ(p.problem, std::string(b.name) + ": " + b.refused);
    }
}

TEST(BoardTable, TheGuidesTableIsTheOneTheRowsGive) {
    std::ifstream in(std::string(POSTRIX_SOURCE_DIR) + "/docs/sysop-guide.md");
    std::stringstream guide;
    guide << in.rdbuf();
    const std::string text = guide.str();
    const std::string header = ub::BoardTableMarkdown().substr(0, ub::BoardTableMarkdown().find('\n') + 1);
    const size_t at = text.find(header);
    ASSERT_NE(at, std::string::npos) << "the guide has no user-base table; it should read:\n"
                                     << ub::BoardTableMarkdown();
    const size_t end = text.find("\n\n", at);
    // The length takes in the table's last newline: with at 100 and end 400 it is 301, characters
    // 100 to 400. With no blank line after the table, end is npos, the length wraps to a huge
    // value and substr stops at the end of the text.
    EXPECT_TRUE(text.substr(at, end + 1 - at) == ub::BoardTableMarkdown())
        << "the guide's user-base table should read:\n"
        << ub::BoardTableMarkdown();
}

}  // namespace
