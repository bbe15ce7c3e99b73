// postrix --setup on the real binary, for each board on a directory laid out
// as that board lays itself out (its configuration files, its user base,
// DOOR.SYS where and as it writes it for node 1): the door directory it
// writes passes the door's own check, the board's files are left as they
// were, and the setup refuses a directory that is not that board or a door
// directory it did not make, leaving nothing behind. A second run keeps
// what the sysop edited.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/jam_base.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
constexpr auto npos = std::string::npos;

// How one finished run of the program ended. The status starts at -1, which is none of the values
// the tests expect (0, 1 and 3), so an Outcome that was never filled in cannot pass for a result.
struct Outcome {
    int status = -1;
    std::string out;
};

// Runs the program to its end with the caller's side on pipes and blocks the test meanwhile. With
// no workDir given it starts in the test directory, which is why the tests can pass "bbs" and
// "door" as relative paths and still compare the output with absolute ones.
Outcome Postrix(const TempDir& dir, const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
            const std::string& workDir = "") {
    DoorOptions options{args, workDir.empty() ? dir.path() : workDir, env, CallerLine::kPipes};
    DoorProcess p(options);
    Outcome r;
    // The wait comes before the output is fetched, so that r.out is the text of the whole run and
    // not of its beginning.
    r.status = p.Wait(60s);
    r.out = p.CallerOutput();
    return r;
}

// Every entry under root with its bytes (or link target), but those under
// the paths in `skip`: what the setup must leave as it was.
std::map<std::string, std::string> Snapshot(const std::string& root, const std::vector<std::string>& skip = {}) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        bool skipped = false;
        // A path is skipped when it is the named one or lies beneath it. The added slash keeps a
        // neighbour in the comparison: skipping bbs/doors/postrix leaves bbs/doors/postrix2 in.
        for (const std::string& s : skip) skipped = skipped || path == s || path.rfind(s + "/", 0) == 0;
        if (skipped) {
            // The entries beneath would be skipped by their prefix anyway; this saves walking
            // through them.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        // lstat looks at the entry itself, so a link is recorded as a link and not as the file it
        // leads to.
        struct stat st {};
        ::lstat(path.c_str(), &st);
        // The mode holds the file type and the permission bits, so a chmod, or a directory in
        // place of a file, counts as a change even when the bytes are equal. Owner and times are
        // not recorded.
        std::string entry = std::to_string(st.st_mode) + " ";
        // Contents are read from regular files alone: opening a FIFO here would wait for a writer.
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            entry += std::string(std::istreambuf_iterator<char>(in), {});
        }
        // Names relative to the root make the keys of two snapshots comparable and keep the report
        // of Changed short.
        out[fs::relative(path, root).string()] = entry;
    }
    return out;
}

// The entries that differ between two snapshots, by name.
std::string Changed(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    // An empty result means that the snapshots are equal, so the tests compare with "" and a
    // failure prints the culprits. Before {a: 1, b: 2} and after {b: 3, c: 4} give " removed a
    // changed b added c".
    std::string out;
    for (const auto& [name, entry] : before) {
        const auto it = after.find(name);
        if (it == after.end()) out += " removed " + name;
        else if (it->second != entry) out += " changed " + name;
    }
    // The first pass goes by the old names and cannot see new ones; this one adds those.
    for (const auto& [name, entry] : after)
        if (!before.count(name)) out += " added " + name;
    return out;
}

// Splits at LF and drops one CR before it, so files with either line end compare alike. Empty
// lines are kept, since the configuration is addressed by line number, but a final line end starts
// no further line: "a\r\n\nb" gives "a", "", "b", and "a\n" gives just "a".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == npos) end = text.size();
        std::string l = text.substr(at, end - at);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
        // After a last line without LF this lands one past the end, which the loop's condition
        // takes as finished.
        at = end + 1;
    }
    return lines;
}

// Reads a file of the source tree's examples byte for byte, for comparison with what the setup
// installed. A file that cannot be opened gives an empty string and no failure of its own.
std::string Shipped(const std::string& path) {
    std::ifstream in(std::string(POSTRIX_SOURCE_DIR) + "/examples/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ShippedTitle() { return Shipped("board/title.scr"); }

// ---- the boards' own stores ----

struct Db {
    // An SQLite connection held for one scope. A copy would close the same handle twice, so it is
    // used as a local variable; the builders' connections are thus closed before the program under
    // test opens the same files.
    sqlite3* db = nullptr;
    // SQLite creates a missing database file but not its directories, so those come first.
    // Failures are reported with ADD_FAILURE because the fatal ASSERT macros return from the
    // function, which a constructor does not allow.
    explicit Db(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) ADD_FAILURE() << "open " << path;
    }
    // A handle from a failed open has to be closed as well, so this does not depend on how the
    // constructor fared.
    ~Db() { sqlite3_close(db); }
    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) ADD_FAILURE() << sql << ": " << err;
        // SQLite allocates the message, so it is released through SQLite; on success err is still
        // null, which sqlite3_free accepts.
        sqlite3_free(err);
    }
};

// The drop file's caller (board::DoorSysLines): user 5, JOHN CALLER, alias
// JOHNNY, level 20, 40 calls.
constexpr int kUser = 5;

// The user store that the Envy and Talisman layouts share: attributes are rows of text, the
// caller's level being "20". Envy also keeps the number of calls here; Talisman's layout passes
// false and supplies the calls as rows of its call log.
void DetailsDb(const std::string& path, bool totalCalls) {
    Db db(path);
    // NOCASE lets the drop file's JOHN CALLER match "John Caller" in a comparison on this column.
    db.Exec("CREATE TABLE users(id INTEGER PRIMARY KEY, username TEXT COLLATE NOCASE UNIQUE, password TEXT, salt TEXT)");
    db.Exec("CREATE TABLE details(uid INTEGER, attrib TEXT COLLATE NOCASE, value TEXT COLLATE NOCASE)");
    db.Exec("INSERT INTO users VALUES (1, 'Sam Sysop', 'p', 's'), (5, 'John Caller', 'p', 's')");
    db.Exec("INSERT INTO details VALUES (1, 'seclevel', '99'), (5, 'seclevel', '20')");
    if (totalCalls) db.Exec("INSERT INTO details VALUES (5, 'total-calls', '40')");
}

