#include "framework/watch_status.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/door_context.h"
#include "core/door_error.h"
#include "framework/framework_state.h"
#include "os/clock.h"
#include "os/end_trace.h"
#include "screen/sysop_console.h"
#include "screen/video_screen.h"
#include "watch/watch_server.h"

namespace {

constexpr uint8_t kBar = 0x70;

std::string& Activity() { return Framework().activity; }

void Note(const std::string& text) { AppendErrorLog(text); }

int16_t Clamped(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

pc::WatchStatus Status() {
    pc::WatchStatus s;
    s.callerName = door.fullName;
    s.securityLevel = Clamped(door.securityLevel);
    s.minutesLeft = door.minutesLeft;
    s.minutesInDoor = door.minutesInDoor;
    s.activity = Activity();
    return s;
}

}  // namespace

void StartWatching() {
    const char* off = std::getenv("POSTRIX_NO_WATCH");
    if (off != nullptr && std::strcmp(off, "1") == 0) return;
    pc::SetWatchStatusSource(&Status);
    pc::SetWatchNoticeSink(&Note);
    std::string problem;
    if (!pc::WatchOpen(door.nodeNumber, problem)) Note("watch: no socket for node " + std::to_string(door.nodeNumber) + ": " + problem);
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
