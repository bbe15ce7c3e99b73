#include "framework/watch_status.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "core/door_context.h"
#include "core/saturate.h"
#include "core/door_error.h"
#include "dropfiles/drop_file_items.h"
#include "framework/framework_state.h"
#include "os/clock.h"
#include "os/end_trace.h"
#include "os/files.h"
#include "screen/sysop_console.h"
#include "screen/video_screen.h"
#include "core/text_rules.h"
#include "watch/watch_server.h"
#include "watch/watch_wire.h"

namespace {

constexpr uint8_t kBar = 0x70;

std::string& Activity() { return Framework().activity; }

void Note(const std::string& text) { AppendErrorLog(text); }

pc::WatchStatus Status() {
    pc::WatchStatus s;
    s.callerName = door.fullName;
    s.securityLevel = SaturateToInt16(door.securityLevel);
    s.minutesLeft = door.minutesLeft;
    s.minutesInDoor = door.minutesInDoor;
    s.activity = Activity();
    return s;
}

// The node as the board gave it: a number too large for the door's own
// field is still the board's node. False for what cannot be a node.
bool BoardNode(uint32_t& node, std::string& shown) {
    if (const std::optional<std::string> asWritten = UnfitNodeText()) {
        shown = text::Trim(*asWritten);
        return pc::ParseWatchNode(shown, node);
    }
    shown = std::to_string(door.nodeNumber);
    if (door.nodeNumber < 0) return false;
    node = static_cast<uint32_t>(door.nodeNumber);
    return true;
}

// The directory of the configuration, as one path for every door of that
// board whichever way the board names it; empty without one.
std::string BoardDirectory() {
    const std::string config = text::Trim(door.commandLine);
    if (config.empty()) return "";
    try {
        const std::string directory = pc::DirectoryOf(pc::ResolvePath(config));
        char* real = realpath(directory.c_str(), nullptr);
        if (real == nullptr) return directory;
        std::string out = real;
        std::free(real);
        return out;
    } catch (const DoorFault&) {
        return "";
    }
}

}  // namespace

void StartWatching() {
    const char* off = std::getenv("POSTRIX_NO_WATCH");
    if (off != nullptr && std::strcmp(off, "1") == 0) return;
    pc::SetWatchStatusSource(&Status);
    pc::SetWatchNoticeSink(&Note);
    pc::WatchIdentity identity;
    std::string shown;
    if (!BoardNode(identity.node, shown)) {
        Note("watch: node " + pc::wire::PrintableText(shown) + " cannot be watched: not a node number");
        return;
    }
    std::string problem;
    const char* group = std::getenv("POSTRIX_WATCH_GROUP");
    if (group != nullptr && !pc::ResolveWatchGroup(group, identity.group, problem)) {
        Note("watch: POSTRIX_WATCH_GROUP: " + pc::wire::PrintableText(problem) + "; watched by this user only");
        problem.clear();
    }
    identity.boardName = text::Trim(door.bbsName);
    identity.boardDirectory = BoardDirectory();
    std::string passedOver, notice;
    bool open = pc::WatchOpen(identity, problem, passedOver, notice);
    if (!open && identity.group.set) {
        // A group the door cannot open its directory to still leaves the call watched by its own user.
        Note("watch: node " + shown + " not open to group " + std::to_string(identity.group.gid) + ": " + problem);
        identity.group = pc::WatchGroup{};
        problem.clear();
        passedOver.clear();
        open = pc::WatchOpen(identity, problem, passedOver, notice);
    }
    if (!notice.empty()) Note("watch: node " + shown + ": " + notice);
    if (!open) {
        Note("watch: no socket for node " + shown + ": " + problem);
    } else if (!passedOver.empty()) {
        Note("watch: node " + shown + " passed over " + passedOver);
    }
}

void StopWatching() { pc::WatchClose(); }

const std::string& CurrentActivity() { return Activity(); }
void SetActivity(const char* activity) { Activity() = activity; }

ActivityScope::ActivityScope(const char* activity) : previous_(Activity()) { Activity() = activity; }
ActivityScope::~ActivityScope() { Activity() = previous_; }

void ShellOnlyAtConsole() {
    // On the bar row that every terminal size shows (on 80 x 24 the second
    // one while the help lines are up); the next status refresh draws it back.
    static constexpr char kText[] = " The shell is only available at the sysop's console";
    const int row = pc::HelpLinesShown() ? pc::kScreenRows : pc::kScreenRows - 1;
    for (int col = 1; col <= pc::kScreenCols; ++col) {
        const size_t i = static_cast<size_t>(col - 1);
        const char ch = i < sizeof kText - 1 ? kText[i] : ' ';
        pc::Screen().At(row, col) = pc::Cell{static_cast<uint8_t>(ch), kBar};
    }
}