// A fixed-size field: one length byte, the text, then zeros. "main" in 21 bytes is the byte 4,
// four letters and 16 zeros. The text may have at most size - 1 characters; a longer one would
// make the field grow and shift whatever follows it in the record, so a path in an 81-byte field
// has to fit in 80.
std::string PascalString(const std::string& s, size_t size) {
    std::string out(size, '\0');
    out[0] = static_cast<char>(s.size());
    out.replace(1, s.size(), s);
    return out;
}

// ---- each board, as it lays itself out under dir/bbs ----

struct Board {
    // The name given after --setup. It is also the key Kind searches by and the suffix of the
    // test's name.
    const char* kind;
    std::function<void(const TempDir&)> build;
    std::string drop;                      // node 1's DOOR.SYS, under dir
    // Keys are DOOR.SYS line numbers counted from 1; lines not listed keep what
    // board::DoorSysLines puts there.
    std::map<int, std::string> dropLines;  // what this board writes on these lines ("@" = the test dir)
    const char* eol;
    std::string doorDir;                   // the default door directory, under dir
    std::string line1;                     // postrix.cfg line 1, under dir
    // Kept as text because they are compared with lines of postrix.cfg as they stand.
    std::vector<std::string> levels;       // reduced, normal, excellent, exempt
    std::string userBase;                  // line 16 ("@" = the test dir), "" for none
    // May be empty, as for ENiGMA; then no title file is looked for.
    std::vector<std::string> titles;       // where title.scr goes, under dir
    std::vector<std::string> logon;        // texts the logon steps hold ("@" = the test dir)
};

// GoogleTest finds this overload by the parameter's type and shows the board's name in a failure,
// where it would otherwise dump the struct's bytes.
void PrintTo(const Board& b, std::ostream* os) { *os << b.kind; }

// Puts the test directory in for each "@", for expectations written before that directory exists.
// The search resumes behind the inserted path: an "@" within the path itself would otherwise be
// expanded again without end. With /tmp/t, "envy:@/bbs/data:@/bbs/msgs" becomes
// "envy:/tmp/t/bbs/data:/tmp/t/bbs/msgs".
std::string At(const TempDir& dir, std::string s) {
    for (size_t at = s.find('@'); at != npos; at = s.find('@', at + dir.path().size())) s.replace(at, 1, dir.path());
    return s;
}

void BuildWwiv(const TempDir& dir) {
    dir.Write("bbs/config.json",
              "{\n    \"version\": 1,\n    \"config\": {\n        \"header\": {\n            \"config_revision_number\": 0,\n"
              "            \"written_by_wwiv_version\": \"5.9.0\"\n        },\n        \"systempw\": \"SYSPW\",\n"
              "        \"msgsdir\": \"msgs\",\n        \"gfilesdir\": \"gfiles\",\n        \"datadir\": \"data\",\n"
              "        \"num_instances\": 4,\n        \"tempdir_format\": \"e/%n/temp\",\n"
              "        \"systemname\": \"Riverside WWIV\",\n        \"sysopname\": \"Sam Sysop\",\n"
              "        \"newusersl\": 10,\n        \"newuserdsl\": 0\n    }\n}\n");
    // LOGON_CMD stands in a comment line here, so the board has no logon command yet and the
    // setup's text has to name the line to add.
    dir.Write("bbs/wwiv.ini", "[WWIV]\n;LOGON_CMD      =                     ; logon event\nNUM_INSTANCES = 4\n");
    // Records of 1024 bytes in which user n is record n and record 0 stays blank, hence six
    // records for user 5. The level is the byte at 584 of a record: for the caller 5 * 1024 + 584
    // = 5704, the byte WwivLevel reads back after a call.
    std::string users(6 * 1024, '\0');
    users.replace(1024, 9, "SAM SYSOP");
    users[1024 + 584] = static_cast<char>(255);
    users.replace(kUser * 1024, 11, "JOHN CALLER");
    users[kUser * 1024 + 584] = 20;
    dir.Write("bbs/data/user.lst", users);
    fs::create_directories(dir.File("bbs/gfiles"));
    // The temporary directory of instance 1, as "e/%n/temp" in config.json gives it; WriteDropFile
    // puts door.sys there.
    fs::create_directories(dir.File("bbs/e/1/temp"));
}

void BuildSynchronet(const TempDir& dir) {
    // The directories are given relative to ctrl, where this file lies: ../node1/ is bbs/node1,
    // which holds the drop file.
    dir.Write("bbs/ctrl/main.ini",
              "name=Riverside Sync\noperator=Sam Sysop\npassword=SYSPASS\n\n[node_dir]\n\t1=../node1/\n\t2=../node2/\n\n"
              "[dir]\n\tdata=../data/\n\texec=../exec/\n\n[newuser]\n\tlevel=50\n\n[valset:0]\n\tlevel=10\n\n"
              "[valset:1]\n\tlevel=20\n");
    // One event is already installed in section MAIN; the setup's text is expected to name a
    // further entry in that section, [prog:MAIN:POSTRIX].
    dir.Write("bbs/ctrl/xtrn.ini", "[sec:MAIN]\n\tname=Main\n\n[prog:MAIN:BULLSEYE]\n\tname=BullsEye!\n\tevent=1\n");
    // One user record, 1000 bytes long with its line end: 9 for the name, 1 + 989 tabs and 1 for
    // the LF.
    dir.Write("bbs/data/user/user.tab", "Sam Sysop\t" + std::string(989, '\t') + "\n");
    fs::create_directories(dir.File("bbs/node1"));
    fs::create_directories(dir.File("bbs/node2"));
}

void BuildMystic(const TempDir& dir) {
    // A binary record with fields at fixed offsets. Each replacement below is exactly as long as
    // the bytes it replaces, so the later offsets stay right; the field at 17, for instance, takes
    // 81 bytes and ends where the one at 98 begins.
    std::string cfg(2048, '\0');
    cfg.replace(17, 81, PascalString(dir.File("bbs/"), 81));
    cfg.replace(98, 81, PascalString(dir.File("bbs/data/"), 81));
    cfg.replace(260, 81, PascalString(dir.File("bbs/msgs/"), 81));
    cfg.replace(989, 31, PascalString("Riverside Mystic", 31));
    cfg.replace(1020, 31, PascalString("Sam Sysop", 31));
    // This menu name comes back in the logon steps the test expects: "GO (Go to new menu), Data:
    // main".
    cfg.replace(1116, 21, PascalString("main", 21));
    // The expected exempt level on this board is 255, the number in this string, and not the 99 of
    // the shipped Mystic example.
    cfg.replace(1186, 31, PascalString("s255", 31));
    cfg[1878] = 10;
    dir.Write("bbs/mystic.dat", cfg);
    // Records of 1536 bytes with no blank one in front, unlike WWIV's: user 5 starts at 4 * 1536 =
    // 6144, and the level byte is at 6144 + 921 = 7065.
    std::string users(kUser * 1536, '\0');
    // The record holds the alias from the drop file, not the caller's real name. Seven bytes are
    // the length byte and the six letters.
    users.replace((kUser - 1) * 1536 + 8, 7, PascalString("Johnny", 7));
    users[(kUser - 1) * 1536 + 921] = 20;
    dir.Write("bbs/data/users.dat", users);
    fs::create_directories(dir.File("bbs/msgs"));
    fs::create_directories(dir.File("bbs/temp1"));
}

