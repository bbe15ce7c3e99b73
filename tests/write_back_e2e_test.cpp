// What the door writes, run against the real binary: appends that cannot
// complete leave no fragment and do not cost the call, the write-back
// replaces only regular files the door's user may write, record files get
// only the fields the call changed, each whole, new files follow the umask,
// leftovers of a killed write-back are cleared at start, and DOOR.SYS and
// USERINFO.DAT come back as the board expects them.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "os/socket_address.h"
#include "support/board.h"
#include "support/door_process.h"
#include "support/error_log.h"
#include "support/pcboard_files.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kNobody = 65534;

// (code, location) of each error-report line of JAMBEX.ERR, every line
// checked whole. The trace lines go to `traces`; without it none may be there.
std::vector<std::pair<int, int>> ErrorLog(const TempDir& dir, std::vector<std::string>* traces = nullptr) {
    if (!dir.Exists("JAMBEX.ERR")) return {};
    const std::string log = dir.Read("JAMBEX.ERR");
    std::vector<std::string> others;
    const std::vector<std::pair<int, int>> entries = errlog::Reports(log, &others);
    if (traces) {
        *traces = errlog::Traces(log);
    } else {
        for (const std::string& line : others) ADD_FAILURE() << "not a whole error line: [" << line << "]";
    }
    return entries;
}

using Traces = std::vector<std::string>;

using Entries = std::vector<std::pair<int, int>>;

mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

// A board with a DOOR.SYS caller in dir (the door's directory too).
class WriteBackE2E : public ::testing::Test {
protected:
    void SetUp() override { Board(board::BelowRatioDoorSysLines()); }

    void Board(const std::vector<std::string>& doorSys) {
        board::WriteDoorFiles(dir_, "DOOR.SYS");
        doorSys_ = board::Join(doorSys);
        dir_.Write("DOOR.SYS", doorSys_);
    }
    DoorOptions Options() const {
        DoorOptions o;
        o.args = {"postrix.cfg", "FD"};
        o.workDir = dir_.path();
        return o;
    }
    std::vector<std::string> DropLines() const { return board::Lines(dir_.Read("DOOR.SYS")); }
    // The call went on to its end: the drop file came back with the level reduced.
    void ExpectWrittenBackReduced() const {
        const auto lines = DropLines();
        ASSERT_EQ(lines.size(), 52u) << dir_.Read("DOOR.SYS");
        EXPECT_EQ(lines[14], "10");
    }
    void ExpectNoTemporaryFiles() const {
        for (const auto& e : fs::directory_iterator(dir_.path()))
            EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
    }
    // Makes dir and its files usable by another user running the door.
    void OpenToEveryone() const {
        if (geteuid() != 0) GTEST_SKIP() << "running the door as another user needs root";
        ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
        ASSERT_EQ(chown(dir_.File("userinfo.dat").c_str(), kNobody, kNobody), 0);
    }

    TempDir dir_;
    std::string doorSys_;
};

// ---------------------------------------------------------------------------
// Appends.

TEST_F(WriteBackE2E, AppendsTheFileSizeLimitCutAreTakenBackAndTheCallGoesOn) {
    // Whole lines up to a few bytes below the limit: each line the door
    // appends fits only in part.
    constexpr long kLimit = 4096;
    auto filled = [](long size) {
        std::string text;
        while (static_cast<long>(text.size()) + 40 <= size) text += std::string(38, 'x') + "\r\n";
        return text + std::string(static_cast<size_t>(size) - text.size() - 2, 'y') + "\r\n";
    };
    const std::string log = filled(kLimit - 20);
    const std::string errors = filled(kLimit - 10);
    dir_.Write("ACTIVITY.001", log);
    dir_.Write("JAMBEX.ERR", errors);
    DoorOptions o = Options();
    o.fileSizeLimit = kLimit;
    board::CallToTheEnd(o);
    EXPECT_EQ(dir_.Read("ACTIVITY.001"), log);
    EXPECT_EQ(dir_.Read("JAMBEX.ERR"), errors);
    ExpectWrittenBackReduced();
}

