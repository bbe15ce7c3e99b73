#include "os/end_trace.h"

#include <syslog.h>

#include "core/door_error.h"
#include "os/clock.h"
#include "os/dry_run.h"
#include "os/files.h"

namespace {

constexpr const char* kErrorLog = "JAMBEX.ERR";

std::string Padded(int v, size_t width) {
    std::string s = std::to_string(v);
    return s.size() < width ? std::string(width - s.size(), '0') + s : s;
}

std::string OneLine(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return s;
}

// " ON MM-DD-YYYY AT HH:MM:SS" for the wall clock now.
std::string TraceStamp() {
    pc::WallTime t = pc::CurrentClock().Now();
    return " ON " + Padded(t.month, 2) + "-" + Padded(t.day, 2) + "-" + Padded(t.year, 4) + " AT " +
           Padded(t.hour, 2) + ":" + Padded(t.minute, 2) + ":" + Padded(t.second, 2);
}

}  // namespace

std::string Quoted(const std::string& what) { return "\"" + OneLine(what) + "\""; }

void SyslogEnd(const std::string& what) {
    if (pc::DryRun* run = pc::DryRunInForce()) {
        run->traces.push_back(OneLine(what));
        return;
    }
    // No LOG_CONS or LOG_PERROR: with the caller on the standard
    // descriptors, nothing may be written there.
    openlog("postrix", LOG_PID, LOG_USER);
    syslog(LOG_USER | LOG_ERR, "%s", OneLine(what).c_str());
    closelog();
}

void AppendErrorLog(const std::string& text) {
    if (pc::DryRunInForce()) return;  // a dry run writes no file
    try {
        pc::AppendLine(kErrorLog, "Jambex: " + OneLine(text) + TraceStamp() + "\r\n");
    } catch (const DoorFault&) {
        // the system log or the screen has said it, or it was only a note;
        // the end or the call goes on regardless
    }
}

void TraceEnd(const std::string& what) {
    SyslogEnd(what);  // a dry run keeps it there
    AppendErrorLog(what);
}
