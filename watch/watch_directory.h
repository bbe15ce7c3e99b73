// Where the sockets of watched nodes live: a private directory of this user,
// $XDG_RUNTIME_DIR/postrix/ when that names a directory, else
// /tmp/postrix-<uid>/. It is used only when it is a real directory owned by
// this user with no access for group or others; it is never repaired.
#pragma once

#include <string>

namespace pc {

// The directory's path (created with mode 0700 when `create`). Empty, with
// `problem` saying why, when it cannot be used; empty with no problem when
// it is only looked for and does not exist.
std::string WatchDirectory(bool create, std::string& problem);
// The socket of a node in that directory; empty when the path would not fit
// a socket address (it is never shortened).
std::string WatchSocketPath(const std::string& directory, int node);

}  // namespace pc
