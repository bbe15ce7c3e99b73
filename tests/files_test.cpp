// File services with DOS semantics on real files: case-insensitive names,
// error codes, line splitting, whole-line appends from many writers,
// replace-by-rename that never leaves a half-written file, record I/O, and
// the quiet file test and DOS version.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/door_error.h"
#include "os/files.h"
#include "os/text_file.h"
#include "support/temp_dir.h"
#include "terminal/dos_services.h"

namespace {

namespace fs = std::filesystem;

int16_t FaultCode(const std::function<void()>& step) {
    try {
        step();
    } catch (const DoorFault& f) {
        return f.code;
    }
    return 0;
}

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

mode_t Mode(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// Runs step in a forked child (for limits and mount namespaces that must
// not touch the test process) and returns the DoorFault code it ended with,
// 0 for no fault, or 100 + a skip reason from setup.
int InChild(const std::function<int()>& setup, const std::function<void()>& step) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int s = setup();
        if (s != 0) _exit(100 + s);
        _exit(FaultCode(step));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(ResolvePathTest, MatchesEachComponentIgnoringCase) {
    TempDir dir;
    dir.Write("Board/Node1/DOOR.SYS", "x");
    dir.Write("Board/exact.txt", "y");
    const std::string root = dir.path();
    const struct {
        std::string given, expect;
    } cases[] = {
        {root + "/BOARD/NODE1/door.sys", root + "/Board/Node1/DOOR.SYS"},
        {root + "/board/Exact.TXT", root + "/Board/exact.txt"},
        {root + "/Board/exact.txt", root + "/Board/exact.txt"},
        // A missing file is created under the name as given, in the directory found.
        {root + "/board/node1/NEW.DAT", root + "/Board/Node1/NEW.DAT"},
        // Below a missing directory nothing can be looked up.
        {root + "/board/Missing/door.sys", root + "/Board/Missing/door.sys"},
        {root + "/board/./node1/", root + "/Board/./Node1/"},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::ResolvePath(c.given), c.expect) << c.given;

    const std::string cwd = fs::current_path();
    fs::current_path(root + "/Board");
    EXPECT_EQ(pc::ResolvePath("node1/Door.Sys"), "Node1/DOOR.SYS");
    fs::current_path(cwd);
}

TEST(PathInDirectoryTest, ADirectoryItemWithOrWithoutItsSeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "title.scr"},
        {"./", "./title.scr"},
        {"/bbs/gfiles/", "/bbs/gfiles/title.scr"},
        {"/bbs/gfiles", "/bbs/gfiles/title.scr"},
        {"gen", "gen/title.scr"},
        {"C:\\BBS\\GEN\\", "C:\\BBS\\GEN\\title.scr"},
    };
    for (const auto& [dir, path] : cases) EXPECT_EQ(pc::PathInDirectory(dir, "title.scr"), path) << dir;
}

TEST(ErrorCodeTest, OperatingSystemFailuresMapToDoorCodes) {
    const std::map<int, int16_t> table = {
        {ENOENT, 53}, {ENOTDIR, 76}, {EACCES, 70}, {EPERM, 70}, {EROFS, 70}, {ENOSPC, 61}, {EDQUOT, 61},
        {EFBIG, 61},  {EIO, 57},     {ENXIO, 57},  {ENODEV, 57}, {EISDIR, 75}, {EMFILE, 75}, {EBUSY, 75},
    };
    for (const auto& [e, code] : table) EXPECT_EQ(pc::ErrnoToCode(e), code) << e;

    TempDir dir;
    EXPECT_EQ(pc::ErrnoToCodeForPath(ENOENT, dir.File("absent.txt")), 53);
    EXPECT_EQ(pc::ErrnoToCodeForPath(ENOENT, dir.File("nodir/absent.txt")), 76);
    EXPECT_EQ(pc::ErrnoToCodeForPath(EACCES, dir.File("nodir/absent.txt")), 70);
}

