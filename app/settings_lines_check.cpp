#include "app/settings_lines_check.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "app/list_reader.h"
#include "app/ratio_settings.h"
#include "app/report_text.h"
#include "core/text_rules.h"

namespace {

constexpr int kWrongKind = 2;  // a name where a number goes, or the other way round
constexpr int kOdd = 1;        // a value no sysop writes there

// One way to read the lines: as they are, with a line missing before line
// index `at` (the setting there has none), or with line index `at` extra.
struct Reading {
    enum Kind { kAsWritten, kMissing, kExtra } kind = kAsWritten;
    size_t at = 0;
};

using Items = std::vector<std::optional<std::string>>;

Items ItemsOf(const std::vector<std::string>& lines, const Reading& r) {
    std::vector<std::string> used = lines;
    if (r.kind == Reading::kExtra) used.erase(used.begin() + static_cast<std::ptrdiff_t>(r.at));
    Items items(kSettingItems.size());
    size_t line = 0;
    for (size_t i = 0; i < items.size() && line < used.size(); ++i) {
        if (r.kind == Reading::kMissing && i == r.at) continue;
        items[i] = used[line++];
    }
    return items;
}

int Number(const std::string& text) { return ListNumber16(text::Trim(text)); }

// How badly a line's text fits setting i.
int Misfit(size_t i, const std::string& raw) {
    const SettingItem& item = kSettingItems[i];
    const std::string t = text::Trim(raw);
    if (item.text != nullptr) {
        if (item.levelName) return IsWholeListNumber(t) ? kWrongKind : 0;
        // UserBase is KIND:DIRECTORY.
        return t.empty() || t.find(':') != std::string::npos ? 0 : kWrongKind;
    }
    if (t.empty()) return 0;
    if (!IsWholeListNumber(t)) return kWrongKind;
    const int v = Number(t);
    if (item.number == &RatioSettings::reservedNumber) return v != 0 ? kOdd : 0;
    if (item.number == &RatioSettings::activityLogOn) return v < -1 || v > 1 ? kOdd : 0;
    if (item.number == &RatioSettings::requiredRatio) return v < 0 || v > 100 ? kOdd : 0;
    if (item.number == &RatioSettings::closingPause) return v < 0 || v > 600 ? kOdd : 0;
    return 0;
}

int Level(const Items& items, size_t i) {
    const int v = items[i] && IsWholeListNumber(text::Trim(*items[i])) ? Number(*items[i]) : 0;
    return v != 0 ? v : kSettingItems[i].fallback;
}

int Misfits(const std::vector<std::string>& lines, const Reading& r) {
    const Items items = ItemsOf(lines, r);
    int score = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]) {
            score += Misfit(i, *items[i]);
        } else if (i < kRequiredSettingItems && !(r.kind == Reading::kMissing && r.at == i)) {
            score += kWrongKind;
        }
    }
    // The levels in their order: reduced, normal, excellent, exempt.
    const int reduced = Level(items, 2), normal = Level(items, 4), excellent = Level(items, 6), exempt = Level(items, 8);
    if (reduced >= normal) score += kOdd;
    if (normal > excellent) score += kOdd;
    if (excellent >= exempt) score += kOdd;
    // Text after the last setting is read by nobody.
    const size_t used = lines.size() - (r.kind == Reading::kExtra ? 1 : 0);
    const size_t held = kSettingItems.size() - (r.kind == Reading::kMissing ? 1 : 0);
    for (size_t i = held; i < used; ++i)
        if (!text::Trim(lines[i + (r.kind == Reading::kExtra && i >= r.at ? 1 : 0)]).empty()) score += kOdd;
    return score;
}

std::string LineName(size_t index) { return "line " + std::to_string(index + 1); }

// A setting's name in a sentence ("(not used)" is the number read and not used).
std::string Name(size_t i) {
    const std::string name = kSettingItems[i].name;
    return name.front() == '(' ? std::string("the unused number") : name;
}

// "A, B and C"
std::string Listed(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return out;
}

// What each setting from `from` on reads in place of its own line, when
// the line for `from` is missing.
std::string Shifts(size_t from) {
    std::vector<std::string> out;
    for (size_t i = from; i + 1 < kSettingItems.size(); ++i) {
        if (out.size() == 3) {
            out.push_back("so on");
            break;
        }
        out.push_back(Name(i) + " reads the line meant for " + Name(i + 1));
    }
    return Listed(out);
}

}  // namespace

std::vector<SetUpDoubt> SettingsLineDoubts(const std::vector<std::string>& all, size_t firstSetting) {
    if (all.size() <= firstSetting) return {};
    const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(firstSetting), all.end());
    const int asWritten = Misfits(lines, {});
    if (asWritten == 0) return {};
    int best = std::numeric_limits<int>::max();
    std::vector<Reading> bests;
    const auto consider = [&](const Reading& r) {
        const int s = Misfits(lines, r);
        if (s < best) {
            best = s;
            bests.clear();
        }
        if (s == best) bests.push_back(r);
    };
    for (size_t k = 0; k < kSettingItems.size() && k <= lines.size(); ++k) consider({Reading::kMissing, k});
    for (size_t k = 0; k < lines.size(); ++k) consider({Reading::kExtra, k});
    if (best >= asWritten) return {};
    // Several readings fit as well: say so only where they are one place
    // (a line missing or extra among lines that read the same).
    const Reading first = bests.front();
    const Reading last = bests.back();
    if (std::any_of(bests.begin(), bests.end(), [&](const Reading& r) { return r.kind != first.kind; })) return {};
    const size_t line = firstSetting + first.at;
    const size_t lastLine = firstSetting + last.at;
    std::string text;
    if (first.kind == Reading::kMissing) {
        const std::string name = Name(first.at);
        if (bests.size() == 1) {
            text = LineName(line) + " (" + name + ") seems missing: " + Shifts(first.at) +
                   "; fix: put the " + name + " line back as " + LineName(line);
        } else {
            text = "a line between " + LineName(line) + " (" + name + ") and " + LineName(lastLine) + " (" +
                   Name(last.at) + ") seems missing: the settings after it each read the line meant"
                   " for the next; fix: put the missing line back";
        }
    } else {
        const std::string extra = Q(lines[first.at]);
        if (bests.size() == 1) {
            text = LineName(line) + " (" + extra + ") seems one too many: " +
                   Name(std::min(first.at, kSettingItems.size() - 1)) +
                   " reads it, and each setting after reads the line meant for the one before; fix: remove " +
                   LineName(line);
        } else {
            text = LineName(line) + " or " + LineName(lastLine) + " (" + extra +
                   ") seems one too many: the settings from there on each read the line meant for the one before;"
                   " fix: remove one of them";
        }
    }
    return {{text}};
}
