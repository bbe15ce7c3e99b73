// The trace every refusal and error end leaves, so a set-up mistake on a
// board that runs the door headless can be found afterwards: a line in the
// error log "JAMBEX.ERR" in the style of the error report's own, and the
// system log (identity "postrix", facility user). Nothing goes to standard
// output or error, which may be the caller's line.
#pragma once

#include <string>

// Appends "Jambex: " + what + " ON MM-DD-YYYY AT HH:MM:SS" to the error log
// and sends what to the system log. Control bytes in what (a path may hold
// them) are shown as "?", so a trace is always one line. Never throws.
void TraceEnd(const std::string& what);
// The system log only: for the error report, which writes its own log line,
// and for ends that must leave no file behind.
void SyslogEnd(const std::string& what);

// " ON MM-DD-YYYY AT HH:MM:SS" for the wall clock now.
std::string TraceStamp();
// what in double quotes, control bytes shown as "?".
std::string Quoted(const std::string& what);
