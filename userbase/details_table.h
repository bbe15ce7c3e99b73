// The user tables Envy and Talisman share in users.sqlite3: users(id,
// username, ...) and details(uid, attrib, value), which has no unique key,
// so an attribute may stand in several rows; the boards read the first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "userbase/sqlite_db.h"
#include "userbase/user_base.h"

namespace ub {

std::optional<std::string> UserName(SqlDatabase& db, int64_t uid);
std::optional<std::string> Attribute(SqlDatabase& db, int64_t uid, const std::string& attrib);

// The row of users with the drop file's number, checked by name; fills
// file, number, name, problem, found, and the seclevel attribute.
void FindDetailsUser(SqlDatabase& db, const CallerKeys& keys, BaseCaller& c);

// A number held as text; 0 when it is none.
int64_t NumberText(const std::string& text);

}  // namespace ub
