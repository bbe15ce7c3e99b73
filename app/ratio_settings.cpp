/*
 * Turns line-based text into the door's settings and its user list, and writes that list back.
 * Both readers gather a bounded number of lines, join them with CR LF and let a ListReader take
 * the items in order, so position alone decides where a value goes. The settings follow the
 * kSettingItems table; the list fills indexes 1 to 19.
 */
#include "app/ratio_settings.h"

#include "app/list_reader.h"
#include "core/door_error.h"
#include "core/text_rules.h"
#include "dropfiles/write_rules.h"
#include "os/files.h"
#include "os/text_file.h"
#include "terminal/dos_services.h"

// ParseRatioSettings takes one item per row, so row order is file order. Each row sets exactly one
// of the two member pointers. "(not used)" still consumes its item; without it ExemptLevel and the
// rows after it would read the wrong values.
const std::array<SettingItem, kSettingItemCount> kSettingItems{{
    {"RequiredRatio", &RatioSettings::requiredRatio, nullptr, kDefaultRequiredRatio, false, false},
    {"ReducedName", nullptr, &RatioSettings::reducedName, 0, false, true},
    {"ReducedLevel", &RatioSettings::reducedLevel, nullptr, kDefaultReducedLevel, true, false},
    {"NormalName", nullptr, &RatioSettings::normalName, 0, false, true},
    {"NormalLevel", &RatioSettings::normalLevel, nullptr, kDefaultNormalLevel, true, false},
    {"ExcellentName", nullptr, &RatioSettings::excellentName, 0, false, true},
    {"ExcellentLevel", &RatioSettings::excellentLevel, nullptr, kDefaultExcellentLevel, true, false},
    {"(not used)", &RatioSettings::reservedNumber, nullptr, 0, false, false},
    {"ExemptLevel", &RatioSettings::exemptLevel, nullptr, kDefaultExemptLevel, true, false},
    {"ActivityLogOn", &RatioSettings::activityLogOn, nullptr, 0, false, false},
    {"ClosingPause", &RatioSettings::closingPause, nullptr, 0, false, false},
    {"UserBase", nullptr, &RatioSettings::userBase, 0, false, false},
}};

RatioSettings ParseRatioSettings(const std::string& text) {
    ListReader in(text);
    RatioSettings s;
    for (const SettingItem& item : kSettingItems) {
        if (item.number != nullptr) {
            s.*item.number = in.ReadNumber();
        } else {
            s.*item.text = item.levelName ? text::Upper(in.ReadText()) : in.ReadText();
        }
    }
    return s;
}

RatioSettings ReadRatioSettings(pc::TextFile* file) {
    if (!file) return RatioSettings{};
    // Each line holds one item at least, so the lines after the last item's
    // are never needed.
    std::string text;
    std::string line;
    // The count is tested first, so after twelve lines nothing more is taken from the file.
    for (int i = 0; i < kSettingItemCount && file->NextLine(line); ++i) text += line + "\r\n";
    return ParseRatioSettings(text);
}

UserInfoList ReadUserInfoList(const std::string& path) {
    UserInfoList list{};
    std::string resolved = pc::ResolvePath(path);
    if (FileExists(resolved) == 0) return list;
    // Each line holds one item at least, so the lines after the last item's
    // are never needed.
    std::string text;
    for (const std::string& line : pc::ReadTextLines(resolved, kUserInfoItems)) text += line + "\r\n";
    ListReader in(text);
    // A file of 5 items fills indexes 1 to 5; 6 to 19 stay empty.
    for (int i = 1; i <= kUserInfoItems && !in.AtEnd(); ++i) list[i] = in.ReadText();
    return list;
}

bool WriteUserInfoList(const std::string& path, const UserInfoList& list) {
    // Skips the unused index 0, so item 1 starts the file, where ReadUserInfoList expects it.
    return pc::ReplaceFile(pc::ResolvePath(path),
                           LineFileText(std::vector<std::string>(list.begin() + 1, list.end())));
}
