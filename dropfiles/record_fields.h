// Fixed-layout fields of the binary drop-file records: little-endian
// integers, blank-padded texts and the "-1" / " 0" switch texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/files.h"

namespace rec {

using Bytes = std::span<const uint8_t>;
using MutableBytes = std::span<uint8_t>;

int16_t Get16(Bytes record, size_t offset);
int32_t Get32(Bytes record, size_t offset);
uint8_t GetByte(Bytes record, size_t offset);
// The bytes of the field as they are.
std::string GetText(Bytes record, size_t offset, size_t width);

// A record image being set for write-back, with the extent of every field
// put into it: the write-back writes those of them the call changed, each
// whole, and no other byte.
struct Edit {
    explicit Edit(MutableBytes image) : record(image), asRead(image.begin(), image.end()) {}
    MutableBytes record;
    std::vector<uint8_t> asRead;  // the image before any Put
    std::vector<pc::Extent> fields;
};
// Writes into the record at offset of path the fields the edit changed;
// false, with nothing written, when that record no longer lies wholly in
// the file or its name field (name) no longer holds what was read.
bool WriteChanged(const Edit& edit, const std::string& path, int64_t offset, pc::Extent name);

void Put16(Edit& edit, size_t offset, int16_t value);
void Put32(Edit& edit, size_t offset, int32_t value);
void PutByte(Edit& edit, size_t offset, uint8_t value);
// Filled from the left, blank-padded or cut to width.
void PutText(Edit& edit, size_t offset, size_t width, std::string_view text);

// The low 16 bits of a value, as the signed number a 2-byte field holds.
int16_t Low16(int32_t value);

// "-1" is on (-1); anything else is off (0).
int16_t SwitchValue(std::string_view text);
// -1 gives "-1", anything else " 0".
std::string SwitchText(int16_t value);

// Copies a file region into a record image; the sizes must match.
void Load(MutableBytes record, std::string_view bytes);
std::string_view View(Bytes record);

}  // namespace rec