TEST(ReadWholeFileTest, ReadsEveryByteAndReportsMissingFileOrDirectory) {
    TempDir dir;
    const std::string bytes("A\0B\x1a\r\n\xff", 7);
    dir.Write("Data.Bin", bytes);
    EXPECT_EQ(pc::ReadWholeFile(dir.File("DATA.BIN")), bytes);
    EXPECT_EQ(FaultCode([&] { pc::ReadWholeFile(dir.File("none.bin")); }), err::kFileNotFound);
    EXPECT_EQ(FaultCode([&] { pc::ReadWholeFile(dir.File("none/x.bin")); }), err::kPathNotFound);
}

TEST(SplitLinesTest, EveryLineEndAndTheEndOfFileMark) {
    using V = std::vector<std::string>;
    const struct {
        std::string text;
        V lines;
    } cases[] = {
        {"", {}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"one\rtwo\r", {"one", "two"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        // Where the file has LF line ends a lone CR is part of its line.
        {"a\n\rb", {"a", "\rb"}},
        {"JOHN\r999\n20\n", {"JOHN\r999", "20"}},
        {"one\rtwo\r\nthree\r", {"one\rtwo", "three"}},
        {"a\r\n\x1a", {"a"}},
        {"last\x1a", {"last"}},
        {"\x1a", {}},
        // The first Ctrl-Z ends the text, wherever it stands.
        {"mid\x1aline\r\nnext\r\n", {"mid"}},
        {"a\rb\x1a\nc\n", {"a", "b"}},  // an LF after the mark is no LF of the text
        {" lead and trail \r\n", {" lead and trail "}},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::SplitLines(c.text), c.lines) << testing::PrintToString(c.text);
}

// The file reader takes its file in parts: a CR LF, a lone CR, the
// end-of-file mark or the first LF at or near a part's edge reads as the same
// text in memory does, line by line and part by part.
TEST(TextFileTest, ReadsAsTheTextInMemoryAcrossItsParts) {
    TempDir dir;
    constexpr size_t kPart = pc::TextFile::kPartBytes;
    std::vector<std::string> texts;
    for (size_t at : {kPart - 2, kPart - 1, kPart, kPart + 1}) {
        const std::string pad(at, 'p');
        texts.push_back(pad + "\r\nnext\r\n");
        texts.push_back(pad + "\rin field\nnext\n");
        texts.push_back(pad + "\x1a" + "after\r\n");
        texts.push_back("one\rtwo\r" + pad + "\nlast");  // the only LF comes late: CRs are data
        texts.push_back("one\rtwo\r" + pad + "\r");       // no LF at all: CRs end lines
        texts.push_back(pad + "\r");
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& text = texts[i];
        dir.Write("t.txt", text);
        const std::vector<std::string> expected = pc::SplitLines(text);
        EXPECT_EQ(pc::ReadTextLines(dir.File("t.txt"), 1000), expected);
        pc::TextFile file(dir.File("t.txt"));
        std::vector<std::string> joined(1);
        std::string piece;
        bool ended = false;
        while (file.NextPiece(piece, ended)) {
            EXPECT_LE(piece.size(), kPart);
            joined.back() += piece;
            if (ended) joined.emplace_back();
        }
        EXPECT_TRUE(joined.back().empty());
        joined.pop_back();
        EXPECT_EQ(joined, expected);
    }
    // The same rules, spelt out for two of them.
    EXPECT_EQ(pc::SplitLines(texts[1]).front().size(), kPart - 2 + 9);  // pad + "\rin field"
    EXPECT_EQ(pc::SplitLines(texts[4]), (std::vector<std::string>{"one", "two", std::string(kPart - 2, 'p')}));
}

// Only regular files are read: a FIFO, a directory or a device is refused
// at once, without waiting for a writer or reading without end.
TEST(TextFileTest, OnlyARegularFileIsRead) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
    fs::create_directory(dir.File("adir"));
    for (const std::string& path : {dir.File("fifo"), dir.File("adir"), std::string("/dev/zero")}) {
        EXPECT_EQ(FaultCode([&] { pc::TextFile f(path); }), err::kPathFileAccessError) << path;
        EXPECT_EQ(FaultCode([&] { pc::ReadAt(path, 0, 1); }), err::kPathFileAccessError) << path;
    }
    EXPECT_EQ(FaultCode([&] { pc::TextFile f(dir.File("none")); }), err::kFileNotFound);
}

TEST(AppendLineTest, CreatesTheFileAndKeepsLinesFromManyWritersWhole) {
    TempDir dir;
    const std::string log = dir.File("ACTIVITY.001");
    const mode_t oldMask = umask(022);
    pc::AppendLine(log, "first\r\n");
    umask(oldMask);
    EXPECT_EQ(Mode(log), 0644u);

    constexpr int kWriters = 8, kLines = 200;
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0; i < kLines; ++i) {
                const std::string body(300, static_cast<char>('a' + w));
                // Names given in another case still land in the same file.
                pc::AppendLine(dir.File(w % 2 ? "activity.001" : "ACTIVITY.001"),
                               std::to_string(w) + ":" + std::to_string(i) + ":" + body + "\r\n");
            }
            _exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<std::string> lines = pc::SplitLines(pc::ReadWholeFile(log));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kWriters * kLines + 1));
    std::set<std::string> seen;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        const size_t c1 = l.find(':'), c2 = l.find(':', c1 + 1);
        ASSERT_NE(c2, std::string::npos) << l;
        const int w = std::stoi(l.substr(0, c1));
        EXPECT_EQ(l.substr(c2 + 1), std::string(300, static_cast<char>('a' + w)));
        seen.insert(l.substr(0, c2));
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kLines));
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"ACTIVITY.001"}));
}

