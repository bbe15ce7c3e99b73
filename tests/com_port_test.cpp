// The caller's line on real pseudo-terminals, socketpairs and pipes: bytes
// pass unchanged, terminal settings come back, the carrier is lost when the
// far end goes, and the carrier-loss event runs its handler once.
#include <fcntl.h>
#include <malloc.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/door_context.h"
#include "core/door_error.h"
#include "os/clock.h"
#include "os/line.h"
#include "os/wait.h"
#include "serial/com_port.h"
#include "support/input_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

std::string AllBytes() {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

// Reads from the far end until n bytes came or the time passes.
std::string ReadFar(int fd, size_t n, std::chrono::milliseconds within = 1s) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + within;
    while (got.size() < n && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[512];
        const ssize_t r = read(fd, buf, sizeof buf);
        if (r <= 0) break;
        got.append(buf, static_cast<size_t>(r));
    }
    return got;
}

// Receives n bytes through ComWaiting/ComRead, waiting in WaitForInput.
std::string ReceiveDoor(size_t n) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (got.size() < n && std::chrono::steady_clock::now() < until) {
        if (ComWaiting() == 0) {
            pc::WaitForInput(pc::CurrentClock().Monotonic() + 100ms);
            continue;
        }
        got += static_cast<char>(ComRead());
    }
    return got;
}

bool SameTermios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

int handlerRuns = 0;
int16_t waitingSeenByHandler = -1;
void CountLoss() {
    ++handlerRuns;
    waitingSeenByHandler = ComWaiting();  // the event is disarmed by now: no recursion
}

class ComPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::InstallSignalHandlers();
        pc::ClearHangupForTest();
        ResetDoorContext();
        door.localMode = 0;
        handlerRuns = 0;
        SetCarrierLossHandler(CountLoss);
        DisarmCarrierEvent();
    }
    void TearDown() override {
        door.localMode = 0;
        if (ComIsOpen()) ComClose();
        ComUseFdsForTest(-1, -1);
        DisarmCarrierEvent();
        SetCarrierLossHandler(nullptr);
        pc::ClearHangupForTest();
        unsetenv("COM1");
        unsetenv("COM2");
        for (int fd : owned_) close(fd);
    }
    int Own(int fd) {
        owned_.push_back(fd);
        return fd;
    }
    // The inherited connection on a socketpair; returns the caller's end.
    int OpenFdOnSocket() {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        Own(sv[0]);
        door_ = Own(sv[1]);
        ComUseFdsForTest(door_, door_);
        int16_t status = 0;
        ComOpen(1, status, 8, 0, 0, 3, 1);
        EXPECT_EQ(status, kFossilSignature);
        return sv[0];
    }

    int door_ = -1;
    std::vector<int> owned_;
};

TEST_F(ComPortTest, AllByteValuesPassBothWaysOnASocket) {
    const int caller = OpenFdOnSocket();
    ComSend(AllBytes());
    EXPECT_EQ(ReadFar(caller, 256), AllBytes());
    ASSERT_EQ(write(caller, AllBytes().data(), 256), 256);
    EXPECT_EQ(ReceiveDoor(256), AllBytes());
    EXPECT_EQ(ComRead(), 0);  // nothing waiting: 0 at once
    EXPECT_EQ(ComCarrierLost(), 0);
}

