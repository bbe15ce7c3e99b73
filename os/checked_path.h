// The link rule, walked by descriptor. Run as root, the door follows a link
// only when root owns it or its owner owns what it leads to: another user
// may make links where the board lets them write, and must not steer the
// door's reads or writes into a file of someone else's. The path is walked
// one component at a time from a held directory descriptor, each link read
// from its own descriptor and judged as it is met, and the file is then
// opened, written, renamed and synced relative to the directory the walk
// ended in: a directory on the way swapped after the check changes nothing.
#pragma once

#include <string>

#include "os/fd.h"

namespace pc {

struct CheckedPath {
    Fd dir;             // the directory holding the entry (an O_PATH descriptor)
    std::string name;   // the entry there, never a link; "." for the directory itself
    std::string path;   // the path walked, every link replaced by what it leads to
    bool viaLink = false;  // the path's last component was a link, followed
};

// Walks path (from the root when it starts with "/", else from the current
// directory). A link at the end is followed too when followEnd. False with
// refusal set when a link is not followed by the rule; false with errno set
// (refusal empty) when a directory on the way cannot be opened. What does
// not exist yet at the end is no failure: name is then a new entry.
bool WalkPath(const std::string& path, bool followEnd, CheckedPath& out, std::string& refusal);
// The same from a directory already walked (dir, shown as dirPath).
bool WalkPathIn(int dir, const std::string& dirPath, const std::string& name, bool followEnd, CheckedPath& out,
                std::string& refusal);

// WalkPath for the file layer: a link not followed is code 70 with a trace
// naming the link and the rule (the error log, the system log); a directory
// that cannot be opened is its errno's code.
CheckedPath CheckedPathTo(const std::string& path, bool followEnd = true);
CheckedPath CheckedPathIn(int dir, const std::string& dirPath, const std::string& name);

// The trace of a refusal and its fault (code 70), for path.
[[noreturn]] void RefuseLink(const std::string& path, const std::string& refusal);

}  // namespace pc
