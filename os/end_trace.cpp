#include "os/end_trace.h"

#include <syslog.h>

#include <string_view>

#include "core/door_context.h"
#include "core/door_error.h"
#include "os/clock.h"
#include "os/dry_run.h"
#include "os/file_calls.h"
#include "os/files.h"

namespace {

constexpr const char* kErrorLog = "JAMBEX.ERR";

std::string Padded(int v, size_t width) {
    std::string s = std::to_string(v);
    return s.size() < width ? std::string(width - s.size(), '0') + s : s;
}

// Control bytes shown as "?": an entry is one line. In the logs C1 bytes go
// too (some terminals take them as the start of a sequence); a dry run's
// report shows them as the PC characters they are.
std::string OneLine(std::string s, bool c1 = false) {
    for (char& c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f || (c1 && b >= 0x80 && b < 0xa0)) c = '?';
    }
    return s;
}

// An entry's text as the logs take it: one line, and at most kEntryMax bytes.
// Texts the door did not write (names from drop files and bases, paths,
// lines of settings) are in it; a longer entry keeps its start (what it is
// about) and its end (why), the middle cut out.
constexpr size_t kEntryMax = 512;
constexpr size_t kEntryEnd = 120;
constexpr const char* kCut = " [...] ";

std::string Entry(const std::string& text, bool c1 = true) {
    std::string s = OneLine(text, c1);
    if (s.size() <= kEntryMax) return s;
    const size_t head = kEntryMax - kEntryEnd - std::string_view(kCut).size();
    return s.substr(0, head) + kCut + s.substr(s.size() - kEntryEnd);
}

// " ON MM-DD-YYYY AT HH:MM:SS" for the wall clock now.
std::string TraceStamp() {
    pc::WallTime t = pc::CurrentClock().Now();
    return " ON " + Padded(t.month, 2) + "-" + Padded(t.day, 2) + "-" + Padded(t.year, 4) + " AT " +
           Padded(t.hour, 2) + ":" + Padded(t.minute, 2) + ":" + Padded(t.second, 2);
}

// What the end-of-call line tells, gathered over the run.
struct CallTrace {
    bool callerKnown = false;
    int32_t levelAtEntry = 0;
    std::string ending;
};

CallTrace& Call() {
    static CallTrace call;
    return call;
}

// Which node and caller a system-log line is about, once the drop file told.
std::string CallerPrefix() {
    if (!Call().callerKnown) return {};
    return "node " + std::to_string(door.nodeNumber) + ", caller " + Quoted(door.fullName) + ": ";
}

void Syslog(int severity, const std::string& what) {
    // No LOG_CONS or LOG_PERROR: with the caller on the standard
    // descriptors, nothing may be written there.
    openlog("postrix", LOG_PID, LOG_USER);
    syslog(LOG_USER | severity, "%s", Entry(what).c_str());
    closelog();
}

}  // namespace

std::string Quoted(const std::string& what) { return "\"" + OneLine(what) + "\""; }

std::string QuotedPath(const std::string& path) { return Quoted(pc::AsConfigured(path)); }

void SyslogEnd(const std::string& what) {
    if (pc::DryRun* run = pc::DryRunInForce()) {
        run->traces.push_back(Entry(what, false));
        return;
    }
    Syslog(LOG_ERR, CallerPrefix() + what);
}

void AppendErrorLog(const std::string& text) {
    if (pc::DryRunInForce()) return;  // a dry run writes no file
    try {
        // The log's own append is no call a test's fault should strike: it
        // is how the fault is seen.
        const pc::sys::Uncounted uncounted;
        pc::AppendLine(kErrorLog, "Jambex: " + Entry(text) + TraceStamp() + "\r\n");
    } catch (const DoorFault&) {
        // the system log or the screen has said it, or it was only a note;
        // the end or the call goes on regardless
    }
}

void TraceEnd(const std::string& what) {
    SyslogEnd(what);  // a dry run keeps it there
    AppendErrorLog(what);
}

void BeginCallTrace() { Call() = CallTrace{}; }

void NoteCallStart() {
    Call().callerKnown = true;
    Call().levelAtEntry = door.securityLevel;
}

void NoteCallEnding(const std::string& how) { Call().ending = how; }

void TraceCallEnd(const std::string& about) {
    const CallTrace& c = Call();
    if (!c.callerKnown || pc::DryRunInForce()) return;
    Syslog(LOG_INFO, "end of call: node " + std::to_string(door.nodeNumber) + ", caller " + Quoted(door.fullName) +
                         ", " + about + ", level " +
                         std::to_string(c.levelAtEntry) + " -> " + std::to_string(door.securityLevel) + ", " +
                         (c.ending.empty() ? std::string("ended") : c.ending));
}
