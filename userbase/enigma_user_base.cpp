// ENiGMA: user.sqlite3 (WAL), users in user(id, user_name) and their
// properties in user_property(user_id, prop_name, prop_value), unique per
// user and name. It has no numeric level: the door keeps its own as two
// properties, the level's name (for the menus' PV[postrix_level,NAME]
// checks) and its number. The board loads properties at login.
// Its drop file carries the names cleaned to letters and digits, so where
// that form does not tell the record apart (another user's name cleans to
// it too, or the record's name has more than letters and digits) the real
// name, line 10, must be the record's 'real_name' property (the user name
// where it has none, as the board writes line 10).
#include "core/text_rules.h"
#include "userbase/board_kinds.h"
#include "userbase/details_table.h"

namespace ub {

namespace {

constexpr const char* kLevelName = "postrix_level";
constexpr const char* kLevelNumber = "postrix_level_number";

std::string Path(const UserBaseSetting& s) { return s.directory + "/user.sqlite3"; }

std::optional<std::string> EnigmaName(SqlDatabase& db, int64_t id) {
    SqlStatement s(db, "SELECT user_name FROM user WHERE id = ?1");
    s.Bind(1, id);
    return FirstText(s);
}

// An absent property gives no value, which differs from a property stored as an empty text;
// FindEnigma relies on this to tell "(none)" from a level.
std::optional<std::string> Property(SqlDatabase& db, int64_t id, const char* name) {
    SqlStatement s(db, "SELECT prop_value FROM user_property WHERE user_id = ?1 AND prop_name = ?2");
    s.Bind(1, id).Bind(2, std::string(name));
    return FirstText(s);
}

// Another user's name cleans to the same form.
bool NameShared(SqlDatabase& db, int64_t id, const std::string& reduced) {
    SqlStatement others(db, "SELECT user_name FROM user WHERE id != ?1");
    others.Bind(1, id);
    while (others.Step())
        if (ReducedName(others.Text(0)) == reduced) return true;
    return false;
}

// Empty when the names identify the record; otherwise why not. A name the
// cleaning changes is checked by the real name alone, so the other users
// are read only where the answer, or the reason given, needs them.
std::string NamesakeProblem(SqlDatabase& db, int64_t id, const std::string& name, const CallerKeys& keys) {
    const std::string reduced = ReducedName(name);
    const bool cleaned = reduced != text::Upper(text::Trim(name));
    std::optional<bool> shared;
    if (!cleaned) {
        shared = NameShared(db, id, reduced);
        if (!*shared) return {};
    }
    const std::string realName = Property(db, id, "real_name").value_or(name);
    if (!ReducedName(realName).empty() && ReducedName(realName) == ReducedName(keys.fullName)) return {};
    if (!shared) shared = NameShared(db, id, reduced);
    // Names of a record that may not be the caller's: shown as such, cut.
    return "its name " + text::ShownName(name) + " is written into the drop file as " + text::ShownName(reduced) +
           (*shared ? ", as another user's is" : "") + ", and the drop file's real name \"" + keys.fullName +
           "\" is not the record's " + text::ShownName(realName);
}

// Inserts the property or, when the user already has it, replaces its value in the same statement;
// excluded is the row that could not be inserted. SQLite accepts this only while a unique key
// covers exactly user_id and prop_name.
void SetProperty(SqlDatabase& db, int64_t id, const char* name, const std::string& value) {
    SqlStatement s(db,
                   "INSERT INTO user_property (user_id, prop_name, prop_value) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT (user_id, prop_name) DO UPDATE SET prop_value = excluded.prop_value");
    s.Bind(1, id).Bind(2, std::string(name)).Bind(3, value).Done();
}

}  // namespace

BaseCaller FindEnigma(const UserBaseSetting& s, const CallerKeys& keys) {
    BaseCaller c;
    c.file = Path(s);
    c.number = keys.number;
    c.field = c.file + " user_property(user_id " + std::to_string(keys.number) + ", '" + kLevelName + "', '" +
              kLevelNumber + "')";
    try {
        SqlDatabase db(c.file, SqlDatabase::Mode::kReadOnly);
        const std::optional<std::string> name = EnigmaName(db, keys.number);
        if (!name) {
            c.problem = "no row in user with that id";
            return c;
        }
        c.name = *name;
        if (!NameMatches(*name, keys, true)) {
            c.problem = MismatchText(*name);
            return c;
        }
        if (const std::string namesake = NamesakeProblem(db, keys.number, *name, keys); !namesake.empty()) {
            c.problem = namesake;
            return c;
        }
        const std::optional<std::string> posts = Property(db, keys.number, "post_count");
        const std::optional<std::string> logons = Property(db, keys.number, "login_count");
        c.countsFromBase = true;
        c.posts = posts ? NumberText(*posts) : 0;
        c.logons = logons ? NumberText(*logons) : 0;
        c.postsFrom = c.file + " user_property 'post_count'";
        c.logonsFrom = c.file + " user_property 'login_count'";
        const std::optional<std::string> levelName = Property(db, keys.number, kLevelName);
        const std::optional<std::string> level = Property(db, keys.number, kLevelNumber);
        if (level) c.level = NumberText(*level);
        c.oldValue = levelName || level ? "'" + levelName.value_or("") + "', '" + level.value_or("") + "'" : "(none)";
        c.found = true;
    } catch (const SqlError& e) {
        c.found = false;
        c.problem = e.what;
    }
    return c;
}

std::string WriteEnigma(const UserBaseSetting& s, const BaseCaller&, const CallerKeys& keys, int64_t level, const std::string& levelName) {
    try {
        SqlDatabase db(Path(s), SqlDatabase::Mode::kReadWrite);
        db.Run("BEGIN IMMEDIATE");
        const std::optional<std::string> name = EnigmaName(db, keys.number);
        if (!name) return "the row in user has gone";
        if (!NameMatches(*name, keys, true)) return MismatchText(*name);
        if (const std::string namesake = NamesakeProblem(db, keys.number, *name, keys); !namesake.empty())
            return namesake;
        SetProperty(db, keys.number, kLevelName, levelName);
        SetProperty(db, keys.number, kLevelNumber, std::to_string(level));
        db.Run("COMMIT");
    } catch (const SqlError& e) {
        return e.what;
    }
    return {};
}

}  // namespace ub
