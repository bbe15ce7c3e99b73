// Talisman: users.sqlite3 as Envy's (the level the 'seclevel' attribute;
// an older Talisman reads 'sec_level' instead, and a record it made has no
// 'seclevel' row); the posts and calls are kept per call in
// call_log.sqlite3, keyed by the exact username, the tally every posting
// path of the board raises. The board keeps the level for the session.
#include "userbase/board_kinds.h"
#include "userbase/details_table.h"

namespace ub {

namespace {

constexpr const char* kOlderLevel = "sec_level";

// A record with no 'seclevel' row but the older 'sec_level': the board that
// made it reads that one, so that is the field a change writes.
void FindOlderLevel(SqlDatabase& db, const CallerKeys& keys, BaseCaller& c) {
    if (c.level) {
        c.field += " (the board reads 'seclevel')";
        return;
    }
    SqlStatement q(db, "SELECT value FROM details WHERE uid = ?1 AND attrib = ?2 ORDER BY rowid LIMIT 1");
    q.Bind(1, keys.number).Bind(2, std::string(kOlderLevel));
    const std::optional<std::string> older = FirstText(q);
    if (!older) {
        c.field += " (the board reads 'seclevel'; there is no row yet)";
        return;
    }
    c.level = NumberText(*older);
    c.oldValue = "'" + *older + "'";
    c.levelAttribute = kOlderLevel;
    c.field = c.file + " details(uid " + std::to_string(keys.number) +
              ", attrib 'sec_level').value (the board reads 'sec_level': an older Talisman's record, "
              "no 'seclevel' row)";
}

}  // namespace

std::string WriteTalisman(const UserBaseSetting& s, const BaseCaller& caller, const CallerKeys& keys, int64_t level,
                          const std::string& levelName) {
    if (caller.levelAttribute != kOlderLevel) return WriteSecLevelAttribute(s, caller, keys, level, levelName);
    try {
        SqlDatabase db(caller.file, SqlDatabase::Mode::kReadWrite);
        db.Run("BEGIN IMMEDIATE");
        const std::optional<std::string> name = UserName(db, keys.number);
        if (!name) return "the row in users has gone";
        if (!NameMatches(*name, keys)) return MismatchText(*name);
        SqlStatement update(db, kUpdateLevelsSql);
        update.Bind(1, std::to_string(level)).Bind(2, keys.number).Bind(3, std::string(kOlderLevel)).Done();
        if (db.Changes() == 0) return "the 'sec_level' row has gone";
        db.Run("COMMIT");
    } catch (const SqlError& e) {
        return e.what;
    }
    return {};
}

BaseCaller FindTalisman(const UserBaseSetting& s, const CallerKeys& keys) {
    BaseCaller c;
    c.file = s.directory + "/users.sqlite3";
    const std::string callLog = s.directory + "/call_log.sqlite3";
    try {
        {
            SqlDatabase db(c.file, SqlDatabase::Mode::kReadOnly);
            FindDetailsUser(db, keys, c);
            if (c.found) FindOlderLevel(db, keys, c);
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
