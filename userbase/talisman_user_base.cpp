// Talisman: users.sqlite3 as Envy's (the level the 'seclevel' attribute);
// the posts and calls are kept per call in call_log.sqlite3, keyed by the
// exact username. The board keeps the level for the whole session.
#include "userbase/board_kinds.h"
#include "userbase/details_table.h"

namespace ub {

BaseCaller FindTalisman(const UserBaseSetting& s, const CallerKeys& keys) {
    BaseCaller c;
    c.file = s.directory + "/users.sqlite3";
    const std::string callLog = s.directory + "/call_log.sqlite3";
    try {
        {
            SqlDatabase db(c.file, SqlDatabase::Mode::kReadOnly);
            FindDetailsUser(db, keys, c);
        }
        if (!c.found) return c;
        SqlDatabase log(callLog, SqlDatabase::Mode::kReadOnly);
        SqlStatement q(log, "SELECT COALESCE(SUM(msgpost), 0), COUNT(*) FROM calllog WHERE username = ?1");
        q.Bind(1, c.name);
        if (q.Step()) {
            c.posts = q.Number(0);
            c.logons = q.Number(1);
        }
        c.countsFromBase = true;
        c.postsFrom = callLog + " SUM(msgpost) for \"" + c.name + "\"";
        c.logonsFrom = callLog + " COUNT(*) for \"" + c.name + "\"";
    } catch (const SqlError& e) {
        c.found = false;
        if (!e.file.empty()) c.file = e.file;
        c.problem = e.what;
    }
    return c;
}

}  // namespace ub