// At its close the line waits for what was sent to be taken, on the clock:
// on a socket until the caller has read it, at most kDrainLimit, and not at
// all once the caller has hung up; on a pseudo-terminal, which cannot tell,
// kPseudoTerminalLinger after the last output.
TEST_F(ComPortTest, CloseWaitsBoundedForTheLastOutputToBeTaken) {
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        bool pty;
        bool read;         // the caller takes the bytes before the close
        bool hangUp;       // the caller is gone before the close
        milliseconds idle;  // since the last output
        milliseconds wait;  // the close waits this long
    } cases[] = {
        {"socket not read", false, false, false, 0ms, pc::kDrainLimit},
        {"socket read", false, true, false, 0ms, 0ms},
        {"socket hung up", false, false, true, 0ms, 0ms},
        {"pty just written", true, false, false, 0ms, pc::kPseudoTerminalLinger},
        {"pty written a while ago", true, false, false, 300ms, pc::kPseudoTerminalLinger - 300ms},
        {"pty long quiet", true, false, false, 2000ms, 0ms},
        {"pty hung up", true, false, true, 0ms, 0ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc::FakeClock clock({2026, 12, 1, 10, 0, 0});
        pc::SetClock(&clock);
        int caller = -1;
        if (c.pty) {
            int slave = -1;
            ASSERT_EQ(openpty(&caller, &slave, nullptr, nullptr, nullptr), 0);
            Own(slave);
            ComUseFdsForTest(slave, slave);
            int16_t status = 0;
            ComOpen(1, status, 8, 0, 0, 3, 1);
            ASSERT_EQ(status, kFossilSignature);
        } else {
            caller = OpenFdOnSocket();
        }
        ComSend("Please wait while the board reloads.");
        if (c.read) {
            EXPECT_EQ(ReadFar(caller, 36).size(), 36u);
        }
        clock.Advance(c.idle);
        if (c.hangUp) {
            close(caller);
        } else {
            Own(caller);
        }
        const pc::MonoTime before = clock.Monotonic();
        ComClose();
        EXPECT_EQ(std::chrono::duration_cast<milliseconds>(clock.Monotonic() - before), c.wait);
        pc::SetClock(nullptr);
        pc::ClearHangupForTest();
    }
}

TEST_F(ComPortTest, InheritedTerminalIsMadeRawAndRestoredAndNeverClosed) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    Own(master);
    Own(slave);
    termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);  // a board's pty, left cooked
    ComUseFdsForTest(slave, slave);

    for (int round = 0; round < 2; ++round) {  // close and reopen, as a line reset does
        SCOPED_TRACE(round);
        int16_t status = 0;
        ComOpen(1, status, 8, 0, 0, 3, 1);
        ASSERT_EQ(status, kFossilSignature);
        termios during;
        ASSERT_EQ(tcgetattr(slave, &during), 0);
        EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_FALSE(during.c_oflag & OPOST);
        EXPECT_FALSE(during.c_iflag & (ICRNL | IXON));

        ComSend(AllBytes());
        EXPECT_EQ(ReadFar(master, 256), AllBytes());
        ASSERT_EQ(write(master, AllBytes().data(), 256), 256);
        EXPECT_EQ(ReceiveDoor(256), AllBytes());

        ComClose();
        termios after;
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_TRUE(SameTermios(before, after));
        EXPECT_NE(fcntl(slave, F_GETFD), -1);
        EXPECT_FALSE(ComIsOpen());
    }
}

TEST_F(ComPortTest, StandardDescriptorsStayOpenAcrossCloseAndReopen) {
    // The real 0 and 1 of this process, whatever the test runner gave it.
    if (fcntl(0, F_GETFL) < 0 || fcntl(1, F_GETFL) < 0) GTEST_SKIP() << "test runner closed stdin/stdout";
    termios found;
    const bool tty = isatty(0) && tcgetattr(0, &found) == 0;
    int16_t status = 0;
    ComOpen(1, status, 8, 0, 0, 3, 1);
    ComClose();
    ComOpen(1, status, 8, 0, 0, 3, 1);
    ComClose();
    EXPECT_NE(fcntl(0, F_GETFD), -1);
    EXPECT_NE(fcntl(1, F_GETFD), -1);
    if (tty) {
        termios after;
        ASSERT_EQ(tcgetattr(0, &after), 0);
        EXPECT_TRUE(SameTermios(found, after));
    }
}

TEST_F(ComPortTest, UnusableDescriptorsGiveNoSignature) {
    TempDir dir;
    dir.Write("f", "x");
    const int readOnly = Own(open(dir.File("f").c_str(), O_RDONLY));
    const int closed = dup(readOnly);
    close(closed);
    const struct {
        const char* what;
        int in, out;
    } cases[] = {{"closed input", closed, readOnly}, {"output open read-only", readOnly, readOnly}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComUseFdsForTest(c.in, c.out);
        int16_t status = 0;
        ComOpen(1, status, 8, 0, 0, 3, 1);
        EXPECT_NE(status, kFossilSignature);
        EXPECT_FALSE(ComIsOpen());
        EXPECT_EQ(ComCarrierLost(), 0);
        ComSend("nowhere");  // no line: nothing to do, nothing thrown
    }
}

