#include "app/settings_check.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "app/list_reader.h"
#include "app/ratio_settings.h"
#include "app/report_text.h"
#include "app/settings_lines_check.h"
#include "core/text_rules.h"
#include "framework/startup.h"

namespace {

constexpr int32_t kHighestByteLevel = 255;

std::string LineName(size_t index) { return "line " + std::to_string(index + 1); }

// A setting as written and as read, with the line it stands on.
struct ReadItem {
    const SettingItem* item;
    size_t line;        // index into the configuration's lines
    bool present;       // false: the file ended before it
    std::string text;   // as written (a number's text up to its end)
    int16_t value = 0;  // a number as read; the default not applied
    std::string rest;   // a number's line after it, read as the next item
    int32_t Effective() const { return item->fallback != 0 ? OrDefault(value, item->fallback) : value; }
    std::string Where() const { return std::string(item->name) + " (" + LineName(line) + ")"; }
};

// The settings read item by item as the door reads them, from the lines as
// the configuration reader gives them, each with the line it begins on.
std::vector<ReadItem> ReadItems(const std::vector<std::string>& lines, size_t firstSetting) {
    std::string text;
    std::vector<size_t> lineStart;
    for (size_t i = firstSetting; i < lines.size(); ++i) {
        lineStart.push_back(text.size());
        text += lines[i] + "\r\n";
    }
    const auto lineAt = [&](size_t offset) {
        size_t line = firstSetting;
        for (size_t i = 1; i < lineStart.size() && lineStart[i] <= offset; ++i) line = firstSetting + i;
        return line;
    };
    ListReader in(text);
    std::vector<ReadItem> items;
    for (const SettingItem& item : kSettingItems) {
        ReadItem r{&item, lineAt(in.Offset()), !in.AtEnd(), {}, 0, {}};
        if (item.text != nullptr) {
            r.text = in.ReadText();
        } else {
            r.text = in.ReadNumberText();
            r.value = ListNumber16(r.text);
            // A blank, not a comma, ended it, and its line goes on.
            const size_t at = in.Offset();
            if (!in.AtEnd() && lineAt(at) == r.line && at > 0 && text[at - 1] != ',')
                r.rest = text::TrimRight(text.substr(at, text.find("\r\n", at) - at));
        }
        items.push_back(r);
    }
    return items;
}

// "5O" starts as a number and reads as 5; "ten" is no number at all.
bool StartsAsNumber(const std::string& t) {
    if (t.size() >= 2 && t[0] == '&') return true;
    const size_t i = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    const auto digit = [&](size_t k) { return k < t.size() && std::isdigit(static_cast<unsigned char>(t[k])) != 0; };
    return digit(i) || (i < t.size() && t[i] == '.' && digit(i + 1));
}

const ReadItem& Named(const std::vector<ReadItem>& items, int16_t RatioSettings::*number) {
    for (const ReadItem& r : items)
        if (r.item->number == number) return r;
    return items.front();
}

struct Doubts {
    std::vector<SetUpDoubt> list;
    // Where a text stands where a number belongs or the other way round: one
    // such place is a slip, several in a row are the sign of a shifted file.
    std::vector<size_t> kindMismatches;
    void Warn(const std::string& text) { list.push_back({text}); }
    void Mismatch(const std::string& text) {
        kindMismatches.push_back(list.size());
        Warn(text);
    }
};

// Lines 2 to 4 (and GTUSER.BBS's 5 and 6) are read whole by start-up: a
// number among the names, or a name where the port and node go, is a line
// moved up or down.
void CheckFrameworkLines(Doubts& d, const std::vector<std::string>& lines, size_t firstSetting) {
    static const char* const kWhat[] = {"the BBS name", "the sysop's first name", "the sysop's last name",
                                        "the com port", "the node number"};
    for (size_t i = 1; i < firstSetting && i < lines.size() && i <= 5; ++i) {
        const std::string t = text::Trim(lines[i]);
        const bool numberLine = i >= 4;
        if (t.empty() || IsWholeListNumber(t) == numberLine) continue;
        d.Mismatch(LineName(i) + " (" + kWhat[i - 1] + ") is " + Q(t) + (numberLine ? ", not a number" : ", a number"));
    }
}

void CheckItem(Doubts& d, const ReadItem& r, bool byteLevels) {
    const std::string where = r.Where();
    if (r.item->text != nullptr) {
        if (r.item->levelName && IsWholeListNumber(text::Trim(r.text)))
            d.Mismatch(where + " is " + Q(r.text) + ", a number where a name belongs");
        return;
    }
    const std::string readAs = r.item->fallback != 0 && r.value == 0
                                   ? "read as 0, so " + std::to_string(r.item->fallback)
                                   : "read as " + std::to_string(r.value);
    if (r.text.empty()) {
        d.Warn(where + " is empty: " + readAs);
        return;
    }
    if (!IsWholeListNumber(r.text)) {
        if (StartsAsNumber(r.text)) {
            d.Warn(where + " is " + Q(r.text) + ", not a number as written: " + readAs + ", the rest ignored");
        } else {
            d.Mismatch(where + " is " + Q(r.text) + ", not a number: " + readAs);
        }
        return;
    }
    const double exact = ListNumberValue(r.text);
    if (exact > 32767 || exact < -32768) d.Warn(where + " is " + r.text + ", beyond 16 bits: " + readAs);
    if (!r.item->level) return;
    if (r.value < 0 && r.item->number != &RatioSettings::exemptLevel)
        d.Warn(where + " is " + std::to_string(r.value) +
               ": a negative level would go into the drop file; fix: give it a level of 0 or more");
    if (byteLevels && r.Effective() > kHighestByteLevel && r.item->number != &RatioSettings::exemptLevel)
        d.Warn(where + " is " + std::to_string(r.Effective()) +
               ": the drop file keeps a level in one byte, 0 to 255; fix: give it a level of 255 or less");
}

// The levels against each other, defaults applied as the decision applies them.
void CheckLevelOrder(Doubts& d, const std::vector<ReadItem>& items, bool byteLevels) {
    const ReadItem& reduced = Named(items, &RatioSettings::reducedLevel);
    const ReadItem& normal = Named(items, &RatioSettings::normalLevel);
    const ReadItem& excellent = Named(items, &RatioSettings::excellentLevel);
    const ReadItem& exempt = Named(items, &RatioSettings::exemptLevel);
    const auto at = [](const ReadItem& r) {
        return std::string(r.item->name) + " " + std::to_string(r.Effective()) +
               (r.present ? " (" + LineName(r.line) + ")" : "");
    };
    if (exempt.Effective() <= reduced.Effective()) {
        d.Warn(at(exempt) + " is not above " + at(reduced) +
               ": every caller is below the one or exempt by the other, so the rule never runs; fix: make"
               " ExemptLevel the lowest level the rule leaves alone (the board's sysop level)");
        return;
    }
    if (reduced.Effective() >= normal.Effective())
        d.Warn(at(reduced) + " is not below " + at(normal) + ": reaching the ratio never raises a reduced caller");
    for (const ReadItem* raised : {&normal, &excellent})
        if (exempt.Effective() <= raised->Effective())
            d.Warn(at(exempt) + " is not above " + at(*raised) + ": a caller raised to " + raised->item->name +
                   " is exempt from the next call on");
    if (byteLevels && exempt.Effective() > kHighestByteLevel)
        d.Warn(at(exempt) + " is above 255, the highest level the drop file holds: nobody is exempt");
}

}  // namespace