TEST(ReplaceFileTest, ReplacesUnderTheNameOnDiskKeepingPermissionBits) {
    TempDir dir;
    for (mode_t mode : {0600u, 0640u, 0664u}) {
        SCOPED_TRACE(mode);
        dir.Write("DOOR.SYS", "old contents\r\n");
        ASSERT_EQ(chmod(dir.File("DOOR.SYS").c_str(), mode), 0);
        pc::ReplaceFile(dir.File("door.sys"), "new\r\n");
        EXPECT_EQ(dir.Read("DOOR.SYS"), "new\r\n");
        EXPECT_EQ(Mode(dir.File("DOOR.SYS")), mode);
        EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"DOOR.SYS"}));
    }
    pc::ReplaceFile(dir.File("NEW.DAT"), "made");
    EXPECT_EQ(dir.Read("NEW.DAT"), "made");
}

TEST(ReplaceFileTest, WritesThroughALinkToTheFileTheBoardReads) {
    TempDir dir;
    dir.Write("real/DOOR.SYS", "old");
    ASSERT_EQ(symlink(dir.File("real/DOOR.SYS").c_str(), dir.File("DOOR.SYS").c_str()), 0);
    pc::ReplaceFile(dir.File("DOOR.SYS"), "new");
    EXPECT_TRUE(fs::is_symlink(dir.File("DOOR.SYS")));
    EXPECT_EQ(dir.Read("real/DOOR.SYS"), "new");
}

TEST(ReplaceFileTest, FullDiskLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string old(4096, 'o');
    dir.Write("USERINFO.DAT", old);
    const int code = InChild(
        [] {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{1024, 1024};
            return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : 1;
        },
        [&] { pc::ReplaceFile(dir.File("USERINFO.DAT"), std::string(8192, 'n')); });
    ASSERT_NE(code, 101) << "cannot set a file-size limit";
    EXPECT_EQ(code, err::kDiskFull);
    EXPECT_EQ(dir.Read("USERINFO.DAT"), old);
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"USERINFO.DAT"}));
}

TEST(ReplaceFileTest, ReadOnlyOrMissingDirectoryLeavesTheOldFileWhole) {
    TempDir dir;
    dir.Write("ro/DOOR.SYS", "keep me");
    const std::string ro = dir.File("ro");
    const int code = InChild(
        [&] {
            // A private mount namespace, so the read-only bind is seen by this child only.
            if (unshare(CLONE_NEWNS) != 0) return 1;
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 1;
            if (mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0) return 1;
            if (mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) return 1;
            return 0;
        },
        [&] { pc::ReplaceFile(ro + "/DOOR.SYS", "overwritten"); });
    if (code == 101) {
        GTEST_SKIP() << "no mount namespace here for a read-only bind";
    }
    EXPECT_EQ(code, err::kPermissionDenied);
    EXPECT_EQ(dir.Read("ro/DOOR.SYS"), "keep me");
    EXPECT_EQ(Entries(ro), (std::set<std::string>{"DOOR.SYS"}));

    EXPECT_EQ(FaultCode([&] { pc::ReplaceFile(dir.File("gone/DOOR.SYS"), "x"); }), err::kPathNotFound);
}