void BuildEnvy(const TempDir& dir) {
    dir.Write("bbs/envy.ini",
              "[main]\ntelnet port = 2323\nmax nodes = 4\nsysop name = Sam Sysop\nbbs name = Riverside Envy\n"
              "command script = menu\nnew user seclevel = 10\n\n[paths]\ngfile path = ../gfiles\ndata path = data\n"
              "message path = msgs\nlog path = logs\ntemp path = tmp\nscripts path = ../scripts\n");
    // The row in Boards expects 10, 25, 25 and 99 from these: nothing lies between 25 and 99, so
    // the normal and the excellent level are the same. The comment behind the last name is there
    // for the reader of the file to cope with.
    dir.Write("bbs/data/seclevels.toml",
              "[[seclevel]]\nlevel = 10\nname = \"New User\"\n\n[[seclevel]]\nlevel = 25\nname = \"User\"\n\n"
              "[[seclevel]]\nlevel = 99\nname = \"Sysop\" # the sysop\nvisible = false\n");
    DetailsDb(dir.File("bbs/data/users.sqlite3"), true);
    dir.Write("bbs/data/msgbases.toml", "[[msgbase]]\nname = \"LOCAL: General\"\nfile = \"general\"\n");
    dir.Write("bbs/msgs/general.jhr", jam::HeaderFile({{"John Caller"}, {"Sam Sysop"}, {"John Caller"}}));
    dir.Write("bbs/msgs/general.jdt", "texts");
    fs::create_directories(dir.File("bbs/tmp/1"));
}

void BuildTalisman(const TempDir& dir) {
    dir.Write("bbs/talisman.ini",
              "[main]\ntelnet port = 2323\nmax nodes = 4\nroot menu = main\nsysop name = Sam Sysop\n"
              "system name = Riverside Talisman\nnew user sec level = 10\n\n[paths]\ngfile path = gfiles\n"
              "data path = data\nmenu path = menus\nmessage path = msgs\nlog path = logs\ntemp path = temp\n");
    // The key is sec_level here, where Envy's file has level.
    dir.Write("bbs/data/seclevels.toml",
              "[[seclevel]]\nname = \"Standard User\"\nsec_level = 10\nmins_per_day = 120\n\n"
              "[[seclevel]]\nname = \"Validated\"\nsec_level = 20\n\n[[seclevel]]\nname = \"Sysop\"\nsec_level = 99\n");
    dir.Write("bbs/data/loginitems.toml", "[[loginitem]]\nclear_screen = true\npause_after = true\ncommand = \"SENDGFILE\"\ndata = \"login\"\n");
    DetailsDb(dir.File("bbs/data/users.sqlite3"), false);
    Db log(dir.File("bbs/data/call_log.sqlite3"));
    log.Exec("CREATE TABLE calllog(id INTEGER PRIMARY KEY, username TEXT, node INTEGER, timeon INTEGER, "
             "timeoff INTEGER, rundoor INTEGER, upload INTEGER, download INTEGER, msgpost INTEGER)");
    // Forty calls, of which the first three posted one message each: 3 in 40 is 7.5 percent, below
    // the requirement.
    for (int i = 0; i < 40; ++i)
        log.Exec("INSERT INTO calllog (username, node, timeon, timeoff, rundoor, upload, download, msgpost) VALUES "
                 "('John Caller', 1, " + std::to_string(i) + ", 0, 0, 0, 0, " + (i < 3 ? "1" : "0") + ")");
    fs::create_directories(dir.File("bbs/temp/1"));
    fs::create_directories(dir.File("bbs/menus"));
}

void BuildEnigma(const TempDir& dir) {
    // menuFile names riverside-main.hjson, which this layout does not contain; the login sequence
    // is in riverside-login.hjson, and that is the file the setup's text is expected to name.
    dir.Write("bbs/config/config.hjson",
              "{\n\tgeneral: {\n\t\tboardName: Riverside ENiGMA\n\t\tmenuFile: riverside-main.hjson\n\t}\n"
              "\t// paths left at their defaults\n\tpaths: {\n\t\tlogs: /var/log/enigma\n\t}\n"
              "\tloginServers: {\n\t\ttelnet: {\n\t\t\tport: 8888\n\t\t}\n\t}\n}\n");
    // The step fullLoginSequenceLoginArt leads to fullLoginSequenceLastCallers. The setup is
    // expected to say that the door goes between the two: the first step's next turns to the door,
    // and the door's entry leads on to the old target.
    dir.Write("bbs/config/menus/riverside-login.hjson",
              "{\n\tmenus: {\n\t\ttelnetConnected: {\n\t\t\tnext: matrix\n\t\t}\n"
              "\t\tfullLoginSequenceLoginArt: {\n\t\t\tdesc: Logging In\n\t\t\tart: WELCOME\n"
              "\t\t\tconfig: { pause: true }\n\t\t\tnext: fullLoginSequenceLastCallers\n\t\t}\n"
              "\t\tfullLoginSequenceLastCallers: {\n\t\t\tmodule: last_callers\n\t\t}\n\t}\n}\n");
    Db db(dir.File("bbs/db/user.sqlite3"));
    // The database stays in WAL mode after this connection closes. A reader may then create -wal
    // and -shm files beside it, and any left behind would show as added when BoardSetup compares
    // the snapshots.
    db.Exec("PRAGMA journal_mode = WAL");
    db.Exec("CREATE TABLE user(id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL UNIQUE)");
    db.Exec("CREATE TABLE user_property(user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL, prop_value VARCHAR, "
            "UNIQUE(user_id, prop_name))");
    db.Exec("CREATE TABLE user_group_member(group_name VARCHAR NOT NULL, user_id INTEGER NOT NULL, "
            "UNIQUE(group_name, user_id))");
    db.Exec("INSERT INTO user VALUES (1, 'sysop'), (5, 'John Caller')");
    db.Exec("INSERT INTO user_property VALUES (5, 'post_count', '3'), (5, 'login_count', '40')");
    db.Exec("INSERT INTO user_group_member VALUES ('users', 5), ('sysops', 1)");
    fs::create_directories(dir.File("bbs/drop/node1"));
}