std::vector<SetUpDoubt> DropPathDoubts(const std::vector<std::string>& lines) {
    std::vector<SetUpDoubt> out;
    if (lines.empty()) return out;
    const std::string line1 = text::Upper(lines[0]);
    for (const char* variable : kDropPathVariables) {
        const std::string token = std::string("%") + variable + "%";
        if (line1.find(token) != std::string::npos && std::getenv(variable) == nullptr)
            out.push_back({"line 1 holds " + token + ", but " + variable +
                           " is not set: the token is left out of the drop file's path; fix: set " + variable +
                           " in the board's door command (postrix-node.sh sets PCBNODE), or write the path out"});
    }
    return out;
}

std::vector<SetUpDoubt> SettingsDoubts(const std::vector<std::string>& lines, size_t firstSetting, bool byteLevels) {
    Doubts d;
    CheckFrameworkLines(d, lines, firstSetting);
    const std::vector<ReadItem> items = ReadItems(lines, firstSetting);
    for (size_t i = 0; i < items.size(); ++i) {
        const ReadItem& r = items[i];
        if (!r.present) {
            if (i < kRequiredSettingItems)
                d.Warn("the configuration ends before " + std::string(r.item->name) +
                       ": it and the settings after it read as 0");
            break;
        }
        CheckItem(d, r, byteLevels);
        if (!r.rest.empty() && i + 1 < items.size())
            d.Warn(r.Where() + " " + Q(r.text) + " is followed on the same line by " + Q(r.rest) +
                   ", which is read as the next setting, " + items[i + 1].item->name +
                   ": every later setting is read one item late, each from the line meant for the one before;"
                   " fix: remove " + Q(r.rest) + " (a settings line holds no comment)");
    }
    CheckLevelOrder(d, items, byteLevels);
    if (d.kindMismatches.size() >= 2)
        d.list[d.kindMismatches.front()].text += ": a line missing (or one too many) above it shifts every later setting";
    // Each setting on a line of its own: whether a line is missing or extra.
    bool shared = false;
    for (size_t i = 0; i + 1 < items.size(); ++i)
        shared = shared || (items[i].present && items[i + 1].present && items[i].line == items[i + 1].line);
    if (!shared)
        for (const SetUpDoubt& doubt : SettingsLineDoubts(lines, firstSetting)) d.list.push_back(doubt);
    return d.list;
}