TEST_F(ComPortTest, PurgeDiscardsWhatWasReceived) {
    const int caller = OpenFdOnSocket();
    ASSERT_EQ(write(caller, "stale", 5), 5);
    ReceiveDoor(0);
    pollfd p{door_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    EXPECT_NE(ComWaiting(), 0);
    ComPurge();
    EXPECT_EQ(ComWaiting(), 0);
    EXPECT_EQ(ComRead(), 0);
    ASSERT_EQ(write(caller, "n", 1), 1);
    EXPECT_EQ(ReceiveDoor(1), "n");
}

TEST_F(ComPortTest, LocalModeMakesEveryOperationANoOp) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    Own(sv[0]);
    Own(sv[1]);
    ComUseFdsForTest(sv[1], sv[1]);
    door.localMode = 1;
    int16_t status = 0;
    ComOpen(1, status, 8, 0, 0, 3, 1);
    EXPECT_FALSE(ComIsOpen());
    EXPECT_EQ(status, 0);

    door.localMode = 0;
    ComOpen(1, status, 8, 0, 0, 3, 1);
    ASSERT_TRUE(ComIsOpen());
    ASSERT_EQ(write(sv[0], "k", 1), 1);
    door.localMode = 1;
    ComSend("hidden");
    EXPECT_EQ(ComWaiting(), 0);
    EXPECT_EQ(ComRead(), 0);
    ComClose();
    EXPECT_TRUE(ComIsOpen());
    door.localMode = 0;
    EXPECT_EQ(ReadFar(sv[0], 1, 200ms), "");
    EXPECT_EQ(ReceiveDoor(1), "k");
}

// Each way a caller can go, on each kind of connection.
enum class Far { kSocketClose, kPtyClose, kPipeReaderClose, kPipeWriterClose, kSighup, kSigterm };

class CarrierLossTest : public ComPortTest, public ::testing::WithParamInterface<Far> {
protected:
    // Opens the line and returns the action that makes the caller go.
    void OpenFor(Far far) {
        int16_t status = 0;
        switch (far) {
            case Far::kSocketClose:
            case Far::kSighup:
            case Far::kSigterm: {
                int sv[2];
                ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
                callerEnd_ = sv[0];
                ComUseFdsForTest(Own(sv[1]), sv[1]);
                break;
            }
            case Far::kPtyClose: {
                int master, slave;
                ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
                callerEnd_ = master;
                ComUseFdsForTest(Own(slave), slave);
                break;
            }
            case Far::kPipeReaderClose:
            case Far::kPipeWriterClose: {
                int toDoor[2], fromDoor[2];
                ASSERT_EQ(pipe(toDoor), 0);
                ASSERT_EQ(pipe(fromDoor), 0);
                ComUseFdsForTest(Own(toDoor[0]), Own(fromDoor[1]));
                if (far == Far::kPipeReaderClose) {
                    callerEnd_ = fromDoor[0];
                    Own(toDoor[1]);
                } else {
                    callerEnd_ = toDoor[1];
                    Own(fromDoor[0]);
                }
                break;
            }
        }
        ComOpen(1, status, 8, 0, 0, 3, 1);
        ASSERT_EQ(status, kFossilSignature);
    }
    void CallerGoes(Far far) {
        if (far == Far::kSighup) {
            raise(SIGHUP);
        } else if (far == Far::kSigterm) {
            raise(SIGTERM);
        } else {
            close(callerEnd_);
            callerEnd_ = -1;
        }
    }
    void TearDown() override {
        if (callerEnd_ >= 0) close(callerEnd_);
        ComPortTest::TearDown();
    }
    int callerEnd_ = -1;
};

