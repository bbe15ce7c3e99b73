// `postrix --list`: the running doors of a user, one line each under the
// board it runs for; and the texts --attach shares with it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "watch/running_doors.h"

namespace pc {

// `user`: whose doors (a name or a uid); empty for this user's own. Root
// may name anyone; anyone else sees another user's doors only where they
// are open to a group of theirs. A door that does not answer is shown as
// such. None found: where it looked. Returns the exit code.
int WatchList(const std::string& user);

// The lines of the list, 80 columns wide.
void PrintDoorList(const std::vector<RunningDoor>& doors, FILE* out);
// "No door is running" (with `what` after it) and where it looked; to root
// looking for its own, whose doors it saw and how to watch them.
void SayNoDoor(const FoundDoors& found, const std::string& what, const WatchTarget& target);

}  // namespace pc