// Built at the first call and kept to the end of the run, so the references that Kind returns stay
// valid. Magicka has no row because the setup refuses it, which a case of BoardSetupRefuses
// covers.
const std::vector<Board>& Boards() {
    static const std::vector<Board> boards = {
        {"wwiv", BuildWwiv, "bbs/e/1/temp/door.sys", {{1, "COM1"}, {33, "@/bbs/data/"}, {34, "@/bbs/gfiles/"}, {52, "3"}},
         "\n", "bbs/doors/postrix", "bbs/e/%PCBNODE%/temp/DOOR.SYS", {"10", "30", "50", "255"}, "wwiv:@/bbs/data",
         {"bbs/gfiles"},
         {"@/bbs/wwiv.ini, section [WWIV]", "LOGON_CMD = @/bbs/doors/postrix/wwiv-postrix.sh %N",
          "SPAWNOPT[LOGON] = STDIO"}},
        {"synchronet", BuildSynchronet, "bbs/node1/DOOR.SYS", {{33, "@/bbs/node1/"}, {34, "@/bbs/data/"}, {52, "3"}}, "\n",
         "bbs/xtrn/postrix", "bbs/node%PCBNODE%/DOOR.SYS", {"10", "50", "60", "90"}, "", {"bbs/data"},
         {"@/bbs/ctrl/xtrn.ini", "[prog:MAIN:POSTRIX]", "event=1", "cmd=@/bbs/xtrn/postrix/postrix-node.sh %#",
          "type=3"}},
        {"mystic", BuildMystic, "bbs/temp1/DOOR.SYS", {{33, "@/bbs/data/"}, {34, "@/bbs/msgs/"}, {52, "3"}}, "\n",
         "bbs/doors/postrix", "bbs/temp%PCBNODE%/DOOR.SYS", {"10", "20", "30", "255"}, "mystic:@/bbs/data",
         {"bbs/msgs"}, {"FIRSTCMD", "DG (Exec door, DOOR.SYS), Data: @/bbs/doors/postrix/postrix-node.sh %3",
                        "GO (Go to new menu), Data: main"}},
        {"envy", BuildEnvy, "bbs/tmp/1/door.sys", {{33, ""}, {34, ""}, {52, "0"}}, "\r\n", "bbs/doors/postrix",
         "bbs/tmp/%PCBNODE%/DOOR.SYS", {"10", "25", "25", "99"}, "envy:@/bbs/data:@/bbs/msgs",
         {"bbs/doors/postrix", "bbs/doors/postrix/node1", "bbs/doors/postrix/node4"},
         {"@/bbs/data/doors.toml", "script = \"@/bbs/doors/postrix/postrix-node.sh\"", "@/scripts/menu.js",
          "rundoor(\"postrix\")"}},
        {"talisman", BuildTalisman, "bbs/temp/1/door.sys", {{33, ""}, {34, ""}, {52, "0"}}, "\r\n", "bbs/doors/postrix",
         "bbs/temp/%PCBNODE%/DOOR.SYS", {"10", "20", "30", "99"}, "talisman:@/bbs/data",
         {"bbs/doors/postrix", "bbs/doors/postrix/node1"},
         {"@/bbs/data/loginitems.toml", "command = \"RUNDOOR\"", "data = \"@/bbs/doors/postrix/postrix-node.sh\"",
          "@/bbs/menus/main.toml"}},
        {"enigma", BuildEnigma, "bbs/drop/node1/DOOR.SYS", {{33, "X:\\MAIN\\"}, {34, "X:\\GEN\\"}, {52, "0"}}, "\r\n",
         "bbs/doors/postrix", "bbs/drop/node%PCBNODE%/DOOR.SYS", {"10", "30", "30", "100"}, "enigma:@/bbs/db", {},
         {"@/bbs/config/menus/riverside-login.hjson", "next: of fullLoginSequenceLoginArt",
          "from fullLoginSequenceLastCallers to doorPostrixLogon", "cmd: @/bbs/doors/postrix/postrix-node.sh",
          "preCmd: /bin/sed", "\"34s|.*|@/bbs/doors/postrix/node{node}/|\", \"{dropFilePath}\"",
          "left so, the door finds no title file there (\"File Not Found!\" for 2 seconds for a caller below the "
          "ratio) until the command the entry runs first (preCmd, below) puts the node's directory on line 34",
          "next: fullLoginSequenceLastCallers"}},
    };
    return boards;
}

// Writes node 1's drop file as the board would during a call. Line n is index n - 1, so {52, "3"}
// goes to index 51; at() throws if a row names a line DOOR.SYS does not have. Without this step
// the setup has no call to check and ends with 3 instead of 0.
void WriteDropFile(const TempDir& dir, const Board& b) {
    std::vector<std::string> lines = board::DoorSysLines(20, 40, 0);
    for (const auto& [n, v] : b.dropLines) lines.at(static_cast<size_t>(n - 1)) = At(dir, v);
    std::string text;
    for (const std::string& l : lines) text += l + b.eol;
    dir.Write(b.drop, text);
}

class BoardSetup : public ::testing::TestWithParam<Board> {};

