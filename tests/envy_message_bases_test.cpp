// Envy's msgbases.toml read as the board loads it: the bases with a file,
// subdirectories as written, netmail set apart, and a file that does not
// parse told by its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "userbase/envy_message_bases.h"

namespace {

struct ListCase {
    const char* name;
    std::string toml;
    std::vector<std::string> files;
    int netmail;
    std::string problem;  // a part of it; empty: none
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class EnvyBaseList : public ::testing::TestWithParam<ListCase> {};

TEST_P(EnvyBaseList, IsReadAsTheBoardReadsIt) {
    const ListCase& c = GetParam();
    const ub::EnvyBases b = ub::ParseEnvyBases(c.toml, "/bbs/data/msgbases.toml");
    EXPECT_EQ(b.files, c.files);
    EXPECT_EQ(b.netmail, c.netmail);
    if (c.problem.empty()) {
        EXPECT_EQ(b.problem, "");
    } else {
        EXPECT_NE(b.problem.find(c.problem), std::string::npos) << b.problem;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Toml, EnvyBaseList,
    ::testing::Values(
        ListCase{"LocalEchoAndNetmail",
                 "[[msgbase]]\nname = \"General\"\nfile = \"general\"\n"
                 "[[msgbase]]\nname = \"Echo\"\nfile = \"net/fsx_gen\"\ntype = \"ECHOMAIL\"\nread-sec = 20\n"
                 "[[msgbase]]\nfile = \"netmail\"\ntype = \"NetMail\"\n"
                 "[[msgbase]]\nfile = \"odd\"\ntype = \"something else\"\n",
                 {"general", "net/fsx_gen", "odd"}, 1, ""},
        ListCase{"ABaseWithoutAFileIsNoBase",
                 "[[msgbase]]\nname = \"No file\"\n[[msgbase]]\nfile = \"\"\n[[msgbase]]\nfile = \"kept\"\n",
                 {"kept"}, 0, ""},
        ListCase{"NoList", "# nothing here\n", {}, 0, ""},
        ListCase{"ABrokenFile", "[[msgbase]]\nfile = \"general\"\n\n[[msgbase\n", {}, 0,
                 "/bbs/data/msgbases.toml line 4: "}),
    [](const ::testing::TestParamInfo<ListCase>& p) { return std::string(p.param.name); });

}  // namespace