TEST_P(CarrierLossTest, LossIsFoundAndTheHandlerRunsOnce) {
    OpenFor(GetParam());
    ArmCarrierEvent();
    ComSend("hello");
    EXPECT_EQ(ComCarrierLost(), 0);
    EXPECT_EQ(handlerRuns, 0);

    CallerGoes(GetParam());
    EXPECT_NE(ComCarrierLost(), 0);
    EXPECT_EQ(handlerRuns, 0);  // the query alone raises no event
    ComSend(std::string(100000, 'x'));  // dropped, not blocking on a gone caller
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(waitingSeenByHandler, 0);
    EXPECT_EQ(ComWaiting(), 0);
    ComSend("more");
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_NE(ComCarrierLost(), 0);

    // Re-armed after a reopen (the line reset), a loss still present raises it again.
    ComClose();
    int16_t status = 0;
    ComOpen(1, status, 8, 0, 0, 3, 1);
    ArmCarrierEvent();
    EXPECT_EQ(ComWaiting(), 0);
    EXPECT_EQ(handlerRuns, 2);
}

std::string FarName(const ::testing::TestParamInfo<Far>& p) {
    static const char* const kNames[] = {"SocketClosed",     "PtyHungUp", "PipeReaderClosed",
                                         "PipeWriterClosed", "Sighup",    "Sigterm"};
    return kNames[static_cast<int>(p.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, CarrierLossTest,
                         ::testing::Values(Far::kSocketClose, Far::kPtyClose, Far::kPipeReaderClose,
                                           Far::kPipeWriterClose, Far::kSighup, Far::kSigterm),
                         FarName);

TEST_F(ComPortTest, WaitingFindsTheLossAndRunsTheHandlerAfterItsOwnWork) {
    const int caller = OpenFdOnSocket();
    ArmCarrierEvent();
    ASSERT_EQ(write(caller, "z", 1), 1);
    EXPECT_EQ(ReceiveDoor(1), "z");
    EXPECT_EQ(handlerRuns, 0);
    shutdown(caller, SHUT_WR);
    pollfd p{door_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    EXPECT_EQ(ComWaiting(), 0);
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(ComWaiting(), 0);
    EXPECT_EQ(handlerRuns, 1);
}

TEST_F(ComPortTest, DisarmedEventRunsNoHandler) {
    const int caller = OpenFdOnSocket();
    close(caller);
    owned_.erase(owned_.begin());
    ArmCarrierEvent();
    DisarmCarrierEvent();
    ComSend("x");
    EXPECT_EQ(ComWaiting(), 0);
    EXPECT_NE(ComCarrierLost(), 0);
    EXPECT_EQ(handlerRuns, 0);
}

// The board may hand over a blocking or a non-blocking descriptor; a large
// send completes in order on either while the caller reads slowly, and a send
// stuck on a caller who stopped reading ends when the board sends SIGTERM.
TEST_F(ComPortTest, LargeSendsWaitForTheCallerAndEndOnSigterm) {
    for (const bool nonBlocking : {false, true}) {
        SCOPED_TRACE(nonBlocking);
        pc::ClearHangupForTest();
        handlerRuns = 0;
        const int caller = OpenFdOnSocket();
        if (nonBlocking) fcntl(door_, F_SETFL, fcntl(door_, F_GETFL) | O_NONBLOCK);
        ArmCarrierEvent();
        std::string big;
        for (int i = 0; i < 1 << 20; ++i) big += static_cast<char>(i * 7);
        std::string got;
        std::thread reader([&] {
            char buf[4096];
            for (int reads = 0; got.size() < big.size(); ++reads) {
                if (reads % 8 == 0) std::this_thread::sleep_for(1ms);
                const ssize_t n = read(caller, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<size_t>(n));
            }
        });
        ComSend(big);
        reader.join();
        EXPECT_TRUE(got == big);
        EXPECT_EQ(handlerRuns, 0);

        // Now nobody reads: the send blocks until the board ends the door.
        const pthread_t self = pthread_self();
        std::thread board([self] {
            std::this_thread::sleep_for(200ms);
            pthread_kill(self, SIGTERM);
        });
        const auto t0 = std::chrono::steady_clock::now();
        ComSend(big);
        const auto took = std::chrono::steady_clock::now() - t0;
        board.join();
        EXPECT_GE(took, 150ms);
        EXPECT_LT(took, 3s);
        EXPECT_EQ(handlerRuns, 1);
        ComClose();
    }
}

// A caller who never pauses, read the way the input loop reads (a carrier
// test, then one byte, pass after pass): what has been read is let go, so
// the door's heap does not grow with the bytes received.
TEST_F(ComPortTest, AFloodReadByteByByteKeepsTheHeapFlat) {
    const int caller = OpenFdOnSocket();
    constexpr size_t kFlood = size_t{4} << 20;
    std::thread flood([caller] {
        const std::string chunk(65536, 'x');
        for (size_t sent = 0; sent < kFlood;) {
            const ssize_t n = write(caller, chunk.data(), chunk.size());
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    });
    auto inUse = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const size_t before = inUse();
    size_t peak = before;
    size_t received = 0;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (received < kFlood && std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(ComCarrierLost(), 0);
        if (ComRead() != 0) ++received;
        if (received % 65536 == 0) peak = std::max(peak, inUse());
    }
    flood.join();
    EXPECT_EQ(received, kFlood);
    EXPECT_LT(peak - before, size_t{1} << 20);
}

// Everything waiting on fd, without blocking.
void DrainFar(int fd) {
    char buf[65536];
    for (pollfd p{fd, POLLIN, 0}; poll(&p, 1, 0) == 1 && read(fd, buf, sizeof buf) > 0;) {
    }
}

// Fills the line towards the caller until it takes nothing more. A pseudo-
// terminal moves bytes on to its far side a little later, so the filling
// goes on until a while has passed with nothing taken.
void FillTowardsCaller(int fd) {
    const int own = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(own, 0);
    const std::string chunk(4096, 'f');
    for (int idle = 0; idle < 5;) {
        if (write(own, chunk.data(), chunk.size()) > 0) {
            idle = 0;
        } else {
            ++idle;
            std::this_thread::sleep_for(10ms);
        }
    }
    close(own);
}

// A caller who stops reading: a send that gets no byte taken for a minute is
// a lost carrier, on every kind of inherited line, the board's descriptor
// blocking as boards hand it over (and its flags left as they were). A
// caller who takes something now and then keeps the line: the minute counts
// from the last byte taken. On a fake clock, so the minutes pass at once.
TEST_F(ComPortTest, ASendTheCallerTakesNothingOfForAMinuteIsACarrierLoss) {
    enum class Kind { kSocket, kPty, kPipes };
    const struct {
        const char* name;
        Kind kind;
        bool readsOnce;  // the caller takes what is there 40 s into the send
    } cases[] = {{"socket", Kind::kSocket, false}, {"pty", Kind::kPty, false},   {"pipes", Kind::kPipes, false},
                 {"socket", Kind::kSocket, true},  {"pipes", Kind::kPipes, true}};
    std::string big;
    for (int i = 0; i < 1 << 20; ++i) big += static_cast<char>('a' + i % 26);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.readsOnce ? ", reads once" : ", never reads"));
        handlerRuns = 0;
        int in = -1, out = -1, far = -1;
        if (c.kind == Kind::kSocket) {
            int sv[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
            far = Own(sv[0]);
            in = out = Own(sv[1]);
        } else if (c.kind == Kind::kPty) {
            int master, slave;
            ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
            far = Own(master);
            in = out = Own(slave);
        } else {
            int toDoor[2], fromDoor[2];
            ASSERT_EQ(pipe(toDoor), 0);
            ASSERT_EQ(pipe(fromDoor), 0);
            Own(toDoor[1]);
            in = Own(toDoor[0]);
            far = Own(fromDoor[0]);
            out = Own(fromDoor[1]);
        }
        const int flagsBefore = fcntl(out, F_GETFL);
        ASSERT_FALSE(flagsBefore & O_NONBLOCK);
        ComUseFdsForTest(in, out);
        int16_t status = 0;
        ComOpen(1, status, 8, 0, 0, 3, 1);
        ASSERT_EQ(status, kFossilSignature);
        ArmCarrierEvent();
        if (c.kind == Kind::kPty) FillTowardsCaller(out);

        ScriptedClock clock({2026, 12, 24, 10, 0, 0});
        if (c.readsOnce) clock.At(40s, [far] { DrainFar(far); });
        pc::SetClock(&clock);
        ComSend(big);
        pc::SetClock(nullptr);
        EXPECT_EQ(handlerRuns, 1);
        EXPECT_NE(ComCarrierLost(), 0);
        const auto expected = c.readsOnce ? 100s : 60s;
        EXPECT_GE(clock.Elapsed(), expected);
        EXPECT_LE(clock.Elapsed(), expected + 2s);
        EXPECT_EQ(fcntl(out, F_GETFL), flagsBefore);
        ComClose();
    }
}

// The serial-device path on a pseudo-terminal named by COM1.
class SerialPortTest : public ComPortTest {
protected:
    void SetUp() override {
        ComPortTest::SetUp();
        int slave;
        ASSERT_EQ(openpty(&master_, &slave, nullptr, nullptr, nullptr), 0);
        Own(master_);
        Own(slave);
        slave_ = slave;
        setenv("COM1", ptsname(master_), 1);
        // As a board leaves a modem port: cooked, and hanging up on close.
        ASSERT_EQ(tcgetattr(slave_, &before_), 0);
        before_.c_cflag |= HUPCL;
        ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before_), 0);
        ASSERT_EQ(tcgetattr(slave_, &before_), 0);
        ASSERT_TRUE(before_.c_cflag & HUPCL);
    }
    int master_ = -1, slave_ = -1;
    termios before_{};
};