TEST_P(BoardSetup, WritesADoorDirectoryThatTheCheckPasses) {
    const Board& b = GetParam();
    TempDir dir;
    b.build(dir);
    WriteDropFile(dir, b);
    // What the setup is meant to create is left out of both snapshots: the door directory and the
    // title files. The drop file is already written, so it counts among the files that must not
    // change.
    std::vector<std::string> untouched = {dir.File(b.doorDir)};
    for (const std::string& t : b.titles) untouched.push_back(dir.File(t + "/title.scr")), untouched.push_back(dir.File(t + "/title.bbs"));
    const auto before = Snapshot(dir.File("bbs"), untouched);

    const Outcome setup = Postrix(dir, {"--setup", b.kind, "bbs"});
    // Status 0 takes more than a finished directory: the setup also ran the door's check on node
    // 1's drop file and found that the call would run.
    EXPECT_EQ(setup.status, 0) << setup.out;
    EXPECT_NE(setup.out.find("\nThe call would run.\n"), npos) << setup.out;
    EXPECT_NE(setup.out.find("Verdict: the call would run"), npos) << setup.out;
    for (const std::string& text : b.logon) EXPECT_NE(setup.out.find(At(dir, text)), npos) << text << "\n" << setup.out;
    auto after = Snapshot(dir.File("bbs"), untouched);
    // The snapshot's keys are relative to bbs, so for bbs/doors/postrix the key is "doors" and for
    // Synchronet "xtrn". No builder creates that directory; erasing a key that is absent does
    // nothing.
    after.erase(fs::path(b.doorDir).parent_path().lexically_relative("bbs").string());  // made for the door
    EXPECT_EQ(Changed(before, after), "") << "the board's own files changed";

    const std::vector<std::string> cfg = Lines(dir.Read(b.doorDir + "/postrix.cfg"));
    ASSERT_GE(cfg.size(), 15u) << dir.Read(b.doorDir + "/postrix.cfg");
    EXPECT_EQ(cfg[0], dir.File(b.line1));
    EXPECT_EQ((std::vector<std::string>{cfg[6], cfg[8], cfg[10], cfg[12]}), b.levels);
    EXPECT_EQ(cfg[14], "5") << "ClosingPause";
    // The UserBase line is the sixteenth and may be missing: a file of 15 lines counts as having
    // an empty one, as Synchronet's row expects.
    EXPECT_EQ(cfg.size() > 15 ? cfg[15] : "", At(dir, b.userBase)) << "UserBase";
    for (const std::string& t : b.titles) {
        EXPECT_EQ(dir.Read(t + "/title.scr"), ShippedTitle()) << t;
        EXPECT_TRUE(dir.Exists(t + "/title.bbs")) << t;
    }
    struct stat st {};
    ASSERT_EQ(::stat(dir.File(b.doorDir + "/postrix-node.sh").c_str(), &st), 0);
    // The board starts the wrapper as a program, so the owner's execute bit has to be set.
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_EQ(dir.Read(b.doorDir + "/postrix-node.sh"), Shipped("boards/postrix-node.sh"));
    if (std::string(b.kind) == "wwiv") {
        // WWIV's wrapper as shipped, told where this BBS is.
        std::string wwiv = Shipped("boards/wwiv-postrix.sh");
        // The assignment goes in behind the first line, so that a #! line stays first. The form
        // ${WWIV_DIR:-...} leaves a value from the environment in force and uses the found
        // directory otherwise.
        wwiv.insert(wwiv.find('\n') + 1, "WWIV_DIR=${WWIV_DIR:-'" + dir.File("bbs") +
                                             "'}  # the BBS directory, found by postrix --setup\n");
        EXPECT_EQ(dir.Read(b.doorDir + "/wwiv-postrix.sh"), wwiv);
    }

    // The check as the board's user runs it, on its own.
    const Outcome check = Postrix(dir, {"--check", dir.File(b.doorDir + "/postrix.cfg"), "FD"}, {{"PCBNODE", "1"}},
                              dir.File(b.doorDir + "/node1"));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("\nThe call would run.\n"), npos) << check.out;
}

// GoogleTest accepts letters, digits and underscores in a test's name and wants each name once, so
// a new row needs a kind that keeps to this.
INSTANTIATE_TEST_SUITE_P(EachBoard, BoardSetup, ::testing::ValuesIn(Boards()),
                         [](const ::testing::TestParamInfo<Board>& p) { return std::string(p.param.kind); });

// Looks a board up by name for the tests that need one layout. An unknown name throws, which
// GoogleTest reports as a failure of the running test.
const Board& Kind(const std::string& kind) {
    for (const Board& b : Boards())
        if (kind == b.kind) return b;
    throw std::runtime_error("no board " + kind);
}

// The refusals: each says why, exits 1 and leaves the directories as they were.
TEST(BoardSetupRefuses, WhatItCannotSetUp) {
    struct Case {
        const char* name;
        const char* board;  // the layout under dir/bbs, "" for none
        std::vector<std::string> args;
        // Runs after the layout is built and before the snapshot, so what it writes belongs to the
        // state that must survive; nullptr where nothing needs preparing.
        std::function<void(const TempDir&)> before;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"another board", "wwiv", {"--setup", "envy", "bbs"}, nullptr, "this is not a Envy board: it has no "},
        {"no board at all", "", {"--setup", "synchronet", "bbs"}, [](const TempDir& d) { d.Write("bbs/readme", "x"); },
         "this is not a Synchronet board: it has no "},
        {"a door directory of someone else's", "envy", {"--setup", "envy", "bbs"},
         [](const TempDir& d) { d.Write("bbs/doors/postrix/run.sh", "#!/bin/sh\n"); },
         "bbs/doors/postrix is there already and was not made by postrix --setup"},
        {"a door directory set up for another board", "envy", {"--setup", "envy", "bbs", "--door-dir", "door"},
         [](const TempDir& d) {
             // bbs now holds both an Envy and a WWIV layout. The first setup can therefore succeed
             // for WWIV, and the second one passes the test for an Envy board and reaches the door
             // directory, whose owner is what this case is about.
             BuildWwiv(d);
             // 3 because no door.sys was written: the files are in place, but there is no call to
             // check. A failed ASSERT leaves just this lambda; the test itself goes on.
             ASSERT_EQ(Postrix(d, {"--setup", "wwiv", "bbs", "--door-dir", "door"}).status, 3);
         },
         "door was set up for another board (wwiv "},
        // The board line is the door directory's text, which the board's user may write.
        {"a door directory whose board line holds a control sequence", "envy",
         {"--setup", "envy", "bbs", "--door-dir", "door"},
         [](const TempDir& d) {
             BuildWwiv(d);
             ASSERT_EQ(Postrix(d, {"--setup", "wwiv", "bbs", "--door-dir", "door"}).status, 3);
             std::string m = d.Read("door/.postrix-setup");
             // "# board: " is 9 characters, so the 4 replaced ones are "wwiv". The refusal has to
             // quote the new text with ESC as ^[ and BEL as ^G, giving ^[[2J^[]0;x^G.
             m.replace(m.find("# board: ") + 9, 4, "\x1b[2J\x1b]0;x\x07");
             d.Write("door/.postrix-setup", m);
         },
         "door was set up for another board (^[[2J^[]0;x^G "},
        // A path the board's own configuration names, shown as characters.
        {"a data path holding a control sequence", "envy", {"--setup", "envy", "bbs"},
         [](const TempDir& d) {
             std::string ini = d.Read("bbs/envy.ini");
             // The 16 characters are "data path = data". The new path leads to no directory, so
             // the user base is missing and the message has to show the path with its ESC made
             // visible.
             ini.replace(ini.find("data path = data"), 16, "data path = \x1b[2Jgone");
             d.Write("bbs/envy.ini", ini);
         },
         "/bbs/^[[2Jgone/users.sqlite3\n"},
        {"a file where the door directory goes", "envy", {"--setup", "envy", "bbs", "--door-dir", "bbs/doors"},
         [](const TempDir& d) { d.Write("bbs/doors", "a file"); }, "bbs/doors is there and is no directory"},
        {"Magicka", "", {"--setup", "magicka", "bbs"}, [](const TempDir& d) { d.Write("bbs/config/bbs.ini", "x"); },
         "the board writes the whole user row back from memory when the caller leaves, so a level the door wrote "
         "would be lost; and it writes 0 on DOOR.SYS line 52 for every caller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (*c.board) Kind(c.board).build(dir);
        if (c.before) c.before(dir);
        // Covers the whole test directory and skips nothing, so a door directory or a temporary
        // one beside bbs would be noticed too.
        const auto before = Snapshot(dir.path());
        const Outcome r = Postrix(dir, c.args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.says), npos) << r.out;
        EXPECT_NE(r.out.find("Nothing was written."), npos) << r.out;
        EXPECT_EQ(Changed(before, Snapshot(dir.path())), "") << r.out;
    }
}