// A call that ends without writing the drop file back leaves the board the
// old level: the activity log, which told of the reduction before the end,
// says after it that the level stayed, and JAMBEX.ERR names the file. Here
// the rename that puts the new DOOR.SYS in place fails, or the one before
// it (userinfo.dat), which ends the call through the error exit.
TEST_F(WriteBackE2E, ADropFileNotWrittenBackIsLoggedAsNoChange) {
    for (const char* fault : {"rename:2:5", "rename:1:5"}) {
        SCOPED_TRACE(fault);
        TempDir dir;
        board::WriteDoorFiles(dir, "DOOR.SYS");
        dir.Write("DOOR.SYS", doorSys_);
        DoorOptions o;
        o.args = {"postrix.cfg", "FD"};
        o.workDir = dir.path();
        o.env = {{"POSTRIX_FAULTS", fault}, {"POSTRIX_FAULT_NOTE", dir.File("fault-note")}};
        DoorProcess door(o);
        ASSERT_TRUE(door.AnswerAnsiProbe(20s));
        ASSERT_TRUE(door.WaitCaller("PRESS [ANY] KEY TO CONTINUE", 20s)) << door.CallerOutput();
        door.SendCaller("\r");
        EXPECT_EQ(door.Wait(30s), 0);
        ASSERT_TRUE(dir.Exists("fault-note")) << "the fault did not strike";
        EXPECT_EQ(dir.Read("DOOR.SYS"), doorSys_);
        const std::vector<std::string> log = board::Lines(dir.Read("ACTIVITY.001"));
        ASSERT_GE(log.size(), 3u) << dir.Read("ACTIVITY.001");
        EXPECT_NE(log[log.size() - 2].find("Users access level has been reduced to RESTRICTED (10)"),
                  std::string::npos)
            << dir.Read("ACTIVITY.001");
        EXPECT_NE(log.back().find("Users access level unchanged: it was to be reduced to RESTRICTED (10), but "
                                  "DOOR.SYS was not written back (see JAMBEX.ERR)"),
                  std::string::npos)
            << dir.Read("ACTIVITY.001");
        ASSERT_TRUE(dir.Exists("JAMBEX.ERR"));
        EXPECT_NE(dir.Read("JAMBEX.ERR").find(std::string(fault) == "rename:2:5" ? "DOOR.SYS" : "userinfo.dat"),
                  std::string::npos)
            << dir.Read("JAMBEX.ERR");
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
    }
}

struct LogDirCase {
    const char* name;
    const char* genDirectory;
    int code;
};

void PrintTo(const LogDirCase& c, std::ostream* os) { *os << c.name; }

class ActivityLogDirTest : public WriteBackE2E, public ::testing::WithParamInterface<LogDirCase> {};

TEST_P(ActivityLogDirTest, ALogThatCannotBeWrittenIsNotedOnceAndTheCallGoesOn) {
    std::vector<std::string> lines = board::BelowRatioDoorSysLines();
    lines[33] = GetParam().genDirectory;
    Board(lines);
    board::CallToTheEnd(Options());
    ExpectWrittenBackReduced();
    // Two lines could not be written (executed, reduced): one note.
    EXPECT_EQ(ErrorLog(dir_), (Entries{{GetParam().code, 1020}}));
    for (const auto& e : fs::directory_iterator(dir_.path()))
        EXPECT_EQ(e.path().filename().string().find('\\'), std::string::npos) << e.path();
    EXPECT_EQ(board::LevelName(dir_), "RESTRICTED");
}

