/*
 * Words one-line activity records and appends them to a log chosen by node number. Both Write
 * functions return at once when logOn is 0; otherwise they build the text with ActivityMessage or
 * NotKeptMessage and pass it to AppendActivity. That function takes the directory and node from
 * the global door context, so the context must be filled in before a line is logged.
 */
#include "app/activity_log.h"

#include <cctype>
#include <cstdio>

#include "core/door_context.h"
#include "core/door_error.h"
#include "os/clock.h"
#include "os/files.h"

std::string ActivityLogPath(const std::string& genDirectory, int16_t nodeNumber) {
    // The node number is not padded: node 5 gives ACTIVITY.005 and node 12 gives ACTIVITY.0012.
    return pc::PathInDirectory(genDirectory, "ACTIVITY.00" + std::to_string(nodeNumber));
}

std::string ActivityMessage(int16_t action, const std::string& ratioText,
                            const std::string& levelName, int32_t level) {
    if (action == kLogExecuted) {
        pc::WallTime t = pc::CurrentClock().Now();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02d:%02d on %02d-%02d-%02d", t.hour, t.minute,
                      t.month, t.day, t.year % 100);
        return "POSTRIX [" + ratioText + "] executed at " + stamp;
    }
    // Any action but kLogReduced reads as increased, so kLogExcellent and kLogNormal share one
    // wording.
    std::string verb = action == kLogReduced ? "reduced" : "increased";
    return "Users access level has been " + verb + " to " + levelName + " (" +
           std::to_string(level) + ")";
}

std::string NotKeptMessage(int16_t action, const std::string& levelName, int32_t level,
                           const std::string& notWritten) {
    const std::string verb = action == kLogReduced ? "reduced" : "increased";
    return "Users access level unchanged: it was to be " + verb + " to " + levelName + " (" +
           std::to_string(level) + "), but " + notWritten + " (see JAMBEX.ERR)";
}

namespace {

void AppendActivity(const std::string& message) {
    // A board that hands over its DOS directory ("C:\PCB\GEN\") names no
    // directory here; taken literally it would put a file of that name in
    // the current directory.
    const std::string& dir = door.genDirectory;
    // std::isalpha needs a value in the unsigned char range; a plain char above 0x7F could be
    // negative and make the call undefined.
    const bool driveLetter = dir.size() >= 2 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':';
    if (driveLetter || dir.find('\\') != std::string::npos) throw DoorFault{err::kBadFileName};
    std::string path = pc::ResolvePath(ActivityLogPath(door.genDirectory, door.nodeNumber));
    pc::AppendLine(path, "      # " + message + " \r\n");
}

}  // namespace

void WriteActivityLine(int16_t action, int16_t logOn, const std::string& ratioText,
                       const std::string& levelName, int32_t level) {
    if (logOn == 0) return;
    AppendActivity(ActivityMessage(action, ratioText, levelName, level));
}

void WriteNotKeptLine(int16_t action, int16_t logOn, const std::string& levelName, int32_t level,
                      const std::string& notWritten) {
    if (logOn == 0) return;
    AppendActivity(NotKeptMessage(action, levelName, level, notWritten));
}
