/*
 * Runs the program on a pseudo-terminal of its own, so a test can type to it, read what it draws
 * and collect its exit code. The constructor forks and executes it; the test's side then holds the
 * pty master, which is non-blocking. Output is taken in by Pump alone, which appends it to out_,
 * so sending, waiting for text and waiting for the end all go through it. Once the master reports
 * its end it is closed and set to -1, and out_ grows no further.
 */
#include "support/pty_process.h"

#include "support/child_exit.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace {
using SteadyClock = std::chrono::steady_clock;
}

PtyProcess::PtyProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                       int rows, int cols, const std::string& workDir,
                       const std::vector<std::string>& launcher) {
    // The launcher comes first, then the binary, then its arguments. The first entry is also the
    // path executed, and execve does not search PATH, so a launcher must be named by its path.
    std::vector<std::string> argStrings = launcher;
    argStrings.push_back(POSTRIX_BINARY);
    for (const auto& a : args) argStrings.push_back(a);
    std::vector<std::string> envStrings = {"PATH=/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8"};
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    // Sealed as DoorProcess's doors are: this user's viewer looks where the
    // test's own doors are, never at the machine's. Another user's (through
    // the launcher or --user) are found in the usual places, which a test
    // of them has to itself by that user's number.
    const bool otherUser = !launcher.empty() || std::find(args.begin(), args.end(), "--user") != args.end();
    if (!otherUser && env.count("POSTRIX_WATCH_DIR") == 0) {
        const auto given = env.find("XDG_RUNTIME_DIR");
        std::string runtime = given != env.end() ? given->second : "";
        if (given == env.end()) {
            std::string templ = "/tmp/postrix-run-XXXXXX";
            if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
            runtime = runtimeDir_ = templ;
        }
        // With XDG_RUNTIME_DIR given as /tmp/r this adds /tmp/r/postrix; given but empty, nothing
        // is added.
        if (!runtime.empty()) envStrings.push_back("POSTRIX_WATCH_DIR=" + runtime + "/postrix");
    }
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty");
    // The child leaves by _exit so that it does not run the test's exit handlers or flush its
    // copied stdio buffers: 126 when the directory can't be entered, 127 when the program can't be
    // executed.
    if (pid_ == 0) {
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        std::vector<char*> argv, envp;
        for (auto& s : argStrings) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : envStrings) envp.push_back(s.data());
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    // Pump reads until EAGAIN, so on a blocking master it would hang after the last byte.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
    if (exitCode_ == -2 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (!runtimeDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDir_, ignored);
    }
}

void PtyProcess::Send(const std::string& bytes) {
    size_t done = 0;
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The process may itself be stuck writing output nobody has read; taking that in lets
            // it get back to reading its input. Pump may also close the master, which ends the
            // loop.
            if (errno == EAGAIN) { Pump(std::chrono::milliseconds(10)); continue; }
            return;
        }
        done += static_cast<size_t>(n);
    }
}

void PtyProcess::Pump(std::chrono::milliseconds timeout) {
    // Its terminal gone, the process may still run: Wait must not spin on it.
    if (master_ < 0) { usleep(static_cast<useconds_t>(timeout.count() * 1000)); return; }
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) { out_.append(buf, static_cast<size_t>(n)); continue; }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) {  // EIO: the process and its terminal are gone
            close(master_);
            master_ = -1;
        }
        return;
    }
}

bool PtyProcess::WaitFor(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout) {
    const auto end = SteadyClock::now() + timeout;
    for (;;) {
        if (done(out_)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now());
        if (left.count() <= 0 || master_ < 0) return done(out_);
        // Poll returns as soon as output arrives, so the condition is tested again after each
        // batch; with 120 ms left and silence the waits are 50, 50 and 20.
        Pump(std::min(left, std::chrono::milliseconds(50)));
    }
}

// Searches everything received since the start, so text shown earlier matches at once.
bool PtyProcess::WaitText(const std::string& needle, std::chrono::milliseconds timeout) {
    return WaitFor([&](const std::string& out) { return out.find(needle) != std::string::npos; }, timeout);
}

void PtyProcess::Resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);  // the kernel tells the process with SIGWINCH
}

int PtyProcess::Wait(std::chrono::milliseconds timeout) {
    // A child can be reaped only once, so later calls return the stored result; -2 means not yet
    // waited for.
    if (exitCode_ != -2) return exitCode_;
    const int code = WaitForChild(pid_, timeout, [this](std::chrono::milliseconds t) { Pump(t); });
    // Output written just before the exit may still be in the terminal's buffer.
    if (code >= 0) Pump(std::chrono::milliseconds(50));
    exitCode_ = code;
    return exitCode_;
}