INSTANTIATE_TEST_SUITE_P(Door, ActivityLogDirTest,
                         ::testing::Values(LogDirCase{"MissingDirectory", "./nolog/", 76},
                                           LogDirCase{"DosDirectory", "C:\\PCB\\GEN\\", 64},
                                           LogDirCase{"DosDriveOnly", "C:", 64}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Modes and the shell's signals.

TEST_F(WriteBackE2E, NewFilesFollowTheUmaskAndAReplacedFileKeepsItsMode) {
    for (const mode_t mask : {022u, 002u, 077u}) {
        SCOPED_TRACE(mask);
        Board(board::BelowRatioDoorSysLines());
        fs::remove(dir_.File("userinfo.dat"));
        fs::remove(dir_.File("ACTIVITY.001"));
        ASSERT_EQ(chmod(dir_.File("DOOR.SYS").c_str(), 0640), 0);
        DoorOptions o = Options();
        o.umask = static_cast<int>(mask);
        board::CallToTheEnd(o);
        ExpectWrittenBackReduced();
        EXPECT_EQ(Mode(dir_.File("DOOR.SYS")) & 07777, 0640u);
        EXPECT_EQ(Mode(dir_.File("userinfo.dat")) & 07777, 0666u & ~mask);
        EXPECT_EQ(Mode(dir_.File("ACTIVITY.001")) & 07777, 0666u & ~mask);
    }
}

TEST_F(WriteBackE2E, TheSysopsShellStartsWithDefaultSignalDispositions) {
    // The shell records which signals it was started with ignored.
    dir_.Write("shell.sh", "#!/bin/sh\ngrep SigIgn /proc/$$/status > \"" + dir_.File("ignored") + "\"\n");
    ASSERT_EQ(chmod(dir_.File("shell.sh").c_str(), 0755), 0);
    DoorOptions o = Options();
    o.sysopTerminal = true;
    o.env["COMSPEC"] = dir_.File("shell.sh");
    DoorProcess d(o);
    ASSERT_TRUE(d.AnswerAnsiProbe(20s));
    ASSERT_TRUE(d.WaitCaller("PRESS [ANY] KEY TO CONTINUE", 20s)) << d.CallerOutput();
    d.SendSysop("\x1b[15~");  // F5
    ASSERT_TRUE(d.WaitCaller("I'm back. Thanks for waiting!", 20s)) << d.CallerOutput();
    d.SendCaller("\r");
    d.SendCaller("\r");
    EXPECT_EQ(d.Wait(30s), 0);
    ASSERT_TRUE(dir_.Exists("ignored"));
    EXPECT_EQ(dir_.Read("ignored"), "SigIgn:\t0000000000000000\n");
}

// ---------------------------------------------------------------------------
// Leftovers of a write-back killed before its rename.

TEST_F(WriteBackE2E, OwnStaleTemporaryFilesAreRemovedAtStart) {
    const auto makeAged = [&](const std::string& name, bool old) {
        dir_.Write(name, "MARY SMITH\r\n");
        if (!old) return;
        const time_t then = std::time(nullptr) - 120;
        const utimbuf times{then, then};
        ASSERT_EQ(utime(dir_.File(name).c_str(), &times), 0);
    };
    makeAged(".DOOR.SYS.a1B2c3", true);
    makeAged(".userinfo.dat.Z9y8X7", true);
    // Left alone: another replacement still being written, other names.
    const std::vector<std::string> kept = {".DOOR.SYS.q1W2e3", ".DOOR.SYS.a1B2c", ".DOOR.SYS.a1B2c3d",
                                           ".DOOR.SYS.a1-2c3", ".CHAIN.TXT.a1B2c3", "DOOR.SYS.a1B2c3"};
    for (size_t i = 0; i < kept.size(); ++i) makeAged(kept[i], i != 0);
    board::CallToTheEnd(Options(), [&] {
        // Gone already while the call runs, before any write-back.
        EXPECT_FALSE(dir_.Exists(".DOOR.SYS.a1B2c3"));
        EXPECT_FALSE(dir_.Exists(".userinfo.dat.Z9y8X7"));
    });
    for (const std::string& name : kept) EXPECT_TRUE(dir_.Exists(name)) << name;
    ExpectWrittenBackReduced();
}

// ---------------------------------------------------------------------------
// Only regular files are replaced or written.

enum class Kind { kDeviceLink, kFifo, kFifoLink, kDirectory, kSocket };

struct NotRegularCase {
    const char* name;
    Kind kind;
};

void PrintTo(const NotRegularCase& c, std::ostream* os) { *os << c.name; }

class NotRegularTest : public WriteBackE2E, public ::testing::WithParamInterface<NotRegularCase> {
protected:
    void SetUp() override {
        WriteBackE2E::SetUp();
        // What a link will point to: a device node of its own, so a faulty
        // door destroys nothing of the system, or a FIFO.
        if (GetParam().kind == Kind::kDeviceLink && mknod(spare_.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            GTEST_SKIP() << "cannot make a device node here";
        if (GetParam().kind == Kind::kFifoLink) {
            ASSERT_EQ(mkfifo(spare_.c_str(), 0666), 0);
        }
    }
    // Puts the thing in place of path, the file there removed.
    static void MakeInPlace(const std::string& path, Kind kind, const std::string& spare) {
        fs::remove(path);
        switch (kind) {
            case Kind::kDeviceLink:
            case Kind::kFifoLink:
                fs::create_symlink(spare, path);
                break;
            case Kind::kFifo:
                ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
                break;
            case Kind::kDirectory:
                fs::create_directory(path);
                break;
            case Kind::kSocket: {
                const std::optional<pc::SocketAddress> a = pc::UnixSocketAddress(path);
                ASSERT_TRUE(a) << path;
                const int s = socket(AF_UNIX, SOCK_STREAM, 0);
                ASSERT_EQ(bind(s, a->get(), a->length), 0);
                close(s);
                break;
            }
        }
    }
    static void ExpectStill(const std::string& path, Kind kind, const std::string& spare) {
        const mode_t m = Mode(path);
        switch (kind) {
            case Kind::kDeviceLink:
                EXPECT_TRUE(S_ISLNK(m));
                EXPECT_TRUE(S_ISCHR(Mode(spare)));
                break;
            case Kind::kFifo:
                EXPECT_TRUE(S_ISFIFO(m));
                break;
            case Kind::kFifoLink:
                EXPECT_TRUE(S_ISLNK(m));
                EXPECT_TRUE(S_ISFIFO(Mode(spare)));
                break;
            case Kind::kDirectory:
                EXPECT_TRUE(S_ISDIR(m));
                EXPECT_TRUE(fs::is_empty(path));
                break;
            case Kind::kSocket:
                EXPECT_TRUE(S_ISSOCK(m));
                break;
        }
    }

    const std::string spare_ = dir_.File("thing");
};

TEST_P(NotRegularTest, ALineDropFileThatIsNoRegularFileIsLeftAsItIs) {
    const Kind kind = GetParam().kind;
    const std::string path = dir_.File("DOOR.SYS");
    // Read as a regular file; by the write-back the board's path holds the thing.
    board::CallToTheEnd(Options(), [&] { MakeInPlace(path, kind, spare_); });
    ExpectStill(path, kind, spare_);
    Traces traces;
    EXPECT_EQ(ErrorLog(dir_, &traces), (Entries{{75, 9919}}));
    // The trace names the thing the write-back met: the drop file as
    // configured, or the target of a link there.
    const bool link = kind == Kind::kDeviceLink || kind == Kind::kFifoLink;
    EXPECT_EQ(traces, (Traces{"Error writing back DOOR.SYS: \"" + (link ? spare_ : std::string("DOOR.SYS")) +
                              "\": Path/File access error (not a regular file)"}));
    ExpectNoTemporaryFiles();
}

TEST_P(NotRegularTest, ARecordFileThatIsNoRegularFileIsNotWritten) {
    const Kind kind = GetParam().kind;
    // A USERS.SYS call (which carries a message count, so the title waits)
    // writes the user record first.
    board::WriteDoorFiles(dir_, "USERS.SYS");
    const std::string usersSys = fixture::UsersSys().str();
    dir_.Write("USERS.SYS", usersSys);
    const std::string sys = fixture::PcboardSys().str();
    dir_.Write("PCBOARD.SYS", sys);
    dir_.Write("PCBOARD.DAT", fixture::PcboardDat("USERS"));
    dir_.Write("USERS", fixture::UserFile(fixture::UserRecord()));
    board::CallToTheEnd(Options(), [&] { MakeInPlace(dir_.File("USERS"), kind, spare_); });
    ExpectStill(dir_.File("USERS"), kind, spare_);
    Traces traces;
    EXPECT_EQ(ErrorLog(dir_, &traces), (Entries{{75, 9924}}));
    // The user file the writer met (as PCBOARD.DAT names it, or a link's
    // target), not the drop file.
    const bool link = kind == Kind::kDeviceLink || kind == Kind::kFifoLink;
    EXPECT_EQ(traces, (Traces{"Error writing back USERS.SYS: \"" + (link ? spare_ : std::string("USERS")) +
                              "\": Path/File access error (not a regular file)"}));
    // The user record comes first, and nothing after it.
    EXPECT_EQ(dir_.Read("PCBOARD.SYS"), sys);
    EXPECT_EQ(dir_.Read("USERS.SYS"), usersSys);
}

INSTANTIATE_TEST_SUITE_P(Door, NotRegularTest,
                         ::testing::Values(NotRegularCase{"LinkToDevice", Kind::kDeviceLink},
                                           NotRegularCase{"Fifo", Kind::kFifo},
                                           NotRegularCase{"LinkToFifo", Kind::kFifoLink},
                                           NotRegularCase{"Directory", Kind::kDirectory},
                                           NotRegularCase{"Socket", Kind::kSocket}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Write protection, with the door run as a user who is not root.

struct ProtectedCase {
    const char* name;
    uid_t owner;
    mode_t mode;
};

void PrintTo(const ProtectedCase& c, std::ostream* os) { *os << c.name; }

class WriteProtectionTest : public WriteBackE2E, public ::testing::WithParamInterface<ProtectedCase> {};

// Found at start-up, before the caller is shown a reduction and the logs
// say "reduced" for a level the write-back could not keep: the door ends
// there with the error the write-back would have met.
TEST_P(WriteProtectionTest, ADropFileTheUserMayNotWriteIsNotReplaced) {
    OpenToEveryone();
    if (IsSkipped()) return;
    const std::string path = dir_.File("DOOR.SYS");
    ASSERT_EQ(chown(path.c_str(), GetParam().owner, GetParam().owner), 0);
    ASSERT_EQ(chmod(path.c_str(), GetParam().mode), 0);
    const std::string userInfo = dir_.Read("userinfo.dat");
    DoorOptions o = Options();
    o.uid = o.gid = kNobody;
    DoorProcess door(o);
    EXPECT_EQ(door.Wait(30s), 0);
    EXPECT_EQ(door.CallerOutput(), "");
    EXPECT_EQ(dir_.Read("DOOR.SYS"), doorSys_);
    EXPECT_EQ(Mode(path) & 07777, GetParam().mode);
    Traces traces;
    EXPECT_EQ(ErrorLog(dir_, &traces), (Entries{{70, 2209}}));
    EXPECT_EQ(traces, (Traces{"Cannot be written back: DOOR.SYS \"DOOR.SYS\": Permission denied"}));
    EXPECT_EQ(dir_.Read("userinfo.dat"), userInfo);
    EXPECT_FALSE(dir_.Exists("ACTIVITY.001"));
    ExpectNoTemporaryFiles();
}

// The door's own list likewise: the call ends before its first screen.
TEST_F(WriteBackE2E, AUserInfoListTheUserMayNotWriteEndsTheCallBeforeItsScreens) {
    OpenToEveryone();
    if (IsSkipped()) return;
    const std::string path = dir_.File("userinfo.dat");
    ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(chown(dir_.File("DOOR.SYS").c_str(), kNobody, kNobody), 0);
    const std::string userInfo = dir_.Read("userinfo.dat");
    DoorOptions o = Options();
    o.uid = o.gid = kNobody;
    DoorProcess door(o);
    EXPECT_EQ(door.Wait(30s), 0);
    // At most start-up's clear: no probe, no title, no ratio screen.
    EXPECT_EQ(door.CallerOutput().find("6n"), std::string::npos) << door.CallerOutput();
    EXPECT_EQ(door.CallerOutput().find("Ratio"), std::string::npos) << door.CallerOutput();
    EXPECT_EQ(dir_.Read("DOOR.SYS"), doorSys_);
    EXPECT_EQ(dir_.Read("userinfo.dat"), userInfo);
    Traces traces;
    EXPECT_EQ(ErrorLog(dir_, &traces), (Entries{{70, 1040}}));
    EXPECT_EQ(traces, (Traces{"Cannot be written back: \"userinfo.dat\": Permission denied"}));
    EXPECT_FALSE(dir_.Exists("ACTIVITY.001"));
}

INSTANTIATE_TEST_SUITE_P(Door, WriteProtectionTest,
                         ::testing::Values(ProtectedCase{"ReadOnlyForItsOwner", kNobody, 0444},
                                           ProtectedCase{"AnotherUsersFile", 0, 0644}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(WriteBackE2E, AnOwnerThatCannotBeKeptIsNotedInTheErrorLog) {
    OpenToEveryone();
    if (IsSkipped()) return;
    const std::string path = dir_.File("DOOR.SYS");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);  // root's, writable by all
    DoorOptions o = Options();
    o.uid = o.gid = kNobody;
    board::CallToTheEnd(o);
    ExpectWrittenBackReduced();
    EXPECT_EQ(Mode(path) & 07777, 0666u);
    EXPECT_EQ(ErrorLog(dir_), (Entries{{70, 9919}}));
}

// ---------------------------------------------------------------------------
// Record files: only the fields the call changed, each whole.

TEST_F(WriteBackE2E, ChangesTheBoardMadeToTheUserRecordDuringTheCallSurvive) {
    // A USERS.SYS call (which carries a message count, so the title waits)
    // writes the user record too.
    board::WriteDoorFiles(dir_, "USERS.SYS");
    dir_.Write("USERS.SYS", fixture::UsersSys().str());
    dir_.Write("PCBOARD.SYS", fixture::PcboardSys().str());
    dir_.Write("PCBOARD.DAT", fixture::PcboardDat("USERS"));
    const std::string users = fixture::UserFile(fixture::UserRecord());  // level 20: reduced to 10
    dir_.Write("USERS", users);
    std::string changed = users;
    board::CallToTheEnd(Options(), [&] {
        // The board updates the caller's record meanwhile: the time on line
        // (no field of the door's) and the city (one the door writes, unchanged).
        fixture::Record r = fixture::UserRecord();
        r.I16(183, 4321).Text(25, 24, "SHELBYVILLE, IL");
        changed.replace(400, 400, r.str());
        dir_.Write("USERS", changed);
    });
    EXPECT_TRUE(ErrorLog(dir_).empty());
    std::string expected = changed;
    expected[400 + 107] = 10;
    EXPECT_EQ(dir_.Read("USERS"), expected);
}

TEST_F(WriteBackE2E, AFieldBothTheBoardAndTheDoorChangedHoldsTheDoorsValueWhole) {
    board::WriteDoorFiles(dir_, "USERS.SYS");
    // 12 messages in 60 calls at level 20: reduced to 10, whose high byte
    // is the one the board's 300 has different.
    const std::string usersSys = fixture::UsersSys().I32(254, 12).str();
    dir_.Write("USERS.SYS", usersSys);
    dir_.Write("PCBOARD.SYS", fixture::PcboardSys().str());
    dir_.Write("PCBOARD.DAT", fixture::PcboardDat("USERS"));
    dir_.Write("USERS", fixture::UserFile(fixture::UserRecord()));
    std::string changed;
    board::CallToTheEnd(Options(), [&] {
        // The board, meanwhile, raises the level and counts a call and a
        // message read: fields of the door's and fields it leaves alone.
        changed = fixture::UsersSys().I32(254, 12).I16(145, 300).I16(147, 61).I32(250, 70001).str();
        dir_.Write("USERS.SYS", changed);
    });
    EXPECT_TRUE(ErrorLog(dir_).empty());
    const std::string written = dir_.Read("USERS.SYS");
    ASSERT_EQ(written.size(), usersSys.size());
    EXPECT_EQ(fixture::I16At(written, 145), 10);
    std::string expected = changed;
    expected.replace(145, 2, std::string("\x0A\x00", 2));
    expected.replace(134, 6, written.substr(134, 6));  // the time of day the door wrote
    EXPECT_EQ(written, expected);
}

// A record the board cut short or moved during the call is left as the
// board left it, with a note in the error log; the other files of the call
// are still written back.
struct MovedRecordCase {
    const char* name;
    const char* file;  // the file the board changes while the door waits
    std::string (*changed)();
    const char* noted;  // what the note names
};

void PrintTo(const MovedRecordCase& c, std::ostream* os) { *os << c.name; }

class MovedRecordTest : public WriteBackE2E, public ::testing::WithParamInterface<MovedRecordCase> {};

TEST_P(MovedRecordTest, ARecordThatIsNoLongerTheOneReadIsLeftAsItIs) {
    const MovedRecordCase& c = GetParam();
    board::WriteDoorFiles(dir_, "USERS.SYS");
    dir_.Write("USERS.SYS", fixture::UsersSys().str());  // level 20, below the ratio: reduced to 10
    dir_.Write("PCBOARD.SYS", fixture::PcboardSys().str());
    dir_.Write("PCBOARD.DAT", fixture::PcboardDat("USERS"));
    dir_.Write("USERS", fixture::UserFile(fixture::UserRecord()));
    const std::string changed = c.changed();
    board::CallToTheEnd(Options(), [&] { dir_.Write(c.file, changed); });

    EXPECT_EQ(dir_.Read(c.file), changed) << "written over what the board left";
    const std::string log = dir_.Read("JAMBEX.ERR");
    EXPECT_TRUE(errlog::OneTraceWith(log, {std::string("NOTE ") + c.noted, "left as it is"})) << log;
    // The other records of the call get the new level all the same.
    if (c.file != std::string("USERS.SYS")) {
        EXPECT_EQ(fixture::I16At(dir_.Read("USERS.SYS"), 145), 10);
    }
    if (c.file != std::string("USERS")) {
        EXPECT_EQ(dir_.Read("USERS")[400 + 107], 10);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Door, MovedRecordTest,
    ::testing::Values(
        MovedRecordCase{"UserFileCutShort", "USERS", [] { return fixture::Record(400, 53).str(); },
                        "user record 2 in \"USERS\""},
        // Packed: the caller is record 1 now, and record 2 someone else.
        MovedRecordCase{"UserFilePacked", "USERS",
                        [] { return fixture::UserRecord().str() + fixture::Record(400, 197).str(); },
                        "user record 2 in \"USERS\""},
        MovedRecordCase{"PcboardSysCutShort", "PCBOARD.SYS", [] { return fixture::PcboardSys().str().substr(0, 100); },
                        "the PCBOARD.SYS record in \"PCBOARD.SYS\""},
        MovedRecordCase{"UsersSysCutShort", "USERS.SYS", [] { return fixture::UsersSys().str().substr(0, 200); },
                        "the USERS.SYS record in \"USERS.SYS\""},
        MovedRecordCase{"UsersSysOfAnotherCaller", "USERS.SYS",
                        [] { return fixture::UsersSys().Text(40, 26, "MARY SMITH", '\0').str(); },
                        "the USERS.SYS record in \"USERS.SYS\""}));

// ---------------------------------------------------------------------------
// DOOR.SYS and USERINFO.DAT as the board reads them back.

TEST_F(WriteBackE2E, DoorSysWithEmptyDirectoryLinesComesBackWhole) {
    std::vector<std::string> lines = board::BelowRatioDoorSysLines();
    lines[32] = "";
    lines[33] = "";
    Board(lines);
    board::CallToTheEnd(Options());
    std::vector<std::string> expected = lines;
    expected[14] = "10";
    const std::vector<std::string> written = DropLines();
    ASSERT_EQ(written.size(), 52u);
    // The minutes left move with the clock; everything else as the board wrote it.
    expected[18] = written[18];
    EXPECT_EQ(written, expected);
}

TEST_F(WriteBackE2E, UserInfoDatThatIsTheDoorsOwnListGetsTheNewLevelName) {
    // The drop file is the door's "userinfo.dat": the door's write of its
    // list would be undone by the write-back without the name.
    dir_.Write("postrix.cfg", board::ConfigText("userinfo.dat"));
    const std::vector<std::string> userInfo = {
        "MARY SMITH", "38400", "X3", "N", "Y", "13:05 12-01-26", "X7", "45", "X9", "2",
        "0", "SILVER", "0", "X14", "MARY", "X16", "0", "0", "11-30-26"};
    dir_.Write("userinfo.dat", board::Join(userInfo));
    board::CallToTheEnd(Options());
    const auto written = board::Lines(dir_.Read("userinfo.dat"));
    ASSERT_EQ(written.size(), 19u);
    EXPECT_EQ(written[11], "RESTRICTED");
    EXPECT_EQ(dir_.Read("DOOR.SYS"), doorSys_);
}

}  // namespace
