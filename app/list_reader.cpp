/*
 * Moves a cursor through a text, cuts it into items and turns numeric ones into values. The caller
 * picks ReadText or ReadNumber for each item and must ask in the order the items stand, since each
 * read moves pos_ past the item and at most one separator. ReadNumber passes its text through
 * ListNumber16 and ListNumberValue, which, like IsWholeListNumber, also work without a reader.
 */
#include "app/list_reader.h"

#include <cctype>
#include <cmath>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void ListReader::SkipLeadingBlanks() {
    while (pos_ < data_.size() && IsBlank(data_[pos_])) ++pos_;
}

bool ListReader::AtLineEnd() const {
    if (pos_ >= data_.size()) return false;
    return data_[pos_] == '\n' || (data_[pos_] == '\r' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '\n');
}

// Takes one separator at most, so an empty item survives: "a,,b" reads as "a", "" and "b". At the
// end of the data nothing moves.
void ListReader::ConsumeSeparator() {
    if (pos_ >= data_.size()) return;
    if (data_[pos_] == ',') {
        ++pos_;
    } else if (AtLineEnd()) {
        pos_ += data_[pos_] == '\r' ? 2 : 1;
    }
}

std::string ListReader::ReadText() {
    SkipLeadingBlanks();
    std::string item;
    if (pos_ < data_.size() && data_[pos_] == '"') {
        size_t close = data_.find('"', pos_ + 1);
        // With no closing quote the item runs to the end of the data, commas and line ends
        // included.
        if (close == std::string::npos) close = data_.size();
        item = data_.substr(pos_ + 1, close - pos_ - 1);
        pos_ = close < data_.size() ? close + 1 : close;
        // Whatever stands between the closing quote and the separator is not
        // part of the item.
        while (pos_ < data_.size() && data_[pos_] != ',' && !AtLineEnd()) ++pos_;
        ConsumeSeparator();
        return item;
    }
    while (pos_ < data_.size() && data_[pos_] != ',' && !AtLineEnd())
        item += data_[pos_++];
    while (!item.empty() && IsBlank(item.back())) item.pop_back();
    ConsumeSeparator();
    return item;
}

std::string ListReader::ReadNumberText() {
    SkipLeadingBlanks();
    std::string text;
    while (pos_ < data_.size() && !IsBlank(data_[pos_]) && data_[pos_] != ',' && !AtLineEnd())
        text += data_[pos_++];
    // Blanks after a number lead to the next number on the same line, or to
    // the separator, which belongs to this item.
    SkipLeadingBlanks();
    // For "12 34,5" the first read stops at the 3 and takes no separator; the second returns "34"
    // and takes the comma.
    if (pos_ < data_.size() && (data_[pos_] == ',' || AtLineEnd())) ConsumeSeparator();
    return text;
}

int16_t ListReader::ReadNumber() { return ListNumber16(ReadNumberText()); }

int16_t ListNumber16(const std::string& text) {
    // In the default rounding mode halves go to the even neighbour, 2.5 to 2 and 3.5 to 4. The
    // range is tested while the value is still a double, since casting 40000 straight to int16_t
    // would be undefined.
    double value = std::nearbyint(ListNumberValue(text));
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return static_cast<int16_t>(value);
}

// Stricter than ListNumberValue, which stops at the first character that does not fit: "12abc" has
// the value 12 but fails here. At least one digit is needed, so "-" and "&H" fail, while "1.5" and
// "-.5" pass.
bool IsWholeListNumber(const std::string& text) {
    auto isDigit = [](char c, int base) {
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (base == 16) return std::isxdigit(static_cast<unsigned char>(u)) != 0;
        if (base == 8) return u >= '0' && u <= '7';
        return std::isdigit(static_cast<unsigned char>(u)) != 0;
    };
    size_t i = 0;
    int base = 10;
    if (text.size() >= 2 && text[0] == '&') {
        const char p = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
        if (p != 'H' && p != 'O') return false;
        base = p == 'H' ? 16 : 8;
        i = 2;
    } else if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        i = 1;
    }
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i], base)) {
            digits = true;
        } else if (base == 10 && text[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

double ListNumberValue(const std::string& text) {
    size_t i = 0;
    if (text.size() >= 2 && text[0] == '&') {
        int base = 0;
        char p = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
        if (p == 'H') base = 16;
        if (p == 'O') base = 8;
        if (base == 0) return 0;
        double v = 0;
        for (i = 2; i < text.size(); ++i) {
            int d;
            char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else break;
            // The digit test above accepts A to F for octal too; this ends the number there, so
            // &O178 is read as &O17, which is 15.
            if (d >= base) break;
            v = v * base + d;
        }
        // Hex and octal constants are 16-bit: &HFFFF is -1.
        if (v >= 32768 && v <= 65535) v -= 65536;
        return v;
    }
    double sign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') sign = -1;
        ++i;
    }
    double v = 0;
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        v = v * 10 + (text[i] - '0');
        ++i;
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            // For "2.75" this adds 7 * 0.1 and then 5 * 0.01 to the 2.
            v += (text[i] - '0') * scale;
            scale /= 10;
            ++i;
            digits = true;
        }
    }
    // A text with no digit, such as "-" or ".", gives 0.
    return digits ? sign * v : 0;
}
