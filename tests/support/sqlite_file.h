// Runs statements on a board's SQLite file, as the board's own tools would
// before or after a call; a statement that fails fails the test.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

inline void SqlExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}
