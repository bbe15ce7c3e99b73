/*
 * Starts a door as a child process, holds the far ends of its caller line and sysop terminal, and
 * exchanges bytes with it until it ends. The constructor makes the descriptors, builds the
 * environment and forks. Pump then moves what the door wrote into callerOut_ and sysopOut_, and
 * the waiting methods search that text, so output gathers only while something pumps. exitCode_
 * stays -2 until an end is recorded; Signal, HasEnded, Wait and the destructor go by it, because a
 * reaped pid may already belong to another process.
 */
#include "support/door_process.h"

#include "support/child_exit.h"
#include "support/vt_screen.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

// A write may take only part of the bytes, so `done` tracks how far it got. A full buffer on a
// non-blocking descriptor gives EAGAIN; the poll then waits up to 100 ms for room before the next
// try.
void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return;  // the door has gone
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

DoorProcess::DoorProcess(const DoorOptions& options) {
    int childIn = -1, childOut = -1;
    winsize callerSize{};
    callerSize.ws_row = static_cast<unsigned short>(options.callerRows);
    callerSize.ws_col = static_cast<unsigned short>(options.callerCols);
    switch (options.caller) {
        case CallerLine::kSocket: {
            int sv[2];
            // Close-on-exec keeps the door from inheriting the test's end. With a copy of that end
            // open in the door, closing it in the test would not read as a hang-up.
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
                throw std::runtime_error("socketpair");
            callerFd_ = callerWriteFd_ = sv[0];
            childIn = childOut = sv[1];
            break;
        }
        case CallerLine::kPty: {
            int master, slave;
            if (openpty(&master, &slave, nullptr, nullptr, &callerSize) != 0)
                throw std::runtime_error("openpty");
            // openpty has no close-on-exec option, so both ends are marked afterwards.
            fcntl(master, F_SETFD, FD_CLOEXEC);
            fcntl(slave, F_SETFD, FD_CLOEXEC);
            callerFd_ = callerWriteFd_ = master;
            childIn = childOut = slave;
            break;
        }
        case CallerLine::kPipes: {
            int toDoor[2], fromDoor[2];
            if (pipe2(toDoor, O_CLOEXEC) != 0 || pipe2(fromDoor, O_CLOEXEC) != 0)
                throw std::runtime_error("pipe");
            // The one kind of line with separate descriptors for reading and writing, which is why
            // closing code compares the two first.
            callerWriteFd_ = toDoor[1];
            callerFd_ = fromDoor[0];
            childIn = toDoor[0];
            childOut = fromDoor[1];
            break;
        }
        case CallerLine::kSerialDevice: {
            int master, slave;
            if (openpty(&master, &slave, nullptr, nullptr, &callerSize) != 0)
                throw std::runtime_error("openpty");
            fcntl(master, F_SETFD, FD_CLOEXEC);
            fcntl(slave, F_SETFD, FD_CLOEXEC);
            devicePath_ = ttyname(slave);
            callerFd_ = callerWriteFd_ = master;
            // childIn stays -1 here, as the door opens the device by its path. The test keeps the
            // slave open so that the master does not read EIO, and get closed by Pump, before the
            // door has opened it.
            deviceSlaveFd_ = slave;
            break;
        }
        case CallerLine::kNone:
            break;
    }
    int sysopSlave = -1;
    if (options.sysopTerminal) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(options.sysopRows);
        ws.ws_col = static_cast<unsigned short>(options.sysopCols);
        if (openpty(&sysopFd_, &sysopSlave, nullptr, nullptr, &ws) != 0)
            throw std::runtime_error("openpty");
        fcntl(sysopFd_, F_SETFD, FD_CLOEXEC);
        fcntl(sysopSlave, F_SETFD, FD_CLOEXEC);
    }

    // Built before the fork so that the parent also has runtimeDir_, which the destructor removes.
    // The door gets just these strings, not the test's own environment.
    std::vector<std::string> argStrings;
    argStrings.push_back(options.program.empty() ? std::string(POSTRIX_BINARY) : options.program);
    for (const auto& a : options.args) argStrings.push_back(a);
    std::vector<std::string> envStrings = {"TERM=xterm", "LANG=C.UTF-8"};
    if (options.env.count("PATH") == 0) envStrings.push_back("PATH=/usr/bin:/bin");
    for (const auto& [k, v] : options.env) envStrings.push_back(k + "=" + v);
    if (options.env.count("XDG_RUNTIME_DIR") == 0) {
        std::string templ = "/tmp/postrix-run-XXXXXX";
        // mkdtemp fills in the X characters in place, so it needs the string's own buffer.
        if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
        runtimeDir_ = templ;
        // A door run as another user refuses a directory that is not its own.
        if (options.uid >= 0 && chown(runtimeDir_.c_str(), static_cast<uid_t>(options.uid), static_cast<gid_t>(options.gid)) != 0)
            throw std::runtime_error("chown");
        envStrings.push_back("XDG_RUNTIME_DIR=" + runtimeDir_);
    }
    // Sealed: its socket where only this test's viewers look, never beside
    // the doors of the machine's own boards (or of other tests) in the
    // usual places. A test of those places names POSTRIX_WATCH_DIR empty.
    if (options.env.count("POSTRIX_WATCH_DIR") == 0) {
        const auto given = options.env.find("XDG_RUNTIME_DIR");
        const std::string runtime = given != options.env.end() ? given->second : runtimeDir_;
        if (!runtime.empty()) envStrings.push_back("POSTRIX_WATCH_DIR=" + runtime + "/postrix");
    }
    // For port 1 this adds an entry such as "COM1=/dev/pts/5".
    if (options.caller == CallerLine::kSerialDevice)
        envStrings.push_back("COM" + std::to_string(options.comPort) + "=" + devicePath_);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // A new session has no controlling terminal, which TIOCSCTTY requires of the session
        // leader that calls it.
        setsid();
        if (sysopSlave >= 0) {
            ioctl(sysopSlave, TIOCSCTTY, 0);
            // Keep the terminal open across exec until the door opens /dev/tty
            // itself; with no slave open, the master reads EIO, Pump closes it
            // and the door is hung up before it starts.
            fcntl(sysopSlave, F_SETFD, 0);
        }
        // A session has one controlling terminal at most, so if the sysop's was already taken
        // above, this ioctl fails and the sysop's stays.
        if (options.callerIsControllingTerminal) {
            ioctl(options.caller == CallerLine::kSerialDevice ? deviceSlaveFd_ : childIn, TIOCSCTTY, 0);
        }
        int devnull = open("/dev/null", O_RDWR);
        // The door finds its caller on the given descriptor, with standard input and output on
        // /dev/null so that stray output there does not reach the caller.
        if (options.callerHandle >= 0 && childIn >= 0) {
            dup2(childIn, options.callerHandle);  // dup2 leaves the copy open across exec
            dup2(devnull, 0);
            dup2(devnull, 1);
        } else if (options.caller == CallerLine::kNone || options.caller == CallerLine::kSerialDevice) {
            dup2(devnull, 0);
            dup2(devnull, 1);
        } else {
            dup2(childIn, 0);
            dup2(childOut, 1);
        }
        if (options.stderrPath.empty()) {
            dup2(devnull, 2);
        } else {
            // Opened before the change of user and directory: a relative path starts from the
            // test's directory, and the test's own rights decide whether it can be written.
            const int err = open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err >= 0 ? err : devnull, 2);
        }
        if (options.closeStdin) close(0);
        if (options.fileSizeLimit >= 0) {
            // Soft and hard limit are the same, so an unprivileged door cannot raise it again.
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                               static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.memoryLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.memoryLimit), static_cast<rlim_t>(options.memoryLimit)};
            // Set before execve, so loading the program counts against the limit too.
            setrlimit(RLIMIT_AS, &limit);
        }
        if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
        // Groups go first, since after setuid the process may no longer have the right to change
        // them. The exit code names the step that failed: 125 for user or group, 126 for the
        // directory, 127 for execve.
        if (options.gid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(options.gid)) != 0)) _exit(125);
        if (options.uid >= 0 && setuid(static_cast<uid_t>(options.uid)) != 0) _exit(125);
        if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
        std::vector<char*> argv, envp;
        for (auto& s : argStrings) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : envStrings) envp.push_back(s.data());
        envp.push_back(nullptr);
        // execve does not search PATH, so the program must be given as a path. It returns only on
        // failure.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Copies of the door's ends left open here would keep the test from seeing the line close when
    // the door ends. childIn and childOut can be the same descriptor, which must be closed once.
    if (childIn >= 0) close(childIn);
    if (childOut >= 0 && childOut != childIn) close(childOut);
    if (sysopSlave >= 0) close(sysopSlave);
    // Pump reads until nothing is left; on a blocking descriptor its last read would hang.
    if (callerFd_ >= 0) fcntl(callerFd_, F_SETFL, fcntl(callerFd_, F_GETFL) | O_NONBLOCK);
    if (sysopFd_ >= 0) fcntl(sysopFd_, F_SETFL, fcntl(sysopFd_, F_GETFL) | O_NONBLOCK);
}

