// The real door against plain programs doing the same job on the same kind
// of line, each measured in the same run:
//
//   startup  exec to the first byte the caller receives (the ANSI probe's
//            blank), median of 20 runs, against `cat` of a small file;
//   memory   peak resident set (VmHWM) of a door waiting at a prompt,
//            against `sleep`;
//   output   a 1 MiB title file shown by ShowFile, against `cat` of the same
//            file (method below);
//   nodes    doors waiting at their prompts at once (200 unless --nodes):
//            CPU over a minute against one busy-polling loop, memory (Pss,
//            and private memory, the cost of each further node) against as
//            many `sleep`s.
//
//   door_bench [startup|memory|output|nodes ...] [--binary PATH] [--nodes N] [--seconds S]
//
// Every figure ends in one "RESULT" line (bench_support.h).
#include <sys/resource.h>

#include <cctype>
#include <cstring>
#include <map>

#include "bench_support.h"

#ifndef POSTRIX_BINARY
// Without a path from the build the door is looked for in the current directory: main turns the
// name into an absolute path, and execv does not search PATH.
#define POSTRIX_BINARY "postrix"
#endif

namespace {

using namespace std::chrono_literals;
using namespace bench;

// Filled in by main and handed to each benchmark unchanged. The binary has to be absolute by then,
// because Spawn changes to the board's directory before it runs the program. Only the nodes
// benchmark reads the other two: how many doors it starts and how long it watches them.
struct Options {
    std::string binary = POSTRIX_BINARY;
    int nodes = 200;
    int seconds = 60;
};

double Mib(long kb) { return static_cast<double>(kb) / 1024; }



// Each run is a fresh process on a fresh socketpair, killed as soon as its first byte is in, so
// only process start and the way to the first write are timed.
bool Startup(const Options& o) {
    const fs::path dir = MakeTempDir("startup");
    PrepareBoard(dir, PagedTitle());
    WriteFile(dir / "small.txt", "A small file.\r\n");
    const std::vector<std::string> door = {o.binary, (dir / "door.cfg").string(), "FD"};
    const std::vector<std::string> cat = {Which("cat"), (dir / "small.txt").string()};
    std::vector<double> doorTimes, catTimes;
    // Interleaved, so that whatever else the machine does falls on both.
    FirstByteSeconds(door, dir);
    // The results of this first pair are dropped on purpose: it brings the programs and their
    // libraries into the page cache, so that the twenty timed pairs are all warm starts.
    FirstByteSeconds(cat, dir);
    for (int i = 0; i < 20; ++i) {
        doorTimes.push_back(FirstByteSeconds(door, dir));
        catTimes.push_back(FirstByteSeconds(cat, dir));
    }
    fs::remove_all(dir);
    // FirstByteSeconds returns exactly -1 for a failed run, so comparing doubles for equality
    // holds here. One failure among the twenty fails the figure; left in the list it would sort
    // lowest and hardly move the median.
    if (std::find(doorTimes.begin(), doorTimes.end(), -1.0) != doorTimes.end()) {
        std::printf("startup: the door sent nothing within 10 s\n");
        // The zeros stand for no measurement; the line is printed all the same, so a failed figure
        // still shows up as FAIL.
        return Result("startup", 0, 0, "ms", "cat", "<= 1.30", false);
    }
    // With twenty values the median is the mean of the tenth and eleventh; the factor turns
    // seconds into milliseconds.
    const double d = Median(doorTimes) * 1e3;
    const double c = Median(catTimes) * 1e3;
    std::printf("startup: exec to first byte on a socketpair, median of 20 (first run of each discarded)\n");
    std::printf("  door min %.3f ms max %.3f ms; cat min %.3f ms max %.3f ms\n",
                *std::min_element(doorTimes.begin(), doorTimes.end()) * 1e3,
                *std::max_element(doorTimes.begin(), doorTimes.end()) * 1e3,
                *std::min_element(catTimes.begin(), catTimes.end()) * 1e3,
                *std::max_element(catTimes.begin(), catTimes.end()) * 1e3);
    // The test of c comes first to keep a failed baseline from passing: a median of -1 would make
    // the quotient negative and so below the target. A door at 1.2 ms against cat at 1.0 ms gives
    // 1.20 and passes.
    return Result("startup", d, c, "ms", "cat", "<= 1.30", c > 0 && d / c <= 1.30);
}

// The mappings that hold most of a process's resident memory, for finding
// out what a door loads.
void PrintLargestMappings(pid_t pid) {
    // smaps gives each mapping a header line followed by its "Key: value" lines, so the loop
    // remembers the name from the last header and books the Rss lines that follow under it.
    std::istringstream smaps(ReadProc(pid, "smaps"));
    std::map<std::string, long> byName;
    std::string current;
    for (std::string line; std::getline(smaps, line);) {
        // A header starts with an address range such as 00400000-0040b000, its dash at index 8.
        // The hex digit alone is not enough: "AnonHugePages:" starts with one too, but it has no
        // dash, and find then returns npos, which is far above 16.
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 16) {
            std::istringstream f(line);
            std::string range, perms, offset, dev, inode;
            f >> range >> perms >> offset >> dev >> inode;
            // The rest of the line is taken whole, since a path may hold spaces. For a mapping
            // without a name only padding or nothing is left, find_first_not_of returns npos, and
            // the erase empties the string.
            std::getline(f, current);
            current.erase(0, current.find_first_not_of(' '));
            if (current.empty()) current = "[anonymous]";
        } else if (line.rfind("Rss:", 0) == 0) {
            // Added up, not assigned: a library is mapped in several pieces (code, constants,
            // data) that share one name. atol skips the blanks after "Rss:" and stops before "kB".
            byName[current] += std::atol(line.c_str() + 4);
        }
    }
    std::vector<std::pair<long, std::string>> sorted;
    for (const auto& [name, kb] : byName) sorted.push_back({kb, name});
    // Sorting through reverse iterators puts the largest size first; the pairs compare by size and
    // then by name.
    std::sort(sorted.rbegin(), sorted.rend());
    for (size_t i = 0; i < sorted.size() && i < 6; ++i)
        std::printf("    %6ld kB  %s\n", sorted[i].first, sorted[i].second.c_str());
}

