#include "userbase/details_table.h"

#include <cstdlib>

#include "userbase/board_kinds.h"

namespace ub {

namespace {

constexpr const char* kSecLevel = "seclevel";

}  // namespace

std::optional<std::string> UserName(SqlDatabase& db, int64_t uid) {
    SqlStatement s(db, "SELECT username FROM users WHERE id = ?1");
    s.Bind(1, uid);
    return FirstText(s);
}

std::optional<std::string> Attribute(SqlDatabase& db, int64_t uid, const std::string& attrib) {
    // The first matching row, as the boards read it.
    SqlStatement s(db, "SELECT value FROM details WHERE uid = ?1 AND attrib = ?2 ORDER BY rowid LIMIT 1");
    s.Bind(1, uid).Bind(2, attrib);
    return FirstText(s);
}

int64_t NumberText(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

void FindDetailsUser(SqlDatabase& db, const CallerKeys& keys, BaseCaller& c) {
    c.number = keys.number;
    c.field = c.file + " details(uid " + std::to_string(keys.number) + ", attrib 'seclevel').value";
    const std::optional<std::string> name = UserName(db, keys.number);
    if (!name) {
        c.problem = "no row in users with that id";
        return;
    }
    c.name = *name;
    if (!NameMatches(*name, keys)) {
        c.problem = MismatchText(*name);
        return;
    }
    if (const std::optional<std::string> level = Attribute(db, keys.number, kSecLevel)) {
        c.level = NumberText(*level);
        c.oldValue = "'" + *level + "'";
    } else {
        c.oldValue = "(no row)";
    }
    c.found = true;
}

std::string WriteSecLevelAttribute(const UserBaseSetting& s, const CallerKeys& keys, int64_t level,
        const std::string& /*levelName: the board keeps none*/) {
    const std::string path = s.directory + "/users.sqlite3";
    try {
        SqlDatabase db(path, SqlDatabase::Mode::kReadWrite);
        db.Run("BEGIN IMMEDIATE");
        const std::optional<std::string> name = UserName(db, keys.number);
        if (!name) return "the row in users has gone";
        if (!NameMatches(*name, keys)) return MismatchText(*name);
        const std::string value = std::to_string(level);
        SqlStatement update(db, "UPDATE details SET value = ?1 WHERE uid = ?2 AND attrib = ?3");
        update.Bind(1, value).Bind(2, keys.number).Bind(3, std::string(kSecLevel)).Done();
        if (db.Changes() == 0) {
            SqlStatement insert(db, "INSERT INTO details (uid, attrib, value) VALUES (?1, ?2, ?3)");
            insert.Bind(1, keys.number).Bind(2, std::string(kSecLevel)).Bind(3, value).Done();
        }
        db.Run("COMMIT");
    } catch (const SqlError& e) {
        return e.what;
    }
    return {};
}

}  // namespace ub
