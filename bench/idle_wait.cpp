// What the waiting primitive costs while nothing happens. One process waits
// in WaitForInput with 1-second deadlines on an idle line; a second process,
// run at the same time as the baseline, polls the same kind of line with
// timeout 0 in a loop. Prints CPU seconds per idle minute, wake-ups per
// second and the ratio of the two.
//
//   idle_wait [seconds]     (default 60)
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "os/clock.h"
#include "os/inherited_line.h"
#include "os/wait.h"

namespace {

using namespace std::chrono_literals;

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Figures {
    double cpu = 0;
    double wakeups = 0;
};

Figures IdleWait(int lineFd, double seconds) {
    // The line registers itself with the wait, as the door's does.
    const auto line = pc::InheritedLine::Open(lineFd, lineFd);
    const double cpu0 = CpuSeconds();
    const auto end = pc::CurrentClock().Monotonic() + std::chrono::duration<double>(seconds);
    double wakeups = 0;
    while (pc::CurrentClock().Monotonic() < end) {
        auto deadline = pc::CurrentClock().Monotonic() + 1s;
        if (deadline > end) deadline = std::chrono::time_point_cast<pc::MonoTime::duration>(end);
        pc::WaitForInput(deadline);
        ++wakeups;
    }
    return {CpuSeconds() - cpu0, wakeups};
}

Figures BusyPoll(int lineFd, double seconds) {
    const double cpu0 = CpuSeconds();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    double polls = 0;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{lineFd, POLLIN, 0};
        poll(&p, 1, 0);
        ++polls;
    }
    return {CpuSeconds() - cpu0, polls};
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: idle_wait [seconds]\n");
        return 2;
    }
    int idleLine[2], busyLine[2], report[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, idleLine) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, busyLine) != 0 ||
        pipe(report) != 0) {
        std::perror("idle_wait");
        return 1;
    }
    const pid_t busy = fork();
    if (busy == 0) {
        const Figures f = BusyPoll(busyLine[0], seconds);
        [[maybe_unused]] const ssize_t n = write(report[1], &f, sizeof f);
        _exit(0);
    }
    const Figures idle = IdleWait(idleLine[0], seconds);
    Figures base;
    if (read(report[0], &base, sizeof base) != static_cast<ssize_t>(sizeof base)) {
        std::fprintf(stderr, "idle_wait: no figures from the baseline\n");
        return 1;
    }
    waitpid(busy, nullptr, 0);

    const double perMinute = 60.0 / seconds;
    std::printf("idle seconds measured:        %.1f\n", seconds);
    std::printf("WaitForInput  CPU s per idle minute: %.6f   wake-ups/s: %.2f\n", idle.cpu * perMinute,
                idle.wakeups / seconds);
    std::printf("busy poll     CPU s per idle minute: %.6f   wake-ups/s: %.0f\n", base.cpu * perMinute,
                base.wakeups / seconds);
    std::printf("CPU ratio WaitForInput / busy poll: %.2e\n", base.cpu > 0 ? idle.cpu / base.cpu : 0.0);
    return 0;
}