bool Memory(const Options& o) {
    const fs::path dir = MakeTempDir("memory");
    PrepareBoard(dir, PagedTitle());
    int sv[2], idle[2];
    // The close-on-exec flag drops both original descriptors when the child runs its program,
    // while the copies dup2 puts on 0 and 1 do not carry it. Without it the sleeper would hold the
    // door's line open, and the death of the door would not show here as a hang-up.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0 ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, idle) != 0)
        return false;
    const pid_t door = SpawnDoor(o.binary, dir, sv[1]);
    // 60 seconds outlast the longest wait for the door's prompt (20 + 30 seconds) and the pause
    // after it, so sleep is still there when its figures are read.
    const pid_t sleeper = Spawn({Which("sleep"), "60"}, dir, idle[1]);
    // The parent gives up its copies of the children's ends; while it held them, a read would not
    // report end of file when a child exits.
    close(sv[1]);
    close(idle[1]);
    std::string got;
    const bool waiting = BringToPagePrompt(sv[0], got);
    usleep(300000);  // both settled: the door at its prompt, sleep in its nanosleep
    // Every /proc figure has to be read before Reap, which takes the process and its entries away.
    // One copy of the status serves both VmHWM and VmRSS.
    const std::string doorStatus = ReadProc(door, "status");
    const std::string sleepStatus = ReadProc(sleeper, "status");
    const long doorHwm = KbField(doorStatus, "VmHWM");
    const long sleepHwm = KbField(sleepStatus, "VmHWM");
    std::printf("memory: peak resident set (VmHWM) of a door waiting at its page prompt\n");
    std::printf("  door  VmHWM %ld kB, VmRSS %ld kB, Pss %ld kB\n", doorHwm, KbField(doorStatus, "VmRSS"),
                KbField(ReadProc(door, "smaps_rollup"), "Pss"));
    PrintLargestMappings(door);
    std::printf("  sleep VmHWM %ld kB, VmRSS %ld kB, Pss %ld kB\n", sleepHwm, KbField(sleepStatus, "VmRSS"),
                KbField(ReadProc(sleeper, "smaps_rollup"), "Pss"));
    PrintLargestMappings(sleeper);
    Reap(door);
    Reap(sleeper);
    close(sv[0]);
    close(idle[0]);
    fs::remove_all(dir);
    if (!waiting) std::printf("memory: the door did not reach its prompt\n");
    // The sizes are printed even when the door missed its prompt, but the verdict is then FAIL.
    // KbField gives -1 for a field it does not find, which the test for sleepHwm > 0 keeps out of
    // the division. 2200 kB against 2000 kB is 1.10 and passes.
    return Result("memory (VmHWM)", static_cast<double>(doorHwm) / 1024, static_cast<double>(sleepHwm) / 1024,
                  "MiB", "sleep", "<= 1.15",
                  waiting && sleepHwm > 0 && static_cast<double>(doorHwm) / static_cast<double>(sleepHwm) <= 1.15);
}

