#include "app/activity_log.h"

#include <cstdio>

#include "core/door_context.h"
#include "platform/clock.h"
#include "platform/files.h"

std::string ActivityLogPath(const std::string& genDirectory, int16_t nodeNumber) {
    return genDirectory + "ACTIVITY.00" + std::to_string(nodeNumber);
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
    std::string verb = action == kLogReduced ? "reduced" : "increased";
    return "Users access level has been " + verb + " to " + levelName + " (" +
           std::to_string(level) + ")";
}

void WriteActivityLine(int16_t action, int16_t logOn, const std::string& ratioText,
                       const std::string& levelName, int32_t level) {
    if (logOn == 0) return;
    std::string path = pc::ResolvePath(ActivityLogPath(door.genDirectory, door.nodeNumber));
    std::string line =
        "      # " + ActivityMessage(action, ratioText, levelName, level) + " \r\n";
    pc::AppendLine(path, line);
}
