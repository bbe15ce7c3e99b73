#include "userbase/details_table.h"

#include <cstdlib>

#include "userbase/board_kinds.h"

namespace ub {

namespace {

constexpr const char* kSecLevel = "seclevel";
constexpr const char* kTotalCalls = "total-calls";
// More rows of the caller's level than a board ever writes: the write goes
// by the attribute, as without remembered rows.
constexpr size_t kMostLevelRows = 16;

bool SameAttribute(const std::string& a, const char* b) {
    std::string_view x(a), y(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        const char p = x[i] >= 'A' && x[i] <= 'Z' ? static_cast<char>(x[i] - 'A' + 'a') : x[i];
        if (p != y[i]) return false;
    }
    return true;
}

// The level written where the caller's rows of it are no longer the ones
// read: every row of the attribute, or a new one when there is none.
void WriteByAttribute(SqlDatabase& db, int64_t uid, const std::string& value) {
    SqlStatement update(db, kUpdateLevelsSql);
    update.Bind(1, value).Bind(2, uid).Bind(3, std::string(kSecLevel)).Done();
    if (db.Changes() == 0) {
        SqlStatement insert(db, "INSERT INTO details (uid, attrib, value) VALUES (?1, ?2, ?3)");
        insert.Bind(1, uid).Bind(2, std::string(kSecLevel)).Bind(3, value).Done();
    }
}

}  // namespace

std::optional<std::string> UserName(SqlDatabase& db, int64_t uid) {
    SqlStatement s(db, "SELECT username FROM users WHERE id = ?1");
    s.Bind(1, uid);
    if (!s.Step()) return std::nullopt;
    // A name cut short is no board's name: it cannot be the caller's.
    return s.Text(0) + (s.Cut(0) ? "..." : "");
}

// Parsing stops at the first character that cannot belong to the number, so "12x" gives 12; a
// value beyond 64 bits becomes the nearest limit.
int64_t NumberText(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

void FindDetailsUser(SqlDatabase& db, const CallerKeys& keys, BaseCaller& c, std::optional<std::string>* totalCalls) {
    c.number = keys.number;
    c.field = c.file + " details(uid " + std::to_string(keys.number) + ", attrib 'seclevel').value";
    // The name and the attributes in one statement; of an attribute in
    // several rows the boards read the first.
    SqlStatement s(db, kCallerDetailsSql);
    s.Bind(1, keys.number).Bind(2, std::string(kSecLevel)).Bind(3, std::string(kTotalCalls));
    if (!s.Step()) {
        c.problem = "no row in users with that id";
        return;
    }
    c.name = s.Text(0) + (s.Cut(0) ? "..." : "");
    if (!NameMatches(c.name, keys)) {
        c.problem = MismatchText(c.name);
        return;
    }
    int64_t levelRow = 0, callsRow = 0;
    std::optional<std::string> level;
    bool tooMany = false;
    do {
        if (s.IsNull(1)) continue;
        const int64_t row = s.Number(1);
        const std::string attrib = s.Text(2);
        if (SameAttribute(attrib, kSecLevel)) {
            if (!level || row < levelRow) {
                level = s.Text(3);
                levelRow = row;
            }
            if (c.levelRows.size() < kMostLevelRows) c.levelRows.push_back(row);
            else tooMany = true;
        } else if (totalCalls && SameAttribute(attrib, kTotalCalls) && (!*totalCalls || row < callsRow)) {
            *totalCalls = s.Text(3);
            callsRow = row;
        }
    } while (s.Step());
    if (tooMany) c.levelRows.clear();
    if (level) {
        c.level = NumberText(*level);
        c.oldValue = "'" + *level + "'";
    } else {
        c.oldValue = "(no row)";
    }
    c.found = true;
}

std::string WriteSecLevelAttribute(const UserBaseSetting& s, const BaseCaller& caller, const CallerKeys& keys,
                                   int64_t level, const std::string& /*levelName: the board keeps none*/) {
    const std::string path = s.directory + "/users.sqlite3";
    try {
        SqlDatabase db(path, SqlDatabase::Mode::kReadWrite);
        db.Run("BEGIN IMMEDIATE");
        const std::optional<std::string> name = UserName(db, keys.number);
        if (!name) return "the row in users has gone";
        if (!NameMatches(*name, keys)) return MismatchText(*name);
        const std::string value = std::to_string(level);
        // By the rows read, each still the caller's level; where one is not,
        // or none was read, by the attribute.
        bool byRows = !caller.levelRows.empty();
        for (const int64_t row : caller.levelRows) {
            if (!byRows) break;
            SqlStatement update(db, kUpdateLevelRowSql);
            update.Bind(1, value).Bind(2, row).Bind(3, keys.number).Bind(4, std::string(kSecLevel)).Done();
            byRows = db.Changes() == 1;
        }
        if (!byRows) WriteByAttribute(db, keys.number, value);
        db.Run("COMMIT");
    } catch (const SqlError& e) {
        return e.what;
    }
    return {};
}

}  // namespace ub