// Run as root, --setup reads the board's files as the door does: a link
// another user made there into a file of root's is not followed, and
// something other than a file (a FIFO, a device) is not opened.
TEST(BoardSetupRefuses, ABoardFileThroughAnotherUsersLinkOrNoFileIsNotRead) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> make;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.File("bbs/envy.ini").c_str(), 0644), 0); },
         "envy.ini: not a regular file"},
        {"another user's link to root's file",
         [](const TempDir& d) {
             d.Write("roots.ini", "[main]\nbbs name = Root Only\n");
             ASSERT_EQ(::symlink(d.File("roots.ini").c_str(), d.File("bbs/envy.ini").c_str()), 0);
             // lchown changes the link and not the file behind it: the link belongs to user 65534
             // while roots.ini stays with root, who is running the test.
             ASSERT_EQ(::lchown(d.File("bbs/envy.ini").c_str(), 65534, 65534), 0);
         },
         "envy.ini\" of user 65534 leads to a file of user 0: not followed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) != "a FIFO" && ::geteuid() != 0) continue;  // only root judges links
        TempDir dir;
        Kind("envy").build(dir);
        // The regular file makes room, so that make can put something else under the same name.
        fs::remove(dir.File("bbs/envy.ini"));
        c.make(dir);
        const Outcome r = Postrix(dir, {"--setup", "envy", "bbs"});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.says), npos) << r.out;
        // "Root Only" is the board name in the file behind the link; seeing it in the output would
        // mean that the file had been read.
        EXPECT_EQ(r.out.find("Root Only"), npos) << r.out;
        EXPECT_NE(r.out.find("Nothing was written."), npos) << r.out;
    }
}

// A write that fails halfway (here the file-size limit, as on a full disk)
// leaves no door directory and no temporary one beside it.
TEST(BoardSetupRefuses, AWriteThatFailsLeavesNothing) {
    TempDir dir;
    BuildEnvy(dir);
    const auto before = Snapshot(dir.path());
    DoorOptions options{{"--setup", "envy", "bbs"}, dir.path(), {}, CallerLine::kPipes};
    // The limit has to lie between the sizes of the two files. If postrix.cfg grew beyond 1024
    // bytes or the wrapper shrank below that, the test would no longer cover a write that fails
    // with part of the work done.
    options.fileSizeLimit = 1024;  // postrix.cfg fits, the wrapper does not
    DoorProcess p(options);
    EXPECT_EQ(p.Wait(60s), 1) << p.CallerOutput();
    EXPECT_NE(p.CallerOutput().find("writing the door directory failed: cannot write"), npos) << p.CallerOutput();
    EXPECT_NE(p.CallerOutput().find("Nothing was written."), npos) << p.CallerOutput();
    EXPECT_EQ(Changed(before, Snapshot(dir.path())), "");
}

TEST(BoardSetupRefuses, ABoardItCannotRead) {
    // The mode set next lets another user pass through the test directory; otherwise the refusal
    // would concern the directory and not envy.ini.
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    BuildEnvy(dir);
    ::chmod(dir.File("bbs/envy.ini").c_str(), 0);
    DoorOptions options{{"--setup", "envy", "bbs"}, dir.path(), {}, CallerLine::kPipes};
    if (::geteuid() == 0) options.uid = options.gid = 48215;  // root reads every file: a user who cannot
    DoorProcess p(options);
    // The run has to be over before envy.ini gets its mode back, or the program could still read
    // it.
    const int status = p.Wait(60s);
    ::chmod(dir.File("bbs/envy.ini").c_str(), 0644);
    EXPECT_EQ(status, 1) << p.CallerOutput();
    EXPECT_NE(p.CallerOutput().find("cannot read " + dir.File("bbs/envy.ini") + ": Permission denied"), npos)
        << p.CallerOutput();
    EXPECT_FALSE(dir.Exists("bbs/doors"));
}

// Steps on by one character, so overlapping matches count too: "aaa" holds "aa" twice. The call
// test uses it to tell the second prompt from the first, as both have the same text.
size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Reads the caller's level from the board's database and not from anything the door reports. A
// database that does not open, or a missing row, gives "?", which equals no expected level.
std::string EnvyLevel(const TempDir& dir) {
    sqlite3* db = nullptr;
    std::string level = "?";
    if (sqlite3_open(dir.File("bbs/data/users.sqlite3").c_str(), &db) != SQLITE_OK) return level;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM details WHERE uid = 5 AND attrib = 'seclevel'", -1, &s, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        level = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    // The column's text belongs to the statement and ends with it, so level has its copy before
    // this. Finalizing a null statement, after a failed prepare, does nothing.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return level;
}

