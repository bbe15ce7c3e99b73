/*
 * Turns the text of a drop file into lines and numbers once the file is known to open. A reader
 * calls RequireDropFile first, then ReadDropLines, and passes single lines to the LineValue
 * functions. Those share one path: ScanNumber splits the text, RoundedInteger rounds it, and
 * FitField fits it to the field's type and, when given an item, updates the drop image's
 * unfitItems. LineNumber takes the first two steps only and answers as a double.
 */
#include "dropfiles/read_rules.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "core/byte_order_mark.h"
#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/drop_image.h"
#include "dropfiles/text_items.h"
#include "os/door_time.h"
#include "os/end_trace.h"
#include "os/files.h"
#include "os/text_file.h"
#include "screen/video_screen.h"
#include "terminal/delay.h"
#include "terminal/dos_services.h"
#include "terminal/error_report.h"
#include "terminal/local_notice.h"

namespace {

constexpr uint8_t kLightRed = 12;
constexpr const char* kMissingNotice = "Error reading System File!!";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal number of an item: blanks, sign, digits, fraction.
struct LeadingNumber {
    bool valid = false;
    bool negative = false;
    std::string_view whole;     // integer digits, leading zeros removed
    std::string_view fraction;  // digits after the point
};

// Stops at the first character that does not belong and ignores the rest: "  -007.50x" gives
// negative, whole "7" and fraction "50". The views point into the caller's text, so that text must
// outlive the result.
LeadingNumber ScanNumber(std::string_view s) {
    LeadingNumber n;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        n.negative = s[i] == '-';
        ++i;
    }
    size_t start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    std::string_view whole = s.substr(start, i - start);
    if (i < s.size() && s[i] == '.') {
        ++i;
        size_t fracStart = i;
        while (i < s.size() && IsDigit(s[i])) ++i;
        n.fraction = s.substr(fracStart, i - fracStart);
    }
    // Judged before the leading zeros go: "000" is a number although its whole part ends up empty,
    // while "-" or "." alone is not.
    n.valid = !whole.empty() || !n.fraction.empty();
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    n.whole = whole;
    return n;
}

// Up to 18 integer digits fit an int64 with room for rounding up.
constexpr size_t kExactDigits = 18;

// The item rounded half to even; false when it is too large for an int64.
bool RoundedInteger(std::string_view text, int64_t& out) {
    LeadingNumber n = ScanNumber(text);
    out = 0;
    // Text without a number is a successful 0, so a blank line never lands in unfitItems.
    if (!n.valid) return true;
    // Leading zeros are already gone, so this counts significant digits. The largest value let
    // through is eighteen nines, which the loop below can build without overflow.
    if (n.whole.size() > kExactDigits) return false;
    int64_t value = 0;
    for (char c : n.whole) value = value * 10 + (c - '0');
    // Rounding works on the magnitude, before the sign is applied: "2.5" gives 2, "3.5" gives 4,
    // "2.51" gives 3 and "-2.5" gives -2.
    if (!n.fraction.empty()) {
        char first = n.fraction.front();
        bool restNonZero = n.fraction.find_first_not_of('0', 1) != std::string_view::npos;
        bool up = first > '5' || (first == '5' && (restNonZero || value % 2 == 1));
        if (up) ++value;
    }
    out = n.negative ? -value : value;
    return true;
}

// For int16_t, "40000" gives -32768 and, with an item, leaves "40000" in unfitItems. The text
// "-32768" fits and gives the same value, so the entry in unfitItems, not the value, tells the two
// apart. A null item leaves the map untouched.
template <typename Int>
Int FitField(const std::string& text, const dropfile::DropItem* item) {
    int64_t value = 0;
    bool fits = RoundedInteger(text, value) && value >= std::numeric_limits<Int>::min() &&
                value <= std::numeric_limits<Int>::max();
    auto& unfit = dropfile::TheDropImage().unfitItems;
    if (!fits) {
        if (item) unfit[*item] = text;
        return std::numeric_limits<Int>::min();
    }
    if (item) unfit.erase(*item);
    return static_cast<Int>(value);
}

}  // namespace

void RequireDropFile(const std::string& path, int16_t location) {
    if (FileExists(pc::ResolvePath(path)) == -1) return;
    // The line is not open yet: this notice is for the sysop only.
    LocalDisplayOn();
    LocalClear();
    LocalBell();
    LocalPrintAt(19, 20, kMissingNotice, kLightRed);
    // The trace line carries the path, which the notice on the screen leaves out.
    TraceEnd(std::string(kMissingNotice) + " Drop file " + QuotedPath(path) + " not found");
    DelayOrLocalKey(4);
    ErrorReport(location, err::kFileNotFound);
}

std::vector<std::string> ReadDropLines(const std::string& path, int count, bool trim) {
    size_t found = 0;
    return ReadDropLines(path, count, trim, found);
}

std::vector<std::string> ReadDropLines(const std::string& path, int count, bool trim, size_t& found) {
    const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    std::vector<std::string> lines = pc::ReadTextLines(path, wanted);
    // Taken before the resize below, after which a missing line and an empty one look the same.
    found = lines.size();  // never more than wanted
    // An editor's byte-order mark is no part of the first item.
    if (!lines.empty()) lines[0] = std::string(text::WithoutByteOrderMark(lines[0]));
    // The result has exactly the wanted number of lines however short the file is; dropitems::Line
    // indexes it without a check and relies on that.
    lines.resize(wanted);
    if (trim)
        for (auto& line : lines) line = text::Trim(line);
    return lines;
}

double LineNumber(const std::string& text) {
    int64_t value = 0;
    if (RoundedInteger(text, value)) return static_cast<double>(value);
    // Far beyond any field: only the magnitude matters.
    LeadingNumber n = ScanNumber(text);
    // The starting value stands when from_chars reports a number too large even for a double,
    // since parsed is then left unset. The fraction plays no part on this path.
    double magnitude = std::numeric_limits<double>::infinity();
    double parsed = 0;
    auto result = std::from_chars(n.whole.data(), n.whole.data() + n.whole.size(), parsed);
    if (result.ec == std::errc()) magnitude = parsed;
    return n.negative ? -magnitude : magnitude;
}

int16_t LineValue16(const std::string& text) { return FitField<int16_t>(text, nullptr); }

int32_t LineValue32(const std::string& text) { return FitField<int32_t>(text, nullptr); }

int16_t LineValue16(const std::string& text, dropfile::DropItem item) { return FitField<int16_t>(text, &item); }

int32_t LineValue32(const std::string& text, dropfile::DropItem item) { return FitField<int32_t>(text, &item); }

// Takes the first two and the last two characters, so the separator itself is not checked: "14:35"
// gives 14 * 60 + 35 = 875. "9:05" works too, because the scan of "9:" stops at the colon, and
// gives 545. An empty text gives 0.
int16_t MinuteOfDay(const std::string& hhmm) {
    std::string hours = hhmm.substr(0, 2);
    std::string minutes = hhmm.size() >= 2 ? hhmm.substr(hhmm.size() - 2) : hhmm;
    return static_cast<int16_t>(LineValue16(hours) * 60 + LineValue16(minutes));
}

// The clock is read once and the minute is derived from that text, so the two fields cannot fall
// on different minutes.
void LogonAtTimeOfReading() {
    door.logonTime = TimeOfDayText();
    door.logonMinute = MinuteOfDay(door.logonTime);
}