// Writes bytes at offset in place as the record writers do: one changed
// field, a record without a name to compare.
bool WriteField(const std::string& path, int64_t offset, std::string_view bytes) {
    std::string before(bytes);
    for (char& c : before) c = static_cast<char>(~c);
    const pc::Extent field[] = {{0, bytes.size()}};
    return pc::WriteChangedFields(path, offset, before, bytes, field, {0, 0});
}

TEST(RecordFileTest, ReadsAndWritesInPlace) {
    TempDir dir;
    dir.Write("PCBOARD.SYS", "0123456789");
    WriteField(dir.File("pcboard.sys"), 3, "abc");
    EXPECT_EQ(dir.Read("PCBOARD.SYS"), "012abc6789");
    EXPECT_EQ(pc::ReadAt(dir.File("PCBOARD.SYS"), 2, 5), "2abc6");
    EXPECT_EQ(pc::FileSize(dir.File("Pcboard.Sys")), 10);
    // A record that is not (or no longer) wholly in the file is not written.
    EXPECT_FALSE(WriteField(dir.File("PCBOARD.SYS"), 10, "XY"));
    EXPECT_FALSE(WriteField(dir.File("PCBOARD.SYS"), 9, "XY"));
    EXPECT_EQ(dir.Read("PCBOARD.SYS"), "012abc6789");

    EXPECT_EQ(FaultCode([&] { pc::ReadAt(dir.File("PCBOARD.SYS"), 8, 5); }), err::kInputPastEnd);
    EXPECT_EQ(FaultCode([&] { pc::ReadAt(dir.File("USERS"), 0, 1); }), err::kFileNotFound);
    EXPECT_EQ(FaultCode([&] { WriteField(dir.File("USERS"), 0, "x"); }), err::kFileNotFound);
    EXPECT_FALSE(dir.Exists("USERS"));
    EXPECT_EQ(FaultCode([&] { pc::FileSize(dir.File("no/USERS")); }), err::kPathNotFound);
}

// Run as root, every link on the way counts, a link to a link and a link
// to a directory too: each is followed only when root owns it or its owner
// owns what it leads to.
TEST(LinkRuleTest, EveryLinkOnTheWayIsJudgedByWhoOwnsItAndWhatItLeadsTo) {
    if (geteuid() != 0) GTEST_SKIP() << "the rule is root's, and other users' links need root to be made";
    constexpr uid_t kOther = 65534;
    TempDir dir;
    dir.Write("root/secret", "root's\r\n");
    dir.Write("theirs/file", "theirs\r\n");
    ASSERT_EQ(::chown(dir.File("theirs").c_str(), kOther, kOther), 0);
    ASSERT_EQ(::chown(dir.File("theirs/file").c_str(), kOther, kOther), 0);
    const auto link = [&](const std::string& target, const std::string& name, uid_t owner) {
        ASSERT_EQ(::symlink(target.c_str(), dir.File(name).c_str()), 0) << name;
        ASSERT_EQ(::lchown(dir.File(name).c_str(), owner, owner), 0) << name;
    };
    link(dir.File("root/secret"), "roots", 0);
    link("roots", "theirsToRoots", kOther);  // relative, to root's own link
    link("theirsToRoots", "rootsToTheirs", 0);
    link(dir.File("theirs/file"), "theirsToOwn", kOther);
    link(dir.File("root"), "theirsToRootsDir", kOther);
    link(dir.File("root/gone"), "theirsToNothing", kOther);

    const auto refused = [&](const std::string& name) { return pc::LinkNotFollowed(dir.File(name)); };
    EXPECT_EQ(refused("roots"), "");
    EXPECT_EQ(refused("theirsToOwn"), "");
    EXPECT_EQ(refused("theirsToRoots"),
              "link \"" + dir.File("theirsToRoots") + "\" of user 65534 leads to a file of user 0: not followed");
    // Root's link to theirs, which leads to root's file: theirs is refused.
    EXPECT_EQ(refused("rootsToTheirs"),
              "link \"" + dir.File("theirsToRoots") + "\" of user 65534 leads to a file of user 0: not followed");
    EXPECT_NE(refused("theirsToRootsDir/secret"), "");
    EXPECT_EQ(refused("theirsToNothing"),
              "link \"" + dir.File("theirsToNothing") + "\" of user 65534 leads to no file: not followed");

    // Writes through them: refused with 70, the files they lead to untouched.
    // In a child in dir, where the refusals leave their trace in JAMBEX.ERR.
    const auto inDir = [&] { return ::chdir(dir.path().c_str()) == 0 ? 0 : 1; };
    EXPECT_EQ(InChild(inDir, [&] { pc::ReplaceFile(dir.File("rootsToTheirs"), "x"); }), err::kPermissionDenied);
    EXPECT_EQ(InChild(inDir, [&] { pc::AppendLine(dir.File("theirsToRootsDir/secret"), "x"); }),
              err::kPermissionDenied);
    EXPECT_EQ(InChild(inDir, [&] { pc::AppendLine(dir.File("theirsToNothing"), "x"); }), err::kPermissionDenied);
    EXPECT_EQ(dir.Read("root/secret"), "root's\r\n");
    EXPECT_FALSE(dir.Exists("root/gone"));
    const std::string log = dir.Read("JAMBEX.ERR");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
    pc::ReplaceFile(dir.File("theirsToOwn"), "new\r\n");
    EXPECT_EQ(dir.Read("theirs/file"), "new\r\n");
}

