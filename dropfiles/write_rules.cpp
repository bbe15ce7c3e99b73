#include "dropfiles/write_rules.h"

#include <limits>

#include "core/door_context.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "core/text_rules.h"
#include "dropfiles/drop_image.h"
#include "os/files.h"
#include "terminal/error_report.h"

std::string NumberText(int64_t value) { return std::to_string(value); }

std::string SignedNumberText(int64_t value) { return text::SignBlank(value); }

std::string FieldNumberText(dropfile::DropItem item, int64_t value) {
    // The reader stored an item too large for its field as the field's most
    // negative value; while the field still holds that, the BBS gets its own
    // text back instead of a number it never wrote.
    bool unfitMarker = value == std::numeric_limits<int16_t>::min() ||
                       value == std::numeric_limits<int32_t>::min();
    if (unfitMarker) {
        const auto& unfit = dropfile::TheDropImage().unfitItems;
        auto it = unfit.find(item);
        if (it != unfit.end()) return it->second;
    }
    return NumberText(value);
}

std::string YesNo(bool on) { return on ? "Y" : "N"; }

std::string LocalAsZero(const std::string& speed) { return speed == "LOCAL" ? "0" : speed; }

void RemoveWriteBackLeftovers() {
    // Record files are written in place, and some formats not at all.
    if (IsReplacedLineFile(door.dropFileType)) pc::RemoveStaleReplacements(door.dropFilePath);
}

std::string LineFileText(const std::vector<std::string>& lines) {
    std::string contents;
    for (const auto& line : lines) {
        // A CR or LF inside an item (a board copying control bytes of a
        // caller's text) must not become a line end: it would move every
        // later item.
        for (const char c : line) contents += c == '\r' || c == '\n' ? ' ' : c;
        contents += "\r\n";
    }
    return contents;
}

void WriteLineFile(const std::string& path, const std::vector<std::string>& lines, int16_t location) {
    if (!pc::ReplaceFile(pc::ResolvePath(path), LineFileText(lines))) NoteError(location, err::kPermissionDenied);
}
