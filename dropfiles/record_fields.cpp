/*
 * Reads and writes integers and texts at byte offsets of a record image held in memory. Each Put
 * does two things: it changes the edit's image and adds the field's extent to the edit's list.
 * WriteChanged then hands over the image as read, the image as edited and that list, so a byte
 * altered without a Put is not named in it.
 */
#include "dropfiles/record_fields.h"

#include <algorithm>
#include <cstring>

#include "core/little_endian.h"

namespace rec {

// The field must lie wholly inside the record: neither subspan nor the index operators used in
// these functions check the offset.
int16_t Get16(Bytes record, size_t offset) {
    return static_cast<int16_t>(le::U16(record.subspan(offset, 2).data()));
}

int32_t Get32(Bytes record, size_t offset) {
    return static_cast<int32_t>(le::U32(record.subspan(offset, 4).data()));
}

uint8_t GetByte(Bytes record, size_t offset) { return record[offset]; }

std::string GetText(Bytes record, size_t offset, size_t width) {
    const auto field = record.subspan(offset, width);
    return std::string(field.begin(), field.end());
}

void Put16(Edit& edit, size_t offset, int16_t value) {
    le::PutU16(edit.record.subspan(offset, 2).data(), static_cast<uint16_t>(value));
    edit.fields.push_back({offset, 2});
}

void Put32(Edit& edit, size_t offset, int32_t value) {
    le::PutU32(edit.record.subspan(offset, 4).data(), static_cast<uint32_t>(value));
    edit.fields.push_back({offset, 4});
}

void PutByte(Edit& edit, size_t offset, uint8_t value) {
    edit.record[offset] = value;
    edit.fields.push_back({offset, 1});
}

// With width 4, "AB" is stored as "AB" and two blanks, and "ABCDE" as "ABCD". Old bytes of the
// field never survive a shorter text.
void PutText(Edit& edit, size_t offset, size_t width, std::string_view text) {
    for (size_t i = 0; i < width; ++i)
        edit.record[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{' '};
    edit.fields.push_back({offset, width});
}

bool WriteChanged(const Edit& edit, const std::string& path, int64_t offset, pc::Extent name) {
    return pc::WriteChangedFields(path, offset, View(edit.asRead), View(edit.record), edit.fields, name);
}

// 40000 becomes -25536 and 70000 becomes 4464; nothing is clamped.
int16_t Low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)); }

// The comparison is exact, so "-1" with a blank on either side counts as off.
int16_t SwitchValue(std::string_view text) { return text == "-1" ? int16_t{-1} : int16_t{0}; }

std::string SwitchText(int16_t value) { return value == -1 ? "-1" : " 0"; }

void Load(MutableBytes record, std::string_view bytes) {
    std::memcpy(record.data(), bytes.data(), std::min(record.size(), bytes.size()));
}

// No copy is made: the view is good only while the record's storage lives, and it shows later
// changes.
std::string_view View(Bytes record) {
    return {reinterpret_cast<const char*>(record.data()), record.size()};
}

}  // namespace rec