// A door not yet reaped is killed and waited for, so no zombie stays behind. The error code
// overload keeps a failed removal from throwing out of the destructor.
DoorProcess::~DoorProcess() {
    if (exitCode_ == -2 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (callerFd_ >= 0) close(callerFd_);
    if (callerWriteFd_ >= 0 && callerWriteFd_ != callerFd_) close(callerWriteFd_);
    if (sysopFd_ >= 0) close(sysopFd_);
    if (deviceSlaveFd_ >= 0) close(deviceSlaveFd_);
    if (!runtimeDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDir_, ignored);
    }
}

void DoorProcess::SendCaller(const std::string& bytes) {
    if (callerWriteFd_ >= 0) WriteAll(callerWriteFd_, bytes);
}

// Makes one attempt without waiting and returns how many bytes were taken, which can be fewer than
// offered. 0 means a full buffer, an error or no line.
size_t DoorProcess::OfferCaller(const std::string& bytes) {
    if (callerWriteFd_ < 0) return 0;
    const int flags = fcntl(callerWriteFd_, F_GETFL);
    fcntl(callerWriteFd_, F_SETFL, flags | O_NONBLOCK);
    // A door that has ended must not take the test down with SIGPIPE.
    ssize_t n = send(callerWriteFd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // send works on sockets only, so a pty or pipe falls back to write, which has no MSG_NOSIGNAL.
    // SIGPIPE is ignored for that one call and its old handling put back; this applies to the
    // whole test process.
    if (n < 0 && errno == ENOTSOCK) {
        const sighandler_t old = signal(SIGPIPE, SIG_IGN);
        n = write(callerWriteFd_, bytes.data(), bytes.size());
        signal(SIGPIPE, old);
    }
    // The write end of a pipe pair was blocking before and must be so again for SendCaller.
    fcntl(callerWriteFd_, F_SETFL, flags);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void DoorProcess::SendSysop(const std::string& bytes) {
    if (sysopFd_ >= 0) WriteAll(sysopFd_, bytes);
}

// Waits once, for at most `timeout`, then empties whatever is ready. A stream whose read flag is
// off is not touched, so its bytes stay in the kernel's buffer and can hold up the door.
void DoorProcess::Pump(std::chrono::milliseconds timeout) {
    pollfd fds[2];
    int n = 0;
    int callerIdx = -1, sysopIdx = -1;
    if (callerFd_ >= 0 && readCaller_) { callerIdx = n; fds[n++] = {callerFd_, POLLIN, 0}; }
    if (sysopFd_ >= 0 && readSysop_) { sysopIdx = n; fds[n++] = {sysopFd_, POLLIN, 0}; }
    // With nothing to watch it still uses up the time, so loops that call it do not spin.
    if (n == 0) { usleep(static_cast<useconds_t>(timeout.count() * 1000)); return; }
    int r = poll(fds, static_cast<nfds_t>(n), static_cast<int>(timeout.count()));
    if (r <= 0) return;
    char buf[65536];
    // `fd` refers to the member itself, so setting it to -1 is what tells the waiting methods that
    // the stream has ended. POLLHUP is read as well, because data can remain after the far end
    // closes.
    auto drain = [&](int idx, int& fd, std::string& out) {
        if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
        for (;;) {
            ssize_t got = read(fd, buf, sizeof buf);
            if (got > 0) { out.append(buf, static_cast<size_t>(got)); continue; }
            if (got < 0 && errno == EINTR) continue;
            // A closed socket or pipe reads 0, a pty master without a slave gives EIO. EAGAIN only
            // means empty for now and keeps the descriptor.
            if (got == 0 || (got < 0 && errno != EAGAIN)) {
                // Far end closed (or pty slave gone): stop watching it.
                if (fd == callerWriteFd_) callerWriteFd_ = -1;
                close(fd);
                fd = -1;
            }
            return;
        }
    };
    drain(callerIdx, callerFd_, callerOut_);
    drain(sysopIdx, sysopFd_, sysopOut_);
}

// Searches all output since the start, so text that came earlier counts and a second wait for the
// same text returns at once. Gives up before the timeout when the line has closed, as nothing more
// can arrive.
bool DoorProcess::WaitCaller(const std::string& needle, std::chrono::milliseconds timeout) {
    auto end = Clock::now() + timeout;
    for (;;) {
        if (callerOut_.find(needle) != std::string::npos) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || (callerFd_ < 0)) return callerOut_.find(needle) != std::string::npos;
        Pump(std::min(left, std::chrono::milliseconds(50)));
    }
}

bool DoorProcess::WaitSysop(const std::string& needle, std::chrono::milliseconds timeout) {
    auto end = Clock::now() + timeout;
    for (;;) {
        if (sysopOut_.find(needle) != std::string::npos) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || sysopFd_ < 0) return sysopOut_.find(needle) != std::string::npos;
        Pump(std::min(left, std::chrono::milliseconds(50)));
    }
}