// Two titles of about 1 MiB: an ANSI screen that moves the cursor, which
// ShowFile sends in one piece (its lines joined), and plain 80-column text,
// which it pages (a NUL after every line, the page prompt after every 21).
struct Title {
    std::string text;
    // The marks Receive and Measure look for in the stream, without their CR LF. Each must occur
    // once in the text, which the line number inside it ensures.
    std::string firstLine, lastLine;
    // Also the number of ENTERs typed ahead for a paged title.
    int pages = 0;
};

// 1048576 / 81 rounds down to 12945 lines, so the text has 1048545 bytes, 31 short of a full MiB.
Title MakeTitle(bool ansi) {
    Title t;
    const size_t lineBytes = 81;  // 79 characters and CR LF
    const int lines = static_cast<int>((1u << 20) / lineBytes);
    for (int i = 1; i <= lines; ++i) {
        char head[32];
        // The plain format has one conversion and takes the first argument, hence the line number
        // there; printf ignores the surplus one. The ANSI format takes a colour digit from 0 to 7
        // and then the number. Its longest result is 21 characters, well within head.
        std::snprintf(head, sizeof head, ansi ? "\x1b[1;3%dmTITLE %05d\x1b[C" : "TITLE %05d ", ansi ? i % 8 : i, i);
        // Letters fill the line up to 79 bytes, starting one letter further on with every line. In
        // the ANSI title the ten bytes of escape sequences count towards the 79, so 69 characters
        // show.
        std::string line = head;
        while (line.size() < lineBytes - 2) line += static_cast<char>('a' + (line.size() + static_cast<size_t>(i)) % 26);
        if (i == 1) t.firstLine = line;
        if (i == lines) t.lastLine = line;
        t.text += line + "\r\n";
    }
    // Rounded up, so that a last page that is not full counts: 12945 lines make 616 pages of 21
    // and one of 9, 617 in all.
    t.pages = ansi ? 1 : (lines + 20) / 21;
    return t;
}

// What the caller received, with the time each read came in.
struct Timeline {
    std::string bytes;
    // Offsets rise from entry to entry, which TimeOf relies on when it takes the first match.
    std::vector<std::pair<size_t, double>> reads;  // end offset of each read, seconds since start

    // The end offset lies one past the read's last byte. With reads ending at 100 and 250, byte 99
    // belongs to the first and byte 100 to the second. An offset that has not arrived gives -1.
    double TimeOf(size_t offset) const {
        for (const auto& [end, at] : reads)
            if (offset < end) return at;
        return -1;
    }
};

