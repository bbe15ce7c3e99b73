#include "os/config_file.h"

#include <memory>
#include <string_view>

#include "core/byte_order_mark.h"
#include "core/door_error.h"

namespace {

// The one configuration file of the run; closed at the latest when the
// process ends.
std::unique_ptr<pc::TextFile> gConfig;
bool gAtFirstLine = false;

}  // namespace

void OpenConfigFile(const std::string& path) {
    CloseConfigFile();
    gConfig = std::make_unique<pc::TextFile>(path);
    gAtFirstLine = true;
}

pc::TextFile* ConfigFile() { return gConfig.get(); }

bool ReadConfigLine(std::string& line) {
    line.clear();
    if (!gConfig) throw DoorFault{err::kBadFileNumber};
    if (!gConfig->NextLine(line)) return false;
    if (gAtFirstLine) line = std::string(text::WithoutByteOrderMark(line));
    gAtFirstLine = false;
    return true;
}

void CloseConfigFile() { gConfig.reset(); }