TEST(RecordFileTest, ARecordWhoseNameChangedIsNotWritten) {
    TempDir dir;
    dir.Write("USERS", "ANNE  30BOB   40");
    const pc::Extent level[] = {{6, 2}};
    // Record 2 as read: BOB at level 40, lowered to 10.
    EXPECT_TRUE(pc::WriteChangedFields(dir.File("USERS"), 8, "BOB   40", "BOB   10", level, {0, 6}));
    EXPECT_EQ(dir.Read("USERS"), "ANNE  30BOB   10");
    // The board packed the file: record 2 now holds someone else.
    dir.Write("USERS", "BOB   10CARL  50");
    EXPECT_FALSE(pc::WriteChangedFields(dir.File("USERS"), 8, "BOB   10", "BOB   20", level, {0, 6}));
    EXPECT_EQ(dir.Read("USERS"), "BOB   10CARL  50");
}

TEST(FileExistsTest, QuietTestForAReadableFile) {
    TempDir dir;
    dir.Write("Title.Scr", "t");
    fs::create_directory(dir.File("adir"));
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
    // A name of exactly 79 characters, the same with more after it, and a
    // name far longer than a DOS path.
    std::string longName = dir.File("");
    longName += std::string(79 - longName.size(), 'L');
    dir.Write(fs::path(longName).filename().string(), "l");
    const std::string longerName = dir.File(std::string(200, 'M'));
    dir.Write(fs::path(longerName).filename().string(), "m");
    const struct {
        std::string name;
        int16_t expect;
    } cases[] = {
        {dir.File("Title.Scr"), -1}, {dir.File("TITLE.SCR"), -1},   {dir.File("title.bbs"), 0},
        {"", 0},                     {dir.File("adir"), 0},         {dir.File("fifo"), -1},
        {longName, -1},              {longName + "garbage", 0},     {dir.File("no/such"), 0},
        {longerName, -1},            {std::string(dir.File("Title.Scr") + '\0' + "x"), 0},
        {dir.File("Title.Scr\t"), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FileExists(c.name), c.expect) << c.name;
}

TEST(DosVersionTest, DefaultSeamAndMajorZero) {
    int16_t major = 0, minor = 0;
    DosVersion(major, minor);
    EXPECT_EQ(major, 6);
    EXPECT_EQ(minor, 22);
    SetDosVersionForTest(2, 11);
    DosVersion(major, minor);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 11);
    SetDosVersionForTest(0, 5);
    DosVersion(major, minor);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 5);
    SetDosVersionForTest(6, 22);
}

}  // namespace