// Reads until `last` has arrived. Once `first` is in, answers every page
// prompt in advance (typed ahead), so the door never waits for the caller.
// Times count from t0.
bool Receive(int fd, Timeline& tl, const Title& t, int typeAhead, std::chrono::seconds limit,
             Clock::time_point t0) {
    const auto end = t0 + limit;
    // With nothing to type ahead the sending counts as done, so cat and the ANSI title get no
    // input.
    bool typed = typeAhead == 0;
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // The short wait brings the loop back to its time limit ten times a second even when
        // nothing arrives.
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[65536];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        const size_t before = tl.bytes.size();
        tl.bytes.append(buf, static_cast<size_t>(n));
        // All bytes of one read share the time at which it returned, so a span can be no finer
        // than the reads.
        tl.reads.push_back({tl.bytes.size(), Seconds(Clock::now() - t0)});
        // The search steps back by one line's length, so a mark split between two reads is still
        // found without scanning the whole megabyte again each time. With 65536 bytes in before,
        // it starts at 65457. Both marks are 79 bytes long, so the one step back serves both.
        const size_t from = before > t.lastLine.size() ? before - t.lastLine.size() : 0;
        if (!typed && tl.bytes.find(t.firstLine, from) != std::string::npos) {
            // Held back until the title has begun, so that nothing the door reads before it can
            // use up the ENTERs.
            SendAll(fd, std::string(static_cast<size_t>(typeAhead), '\r'));
            typed = true;
        }
        if (tl.bytes.find(t.lastLine, from) != std::string::npos) return true;
    }
    return false;
}

struct Spans {
    double title = -1;  // first title byte to the last
    double whole = -1;  // the clear-screen before the title (ShowFile's first output) to the last title byte
    size_t bytes = 0;   // bytes from the first title byte to the last
};

// Turns the byte offsets of the marks into times. When the first and the last title byte come in
// one read the span is 0, a valid result; only a negative value means that something was not
// found.
Spans Measure(const Timeline& tl, const Title& t) {
    Spans s;
    const size_t first = tl.bytes.find(t.firstLine);
    const size_t last = tl.bytes.rfind(t.lastLine);
    if (first == std::string::npos || last == std::string::npos) return s;
    const size_t lastByte = last + t.lastLine.size() - 1;
    s.title = tl.TimeOf(lastByte) - tl.TimeOf(first);
    // Both ends are counted, but not the CR LF after the last line: for cat's unchanged copy this
    // is 1048543 of 1048545 bytes.
    s.bytes = lastByte + 1 - first;
    // Searches backwards from the title, so screens cleared earlier in the call do not stretch the
    // span. cat sends no such sequence, and its whole stays -1.
    const size_t clear = tl.bytes.rfind("\x1b[2J", first);
    if (clear != std::string::npos) s.whole = tl.TimeOf(lastByte) - tl.TimeOf(clear);
    return s;
}

