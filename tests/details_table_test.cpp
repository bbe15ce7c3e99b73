// Envy's and Talisman's details table read and written as the boards keep
// it: the caller's statements find by an index where the board has one,
// and the level's write goes by rowid.
#include "userbase/details_table.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "support/temp_dir.h"

namespace {

// The plan SQLite makes for a statement, its lines joined.
std::string Plan(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &s, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    std::string plan;
    while (sqlite3_step(s) == SQLITE_ROW) plan += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 3))) + "\n";
    sqlite3_finalize(s);
    return plan;
}

void Exec(sqlite3* db, const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

struct PlanCase {
    const char* index;  // the board's own index on details, or none
    const char* sql;
    const char* mustShow;
};

TEST(DetailsTable, TheCallersStatementsUseTheBoardsIndexAndTheRowid) {
    const PlanCase cases[] = {
        {"CREATE INDEX details_uid ON details(uid)", ub::kCallerDetailsSql, "SEARCH d USING INDEX details_uid"},
        {"CREATE INDEX details_both ON details(uid, attrib)", ub::kCallerDetailsSql,
         "SEARCH d USING INDEX details_both"},
        {"", ub::kUpdateLevelRowSql, "SEARCH details USING INTEGER PRIMARY KEY"},
    };
    for (const PlanCase& c : cases) {
        TempDir dir;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dir.File("users.sqlite3").c_str(), &db), SQLITE_OK);
        Exec(db, "CREATE TABLE users(id INTEGER PRIMARY KEY, username TEXT COLLATE NOCASE UNIQUE, password TEXT, salt TEXT)");
        Exec(db, "CREATE TABLE details(uid INTEGER, attrib TEXT COLLATE NOCASE, value TEXT COLLATE NOCASE)");
        if (*c.index) Exec(db, c.index);
        const std::string plan = Plan(db, c.sql);
        EXPECT_NE(plan.find(c.mustShow), std::string::npos) << c.sql << "\n" << plan;
        EXPECT_EQ(plan.find("SCAN"), std::string::npos) << c.sql << "\n" << plan;
        sqlite3_close(db);
    }
}

}  // namespace
