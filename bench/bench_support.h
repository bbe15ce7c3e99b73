// What the door benchmarks share: a board in a temporary directory, the door
// and the baselines started the way a board starts a native door (caller on
// descriptors 0 and 1, no controlling terminal), figures read from /proc,
// and the one result line format bench/run-all.sh collects.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string CrLf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// A DOOR.SYS caller with 12 messages in 60 calls (ratio 20, below the
// required 25): the door shows the title file and waits at its prompts.
inline void PrepareBoard(const fs::path& dir, const std::string& title) {
    std::vector<std::string> d(52, "");
    d[0] = "COM1:";
    d[1] = d[4] = "38400";
    d[2] = "8";
    d[3] = "1";
    d[5] = "Y";
    d[6] = d[7] = d[8] = "N";
    d[9] = "BENCH CALLER";
    d[14] = "30";
    d[15] = "60";
    d[16] = "01-01-94";
    d[18] = "60";
    d[19] = "GR";
    d[32] = d[33] = dir.string() + "/";
    d[43] = "10:00";
    d[51] = "12";
    WriteFile(dir / "DOOR.SYS", CrLf(d));
    WriteFile(dir / "door.cfg",
              CrLf({(dir / "DOOR.SYS").string(), "Bench BBS", "Joe", "Sysop", "25", "reduced", "10",
                    "normal", "20", "excellent", "30", "0", "100", "0"}));
    std::vector<std::string> info;
    for (int i = 1; i <= 19; ++i) info.push_back("item" + std::to_string(i));
    WriteFile(dir / "userinfo.dat", CrLf(info));
    WriteFile(dir / "title.scr", title);
    WriteFile(dir / "title.bbs", title);
}

// A title long enough that the door waits at its page prompt ("... Or [E]
// To Exit"), which has no time-out of its own.
inline std::string PagedTitle() {
    std::vector<std::string> lines;
    for (int i = 1; i <= 40; ++i) lines.push_back("Title line " + std::to_string(i));
    return CrLf(lines);
}

// Reads every file of a directory whole, as a count that read everything at
// once would: the JAM count's baseline. Returns the bytes read.
inline size_t ReadEveryFileWhole(const fs::path& dir) {
    size_t bytes = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string all(static_cast<size_t>(fs::file_size(e.path())), '\0');
        const int fd = open(e.path().c_str(), O_RDONLY);
        const ssize_t n = read(fd, all.data(), all.size());
        close(fd);
        if (n > 0) bytes += static_cast<size_t>(n);
    }
    return bytes;
}

inline fs::path MakeTempDir(const char* tag) {
    std::string templ = (fs::temp_directory_path() / (std::string("postrix-") + tag + "-XXXXXX")).string();
    if (mkdtemp(templ.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    return templ;
}

// Starts argv in dir with callerEnd as its descriptors 0 and 1 and stderr
// on /dev/null, in a session of its own (no controlling terminal).
inline pid_t Spawn(const std::vector<std::string>& argv, const fs::path& dir, int callerEnd) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(callerEnd, 0);
        dup2(callerEnd, 1);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

inline pid_t SpawnDoor(const std::string& binary, const fs::path& dir, int callerEnd) {
    return Spawn({binary, (dir / "door.cfg").string(), "FD"}, dir, callerEnd);
}

inline void Reap(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Reads from fd until needle has arrived (true) or the time is up / the far
// end closed (false).
inline bool ReadUntil(int fd, std::string& got, const std::string& needle, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (got.find(needle) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[65536];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        got.append(buf, static_cast<size_t>(n));
    }
    return true;
}

// A program by its name, where the system keeps it.
inline std::string Which(const char* name) {
    for (const char* dir : {"/usr/bin/", "/bin/"}) {
        const std::string p = std::string(dir) + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return name;
}

// Exec to first byte on a fresh socketpair; -1 when none came in 10 s.
inline double FirstByteSeconds(const std::vector<std::string>& argv, const fs::path& dir) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    const auto t0 = Clock::now();
    const pid_t pid = Spawn(argv, dir, sv[1]);
    close(sv[1]);
    pollfd p{sv[0], POLLIN, 0};
    double took = -1;
    char byte;
    // A hang-up without a byte (the program failed to start) is no figure.
    if (poll(&p, 1, 10000) == 1 && read(sv[0], &byte, 1) == 1) took = Seconds(Clock::now() - t0);
    Reap(pid);
    close(sv[0]);
    return took;
}

inline bool SendAll(int fd, const std::string& bytes) {
    return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Answers the door's ANSI probe and waits for its page prompt.
inline bool BringToPagePrompt(int fd, std::string& got) {
    using namespace std::chrono_literals;
    return ReadUntil(fd, got, "\x1b[6n", 20s) && SendAll(fd, "\x1b[1;1R") && ReadUntil(fd, got, "To Exit", 30s);
}

// CPU seconds from schedstat (nanoseconds) and voluntary context switches
// (the wake-ups of a process that blocks).
struct Usage {
    double cpu = 0;
    long wakeups = 0;
};

inline std::string ReadProc(pid_t pid, const char* file) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline Usage Sample(pid_t pid) {
    Usage u;
    unsigned long long ns = 0;
    std::istringstream sched(ReadProc(pid, "schedstat"));
    if (sched >> ns) u.cpu = static_cast<double>(ns) / 1e9;
    std::istringstream status(ReadProc(pid, "status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.wakeups = std::stol(line.substr(24));
    return u;
}

// A "Key:   123 kB" field of /proc/<pid>/status or smaps_rollup, in kB.
inline long KbField(const std::string& text, const std::string& key) {
    const size_t at = text.find("\n" + key + ":");
    const size_t from = at == std::string::npos ? (text.rfind(key + ":", 0) == 0 ? 0 : std::string::npos) : at + 1;
    if (from == std::string::npos) return -1;
    return std::atol(text.c_str() + from + key.size() + 1);
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// The line bench/run-all.sh collects: figure, door value, baseline value,
// ratio and whether the target holds.
inline bool Result(const char* figure, double door, double baseline, const char* unit, const char* baselineName,
                   const char* target, bool pass) {
    const double ratio = baseline > 0 ? door / baseline : 0;
    std::printf("RESULT %-22s door %10.4g %-6s baseline (%s) %.4g %s  ratio %.3g  target %s  %s\n", figure, door,
                unit, baselineName, baseline, unit, ratio, target, pass ? "PASS" : "FAIL");
    std::fflush(stdout);
    return pass;
}

}  // namespace bench