// Door and cat alternately, five of each; medians in milliseconds.
bool OutputOf(const Options& o, bool ansi) {
    const fs::path dir = MakeTempDir("output");
    const Title title = MakeTitle(ansi);
    PrepareBoard(dir, title.text);
    WriteFile(dir / "copy.txt", title.text);
    const std::vector<std::string> cat = {Which("cat"), (dir / "copy.txt").string()};

    std::vector<double> doorTitle, doorWhole, catTitle, catWhole;
    size_t doorBytes = 0, catBytes = 0;
    bool ok = true;
    for (int run = 0; run < 5 && ok; ++run) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
        const pid_t door = SpawnDoor(o.binary, dir, sv[1]);
        close(sv[1]);
        std::string probe;
        Timeline tl;
        // The steps run in this order, each only if the one before succeeded. Whatever arrived
        // together with the probe stays in probe and is not part of the timeline. The clock starts
        // after the answer is sent; it bounds the wait only, as the door's figures are differences
        // between reads.
        ok = ReadUntil(sv[0], probe, "\x1b[6n", 20s) && SendAll(sv[0], "\x1b[1;1R") &&
             Receive(sv[0], tl, title, ansi ? 0 : title.pages, 60s, Clock::now());
        Reap(door);  // before the write-back: every run starts from the same board
        close(sv[0]);
        const Spans d = Measure(tl, title);
        // A failed run still adds its -1 to the lists, but the loop then ends and the medians are
        // not taken.
        ok = ok && d.title >= 0 && d.whole >= 0;
        doorTitle.push_back(d.title);
        doorWhole.push_back(d.whole);
        doorBytes = d.bytes;

        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
        // Taken before the fork, so that cat's whole time includes its start.
        const auto started = Clock::now();
        const pid_t c = Spawn(cat, dir, sv[1]);
        close(sv[1]);
        Timeline ctl;
        ok = ok && Receive(sv[0], ctl, title, 0, 60s, started);
        Reap(c);
        close(sv[0]);
        const Spans b = Measure(ctl, title);
        catTitle.push_back(b.title);
        // cat's whole job: exec to its last byte.
        catWhole.push_back(ctl.reads.empty() ? -1 : ctl.reads.back().second);
        catBytes = b.bytes;
    }
    fs::remove_all(dir);
    const char* name = ansi ? "output (1 MiB ANSI)" : "output (1 MiB paged)";
    if (!ok) {
        std::printf("%s: the door did not show the whole title\n", name);
        return Result(name, 0, 0, "ms", "cat", "<= 1.50", false);
    }
    const double d = Median(doorTitle) * 1e3;
    const double c = Median(catTitle) * 1e3;
    if (ansi) {
        std::printf("output: a %zu-byte ANSI title that moves the cursor, which ShowFile sends in one piece,\n"
                    "  to a caller on a socketpair; timed at the caller from the read holding the first title\n"
                    "  byte to the read completing the last, so the door's fixed pauses (the ANSI probe's\n"
                    "  2 seconds) are outside; cat of the same file timed the same way; median of 5.\n"
                    "  The door sends %zu bytes in that span (lines joined, as the display does), cat %zu.\n"
                    "  Whole display, from ShowFile's clear-screen (before it reads the file) to the last\n"
                    "  byte: door %.3f ms; cat from exec to its last byte: %.3f ms.\n",
                    title.text.size(), doorBytes, catBytes, Median(doorWhole) * 1e3, Median(catWhole) * 1e3);
        // A baseline of 0, when cat's whole file came in a single read, cannot be divided by and
        // counts as a failure.
        return Result(name, d, c, "ms", "cat", "<= 1.50", c > 0 && d / c <= 1.50);
    }
    std::printf("output: a %zu-byte plain title, paged by ShowFile (%d pages of 21 lines, a NUL after\n"
                "  every line), to a caller on a socketpair who has typed ahead an ENTER for every page\n"
                "  prompt; timed from the first title byte to the last, so every page prompt and clear\n"
                "  screen is inside (%.1f us per page in all); the door sends %zu bytes, cat %zu.\n"
                "  For information: paging has no counterpart in cat and no target.\n",
                title.text.size(), title.pages, d * 1e3 / title.pages, doorBytes, catBytes);
    // Passes whatever the ratio, as paging has no target; a title that did not arrive whole has
    // already returned false above.
    return Result(name, d, c, "ms", "cat", "(none)", true);
}

bool Output(const Options& o) {
    // Both are run before the results are joined, so a failure of the first does not suppress the
    // second one's line.
    const bool onePiece = OutputOf(o, true);
    const bool paged = OutputOf(o, false);
    return onePiece && paged;
}

