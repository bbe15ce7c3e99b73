// The door's ten settings, read from the configuration file after the
// framework's lines, and the 19-item user-information list "userinfo.dat".
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "os/text_file.h"

struct RatioSettings {
    int16_t requiredRatio = 0;
    std::string reducedName;
    int16_t reducedLevel = 0;
    std::string normalName;
    int16_t normalLevel = 0;
    std::string excellentName;
    int16_t excellentLevel = 0;
    int16_t reservedNumber = 0;
    int16_t exemptLevel = 0;
    int16_t activityLogOn = 0;
    int16_t closingPause = 0;  // optional eleventh item: seconds, 0 or absent for none
    std::string userBase;      // optional twelfth item: "KIND:DIRECTORY", empty or absent for none
};

// A setting read as 0 takes its default where it is used.
constexpr int16_t kDefaultRequiredRatio = 10;
constexpr int16_t kDefaultReducedLevel = 10;
constexpr int16_t kDefaultNormalLevel = 20;
constexpr int16_t kDefaultExcellentLevel = 20;
constexpr int16_t kDefaultExemptLevel = 100;
inline int16_t OrDefault(int16_t value, int16_t fallback) { return value == 0 ? fallback : value; }

// The settings in the order they are written: each a number or a text.
struct SettingItem {
    const char* name;
    int16_t RatioSettings::*number;    // nullptr for a text
    std::string RatioSettings::*text;  // nullptr for a number
    int16_t fallback;                  // the default of a number read as 0; 0: none
    bool level;                        // a security level
    bool levelName;                    // a level's name, upper-cased when read
};
constexpr int kSettingItemCount = 12;
// The ten a configuration must hold; ClosingPause and UserBase may be left out.
constexpr int kRequiredSettingItems = 10;
extern const std::array<SettingItem, kSettingItemCount> kSettingItems;

// Reads the ten items (and the optional eleventh and twelfth) from the rest
// of an open text file (nullptr: all items 0 and empty), its lines ended as
// the text reader ends them; items missing at the end of the file stay 0 or
// empty. The three level names come back upper-cased.
RatioSettings ReadRatioSettings(pc::TextFile* file);
RatioSettings ParseRatioSettings(const std::string& text);

constexpr int kUserInfoItems = 19;
// Items 1..19 at indexes 1..19 (index 0 unused).
using UserInfoList = std::array<std::string, kUserInfoItems + 1>;

// "userinfo.dat" in the current directory; a missing file gives empty items.
UserInfoList ReadUserInfoList(const std::string& path);
// Replaces the file by the 19 items, one per line, CR LF after each. False
// when the old file's owner and group could not be kept.
bool WriteUserInfoList(const std::string& path, const UserInfoList& list);
