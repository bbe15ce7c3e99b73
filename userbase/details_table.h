// The user tables Envy and Talisman share in users.sqlite3: users(id,
// username, ...) and details(uid, attrib, value), which has no unique key,
// so an attribute may stand in several rows; the boards read the first.
// The caller is read in one statement, and the level written back by the
// rows read, so the board's write lock is held for a moment whatever the
// table's size; nothing here scans what an index of the board's can find.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "userbase/sqlite_db.h"
#include "userbase/user_base.h"

namespace ub {

// The caller's name and attributes: ?1 the user's id, ?2 and ?3 the attributes.
inline constexpr const char* kCallerDetailsSql =
    "SELECT u.username, d.rowid, d.attrib, d.value FROM users AS u "
    "LEFT JOIN details AS d ON d.uid = u.id AND d.attrib IN (?2, ?3) WHERE u.id = ?1";
// One row of the level, still the caller's: ?1 the value, ?2 the rowid, ?3 the id, ?4 the attribute.
inline constexpr const char* kUpdateLevelRowSql =
    "UPDATE details SET value = ?1 WHERE rowid = ?2 AND uid = ?3 AND attrib = ?4";
// Every row of the level: ?1 the value, ?2 the id, ?3 the attribute.
inline constexpr const char* kUpdateLevelsSql = "UPDATE details SET value = ?1 WHERE uid = ?2 AND attrib = ?3";

std::optional<std::string> UserName(SqlDatabase& db, int64_t uid);

// The row of users with the drop file's number, checked by name; fills
// file, number, name, problem, found, the seclevel attribute and the rows
// it stands in, and where asked the total-calls attribute.
void FindDetailsUser(SqlDatabase& db, const CallerKeys& keys, BaseCaller& c,
                     std::optional<std::string>* totalCalls = nullptr);

// A number held as text; 0 when it is none.
int64_t NumberText(const std::string& text);

}  // namespace ub