bool Nodes(const Options& o) {
    const int n = o.nodes;
    rlimit fdLimit{};
    getrlimit(RLIMIT_NOFILE, &fdLimit);
    if (fdLimit.rlim_cur < static_cast<rlim_t>(4 * n + 64)) {
        fdLimit.rlim_cur = std::min<rlim_t>(fdLimit.rlim_max, static_cast<rlim_t>(4 * n + 64));
        setrlimit(RLIMIT_NOFILE, &fdLimit);
    }
    const fs::path root = MakeTempDir("nodes");
    std::vector<pid_t> doors, sleepers;
    std::vector<int> lines, idleLines;
    for (int i = 1; i <= n; ++i) {
        const fs::path dir = root / ("node" + std::to_string(i));
        fs::create_directories(dir);
        PrepareBoard(dir, PagedTitle());
        int sv[2], idle[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0 ||
            socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, idle) != 0) {
            std::perror("socketpair");
            return false;
        }
        doors.push_back(SpawnDoor(o.binary, dir, sv[1]));
        sleepers.push_back(Spawn({Which("sleep"), std::to_string(o.seconds + 120)}, dir, idle[1]));
        close(sv[1]);
        close(idle[1]);
        lines.push_back(sv[0]);
        idleLines.push_back(idle[0]);
        // Answered at once: a door listens for the answer for 2 seconds only.
        std::string probe;
        if (ReadUntil(sv[0], probe, "\x1b[6n", 20s)) SendAll(sv[0], "\x1b[1;1R");
    }
    int waiting = 0;
    for (int i = 0; i < n; ++i) {
        std::string got;
        if (ReadUntil(lines[static_cast<size_t>(i)], got, "To Exit", 30s)) ++waiting;
    }
    std::printf("nodes: %d doors started, %d waiting at their page prompt\n", n, waiting);

    int busy[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, busy) != 0) return false;
    const pid_t poller = fork();
    if (poller == 0) {
        pollfd p{busy[1], POLLIN, 0};
        for (;;) poll(&p, 1, 0);
    }

    auto total = [](const std::vector<pid_t>& pids) {
        Usage sum;
        for (pid_t p : pids) {
            const Usage u = Sample(p);
            sum.cpu += u.cpu;
            sum.wakeups += u.wakeups;
        }
        return sum;
    };
    const Usage doors0 = total(doors);
    const Usage busy0 = Sample(poller);
    const auto t0 = Clock::now();
    sleep(static_cast<unsigned>(o.seconds));
    const Usage doors1 = total(doors);
    const Usage busy1 = Sample(poller);
    const double wall = Seconds(Clock::now() - t0);

    struct Memory {
        long pss = 0, uss = 0, rss = 0, hwm = 0;
        void Add(pid_t p) {
            const std::string st = ReadProc(p, "status");
            const std::string roll = ReadProc(p, "smaps_rollup");
            pss += KbField(roll, "Pss");
            uss += KbField(roll, "Private_Clean") + KbField(roll, "Private_Dirty");
            rss += KbField(st, "VmRSS");
            hwm += KbField(st, "VmHWM");
        }
    } doorMem, sleepMem;
    int alive = 0;
    for (pid_t p : doors) {
        if (waitpid(p, nullptr, WNOHANG) == 0) ++alive;
        doorMem.Add(p);
    }
    for (pid_t p : sleepers) sleepMem.Add(p);
    Reap(poller);
    for (pid_t p : doors) Reap(p);
    for (pid_t p : sleepers) Reap(p);
    for (int fd : lines) close(fd);
    for (int fd : idleLines) close(fd);
    close(busy[0]);
    close(busy[1]);
    fs::remove_all(root);

    const double doorCpu = doors1.cpu - doors0.cpu;
    const double busyCpu = busy1.cpu - busy0.cpu;
    const double perMinute = 60.0 / wall;
    std::printf("  over %.1f s, %d doors still waiting at the end\n", wall, alive);
    std::printf("  doors: CPU %.4f s in all (%.6f s per door per minute), %.2f wake-ups/s per door\n", doorCpu,
                doorCpu * perMinute / n, static_cast<double>(doors1.wakeups - doors0.wakeups) / wall / n);
    std::printf("  one busy-polling loop over the same time: CPU %.4f s\n", busyCpu);
    std::printf("  memory (MiB): Pss in all (shared pages divided among their users), private (USS),\n"
                "  sum of RSS and of VmHWM\n");
    std::printf("    %d doors  Pss %.1f  private %.1f  RSS %.1f  VmHWM %.1f\n", n, Mib(doorMem.pss), Mib(doorMem.uss),
                Mib(doorMem.rss), Mib(doorMem.hwm));
    std::printf("    %d sleeps Pss %.1f  private %.1f  RSS %.1f  VmHWM %.1f\n", n, Mib(sleepMem.pss),
                Mib(sleepMem.uss), Mib(sleepMem.rss), Mib(sleepMem.hwm));
    std::printf("  (a sleep shares libc with every other process on the machine, which lowers its Pss;\n"
                "  a door shares its code with the other doors only)\n");
    const bool allWaiting = waiting == n && alive == n;
    // Each door may cost its idle target: 0.012 CPU-s per minute.
    const double cpuTarget = 0.012 * n / perMinute;
    char target[64];
    std::snprintf(target, sizeof target, "<= %.2f CPU-s", cpuTarget);
    bool pass = Result("nodes CPU (all doors)", doorCpu, busyCpu, "CPU-s", "1 busy loop", target,
                       allWaiting && doorCpu <= cpuTarget);
    pass &= Result("nodes memory (Pss)", Mib(doorMem.pss), Mib(sleepMem.pss), "MiB", "sleeps", "(none)", allWaiting);
    // What each further node costs: its private pages (Private_Clean +
    // Private_Dirty of smaps_rollup); the code shared by all doors is paid once.
    std::printf("  private memory per process: door %.0f kB, sleep %.0f kB\n", static_cast<double>(doorMem.uss) / n,
                static_cast<double>(sleepMem.uss) / n);
    pass &= Result("nodes memory (private)", Mib(doorMem.uss), Mib(sleepMem.uss), "MiB", "sleeps", "<= 1.15",
                   allWaiting && sleepMem.uss > 0 &&
                       static_cast<double>(doorMem.uss) / static_cast<double>(sleepMem.uss) <= 1.15);
    return pass;
}

}  // namespace

