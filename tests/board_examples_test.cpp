// Every configuration in examples/boards/, read as the door reads its
// configuration (the framework's four lines, then the settings), holds what
// the sysop guide's recipe for that board sets: the drop file where the board
// writes it, the levels, and the UserBase line the recipe requires, whose
// kind the door accepts. A sysop copies these files as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ratio_settings.h"
#include "os/config_file.h"
#include "support/temp_dir.h"
#include "userbase/board_table.h"
#include "userbase/user_base_setting.h"

namespace {

struct Level {
    std::string name;
    int16_t number;
};

// The guide's table of the board examples, row for row.
struct BoardExample {
    const char* file;
    const char* dropFile;  // line 1
    Level reduced, normal, excellent;
    int16_t exemptLevel;
    int16_t activityLogOn;
    int16_t closingPause;
    const char* userBase;  // "" where the recipe has none
};

const std::vector<BoardExample>& Examples() {
    static const std::vector<BoardExample> examples = {
        {"synchronet", "/sbbs/node%PCBNODE%/DOOR.SYS", {"RESTRICTED", 10}, {"NORMAL", 50}, {"EXCELLENT", 60}, 90, 1,
         5, ""},
        {"wwiv", "/wwiv/e/%PCBNODE%/temp/DOOR.SYS", {"RESTRICTED", 10}, {"NORMAL", 30}, {"EXCELLENT", 50}, 255, 1, 5,
         "wwiv:/wwiv/data"},
        {"mystic", "/mystic/temp%PCBNODE%/DOOR.SYS", {"RESTRICTED", 10}, {"NORMAL", 20}, {"EXCELLENT", 30}, 99, 1, 5,
         "mystic:/mystic/data"},
        {"enigma", "/enigma-bbs/drop/node%PCBNODE%/DOOR.SYS", {"RESTRICTED", 10}, {"NORMAL", 30}, {"EXCELLENT", 40},
         100, 0, 5, "enigma:/enigma-bbs/db"},
        {"envy", "/envy/temp/%PCBNODE%/DOOR.SYS", {"RESTRICTED", 10}, {"NORMAL", 20}, {"EXCELLENT", 30}, 99, 1, 5,
         "envy:/envy/data:/envy/msgs"},
        {"talisman", "/talisman/temp/%PCBNODE%/DOOR.SYS", {"RESTRICTED", 10}, {"NORMAL", 20}, {"EXCELLENT", 30}, 99, 1,
         5, "talisman:/talisman/data"},
        {"magicka", "/magicka/node%PCBNODE%/DOOR.SYS", {"RESTRICTED", 10}, {"NORMAL", 20}, {"EXCELLENT", 30}, 99, 1, 5,
         ""},
    };
    return examples;
}

struct ReadExample {
    std::vector<std::string> frameworkLines;
    RatioSettings settings;
    bool moreText = false;  // anything after the settings
};

ReadExample ReadAsTheDoorDoes(const std::string& path) {
    ReadExample r;
    OpenConfigFile(path);
    std::string line;
    for (int i = 0; i < 4 && ReadConfigLine(line); ++i) r.frameworkLines.push_back(line);
    r.settings = ReadRatioSettings(ConfigFile());
    r.moreText = ReadConfigLine(line);
    CloseConfigFile();
    return r;
}

std::string ExamplePath(const BoardExample& e) {
    return std::string(POSTRIX_SOURCE_DIR) + "/examples/boards/" + e.file + ".cfg";
}

TEST(BoardExamples, EachHoldsItsRecipesSettings) {
    for (const BoardExample& e : Examples()) {
        SCOPED_TRACE(e.file);
        const ReadExample r = ReadAsTheDoorDoes(ExamplePath(e));
        ASSERT_EQ(r.frameworkLines.size(), 4u);
        EXPECT_EQ(r.frameworkLines[0], e.dropFile);
        const RatioSettings& s = r.settings;
        EXPECT_EQ(s.requiredRatio, 25);
        EXPECT_EQ(s.reducedName, e.reduced.name);
        EXPECT_EQ(s.reducedLevel, e.reduced.number);
        EXPECT_EQ(s.normalName, e.normal.name);
        EXPECT_EQ(s.normalLevel, e.normal.number);
        EXPECT_EQ(s.excellentName, e.excellent.name);
        EXPECT_EQ(s.excellentLevel, e.excellent.number);
        EXPECT_EQ(s.exemptLevel, e.exemptLevel);
        EXPECT_EQ(s.activityLogOn, e.activityLogOn);
        EXPECT_EQ(s.closingPause, e.closingPause);
        EXPECT_EQ(s.userBase, e.userBase);
        EXPECT_FALSE(r.moreText) << "text after the twelfth setting is never read";
    }
}

// Distinct levels in order, so each standing has a level of its own that a
// board's access rule can tell apart, and exempt callers stay above them all;
// names without blanks, which an access rule can hold.
TEST(BoardExamples, LevelsAreDistinctAndNamesHaveNoBlanks) {
    for (const BoardExample& e : Examples()) {
        SCOPED_TRACE(e.file);
        const RatioSettings s = ReadAsTheDoorDoes(ExamplePath(e)).settings;
        EXPECT_LT(s.reducedLevel, s.normalLevel);
        EXPECT_LT(s.normalLevel, s.excellentLevel);
        EXPECT_LT(s.excellentLevel, s.exemptLevel);
        for (const std::string* name : {&s.reducedName, &s.normalName, &s.excellentName})
            EXPECT_EQ(name->find_first_of(" \t"), std::string::npos) << *name;
    }
}

// The UserBase line names the directories the recipe names, and its kind is
// one the door takes: moved onto a directory holding the board's files, it
// parses without a problem.
TEST(BoardExamples, UserBaseLinesAreTakenByTheDoor) {
    TempDir base;
    for (const ub::BoardRow& b : ub::Boards())
        for (const char* f : b.files) base.Write(f, "");
    base.Write("msgs/general.jhr", "");
    for (const BoardExample& e : Examples()) {
        const std::string text = e.userBase;
        if (text.empty()) continue;
        SCOPED_TRACE(e.file);
        const ub::ParsedUserBase asShipped = ub::ParseUserBaseSetting(text);
        const size_t kindEnd = text.find(':');
        const size_t dataEnd = text.find(':', kindEnd + 1);
        EXPECT_EQ(asShipped.setting.directory, text.substr(kindEnd + 1, dataEnd - kindEnd - 1));
        EXPECT_EQ(asShipped.setting.messageDirectory,
                  dataEnd == std::string::npos ? std::string() : text.substr(dataEnd + 1));

        std::string moved = text.substr(0, kindEnd) + ":" + base.path();
        if (dataEnd != std::string::npos) moved += ":" + base.File("msgs");
        const ub::ParsedUserBase onBoard = ub::ParseUserBaseSetting(moved);
        EXPECT_EQ(onBoard.problem, "") << moved;
    }
}

}  // namespace
