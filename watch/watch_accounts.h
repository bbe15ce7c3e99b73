// User and group names for watching, read from /etc/passwd and /etc/group
// themselves: a static door cannot load the name services. A number is
// taken as it is.
#pragma once

#include <sys/types.h>

#include <string>

namespace pc {

bool LookUpUser(const std::string& text, uid_t& uid);
bool LookUpGroup(const std::string& text, gid_t& gid);

}  // namespace pc
