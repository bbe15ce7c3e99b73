// What every part of the dry run shares: the state of one check (the
// captured writes and the warnings gathered so far) and the
// report's lines.
#pragma once

#include <string>
#include <vector>

#include "os/dry_run.h"

// The list of level names a call reads and writes, in the door's directory.
inline constexpr const char* kUserInfoFile = "userinfo.dat";

struct SetUpCheck {
    pc::DryRun run;  // the whole check: it writes nothing and waits for nothing
    std::vector<std::string> warnings;
    bool warningsShown = false;
};

// One line of the report.
void Line(const std::string& s);
// One item of a block: its name in a column, then its value.
void Item(const std::string& name, const std::string& value);
// A path as a call would resolve it, from the root, in double quotes, so the
// sysop sees which file is meant whatever the board's current directory.
std::string Full(const std::string& path);
// Whether the file at path (as a call resolves it) exists.
bool Exists(const std::string& path);

// The "Warnings:" block, once.
void ReportWarnings(SetUpCheck& c);