// Reads the byte BuildWwiv set. The cast to unsigned char makes a level of 255 read as "255" and
// not as a negative number; at() throws if the file has become shorter.
std::string WwivLevel(const TempDir& dir) {
    return std::to_string(static_cast<unsigned char>(dir.Read("bbs/data/user.lst").at(kUser * 1024 + 584)));
}

struct CallCase {
    const char* kind;
    // WWIV is called through a wrapper of its own. In the recipe tests above, which do without it,
    // the drop file's "COM1" makes the door note a local call in JAMBEX.ERR; the check at the end
    // of this test expects no such file.
    const char* wrapper;
    std::function<std::string(const TempDir&)> level;  // the caller's level in the board's own store
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.kind; }

class BoardSetupCall : public ::testing::TestWithParam<CallCase> {};

// A call as the board makes it, through the wrapper the setup wrote: the
// caller below the ratio sees the title the setup put in place, and the
// reduced level lands in the board's own user base.
TEST_P(BoardSetupCall, ThroughTheWrittenWrapperReachesTheBoard) {
    const CallCase& c = GetParam();
    TempDir dir;
    const Board& b = Kind(c.kind);
    b.build(dir);
    WriteDropFile(dir, b);
    ASSERT_EQ(Postrix(dir, {"--setup", c.kind, "bbs"}).status, 0);
    // Shows that the level can be read and is still the old one, so the "10" at the end is a
    // change made by this call.
    ASSERT_EQ(c.level(dir), "20");

    DoorOptions o;
    o.program = dir.File("bbs/doors/postrix/") + c.wrapper;
    o.args = {"1"};
    // Starts in the board's directory and not in node1, so finding the node's directory is left to
    // the wrapper and the door.
    o.workDir = dir.File("bbs");
    o.caller = CallerLine::kPty;
    DoorProcess door(o);
    ASSERT_TRUE(door.AnswerAnsiProbe(20s)) << door.CallerOutput();
    const std::string prompt = "PRESS [ANY] KEY TO CONTINUE";
    ASSERT_TRUE(door.WaitCaller(prompt, 20s)) << door.CallerOutput();
    // Leaves the title. The next key may go out once the prompt has appeared a second time, and as
    // the output still holds the first one, the loop below counts the prompts instead of just
    // looking for the text.
    door.SendCaller("\r");
    // The closing pause shows the same prompt under the ratio screen.
    for (int i = 0; i < 200 && Count(door.CallerOutput(), prompt) < 2; ++i) door.Collect(100ms);
    // Also reached when the loop gives up after 200 rounds of Collect(100ms).
    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(30s), 0) << door.CallerOutput();
    const std::string out = door.CallerOutput();
    EXPECT_NE(out.find("Thank You For Using"), npos) << out;
    // The title the setup wrote, as shipped: its first words, colour sequences aside.
    std::string firstWords;
    // Finds text to look for in the output: the first title line with at least 8 characters that
    // are neither blanks nor part of a colour sequence. A line of ESC[1;33m and "POSTING DOOR"
    // gives plain "POSTINGDOOR", is found again by "POST", and yields the 8 bytes "POSTING ". The
    // first four characters of that line have to stand together in title.scr, without a blank or a
    // sequence between them, or substr throws.
    for (const std::string& line : Lines(ShippedTitle())) {
        std::string plain;
        for (size_t i = 0; i < line.size(); ++i) {
            // Skips from ESC to the letter that ends the sequence; the for loop's own step then
            // passes that letter.
            if (line[i] == '\x1b') {
                while (i < line.size() && !std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
            } else if (line[i] != ' ') {
                plain += line[i];
            }
        }
        if (plain.size() >= 8) {
            firstWords = line.substr(line.find(plain.substr(0, 4)), 8);
            break;
        }
    }
    // An empty string is found in any text, so without this the next check could not fail.
    ASSERT_FALSE(firstWords.empty());
    EXPECT_NE(out.find(firstWords), npos) << firstWords << "\n" << out;
    EXPECT_EQ(c.level(dir), "10");
    // Item 12 of userinfo.dat is the name of the level, which has to go with the number 10 in the
    // user base.
    EXPECT_EQ(Lines(dir.Read("bbs/doors/postrix/node1/userinfo.dat")).at(11), "RESTRICTED");
    EXPECT_FALSE(dir.Exists("bbs/doors/postrix/node1/JAMBEX.ERR"))
        << dir.Read("bbs/doors/postrix/node1/JAMBEX.ERR");
}

INSTANTIATE_TEST_SUITE_P(TwoBoards, BoardSetupCall,
                         ::testing::Values(CallCase{"envy", "postrix-node.sh", EnvyLevel},
                                           CallCase{"wwiv", "wwiv-postrix.sh", WwivLevel}),
                         [](const ::testing::TestParamInfo<CallCase>& p) { return std::string(p.param.kind); });

