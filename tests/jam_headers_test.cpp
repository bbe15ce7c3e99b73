// The JAM count read through its fixed buffer: the same count as the rule
// on whole fields, for names and bases larger than the buffer, and a read
// error that leaves no count rather than a short one.
#include "userbase/jam_headers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/jam_base.h"
#include "support/temp_dir.h"

namespace {

struct SenderCase {
    const char* what;
    std::string field;
    bool counted;
};

// Each sender field once in a base, counted for "John Caller" or not, read
// from memory and through the file's pieces.
TEST(JamHeaders, ASenderFieldCountsAsTheWholeFieldWouldWhateverItsLength) {
    const std::string big(200000, 'x');  // longer than the buffer
    const std::vector<SenderCase> cases = {
        {"exact", "John Caller", true},
        {"case and blanks at the ends", "  JOHN caller   ", true},
        {"NUL padding", std::string("John Caller\0\0\0garbage", 22), true},
        {"blank padding longer than the buffer", "John Caller" + std::string(100000, ' '), true},
        {"leading blanks longer than the buffer", std::string(70000, ' ') + "John Caller", true},
        {"a longer name", "John Callers", false},
        {"a blank inside", "John  Caller", false},
        {"a prefix", "John", false},
        {"empty", "", false},
        {"the name, then more after blanks", "John Caller x", false},
        {"the name in a field longer than the buffer", "John Caller " + big, false},
        {"a field longer than the buffer, NUL after the name", "John Caller" + std::string(1, '\0') + big, true},
    };
    for (const SenderCase& c : cases) {
        const std::string bytes = jam::HeaderFile({{c.field}, {"Ann Other"}});
        int64_t messages = 0;
        std::string problem;
        EXPECT_TRUE(ub::CountInHeaderFile(bytes, "John Caller", messages, problem)) << c.what << ": " << problem;
        EXPECT_EQ(messages, c.counted ? 1 : 0) << c.what;

        TempDir dir;
        dir.Write("a.jhr", bytes);
        int64_t fromFile = 0;
        std::string fileProblem;
        EXPECT_EQ(ub::CountInBase(dir.File("a.jhr"), "John Caller", fromFile, fileProblem), ub::BaseFile::kCounted)
            << c.what;
        EXPECT_EQ(fromFile, c.counted ? 1 : 0) << c.what << " from the file";
        EXPECT_EQ(fileProblem, "") << c.what;
    }
}

// Headers that straddle the buffer's edges, across several bases.
TEST(JamHeaders, ABaseLargerThanTheBufferCountsEveryMessage) {
    TempDir dir;
    int64_t expected = 0;
    for (int b = 0; b < 3; ++b) {
        std::vector<jam::Message> messages;
        for (int i = 0; i < 4000; ++i) {
            const bool mine = i % 7 == b;
            const bool deleted = i % 11 == 0;
            messages.push_back({mine ? "John Caller" : "Caller " + std::to_string(i), deleted,
                                std::string(static_cast<size_t>(i % 97), 'r')});
            expected += mine && !deleted;
        }
        dir.Write("base" + std::to_string(b) + ".jhr", jam::HeaderFile(messages));
    }
    // Added up base by base, as the door adds the bases a board lists.
    int64_t counted = 0;
    for (int b = 0; b < 3; ++b) {
        std::string problem;
        EXPECT_EQ(ub::CountInBase(dir.File("base" + std::to_string(b) + ".jhr"), "john caller", counted, problem),
                  ub::BaseFile::kCounted);
        EXPECT_EQ(problem, "");
    }
    EXPECT_EQ(counted, expected);
}

int readsLeft = 0;
ssize_t FailingRead(int fd, void* buffer, size_t n, off_t offset) {
    if (readsLeft-- <= 0) {
        errno = EIO;
        return -1;
    }
    // A piece at a time, so the failure can fall in the middle of a base.
    return ::pread(fd, buffer, std::min<size_t>(n, 4096), offset);
}

// A read that fails is not the end of the file: the messages read before it
// are no count, and the note names the file and the system's words.
TEST(JamHeaders, AReadErrorLeavesNoCountAndNamesTheFile) {
    TempDir dir;
    std::vector<jam::Message> messages(3000, jam::Message{"John Caller"});
    dir.Write("general.jhr", jam::HeaderFile(messages));
    for (int failAt : {0, 5}) {
        readsLeft = failAt;
        ub::SetPieceReadForTest(FailingRead);
        int64_t counted = 0;
        std::string problem;
        const ub::BaseFile read = ub::CountInBase(dir.File("general.jhr"), "John Caller", counted, problem);
        ub::SetPieceReadForTest(nullptr);
        EXPECT_EQ(read, ub::BaseFile::kNoCount) << failAt;
        EXPECT_NE(problem.find(dir.File("general.jhr") + ": cannot read at offset "), std::string::npos) << problem;
        EXPECT_NE(problem.find("Input/output error"), std::string::npos) << problem;
    }
    int64_t again = 0;
    std::string problem;
    EXPECT_EQ(ub::CountInBase(dir.File("general.jhr"), "John Caller", again, problem), ub::BaseFile::kCounted);
    EXPECT_EQ(again, 3000) << "read again without the fault";
}

}  // namespace
