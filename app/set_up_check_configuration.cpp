/*
 * Prints the configuration part of the dry run's report and turns doubts about the settings into
 * warnings. ReportConfigurationLines returns the lines it has shown, and CheckSettingsAsWritten
 * takes such lines and judges them by the drop file's format, so the shared door context must hold
 * that format by then. Report text goes straight to standard output, while doubts collect in the
 * SetUpCheck until its warnings are printed.
 */
#include "app/set_up_check_configuration.h"

#include <algorithm>
#include <cstdio>

#include "app/report_text.h"
#include "core/door_context.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "os/config_file.h"

namespace {

// The configuration's lines as the door's reader returns them.
std::vector<std::string> ConfigurationLines(const std::string& path) {
    // Declared outside the try, so lines read before a fault are still returned and shown.
    std::vector<std::string> lines;
    try {
        OpenConfigFile(path);
        std::string l;
        while (ReadConfigLine(l)) lines.push_back(l);
    } catch (const DoorFault&) {
        // start-up reports the same failure
    }
    CloseConfigFile();
    return lines;
}

std::string OnOff(int16_t v) { return v != 0 ? "on" : "off"; }

// Zero stands for a setting left out, so a value of 0 with a fallback of 20 shows as "20 (0 read:
// the default)", and 15 shows as "15".
std::string Defaulted(int16_t value, int16_t fallback) {
    return value == 0 ? std::to_string(fallback) + " (0 read: the default)" : std::to_string(value);
}

}  // namespace

std::vector<std::string> ReportConfigurationLines(const std::string& path) {
    Line("Configuration lines as read:");
    std::vector<std::string> lines = ConfigurationLines(path);
    for (size_t i = 0; i < lines.size(); ++i) {
        char n[24];
        std::snprintf(n, sizeof n, "%4zu", i + 1);
        Line(std::string(n) + "  " + Shown(lines[i]));
    }
    if (lines.empty()) Line("  (none)");
    Line("");
    return lines;
}

void Note(SetUpCheck& c, const std::vector<SetUpDoubt>& doubts) {
    for (const SetUpDoubt& d : doubts) {
        c.warnings.push_back(d.text);
    }
}

// The settings begin after the framework's lines: four, and GTUSER.BBS's
// port and node where the file has them.
void CheckSettingsAsWritten(SetUpCheck& c, const std::vector<std::string>& lines) {
    // An index from 0: 4 means the settings start on the fifth line. A GTUSER.BBS configuration of
    // 5 lines gives 5, so no setting is looked for past its end.
    const size_t firstSetting = door.dropFileType == dropfile::kGtUserBbs ? std::min<size_t>(6, lines.size()) : 4;
    // PCBOARD.SYS and USERS.SYS write the level into the board's user record.
    const bool byteLevels = IsRecordFormat(door.dropFileType);
    Note(c, SettingsDoubts(lines, firstSetting, byteLevels));
}

void ReportSettings(const RatioSettings& s) {
    Line("Settings (defaults applied):");
    Item("RequiredRatio", Defaulted(s.requiredRatio, kDefaultRequiredRatio));
    Item("ReducedName", Q(s.reducedName));
    Item("ReducedLevel", Defaulted(s.reducedLevel, kDefaultReducedLevel));
    Item("NormalName", Q(s.normalName));
    Item("NormalLevel", Defaulted(s.normalLevel, kDefaultNormalLevel));
    Item("ExcellentName", Q(s.excellentName));
    Item("ExcellentLevel", Defaulted(s.excellentLevel, kDefaultExcellentLevel));
    Item("(not used)", std::to_string(s.reservedNumber));
    Item("ExemptLevel", Defaulted(s.exemptLevel, kDefaultExemptLevel));
    Item("ActivityLogOn", std::to_string(s.activityLogOn) + " (" + OnOff(s.activityLogOn) + ")");
    Item("ClosingPause", s.closingPause > 0 ? std::to_string(s.closingPause) + " seconds" : "none");
    Item("UserBase", s.userBase.empty() ? "none: the drop file alone" : Q(s.userBase));
}