// Run as root on a board of its own user: the door directory and the title
// files are that user's, and the check runs as that user.
TEST(BoardSetupAsRoot, GivesTheFilesToTheBoardsUserAndChecksAsThatUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    // Two different numbers, neither of them root's, so a user and group id that were swapped
    // would show.
    constexpr uid_t kBoardUser = 48213;
    constexpr gid_t kBoardGroup = 48214;
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // This layout has no xtrn directory, so the setup must create it, and the list below can check
    // the owner of a parent directory as well.
    const Board& b = Kind("synchronet");
    b.build(dir);
    WriteDropFile(dir, b);
    // The iterator yields what is beneath bbs but not bbs itself, which is why that gets its owner
    // separately. Both come after the layout and the drop file, so nothing there still belongs to
    // root.
    for (const auto& e : fs::recursive_directory_iterator(dir.File("bbs")))
        ASSERT_EQ(::lchown(e.path().c_str(), kBoardUser, kBoardGroup), 0);
    ASSERT_EQ(::chown(dir.File("bbs").c_str(), kBoardUser, kBoardGroup), 0);

    const Outcome r = Postrix(dir, {"--setup", "synchronet", "bbs"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\nThe call would run.\n"), npos) << r.out;
    EXPECT_NE(r.out.find("checked as uid " + std::to_string(kBoardUser) + ", the board's user"), npos) << r.out;
    for (const char* path : {"bbs/xtrn", "bbs/xtrn/postrix", "bbs/xtrn/postrix/postrix.cfg",
                                    "bbs/xtrn/postrix/postrix-node.sh", "bbs/xtrn/postrix/postrix",
                                    "bbs/xtrn/postrix/node1", "bbs/xtrn/postrix/.postrix-setup", "bbs/data/title.scr"}) {
        // lstat checks the owner of the entry itself, should one of them be a link.
        struct stat st {};
        ASSERT_EQ(::lstat(dir.File(path).c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_uid, kBoardUser) << path;
        EXPECT_EQ(st.st_gid, kBoardGroup) << path;
    }
}

// A second run replaces only what nobody edited, and says what it would change.
TEST(BoardSetupAgain, KeepsWhatTheSysopEdited) {
    TempDir dir;
    BuildEnvy(dir);
    WriteDropFile(dir, Kind("envy"));
    ASSERT_EQ(Postrix(dir, {"--setup", "envy", "bbs", "--door-dir", "door"}).status, 0);
    const std::string cfg = dir.Read("door/postrix.cfg");
    std::vector<std::string> lines = Lines(cfg);
    lines[4] = "33";  // the sysop asks for a higher ratio
    std::string edited;
    for (const std::string& l : lines) edited += l + "\n";
    dir.Write("door/postrix.cfg", edited);
    dir.Write("door/node1/userinfo.dat", board::UserInfoText());  // a call came meanwhile
    const std::string wrapper = dir.Read("door/postrix-node.sh");

    const Outcome again = Postrix(dir, {"--setup", "envy", "bbs", "--door-dir", "door"});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(dir.Read("door/postrix.cfg"), edited);
    // The setup's own version goes beside the edited file. It equals the first one because nothing
    // on the board has changed between the two runs.
    EXPECT_EQ(dir.Read("door/postrix.cfg.new"), cfg);
    EXPECT_NE(again.out.find("kept " + dir.File("door/postrix.cfg") + " (changed since the setup wrote it)"), npos) << again.out;
    EXPECT_NE(again.out.find("line 5: yours \"33\", the setup's \"25\""), npos) << again.out;
    EXPECT_NE(again.out.find("unchanged " + dir.File("door/postrix-node.sh")), npos) << again.out;
    EXPECT_EQ(dir.Read("door/postrix-node.sh"), wrapper);
    EXPECT_EQ(dir.Read("door/node1/userinfo.dat"), board::UserInfoText());

    // What nobody edited follows the board: a new name reaches line 2.
    std::string ini = dir.Read("bbs/envy.ini");
    // "Riverside Envy" is 14 characters; the new name is one shorter, which replace allows.
    ini.replace(ini.find("Riverside Envy"), 14, "Lakeside Envy");
    dir.Write("bbs/envy.ini", ini);
    // These are the very bytes of the first run, so the file counts as unedited again, although it
    // was different in between, and the third run may replace it.
    dir.Write("door/postrix.cfg", cfg);  // the sysop takes the setup's back
    const Outcome third = Postrix(dir, {"--setup", "envy", "bbs", "--door-dir", "door"});
    EXPECT_EQ(third.status, 0) << third.out;
    EXPECT_NE(third.out.find("updated " + dir.File("door/postrix.cfg")), npos) << third.out;
    EXPECT_EQ(Lines(dir.Read("door/postrix.cfg")).at(1), "Lakeside Envy");
}

// An edited line holds whatever the sysop's editor left in it: the report
// shows it as characters, never as a control sequence on the terminal.
TEST(BoardSetupAgain, ShowsAnEditedLineAsCharactersOnly) {
    TempDir dir;
    BuildEnvy(dir);
    WriteDropFile(dir, Kind("envy"));
    ASSERT_EQ(Postrix(dir, {"--setup", "envy", "bbs", "--door-dir", "door"}).status, 0);
    std::vector<std::string> lines = Lines(dir.Read("door/postrix.cfg"));
    // Expected in the report as 33^[]0;x^G^[[2J: each ESC becomes ^[ and the BEL ^G. The checks at
    // the end want neither byte anywhere in the output, not just outside this line.
    lines[4] = "33\x1b]0;x\x07\x1b[2J";
    std::string edited;
    for (const std::string& l : lines) edited += l + "\n";
    dir.Write("door/postrix.cfg", edited);

    const Outcome again = Postrix(dir, {"--setup", "envy", "bbs", "--door-dir", "door"});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_NE(again.out.find("line 5: yours \"33^[]0;x^G^[[2J\", the setup's \"25\""), npos) << again.out;
    EXPECT_EQ(again.out.find('\x1b'), npos) << again.out;
    EXPECT_EQ(again.out.find('\x07'), npos) << again.out;
}

// WWIV writes door.sys only while it runs the door: the setup says how to
// check then.
TEST(BoardSetupAgain, SaysHowToCheckWhenTheDropFileComesOnlyDuringACall) {
    TempDir dir;
    BuildWwiv(dir);
    const Outcome r = Postrix(dir, {"--setup", "wwiv", "bbs"});
    // The three results differ: 0 is set up and checked, 1 is refused with nothing written, and 3
    // is written but not yet checked for want of a drop file.
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("It is there only during a call"), npos) << r.out;
    // The whole command has to be there, ready to copy: the node's directory, PCBNODE and the
    // absolute path of the configuration.
    EXPECT_NE(r.out.find("cd " + dir.File("bbs/doors/postrix/node1") + " && PCBNODE=1 postrix --check " +
                         dir.File("bbs/doors/postrix/postrix.cfg") + " FD"),
              npos)
        << r.out;
    EXPECT_TRUE(dir.Exists("bbs/doors/postrix/postrix.cfg"));
}

// A board just initialised keeps a blank record 1 until its sysop is created:
// that is no sysop SL 0, so the exempt level stays WWIV's top.
TEST(BoardSetupAgain, WwivBlankFirstRecordIsNoSysop) {
    TempDir dir;
    BuildWwiv(dir);
    // Replaces the user file with records 0 and 1 of zeros. The level byte of user 1, at 1024 +
    // 584 = 1608, is then 0, which must not be taken for the sysop's level.
    dir.Write("bbs/data/user.lst", std::string(2 * 1024, '\0'));
    const Outcome r = Postrix(dir, {"--setup", "wwiv", "bbs"});
    EXPECT_NE(r.out.find("holds no user 1 yet"), npos) << r.out;
    EXPECT_EQ(Lines(dir.Read("bbs/doors/postrix/postrix.cfg")).at(12), "255") << r.out;
}

}  // namespace