// The exit status is 0 when every chosen benchmark passed, 1 when one did not, and 2 for a wrong
// command line.
int main(int argc, char** argv) {
    Options o;
    std::vector<std::string> what;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last, without its value, fails this test and ends in the usage message.
        if (a == "--binary" && i + 1 < argc) {
            o.binary = argv[++i];
        } else if (a == "--nodes" && i + 1 < argc) {
            o.nodes = std::atoi(argv[++i]);
        } else if (a == "--seconds" && i + 1 < argc) {
            o.seconds = std::atoi(argv[++i]);
        } else if (a == "startup" || a == "memory" || a == "output" || a == "nodes") {
            what.push_back(a);
        } else {
            std::fprintf(stderr,
                         "usage: door_bench [startup|memory|output|nodes ...] [--binary PATH] [--nodes N] "
                         "[--seconds S]\n");
            return 2;
        }
    }
    // Named benchmarks run in the order given, and a name given twice runs twice.
    if (what.empty()) what = {"startup", "memory", "output", "nodes"};
    // The programs run in their boards' directories.
    o.binary = fs::absolute(o.binary).string();
    // Writing to a door that has died then fails in SendAll instead of ending the benchmark by a
    // signal. An ignored signal stays ignored across fork and exec, so the started programs
    // inherit this.
    signal(SIGPIPE, SIG_IGN);
    bool pass = true;
    for (const auto& w : what) {
        if (w == "startup") pass &= Startup(o);
        if (w == "memory") pass &= Memory(o);
        if (w == "output") pass &= Output(o);
        if (w == "nodes") pass &= Nodes(o);
    }
    return pass ? 0 : 1;
}
