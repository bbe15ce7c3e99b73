// Runs the real postrix binary the way a board does, for end-to-end tests:
// the caller on a socketpair, a pseudo-terminal or pipes (as descriptors 0
// and 1), optionally a pseudo-terminal as the door's controlling terminal
// standing in for the sysop's console. With kSerialDevice the caller is on a
// pseudo-terminal that the door opens itself as its serial device, named by
// the environment variable COMn (no "FD"): descriptors 0 and 1 are /dev/null.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

enum class CallerLine { kSocket, kPty, kPipes, kNone, kSerialDevice };

struct DoorOptions {
    std::vector<std::string> args;            // argv[1..]
    std::string workDir;                      // current directory of the door
    // Added to a clean environment; a PATH here replaces its /usr/bin:/bin.
    // Without XDG_RUNTIME_DIR each door gets a runtime directory of its own:
    // doors of parallel tests share node numbers. Without POSTRIX_WATCH_DIR
    // its sockets go to $XDG_RUNTIME_DIR/postrix and nowhere else (as the
    // viewers of PtyProcess look); POSTRIX_WATCH_DIR "" for the usual places.
    std::map<std::string, std::string> env;
    CallerLine caller = CallerLine::kSocket;
    bool sysopTerminal = false;               // controlling pty for the sysop console
    // kPty, kSerialDevice: the caller's pty is also the door's controlling
    // terminal, as when a board starts the door under forkpty (not with
    // sysopTerminal). Its size is one the console could draw on, so that only
    // the door's own check keeps its console off it.
    bool callerIsControllingTerminal = false;
    int sysopRows = 25, sysopCols = 80;
    int callerRows = 24, callerCols = 80;     // kPty, kSerialDevice: the caller's window size
    int comPort = 1;                          // kSerialDevice: sets COM<comPort>
    bool closeStdin = false;                  // the door starts with descriptor 0 closed
    // kSocket: the caller's socket is inherited as this descriptor, as a
    // board passes a telnet socket by its handle; 0 and 1 are then /dev/null.
    int callerHandle = -1;
    long fileSizeLimit = -1;                  // RLIMIT_FSIZE in bytes for the door, -1: none
    long memoryLimit = -1;                    // RLIMIT_AS in bytes for the door, -1: none
    // Run in place of the door, with the same arguments: a board's wrapper
    // script. Empty: the door itself.
    std::string program = {};
    // Standard error goes to this file (created). Empty: /dev/null.
    std::string stderrPath = {};
    int umask = -1;                           // the door's umask, -1: the test's own
    int uid = -1, gid = -1;                   // the door runs as this user and group, -1: as the test
};

class DoorProcess {
public:
    explicit DoorProcess(const DoorOptions& options);
    ~DoorProcess();  // kills the door if it is still running
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    int pid() const { return pid_; }
    // kSerialDevice: the pseudo-terminal the door was told to open.
    const std::string& DevicePath() const { return devicePath_; }

    // Caller side.
    void SendCaller(const std::string& bytes);
    // Sends as much of `bytes` as the line takes now, without waiting; the
    // number of bytes taken (for a caller who floods the door).
    size_t OfferCaller(const std::string& bytes);
    // Reads what the caller received until `needle` appears (returns true) or
    // the timeout passes; everything read is kept in CallerOutput().
    bool WaitCaller(const std::string& needle, std::chrono::milliseconds timeout);
    const std::string& CallerOutput() const { return callerOut_; }
    // Answers the ANSI probe once it arrives (true when it arrived).
    bool AnswerAnsiProbe(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void CloseCaller();  // the caller hangs up
    // The caller stops taking what the door sends (a client that hangs
    // without hanging up), and takes it again.
    void StopReadingCaller() { readCaller_ = false; }
    void ResumeReadingCaller() { readCaller_ = true; }
    // Takes in what the door has sent on either side, waiting at most
    // `timeout` for something to arrive (for tests that drive several doors).
    void Collect(std::chrono::milliseconds timeout) { Pump(timeout); }

    // Sysop side (only with sysopTerminal).
    void SendSysop(const std::string& bytes);
    bool WaitSysop(const std::string& needle, std::chrono::milliseconds timeout);
    const std::string& SysopOutput() const { return sysopOut_; }
    // The sysop's terminal stops taking output (a stalled ssh session).
    void StopReadingSysop() { readSysop_ = false; }
    int SysopFd() const { return sysopFd_; }  // the pty master, for its settings
    void ResumeReadingSysop() { readSysop_ = true; }
    // Fills the sysop terminal's output buffer from the far side, so the
    // door's next write to it finds no room (with StopReadingSysop).
    void FillSysopOutput();
    // The sysop's terminal window changes size (the door gets SIGWINCH).
    void ResizeSysop(int rows, int cols);

    // Waits for the door to end; returns its exit code, or -1 on timeout
    // (the door is then killed), or 128+signal when it died of a signal.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Whether the door has ended, without waiting (Wait then gives its code).
    bool HasEnded();
    // Reads the caller's side as a board's pump does that takes the door's
    // output every `every` and stops the moment it sees the door has ended:
    // what arrives after that is never read. Returns the exit code, or -1
    // when the door does not end within `timeout`.
    int ReadCallerAsABoard(std::chrono::milliseconds every, std::chrono::milliseconds timeout);
    void Signal(int sig);
    // The door's peak resident memory so far (VmHWM) in kB, -1 once it has ended.
    long PeakMemoryKb() const;

private:
    void Pump(std::chrono::milliseconds timeout);

    int pid_ = -1;
    int callerFd_ = -1;   // our end of the caller's connection (read and write)
    int callerWriteFd_ = -1;  // differs from callerFd_ for pipes
    int sysopFd_ = -1;    // pty master of the controlling terminal
    int deviceSlaveFd_ = -1;  // kSerialDevice: held so the master reads no EIO before the door opens it
    std::string devicePath_;
    std::string runtimeDir_;  // the door's own XDG_RUNTIME_DIR unless the test names one
    std::string callerOut_;
    std::string sysopOut_;
    bool readSysop_ = true;
    bool readCaller_ = true;
    int exitCode_ = -2;
};

// Waits until the sysop's terminal, its output replayed from byte `from` on
// a terminal of rows x cols, shows `text` (false when the time is up).
bool SysopShows(DoorProcess& door, size_t from, int rows, int cols, const std::string& text,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