// The reply reports the cursor at row 1, column 1. As WaitCaller looks at all earlier output, a
// second call replies at once, even without a new request.
bool DoorProcess::AnswerAnsiProbe(std::chrono::milliseconds timeout) {
    if (!WaitCaller("\x1b[6n", timeout)) return false;
    SendCaller("\x1b[1;1R");
    return true;
}

void DoorProcess::CloseCaller() {
    if (callerWriteFd_ >= 0 && callerWriteFd_ != callerFd_) close(callerWriteFd_);
    if (callerFd_ >= 0) close(callerFd_);
    // With both at -1, SendCaller does nothing and WaitCaller stops waiting.
    callerFd_ = callerWriteFd_ = -1;
}

void DoorProcess::Signal(int sig) {
    if (pid_ > 0 && exitCode_ == -2) kill(pid_, sig);
}

// Works only while the door runs. From "VmHWM:   5120 kB" the first six characters are skipped and
// atol reads 5120, stopping at the blank before the unit.
long DoorProcess::PeakMemoryKb() const {
    if (pid_ <= 0 || exitCode_ != -2) return -1;
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;  // a zombie has no memory figures left
}

// WNOHANG returns 0 while the door runs. Once it has ended, this call reaps it, so the code must
// be kept: the status cannot be fetched twice.
bool DoorProcess::HasEnded() {
    if (exitCode_ != -2) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    Pump(std::chrono::milliseconds(0));
    exitCode_ = ExitCodeOf(status);
    return true;
}

