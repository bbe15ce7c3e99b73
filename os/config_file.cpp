#include "os/config_file.h"

#include <memory>
#include <string_view>

#include "core/byte_order_mark.h"
#include "core/door_error.h"
#include "os/os_state.h"

// The one configuration file of the run is the floor's (Os().config);
// closed at the latest when the process ends.

void OpenConfigFile(const std::string& path) {
    CloseConfigFile();
    pc::Os().config = std::make_unique<pc::TextFile>(path);
    pc::Os().configAtFirstLine = true;
}

pc::TextFile* ConfigFile() { return pc::Os().config.get(); }

bool ReadConfigLine(std::string& line) {
    pc::OsState& os = pc::Os();
    line.clear();
    if (!os.config) throw DoorFault{err::kBadFileNumber};
    if (!os.config->NextLine(line)) return false;
    if (os.configAtFirstLine) line = std::string(text::WithoutByteOrderMark(line));
    os.configAtFirstLine = false;
    return true;
}

void CloseConfigFile() { pc::Os().config.reset(); }
