#include "watch/watch_list.h"

#include <algorithm>
#include <cstring>

#include "os/run_as_user.h"

namespace pc {

namespace {

// The node as --attach takes it: with its board when the number alone names more than one door.
std::string NodeText(const RunningDoor& d, const std::vector<RunningDoor>& all) {
    const auto same = std::count_if(all.begin(), all.end(), [&](const RunningDoor& o) { return o.node == d.node; });
    std::string text = std::to_string(d.node);
    if (same > 1 && d.hello.hasBoard) text += "@" + BoardTagText(d.hello.boardTag);
    return text;
}

// The list fits a terminal of 80 columns: a text longer than its column is cut.
constexpr size_t kListWidth = 80;
// A path and what is wrong with it: a directory's name is 255 bytes at most.
constexpr size_t kMaxPlaceText = 512;

std::string Cut(std::string text, size_t width) {
    if (text.size() > width) text.resize(width);
    return text;
}

std::string BoardLine(const RunningDoor& d) {
    if (!d.answering) return "";
    if (!d.hello.hasBoard) return "Board not told (a door of an older version)";
    // A long name gives way to the tag, which --attach NODE@TAG takes.
    const std::string tag = " (" + BoardTagText(d.hello.boardTag) + ")";
    std::string name = wire::PrintableText(d.hello.boardName);
    const size_t nameRoom = kListWidth > 6 + tag.size() ? kListWidth - 6 - tag.size() : 0;
    if (name.size() > nameRoom) name = nameRoom > 3 ? name.substr(0, nameRoom - 3) + "..." : "";
    std::string line = "Board " + name + tag;
    if (!d.hello.boardDirectory.empty()) {
        // Cut at the left: the end of a path tells boards apart.
        std::string dir = wire::PrintableText(std::string_view(d.hello.boardDirectory).substr(
            d.hello.boardDirectory.size() > wire::kMaxText ? d.hello.boardDirectory.size() - wire::kMaxText : 0));
        const size_t room = line.size() + 4 < kListWidth ? kListWidth - line.size() - 4 : 0;
        if (dir.size() > room) dir = room > 3 ? "..." + dir.substr(dir.size() - (room - 3)) : "";
        if (!dir.empty()) line += " in " + dir;
    }
    return line;
}

}  // namespace

void PrintDoorList(const std::vector<RunningDoor>& doors, FILE* out) {
    // Node, PID, Caller, Sec, Left, In door, Doing, Viewers: 79 columns, the
    // caller's name giving way to a node with its board.
    constexpr int kNodeWidth = 5, kCallerWidth = 25, kDoingWidth = 12;
    std::string board = "\x01";
    for (const RunningDoor& d : doors) {
        const std::string line = BoardLine(d);
        if (d.answering && line != board) {
            std::fprintf(out, "%s\n", Cut(line, kListWidth).c_str());
            std::fprintf(out, "%-5s %-7s %-25s %5s %4s %7s %-12s %s\n", "Node", "PID", "Caller", "Sec", "Left",
                         "In door", "Doing", "Viewers");
            board = line;
        }
        const std::string node = NodeText(d, doors);
        if (!d.answering) continue;
        const int over = std::max(0, static_cast<int>(node.size()) - kNodeWidth);
        const int callerWidth = std::max(8, kCallerWidth - over);
        std::fprintf(out, "%-5s %-7u %-*s %5d %4d %7d %-12s %u\n", node.c_str(), d.hello.pid, callerWidth,
                     Cut(wire::PrintableText(d.hello.callerName), static_cast<size_t>(callerWidth)).c_str(),
                     d.hello.securityLevel, d.hello.minutesLeft, d.hello.minutesInDoor,
                     Cut(wire::PrintableText(d.hello.activity), kDoingWidth).c_str(), d.hello.viewers);
    }
    bool heading = false;
    for (const RunningDoor& d : doors) {
        if (d.answering) continue;
        if (!heading) std::fprintf(out, "Not answering (stopped, or busy past %lld ms):\n", static_cast<long long>(kHelloWait.count()));
        heading = true;
        const std::string pid = d.pid > 0 ? std::to_string(d.pid) : "?";
        char start[64];
        std::snprintf(start, sizeof start, "%-5s %-8s ", NodeText(d, doors).c_str(), pid.c_str());
        // Cut at the left: the end of a path tells sockets apart. Any local
        // user names the random places in /tmp: the name is shown as text.
        std::string path = wire::PrintableText(d.path, kMaxPlaceText);
        const size_t room = kListWidth > std::strlen(start) + 3 ? kListWidth - std::strlen(start) : 0;
        if (path.size() > room) path = room > 3 ? "..." + path.substr(path.size() - (room - 3)) : "";
        std::fprintf(out, "%s%s\n", start, path.c_str());
    }
}

namespace {

// Where the doors were looked for, for a listing that found none.
void PrintLookedIn(const FoundDoors& found, FILE* out) {
    std::string places;
    for (const std::string& p : found.places.lookedIn)
        places += (places.empty() ? "" : ", ") + wire::PrintableText(p, kMaxPlaceText);
    std::fprintf(out, "Looked in %s.\n", places.c_str());
    // Named by whoever made the place: shown as text, never as the terminal's control.
    for (const std::string& p : found.places.problems)
        std::fprintf(out, "Passed over %s.\n", wire::PrintableText(p, kMaxPlaceText).c_str());
}

}  // namespace

void SayNoDoor(const FoundDoors& found, const std::string& what, const WatchTarget& target) {
    std::printf("No door is running%s.\n", what.c_str());
    PrintLookedIn(found, stdout);
    // Root's own doors are rarely the ones wanted: boards run as users of their own.
    if (target.uid != 0 || target.named) return;
    std::string others;
    for (const uid_t uid : OtherUsersWithDoors()) {
        const std::string name = wire::PrintableText(UserName(uid));
        others += (others.empty() ? "" : ", ") + (name.empty() ? "uid " + std::to_string(uid)
                                                                : name + " (uid " + std::to_string(uid) + ")");
    }
    if (others.empty())
        std::printf("That is root's own; for a board run as a user of its own: postrix --list --user USER.\n");
    else
        std::printf("Doors of other users are running: %s; watch them with --user USER (postrix --list --user USER).\n",
                    others.c_str());
}

int WatchList(const std::string& user) {
    WatchTarget target;
    if (!ResolveWatchTarget(user, target)) return 2;
    const FoundDoors found = FindRunningDoors(target);
    if (found.doors.empty()) {
        SayNoDoor(found, "", target);
        return 0;
    }
    PrintDoorList(found.doors, stdout);
    return 0;
}

}  // namespace pc
