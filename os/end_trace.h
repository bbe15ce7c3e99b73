// The trace every refusal and error end leaves, so a set-up mistake on a
// board that runs the door headless can be found afterwards: a line in the
// error log "JAMBEX.ERR" in the style of the error report's own, and the
// system log (identity "postrix", facility user). Nothing goes to standard
// output or error, which may be the caller's line.
#pragma once

#include <string>

// The one writer of the error log: appends "Jambex: " + text +
// " ON MM-DD-YYYY AT HH:MM:SS" and CR LF to "JAMBEX.ERR" in the current
// directory. Control bytes in text (a path may hold them) are shown as "?",
// so an entry is always one line. A dry run writes nothing; a log that
// cannot be written is passed over. Never throws.
void AppendErrorLog(const std::string& text);

// AppendErrorLog(what), and what to the system log.
void TraceEnd(const std::string& what);
// The system log only: for the error report, which writes its own log line,
// and for ends that must leave no file behind. Once a caller is known the
// line begins with "node N, caller "NAME": ".
void SyslogEnd(const std::string& what);

// what in double quotes, control bytes shown as "?".
std::string Quoted(const std::string& what);
// A path in quotes as the sysop configured it (not upper-cased), control
// bytes shown as "?".
std::string QuotedPath(const std::string& path);

// The end-of-call line: one line in the system log at the end of every call
// whose caller the drop file named: node, caller, what the program says of
// the call (the ratio), the level at entry and at the end, and how the call
// ended. The system log's error lines of such a call name the node and the
// caller too.
void BeginCallTrace();                         // a new run: no caller known yet
void NoteCallStart();                          // the drop file is read: keeps the level at entry
void NoteCallEnding(const std::string& how);   // the last one noted is told
// The line, with `about` after the caller; nothing in a dry run or without a caller.
void TraceCallEnd(const std::string& about);