TEST_F(SerialPortTest, OpensRawWithFlowControlAndRestoresOnClose) {
    int16_t irq = 0;
    ComOpen(1, irq, 8, 0, 0, 3, 0);
    ASSERT_TRUE(ComIsOpen());
    termios during;
    ASSERT_EQ(tcgetattr(slave_, &during), 0);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(during.c_oflag & OPOST);
    EXPECT_EQ(during.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(during.c_cflag & CRTSCTS);
    EXPECT_FALSE(during.c_cflag & HUPCL);
    EXPECT_EQ(during.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before_));

    ComSend(AllBytes());
    EXPECT_EQ(ReadFar(master_, 256), AllBytes());
    // XON and XOFF belong to the flow control; every other value arrives as sent.
    std::string data;
    for (int i = 0; i < 256; ++i) {
        if (i != 0x11 && i != 0x13) data += static_cast<char>(i);
    }
    ASSERT_EQ(write(master_, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    EXPECT_EQ(ReceiveDoor(data.size()), data);
    EXPECT_EQ(ComCarrierLost(), 0);

    ComClose();
    termios after;
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    // Closing must not drop DTR, so HUPCL stays off; everything else is as found.
    EXPECT_FALSE(after.c_cflag & HUPCL);
    after.c_cflag |= (before_.c_cflag & HUPCL);
    EXPECT_TRUE(SameTermios(before_, after));
}

TEST_F(SerialPortTest, CarrierLostWhenTheFarEndHangsUp) {
    close(slave_);
    owned_.erase(owned_.begin() + 1);
    int16_t irq = 4;
    ComOpen(1, irq, 8, 0, 0, 3, 0);
    ArmCarrierEvent();
    EXPECT_EQ(ComCarrierLost(), 0);
    close(master_);
    owned_.erase(owned_.begin());
    EXPECT_NE(ComCarrierLost(), 0);
    ComSend("x");
    EXPECT_EQ(handlerRuns, 1);
}

TEST_F(ComPortTest, SerialDeviceThatCannotBeOpenedThrows) {
    TempDir dir;
    dir.Write("plain", "not a terminal");
    const struct {
        const char* device;
        int16_t code;
    } cases[] = {{"/nonexistent/ttyS9", err::kDeviceUnavailable}, {nullptr, err::kDeviceUnavailable}};
    for (const auto& c : cases) {
        const std::string device = c.device ? c.device : dir.File("plain");
        SCOPED_TRACE(device);
        setenv("COM2", device.c_str(), 1);
        int16_t irq = 0;
        try {
            ComOpen(2, irq, 8, 0, 0, 3, 0);
            ADD_FAILURE() << "opened";
        } catch (const DoorFault& f) {
            EXPECT_EQ(f.code, c.code);
        }
        EXPECT_FALSE(ComIsOpen());
    }
}

}  // namespace
