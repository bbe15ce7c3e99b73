/*
 * Turns a number or a name into a user or group id. Text that passes as a number is converted
 * without opening a file; other text is looked up by name. The caller's id is set only on success.
 */
#include "watch/watch_accounts.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace pc {

namespace {

bool Number(const std::string& text, unsigned long& value) {
    // Nine digits at most, so the value fits and stoul cannot throw; the digit test keeps out the
    // signs and blanks stoul would accept.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoul(text);
    return true;
}

// The third field of the line of `file` whose first field is `name`.
bool IdByName(const char* file, const std::string& name, unsigned long& id) {
    // A colon separates fields, so no first field can contain one.
    if (name.empty() || name.find(':') != std::string::npos) return false;
    FILE* f = std::fopen(file, "re");
    if (f == nullptr) return false;
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f) != nullptr) {
        const std::string_view l(line);
        const size_t first = l.find(':');
        if (first == std::string_view::npos || l.substr(0, first) != name) continue;
        const size_t second = l.find(':', first + 1);
        const size_t third = second == std::string_view::npos ? second : l.find(':', second + 1);
        if (third == std::string_view::npos) continue;
        // In "staff:x:50:ann" the colons are at 5, 7 and 10, which gives "50".
        found = Number(std::string(l.substr(second + 1, third - second - 1)), id);
    }
    std::fclose(f);
    return found;
}

}  // namespace

bool LookUpUser(const std::string& text, uid_t& uid) {
    unsigned long id = 0;
    if (!Number(text, id) && !IdByName("/etc/passwd", text, id)) return false;
    uid = static_cast<uid_t>(id);
    return true;
}

bool LookUpGroup(const std::string& text, gid_t& gid) {
    unsigned long id = 0;
    if (!Number(text, id) && !IdByName("/etc/group", text, id)) return false;
    gid = static_cast<gid_t>(id);
    return true;
}

}  // namespace pc
