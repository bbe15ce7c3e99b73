// Envy: users.sqlite3 holds the users and their details (the level as
// 'seclevel', the calls as 'total-calls'); the board keeps no post count,
// so the caller's posts are the messages in its JAM bases whose sender is
// the login name. The board reads the level at every check.
#include "userbase/board_kinds.h"
#include "userbase/details_table.h"
#include "userbase/jam_headers.h"

namespace ub {

BaseCaller FindEnvy(const UserBaseSetting& s, const CallerKeys& keys) {
    BaseCaller c;
    c.file = s.directory + "/users.sqlite3";
    try {
        SqlDatabase db(c.file, SqlDatabase::Mode::kReadOnly);
        std::optional<std::string> calls;
        FindDetailsUser(db, keys, c, &calls);
        if (!c.found) return c;
        c.logons = calls ? NumberText(*calls) : 0;
        c.logonsFrom = c.file + " details 'total-calls'";
    } catch (const SqlError& e) {
        c.found = false;
        c.problem = e.what;
        return c;
    }
    const JamCount jam = CountMessagesFrom(s.messageDirectory, c.name);
    // Without its message bases the caller has no count, not a count of 0.
    if (jam.unreadable) {
        c.found = false;
        c.problem = "no post count: " + jam.problem;
        return c;
    }
    c.countsFromBase = true;
    c.posts = jam.messages;
    c.postsFrom = std::to_string(jam.bases) + " JAM base(s) in \"" + s.messageDirectory + "\", sender \"" + c.name +
                  "\"" + (jam.problem.empty() ? "" : " (" + jam.problem + ")");
    return c;
}

}  // namespace ub
