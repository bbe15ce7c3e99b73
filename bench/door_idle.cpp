// How much a door waiting for a key costs. Runs the real door with a DOOR.SYS
// caller below the ratio, lets it sit at the page prompt of a long title (a
// prompt without a time-out of its own), and measures its CPU time and
// wake-ups over the run against a busy-polling loop measured at the same time.
//
//   door_idle [path/to/postrix] [seconds]     (default: the built door, 60 s)
//
// Prints the figures and "PASS" when the door's CPU share is below 0.1 % of
// the baseline's.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

#ifndef POSTRIX_BINARY
#define POSTRIX_BINARY "postrix"
#endif

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Usage {
    double cpuSeconds = 0;
    long voluntarySwitches = 0;
};

// CPU time from schedstat (nanoseconds), falling back to stat's clock ticks.
Usage Sample(pid_t pid) {
    Usage u;
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream sched(base + "/schedstat");
    unsigned long long ns = 0;
    if (sched >> ns) {
        u.cpuSeconds = static_cast<double>(ns) / 1e9;
    } else {
        std::ifstream stat(base + "/stat");
        std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream rest(all.substr(all.rfind(')') + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        u.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status(base + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.voluntarySwitches = std::stol(line.substr(24));
    }
    return u;
}

// A DOOR.SYS caller below the ratio, with a title long enough to stop at its
// page prompt.
void PrepareBoard(const fs::path& dir) {
    std::vector<std::string> title;
    for (int i = 1; i <= 40; ++i) title.push_back("Title line " + std::to_string(i));
    bench::PrepareBoard(dir, bench::CrLf(title));
}

// Reads from fd until `needle` has arrived or the time is up.
bool ReadUntil(int fd, std::string& got, const std::string& needle, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got.find(needle) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left <= 0ms) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        got.append(buf, static_cast<size_t>(n));
    }
    return true;
}

pid_t StartDoor(const std::string& binary, const fs::path& dir, int callerEnd) {
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal: no sysop console, as a board runs it
        dup2(callerEnd, 0);
        dup2(callerEnd, 1);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        if (chdir(dir.c_str()) != 0) _exit(126);
        const std::string cfg = (dir / "door.cfg").string();
        execl(binary.c_str(), binary.c_str(), cfg.c_str(), "FD", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The baseline: a loop that polls the same kind of line without waiting,
// counting its polls (its "wake-ups") where the parent can read them.
pid_t StartBusyPoller(int fd, volatile unsigned long* polls) {
    const pid_t pid = fork();
    if (pid == 0) {
        pollfd p{fd, POLLIN, 0};
        for (;;) {
            poll(&p, 1, 0);
            *polls = *polls + 1;
        }
    }
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string binary = fs::absolute(argc > 1 ? argv[1] : POSTRIX_BINARY).string();
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;

    char templ[] = "/tmp/postrix-idle-XXXXXX";
    if (mkdtemp(templ) == nullptr) return 2;
    const fs::path dir = templ;
    PrepareBoard(dir);

    int door[2];
    int idle[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, door) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, idle) != 0)
        return 2;
    const pid_t doorPid = StartDoor(binary, dir, door[1]);
    close(door[1]);

    std::string got;
    bool ready = ReadUntil(door[0], got, "\x1b[6n", 15s);
    if (ready) {
        const std::string answer = "\x1b[1;1R";
        ready = write(door[0], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) &&
                ReadUntil(door[0], got, "To Exit", 15s);
    }
    if (!ready) {
        std::fprintf(stderr, "door_idle: the door did not reach its page prompt\n");
        kill(doorPid, SIGKILL);
        waitpid(doorPid, nullptr, 0);
        fs::remove_all(dir);
        return 2;
    }

    auto* polls = static_cast<volatile unsigned long*>(
        mmap(nullptr, sizeof(unsigned long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (polls == MAP_FAILED) return 2;
    *polls = 0;
    const pid_t busyPid = StartBusyPoller(idle[1], polls);
    const Usage door0 = Sample(doorPid);
    const Usage busy0 = Sample(busyPid);
    const unsigned long polls0 = *polls;
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const Usage door1 = Sample(doorPid);
    const Usage busy1 = Sample(busyPid);
    const unsigned long polls1 = *polls;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    kill(busyPid, SIGKILL);
    waitpid(busyPid, nullptr, 0);
    // Still waiting at the prompt: a hang-up ends it quietly.
    const bool stillWaiting = waitpid(doorPid, nullptr, WNOHANG) == 0;
    close(door[0]);
    kill(doorPid, SIGTERM);
    waitpid(doorPid, nullptr, 0);
    fs::remove_all(dir);

    const double doorCpu = door1.cpuSeconds - door0.cpuSeconds;
    const double busyCpu = busy1.cpuSeconds - busy0.cpuSeconds;
    const double share = busyCpu > 0 ? 100.0 * doorCpu / busyCpu : 0;
    std::printf("door_idle: %.1f s at the page prompt%s\n", wall, stillWaiting ? "" : " (door ended early!)");
    std::printf("  door:     CPU %.6f s, %.2f wake-ups/s\n", doorCpu,
                static_cast<double>(door1.voluntarySwitches - door0.voluntarySwitches) / wall);
    std::printf("  baseline: CPU %.6f s, %.2f wake-ups/s (busy-polling loop)\n", busyCpu,
                static_cast<double>(busy1.voluntarySwitches - busy0.voluntarySwitches) / wall);
    std::printf("  door share of baseline CPU: %.5f %% (target below 0.1 %%)\n", share);
    bool pass = stillWaiting && busyCpu > 0 && share < 0.1;
    std::printf("%s\n", pass ? "PASS" : "FAIL");

    const double perMinute = 60.0 / wall;
    const double doorWakeups = static_cast<double>(door1.voluntarySwitches - door0.voluntarySwitches) / wall;
    pass &= bench::Result("idle CPU per minute", doorCpu * perMinute, busyCpu * perMinute, "CPU-s", "busy loop",
                          "<= 0.012 CPU-s", stillWaiting && doorCpu * perMinute <= 0.012);
    pass &= bench::Result("idle wake-ups", doorWakeups, static_cast<double>(polls1 - polls0) / wall, "per s",
                          "busy loop polls", "<= 2 per s", stillWaiting && doorWakeups <= 2.0);
    return pass ? 0 : 1;
}
