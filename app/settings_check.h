// What a configuration says that its sysop plainly did not mean, for the dry
// run: a token on line 1 whose variable is not set, settings that do not read
// as written (a number spelt wrongly, a name where a number belongs: a line
// missing above), levels out of order, and levels the call cannot write.
#pragma once

#include <string>
#include <vector>

struct SetUpDoubt {
    std::string text;
};

// The tokens on line 1 of the configuration whose variables are not set.
std::vector<SetUpDoubt> DropPathDoubts(const std::vector<std::string>& lines);

// The framework's lines after line 1 and the settings, which begin at
// lines[firstSetting], each named with its line. byteLevels: the drop file
// keeps the caller's level in one byte (0 to 255).
std::vector<SetUpDoubt> SettingsDoubts(const std::vector<std::string>& lines, size_t firstSetting, bool byteLevels);
