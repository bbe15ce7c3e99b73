// Files as another local user leaves them, for root's tests of the link
// rule: a path handed to that user, and a symbolic link that user owns.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

inline void OwnedBy(const std::string& path, uid_t owner) {
    ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
}

// A link at `link` to `target`, the link itself owned by `owner`.
inline void MakeOwnedLink(const std::string& target, const std::string& link, uid_t owner) {
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
    OwnedBy(link, owner);
}
