// A dry run reads a board's database from a private copy: the copy is
// bounded, so a log or database grown past any board's size fills no
// temporary directory and keeps the check waiting on nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>

#include "os/dry_run.h"
#include "support/temp_dir.h"
#include "userbase/sqlite_db.h"

namespace {

void Exec(sqlite3* db, const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

// users.sqlite3 in WAL mode with its log there, as while the board runs.
sqlite3* LiveWalBase(const TempDir& dir) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(dir.File("users.sqlite3").c_str(), &db), SQLITE_OK);
    Exec(db, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0");
    Exec(db, "CREATE TABLE users(id INTEGER PRIMARY KEY, username TEXT); INSERT INTO users VALUES (5, 'John Caller')");
    return db;
}

TEST(SqlitePrivateCopy, ADryRunReadsASmallBaseAndRefusesToCopyAHugeOne) {
    TempDir dir;
    sqlite3* live = LiveWalBase(dir);
    {
        pc::DryRun run;
        ub::SqlDatabase db(dir.File("users.sqlite3"), ub::SqlDatabase::Mode::kReadOnly);
        ub::SqlStatement s(db, "SELECT username FROM users WHERE id = 5");
        EXPECT_EQ(ub::FirstText(s).value_or(""), "John Caller");
    }
    for (const char* grown : {"users.sqlite3-wal", "users.sqlite3"}) {
        // Sparse: nothing is written to make it, only a copy would fill a disk.
        ASSERT_EQ(::truncate(dir.File(grown).c_str(), off_t{3} << 30), 0);
        pc::DryRun run;
        try {
            ub::SqlDatabase db(dir.File("users.sqlite3"), ub::SqlDatabase::Mode::kReadOnly);
            ADD_FAILURE() << grown << ": a 3 GiB file was copied";
        } catch (const ub::SqlError& e) {
            EXPECT_NE(e.what.find("cannot make a private copy"), std::string::npos) << e.what;
            EXPECT_NE(e.what.find(std::string(grown) + " holds more than"), std::string::npos) << e.what;
        }
    }
    sqlite3_close(live);
}

}  // namespace
