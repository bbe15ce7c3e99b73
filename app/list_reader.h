// Reads the comma- and line-separated item lists that the door's settings and
// "userinfo.dat" are written in. Each item is read as the kind the caller
// expects at that place: text or number.
#pragma once

#include <cstdint>
#include <string>

class ListReader {
public:
    explicit ListReader(std::string data) : data_(std::move(data)) {}

    bool AtEnd() const { return pos_ >= data_.size(); }
    // A text item: quoted (quotes dropped, commas and line ends kept inside)
    // or unquoted (to the next comma or line end, trailing blanks dropped).
    std::string ReadText();
    // A number item: ends at a blank as well; decimal, "&H" hex or "&O" octal;
    // text that is not a number gives 0; fractions round to the nearest whole
    // number; values beyond 16 bits are held at the nearest end of the range.
    int16_t ReadNumber();
    // The same item as written: its text up to the blank or separator, which
    // is consumed as ReadNumber consumes it.
    std::string ReadNumberText();
    // Where the next item begins (before its leading blanks).
    size_t Offset() const { return pos_; }

private:
    void SkipLeadingBlanks();
    // The lines come from the text reader, joined by CR LF: a CR with no LF
    // after it stood inside its line and ends no item.
    bool AtLineEnd() const;
    void ConsumeSeparator();  // a comma, CR LF or LF
    std::string data_;
    size_t pos_ = 0;
};

// The numeric value of a settings text (see ListReader::ReadNumber).
double ListNumberValue(const std::string& text);
// That value rounded and held to 16 bits, as ReadNumber gives it.
int16_t ListNumber16(const std::string& text);
// Whether the whole text is a number (nothing after it that is ignored).
bool IsWholeListNumber(const std::string& text);
