// How much a door waiting for a key costs. Runs the real door with a DOOR.SYS
// caller below the ratio, lets it sit at the page prompt of a long title (a
// prompt without a time-out of its own), and measures its CPU time and
// wake-ups over the run against a busy-polling loop measured at the same time.
// Two such doors run side by side: one unwatched, one with its local display
// on and a viewer attached to its node's socket, whose traffic over the run
// is counted too.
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
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "os/socket_address.h"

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

pid_t StartDoor(const std::string& binary, const fs::path& dir, int callerEnd, const fs::path& runtime) {
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal: no sysop console, as a board runs it
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);  // the node's socket goes there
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

// Brings a door to its page prompt; false (door killed) when it does not get there.
bool ToPrompt(pid_t pid, int fd) {
    std::string got;
    const bool ready = bench::BringToPagePrompt(fd, got);
    if (!ready) bench::Reap(pid);
    return ready;
}

// The node's socket: its name is the node, then the board's tag.
std::string NodeSocket(const fs::path& runtime) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(runtime / "postrix", ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "node1" || name.rfind("node1.", 0) == 0) return entry.path().string();
    }
    return (runtime / "postrix" / "node1").string();
}

// A viewer on the node's socket: attaches and takes the first frame.
int AttachViewer(const fs::path& runtime, std::string& got) {
    const std::string path = NodeSocket(runtime);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const std::optional<pc::SocketAddress> addr = pc::UnixSocketAddress(path);
    const char attach[3] = {5, 0, 0};
    if (fd < 0 || !addr || connect(fd, addr->get(), addr->length) != 0 ||
        write(fd, attach, sizeof attach) != static_cast<ssize_t>(sizeof attach)) {
        if (fd >= 0) close(fd);
        return -1;
    }
    // The hello, then one whole screen (4003 bytes of payload).
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (got.size() < 3 + 4003 && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[8192];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return fd;
}

// What the viewer received since it was last emptied.
size_t Drain(int fd) {
    size_t total = 0;
    char buf[8192];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string binary = fs::absolute(argc > 1 ? argv[1] : POSTRIX_BINARY).string();
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;

    const fs::path root = bench::MakeTempDir("idle");
    const fs::path plainDir = root / "plain";
    const fs::path watchedDir = root / "watched";
    const fs::path plainRun = root / "plain-run";
    const fs::path watchedRun = root / "watched-run";
    for (const fs::path& d : {plainDir, watchedDir, plainRun, watchedRun}) fs::create_directory(d);
    fs::permissions(plainRun, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(watchedRun, fs::perms::owner_all, fs::perm_options::replace);
    bench::PrepareBoard(plainDir, bench::PagedTitle());
    bench::PrepareBoard(watchedDir, bench::PagedTitle());
    // The watched door keeps its local display on (DOOR.SYS line 7): the
    // viewer then has the status lines, whose clock is all that changes.
    {
        std::ifstream in(watchedDir / "DOOR.SYS", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = 0;
        for (int line = 1; line < 7; ++line) at = text.find("\r\n", at) + 2;
        text.replace(at, 1, "Y");
        std::ofstream(watchedDir / "DOOR.SYS", std::ios::binary | std::ios::trunc) << text;
    }

    int plain[2];
    int watched[2];
    int idle[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, plain) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, watched) != 0 ||
        socketpair(AF_UNIX, SOCK_STREAM, 0, idle) != 0)
        return 2;
    // One after the other: a door whose terminal probe went unanswered for
    // its 2 seconds would take the late answer as keys at its prompt.
    const pid_t plainPid = StartDoor(binary, plainDir, plain[1], plainRun);
    close(plain[1]);
    const bool plainReady = ToPrompt(plainPid, plain[0]);
    const pid_t watchedPid = StartDoor(binary, watchedDir, watched[1], watchedRun);
    close(watched[1]);
    const bool watchedReady = ToPrompt(watchedPid, watched[0]);
    std::string first;
    const int viewer = watchedReady ? AttachViewer(watchedRun, first) : -1;
    if (!plainReady || !watchedReady || viewer < 0 || first.size() < 3 + 4003) {
        std::fprintf(stderr, "door_idle: the doors did not reach their page prompts, or the viewer got no screen\n");
        if (plainReady) kill(plainPid, SIGKILL);
        if (watchedReady) kill(watchedPid, SIGKILL);
        while (wait(nullptr) > 0) {
        }
        fs::remove_all(root);
        return 2;
    }
    std::this_thread::sleep_for(1s);  // the screen settles after the attach
    Drain(viewer);

    auto* polls = static_cast<volatile unsigned long*>(
        mmap(nullptr, sizeof(unsigned long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (polls == MAP_FAILED) return 2;
    *polls = 0;
    const pid_t busyPid = StartBusyPoller(idle[1], polls);
    const Usage plain0 = Sample(plainPid);
    const Usage watched0 = Sample(watchedPid);
    const Usage busy0 = Sample(busyPid);
    const unsigned long polls0 = *polls;
    const auto t0 = std::chrono::steady_clock::now();
    const auto wall0 = std::chrono::system_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const Usage plain1 = Sample(plainPid);
    const Usage watched1 = Sample(watchedPid);
    const Usage busy1 = Sample(busyPid);
    const unsigned long polls1 = *polls;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const size_t viewerBytes = Drain(viewer);
    using Minutes = std::chrono::duration<long long, std::ratio<60>>;
    const long long minuteChanges = std::chrono::floor<Minutes>(std::chrono::system_clock::now()).time_since_epoch().count() -
                                    std::chrono::floor<Minutes>(wall0).time_since_epoch().count();

    kill(busyPid, SIGKILL);
    waitpid(busyPid, nullptr, 0);
    // Still waiting at the prompt: a hang-up ends it quietly.
    int plainStatus = 0;
    int watchedStatus = 0;
    const bool plainWaiting = waitpid(plainPid, &plainStatus, WNOHANG) == 0;
    const bool watchedWaiting = waitpid(watchedPid, &watchedStatus, WNOHANG) == 0;
    const bool stillWaiting = plainWaiting && watchedWaiting;
    if (!plainWaiting) std::printf("door_idle: the unwatched door ended early (status %d)\n", plainStatus);
    if (!watchedWaiting) std::printf("door_idle: the watched door ended early (status %d)\n", watchedStatus);
    close(viewer);
    close(plain[0]);
    close(watched[0]);
    if (plainWaiting) {
        kill(plainPid, SIGTERM);
        waitpid(plainPid, nullptr, 0);
    }
    if (watchedWaiting) {
        kill(watchedPid, SIGTERM);
        waitpid(watchedPid, nullptr, 0);
    }
    for (const fs::path& d : {plainDir, watchedDir}) {
        std::ifstream log(d / "JAMBEX.ERR");
        for (std::string line; std::getline(log, line);) std::printf("  %s: %s\n", d.filename().c_str(), line.c_str());
    }
    fs::remove_all(root);

    const double busyCpu = busy1.cpuSeconds - busy0.cpuSeconds;
    const double busyWakeups = static_cast<double>(busy1.voluntarySwitches - busy0.voluntarySwitches) / wall;
    std::printf("door_idle: %.1f s at the page prompt%s\n", wall, stillWaiting ? "" : " (a door ended early!)");
    std::printf("  baseline: CPU %.6f s, %.2f wake-ups/s (busy-polling loop)\n", busyCpu, busyWakeups);
    const double perMinute = 60.0 / wall;
    bool pass = stillWaiting && busyCpu > 0;
    struct Door {
        const char* name;
        Usage before, after;
    };
    for (const Door& d : {Door{"unwatched", plain0, plain1}, Door{"one viewer attached", watched0, watched1}}) {
        const double cpu = d.after.cpuSeconds - d.before.cpuSeconds;
        const double wakeups = static_cast<double>(d.after.voluntarySwitches - d.before.voluntarySwitches) / wall;
        const double share = busyCpu > 0 ? 100.0 * cpu / busyCpu : 0;
        std::printf("  door, %s: CPU %.6f s, %.2f wake-ups/s, %.5f %% of the baseline's CPU (target below 0.1 %%)\n",
                    d.name, cpu, wakeups, share);
        pass &= share < 0.1;
        pass &= bench::Result((std::string("idle CPU per minute, ") + d.name).c_str(), cpu * perMinute,
                              busyCpu * perMinute, "CPU-s", "busy loop", "<= 0.012 CPU-s",
                              stillWaiting && cpu * perMinute <= 0.012);
        pass &= bench::Result((std::string("idle wake-ups, ") + d.name).c_str(), wakeups,
                              static_cast<double>(polls1 - polls0) / wall, "per s", "busy loop polls", "<= 2 per s",
                              stillWaiting && wakeups <= 2.0);
    }
    // A screen that does not change sends nothing; the status line's clock
    // changes once a minute, a whole screen (4006 bytes) each time.
    const double screens = static_cast<double>(viewerBytes) / 4006.0;
    std::printf("  viewer: %zu bytes in %.1f s: %.2f screens; the clock's minute changed %lld times (target: no more screens)\n",
                viewerBytes, wall, screens, minuteChanges);
    pass &= screens <= static_cast<double>(minuteChanges);
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
