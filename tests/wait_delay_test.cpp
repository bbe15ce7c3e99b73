// The waiting primitive, the signal plumbing, the clocks and the timed pauses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>
#include <memory>
#include <thread>

#include "core/door_error.h"
#include "os/clock.h"
#include "os/inherited_line.h"
#include "os/wait.h"
#include "screen/sysop_console.h"
#include "terminal/delay.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// User plus system time of the whole process, all threads included. Take the difference of two
// calls to measure a stretch of code.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Gives each test a socket pair as the caller's line: the door side uses fds_[0], and the test
// plays the caller on fds_[1]. Tests run on the real clock until they install fake_.
class WaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::InstallSignalHandlers();
        // The hang-up record is global to the process, so one left by an earlier test would show
        // up in this one.
        pc::ClearHangupForTest();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        // A socket carries both directions, so the same descriptor is passed twice. WaitForInput
        // takes no line argument and watches this one through shared state, so line_ has to stay
        // open while a test waits.
        line_ = pc::InheritedLine::Open(fds_[0], fds_[0]);
        ASSERT_NE(line_, nullptr);
    }
    void TearDown() override {
        line_.reset();
        // fake_ dies with the fixture, so the global clock pointer must let go of it first. Unread
        // keys are drained below for a similar reason: their queue outlives the test.
        pc::SetClock(nullptr);
        pc::ClearHangupForTest();
        while (pc::LocalKeyWaiting()) pc::ReadLocalKey();
        close(fds_[0]);
        close(fds_[1]);
    }
    // The bytes stay unread unless a test reads them, which keeps the line ready for later waits.
    void CallerTypes(const char* bytes) { ASSERT_GT(write(fds_[1], bytes, strlen(bytes)), 0); }

    int fds_[2] = {-1, -1};
    std::unique_ptr<pc::InheritedLine> line_;
    pc::FakeClock fake_{{1994, 3, 15, 10, 0, 5}};
};

TEST_F(WaitTest, FakeClockAdvancesToTheDeadlineWhenNothingIsReady) {
    pc::SetClock(&fake_);
    const pc::MonoTime start = fake_.Monotonic();
    const auto realStart = std::chrono::steady_clock::now();
    EXPECT_EQ(pc::WaitForInput(start + 1500ms), pc::kWaitTimeout);
    EXPECT_EQ(fake_.Monotonic() - start, 1500ms);
    // 10:00:05 plus 1.5 s is 6.5, and the wall time drops the fraction.
    EXPECT_EQ(fake_.Now().second, 6);
    // A deadline already passed neither waits nor moves the clock.
    EXPECT_EQ(pc::WaitForInput(start), pc::kWaitTimeout);
    EXPECT_EQ(fake_.Monotonic() - start, 1500ms);
    // The 1.5 s pass on the fake clock alone; a real sleep would break this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 500ms);
}

TEST_F(WaitTest, InputEndsTheWaitWithoutMovingTheFakeClock) {
    pc::SetClock(&fake_);
    const pc::MonoTime start = fake_.Monotonic();
    CallerTypes("x");
    EXPECT_EQ(pc::WaitForInput(start + 1s), pc::kWaitLine);
    pc::InjectLocalKeyForTest("k");
    // The result is a set of bits. The x is still unread, so the line is reported again together
    // with the key.
    EXPECT_EQ(pc::WaitForInput(start + 1s), pc::kWaitLine | pc::kWaitKeyboard);
    EXPECT_EQ(fake_.Monotonic(), start);
}

TEST_F(WaitTest, RealWaitBlocksUntilInputOrDeadline) {
    auto t0 = std::chrono::steady_clock::now();
    // The deadline comes from CurrentClock, the same clock the wait measures against; here that is
    // the real one.
    EXPECT_EQ(pc::WaitForInput(pc::CurrentClock().Monotonic() + 200ms), pc::kWaitTimeout);
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 1s);

    std::thread caller([this] {
        std::this_thread::sleep_for(100ms);
        CallerTypes("a");
    });
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(pc::WaitForInput(pc::CurrentClock().Monotonic() + 5s), pc::kWaitLine);
    waited = std::chrono::steady_clock::now() - t0;
    caller.join();
    // Under the thread's 100 ms because t0 is taken after the thread starts, so part of its sleep
    // may already be over.
    EXPECT_GE(waited, 90ms);
    EXPECT_LT(waited, 2s);
}

TEST_F(WaitTest, HangupAndTerminateAreRecordedAndWakeTheWait) {
    for (int sig : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(sig);
        // Clears the record of the SIGHUP pass, which would otherwise make the SIGTERM pass
        // succeed without its signal.
        pc::ClearHangupForTest();
        EXPECT_FALSE(pc::HangupSignalled());
        std::thread board([sig] {
            std::this_thread::sleep_for(100ms);
            // A signal sent to the process may be handled in either thread, so the wait has to
            // wake even when its own thread was not the one interrupted.
            kill(getpid(), sig);
        });
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(pc::WaitForInput(pc::CurrentClock().Monotonic() + 5s), pc::kWaitSignal);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
        board.join();
        EXPECT_TRUE(pc::HangupSignalled());
        // The wake-up is consumed; the record stays.
        EXPECT_EQ(pc::WaitForInput(pc::CurrentClock().Monotonic() + 50ms), pc::kWaitTimeout);
        EXPECT_TRUE(pc::HangupSignalled());
    }
}

