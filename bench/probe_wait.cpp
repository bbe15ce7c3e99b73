// The terminal probe at start-up: exec to the first byte the door sends
// after its cursor-position request, for a caller whose terminal answers at
// once and for one whose terminal never answers. The baseline is a minimal
// prober started the same way (this program with --prober): it sends the
// same request, reads until the report's "R" or the same two-second limit,
// then sends one byte.
//
//   probe_wait [--binary PATH] [--runs N]
//
// Every figure ends in one "RESULT" line (bench_support.h).
#include <cstring>

#include "bench_support.h"

#ifndef POSTRIX_BINARY
#define POSTRIX_BINARY "postrix"
#endif

namespace {

using namespace std::chrono_literals;
using namespace bench;

constexpr const char* kRequest = "\x1b[6n";
// The door's limit: two seconds of the PC timer, 36 ticks at 18.2065 a second.
constexpr auto kLimit = std::chrono::nanoseconds(2LL * 18 * 1'000'000'000LL * 10'000 / 182'065);

int Prober() {
    const std::string request = std::string(" ") + kRequest;
    if (write(1, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return 1;
    const auto end = Clock::now() + kLimit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) break;
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[64];
        const ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0 || std::memchr(buf, 'R', static_cast<size_t>(n)) != nullptr) break;
    }
    return write(1, "\x1b[2J", 4) == 4 ? 0 : 1;
}

// Exec to the first byte after the request, on a fresh socketpair; -1 when
// the program sent nothing more within 10 s.
double AfterProbeSeconds(const std::vector<std::string>& argv, const fs::path& dir, bool answer) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    const auto t0 = Clock::now();
    const pid_t pid = Spawn(argv, dir, sv[1]);
    close(sv[1]);
    std::string got;
    double took = -1;
    if (ReadUntil(sv[0], got, kRequest, 10s)) {
        if (answer) SendAll(sv[0], "\x1b[24;80R");
        const size_t probeEnd = got.find(kRequest) + std::strlen(kRequest);
        const auto end = t0 + 10s;
        while (got.size() <= probeEnd && Clock::now() < end) {
            pollfd p{sv[0], POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(sv[0], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        if (got.size() > probeEnd) took = Seconds(Clock::now() - t0);
    }
    Reap(pid);
    close(sv[0]);
    return took;
}

bool Measure(const char* figure, bool answer, int runs, const std::vector<std::string>& door,
             const std::vector<std::string>& prober, const fs::path& dir) {
    std::vector<double> doorTimes, proberTimes;
    // Interleaved, so that whatever else the machine does falls on both.
    for (int i = 0; i < runs; ++i) {
        doorTimes.push_back(AfterProbeSeconds(door, dir, answer));
        proberTimes.push_back(AfterProbeSeconds(prober, dir, answer));
    }
    const bool complete = std::find(doorTimes.begin(), doorTimes.end(), -1.0) == doorTimes.end() &&
                          std::find(proberTimes.begin(), proberTimes.end(), -1.0) == proberTimes.end();
    const double d = Median(doorTimes);
    const double p = Median(proberTimes);
    std::printf("%s: exec to the first byte after the request, median of %d\n", figure, runs);
    std::printf("  door min %.4f s max %.4f s; prober min %.4f s max %.4f s\n",
                *std::min_element(doorTimes.begin(), doorTimes.end()),
                *std::max_element(doorTimes.begin(), doorTimes.end()),
                *std::min_element(proberTimes.begin(), proberTimes.end()),
                *std::max_element(proberTimes.begin(), proberTimes.end()));
    if (!complete) std::printf("%s: a run sent nothing after the request within 10 s\n", figure);
    if (answer) return Result(figure, d, p, "s", "prober", "<= 0.1 s", complete && d <= 0.1);
    // The limit stays: no sooner than the prober, and not much later.
    return Result(figure, d, p, "s", "prober", "2 s (1.9-2.2)", complete && d >= 1.9 && d <= 2.2);
}

}  // namespace

int main(int argc, char** argv) {
    std::string binary = POSTRIX_BINARY;
    int runs = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--prober") return Prober();
        if (a == "--binary" && i + 1 < argc) {
            binary = argv[++i];
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: probe_wait [--binary PATH] [--runs N]\n");
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    const fs::path dir = MakeTempDir("probe");
    PrepareBoard(dir, PagedTitle());
    const std::vector<std::string> door = {fs::absolute(binary).string(), (dir / "door.cfg").string(), "FD"};
    const std::vector<std::string> prober = {fs::canonical("/proc/self/exe").string(), "--prober"};
    bool pass = Measure("probe answered", true, runs, door, prober, dir);
    // Each silent run sits out the limit twice (door and prober).
    pass &= Measure("probe unanswered", false, std::max(1, runs / 3), door, prober, dir);
    fs::remove_all(dir);
    return pass ? 0 : 1;
}