// Reads just once per interval, so the door can fill the line's buffer in between. There is no
// last Pump after the end, unlike in HasEnded. A timeout returns -1 but leaves exitCode_ at -2,
// and the door running.
int DoorProcess::ReadCallerAsABoard(std::chrono::milliseconds every, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        poll(nullptr, 0, static_cast<int>(every.count()));
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exitCode_ = ExitCodeOf(status);
            return exitCode_;
        }
        Pump(std::chrono::milliseconds(0));
    }
    return -1;
}

int DoorProcess::Wait(std::chrono::milliseconds timeout) {
    if (exitCode_ != -2) return exitCode_;
    // Pumping during the wait matters: a door blocked on a full buffer would never reach its end.
    const int code = WaitForChild(pid_, timeout, [this](std::chrono::milliseconds t) { Pump(t); });
    if (code >= 0) Pump(std::chrono::milliseconds(0));  // what is still in flight
    exitCode_ = code;
    return exitCode_;
}

// Opens the door's side of the sysop terminal and writes until the buffer is full, so the door's
// next output there finds no room. O_NONBLOCK makes the last write fail instead of hang, and
// O_NOCTTY keeps the terminal from becoming the test's own. The dots turn up in sysopOut_ once it
// is read.
void DoorProcess::FillSysopOutput() {
    if (sysopFd_ < 0) return;
    const int slave = open(ptsname(sysopFd_), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) return;
    const std::string block(4096, '.');
    while (write(slave, block.data(), block.size()) > 0) {
    }
    close(slave);
}

void DoorProcess::ResizeSysop(int rows, int cols) {
    if (sysopFd_ < 0) return;
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    // Changing the size on the master also makes the kernel send SIGWINCH to the terminal's
    // foreground process group.
    ioctl(sysopFd_, TIOCSWINSZ, &ws);
}

// Each round draws the output from offset `from` on a blank screen, so `from` should be a point
// after which the door draws all that is looked for. It must not lie past the end of the output,
// or substr throws. The screen is looked at once even with a timeout of 0.
bool SysopShows(DoorProcess& door, size_t from, int rows, int cols, const std::string& text,
                std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    do {
        VtScreen screen(rows, cols);
        screen.Feed(door.SysopOutput().substr(from));
        if (screen.Find(text) != 0) return true;
        door.Collect(std::chrono::milliseconds(50));
    } while (Clock::now() < end);
    return false;
}
