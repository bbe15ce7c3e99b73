// A piece of work run as another user, for root checking what a board's own
// user may do: in a child that takes that user's uid, primary group and the
// groups /etc/group lists the user in (read from the files themselves: a
// static door cannot load the name services), so every access check in it
// is that user's.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace pc {

// The user's name in /etc/passwd; empty when it has none there.
std::string UserName(uid_t uid);

// gid and the groups whose member list in groupFile names the user.
std::vector<gid_t> GroupsOf(const std::string& name, gid_t gid, const char* groupFile = "/etc/group");

// Runs work in a child and returns the exit status it gives; standard output
// is flushed before and in the child, so what the child printed reaches a
// pipe or a file too. -1 when it cannot, with problem saying why.
int RunInChild(const std::function<int()>& work, std::string& problem);

// Runs work in a child as uid and gid and returns the exit status it gives
// (standard output is flushed before and in the child). -1 when it cannot,
// with problem saying why; work has then not run.
int RunAsUser(uid_t uid, gid_t gid, const std::function<int()>& work, std::string& problem);

}  // namespace pc