TEST_F(WaitTest, BrokenPipeDoesNotKillTheDoor) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    // With no reader left, a write raises SIGPIPE, which by default ends the process. The handlers
    // installed in SetUp must prevent that, so that the write fails with EPIPE instead.
    close(p[0]);
    errno = 0;
    EXPECT_EQ(write(p[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(p[1]);
}

TEST_F(WaitTest, DelayRunsOnTheFakeClock) {
    pc::SetClock(&fake_);
    // One unit is slightly under a second: the bounds for 5 put it between 988.6 and 989 ms. Zero
    // and negative counts return without moving the clock.
    const struct {
        int16_t n;
        milliseconds atLeast, atMost;
    } cases[] = {{0, 0ms, 0ms}, {-3, 0ms, 0ms}, {1, 988ms, 989ms}, {2, 1977ms, 1978ms}, {5, 4943ms, 4944ms}};
    const auto realStart = std::chrono::steady_clock::now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const pc::MonoTime start = fake_.Monotonic();
        Delay(c.n);
        const auto advanced = std::chrono::duration_cast<milliseconds>(fake_.Monotonic() - start);
        EXPECT_GE(advanced, c.atLeast);
        EXPECT_LE(advanced, c.atMost);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 500ms);
}

TEST_F(WaitTest, DelayIsNotEndedByCallerInputButBySignal) {
    pc::SetClock(&fake_);
    // Left unread during the pause, so the line is ready all the time and Delay must still run its
    // full length.
    CallerTypes("typed ahead");
    pc::MonoTime start = fake_.Monotonic();
    Delay(2);
    EXPECT_GE(fake_.Monotonic() - start, 1977ms);

    // raise returns after the handler has run, so the signal is on record before Delay begins and
    // the pause ends without moving the clock.
    raise(SIGTERM);
    start = fake_.Monotonic();
    Delay(2);
    EXPECT_EQ(fake_.Monotonic(), start);
    EXPECT_TRUE(pc::HangupSignalled());
}

TEST_F(WaitTest, DelayOrLocalKeyEndsOnASysopKeyOnly) {
    pc::SetClock(&fake_);
    CallerTypes("x");
    pc::MonoTime start = fake_.Monotonic();
    // False means the time ran out: the caller's x is ignored and the pause lasts its three units,
    // about 2966 ms.
    EXPECT_FALSE(DelayOrLocalKey(3));
    EXPECT_GE(fake_.Monotonic() - start, 2966ms);

    pc::InjectLocalKeyForTest("q");
    start = fake_.Monotonic();
    // True reports a waiting key, at once and without taking it.
    EXPECT_TRUE(DelayOrLocalKey(3));
    EXPECT_EQ(fake_.Monotonic(), start);
    EXPECT_EQ(pc::ReadLocalKey(), "q");  // the key stays for the caller of the pause
}

// One real pause, with caller bytes left unread the whole time: it lasts its
// length and does not spin on the readable line.
TEST_F(WaitTest, RealDelayWaitsWithoutSpinning) {
    CallerTypes("unread");
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    Delay(2);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GT(waited, 1900ms);
    EXPECT_LT(waited, 3s);
    // A loop polling the readable line would burn close to the full two seconds of processor time;
    // a blocked wait uses almost none.
    EXPECT_LT(CpuSeconds() - cpu0, 0.2);
}

// A source that watches `fds` descriptors of a pipe and never reports.
class Idle : public pc::WaitSource {
public:
    explicit Idle(size_t fds = 1) : fds_(fds) {
        EXPECT_EQ(pipe(pipe_), 0);
    }
    ~Idle() override {
        close(pipe_[0]);
        close(pipe_[1]);
    }
    unsigned Ready(unsigned) override { return 0; }
    size_t Watch(pollfd* fds, size_t room, unsigned) override {
        size_t n = 0;
        for (; n < fds_ && n < room; ++n) fds[n] = {pipe_[0], POLLIN, 0};
        return n;
    }
    unsigned Serve(const pollfd*, size_t, unsigned) override { return 0; }

private:
    size_t fds_;
    int pipe_[2] = {-1, -1};
};

// A source beyond the table's room would be dropped and never served: it is
// a fault of its own (error 9), and the table stays as it was.
TEST_F(WaitTest, ASourceBeyondTheTableIsAFault) {
    std::vector<std::unique_ptr<Idle>> sources;
    try {
        for (int i = 0; i < 20; ++i) {
            sources.push_back(std::make_unique<Idle>());
            pc::AddWaitSource(*sources.back());
        }
        ADD_FAILURE() << "20 sources all taken";
    } catch (const DoorFault& f) {
        EXPECT_EQ(f.code, err::kSubscriptOutOfRange);
        EXPECT_NE(f.reason.find("room for 8 sources"), std::string::npos) << f.reason;
    }
    // The line's and these: fewer than the 20 asked for.
    ASSERT_LT(sources.size(), 20u);
    sources.pop_back();  // the one refused
    Idle refusedAgain;
    EXPECT_THROW(pc::AddWaitSource(refusedAgain), DoorFault) << "the table is still full";
    sources.pop_back();  // a source that goes makes room again
    Idle another;
    EXPECT_NO_THROW(pc::AddWaitSource(another));
}

// A poll that fails for another reason than a signal fails again at once:
// the wait is a fault with the system's words, not a wait that returns at
// once and is called again (a spin). Here poll is asked for more
// descriptors than the process may have open.
TEST_F(WaitTest, AFailingPollIsAFaultWithTheSystemsWords) {
    Idle many(6);
    pc::AddWaitSource(many);
    // One wait before the limit: the undefined-behaviour sanitizer checks a
    // virtual call's object once, through a pipe it cannot open under the
    // limit, and would take the clock and the sources for broken objects.
    const auto deadline = pc::CurrentClock().Monotonic() + 2s;
    pc::WaitForInput(pc::CurrentClock().Monotonic());
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit few = before;
    few.rlim_cur = 2;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    const double cpu = CpuSeconds();
    bool faulted = false;
    try {
        pc::WaitForInput(deadline);
    } catch (const DoorFault& f) {
        faulted = true;
        EXPECT_EQ(f.code, err::kDeviceIoError);
        EXPECT_EQ(f.reason, std::string("poll: ") + std::strerror(EINVAL));
    }
    setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_TRUE(faulted);
    EXPECT_LT(CpuSeconds() - cpu, 0.5) << "the failing poll was called again and again";
}

TEST(FakeClockTest, WallTimeCarriesAcrossDaysMonthsAndYears) {
    // The two February cases differ by the leap year: 1996 goes on to the 29th, 1995 to 1 March.
    // The 999 ms case must not reach the next second, and 25 hours moves both the day and the
    // hour.
    const struct {
        pc::WallTime start;
        milliseconds by;
        pc::WallTime expect;
    } cases[] = {
        {{1994, 12, 31, 23, 59, 59}, 1000ms, {1995, 1, 1, 0, 0, 0}},
        {{1996, 2, 28, 23, 59, 30}, 60000ms, {1996, 2, 29, 0, 0, 30}},
        {{1995, 2, 28, 23, 59, 30}, 60000ms, {1995, 3, 1, 0, 0, 30}},
        {{1994, 3, 15, 10, 0, 5}, 999ms, {1994, 3, 15, 10, 0, 5}},
        {{1994, 3, 15, 10, 0, 5}, 3600000ms * 25, {1994, 3, 16, 11, 0, 5}},
    };
    for (const auto& c : cases) {
        pc::FakeClock clock(c.start);
        clock.Advance(c.by);
        const pc::WallTime t = clock.Now();
        EXPECT_EQ((std::array{t.year, t.month, t.day, t.hour, t.minute, t.second}),
                  (std::array{c.expect.year, c.expect.month, c.expect.day, c.expect.hour, c.expect.minute,
                              c.expect.second}));
    }
}

TEST(FakeClockTest, SettingTheWallTimeLeavesTheMonotonicClockAlone) {
    pc::FakeClock clock({1994, 3, 15, 23, 0, 0});
    clock.Advance(1500ms);
    const pc::MonoTime before = clock.Monotonic();
    // Replaces the wall time and drops its pending fraction. The first advance left half a second
    // over; had it been kept, the 500 ms below would bring the second to 1 instead of 0.
    clock.Set({1994, 3, 15, 8, 30, 0});
    EXPECT_EQ(clock.Monotonic(), before);
    EXPECT_EQ(clock.Now().hour, 8);
    clock.Advance(500ms);
    EXPECT_EQ(clock.Monotonic() - before, 500ms);
    EXPECT_EQ(clock.Now().second, 0);
}

TEST(SystemClockTest, WallClockIsLocalTime) {
    // A null pointer selects the system clock.
    pc::SetClock(nullptr);
    const time_t t = time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    const pc::WallTime now = pc::CurrentClock().Now();
    EXPECT_EQ(now.year, local.tm_year + 1900);
    EXPECT_EQ(now.month, local.tm_mon + 1);
    const int a = now.hour * 3600 + now.minute * 60 + now.second;
    const int b = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // The two times are read one after the other, so they may lie a second or so apart.
    EXPECT_LE(std::abs(a - b), 2);
    EXPECT_FALSE(pc::CurrentClock().IsFake());
}

}  // namespace
