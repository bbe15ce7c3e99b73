// The real postrix binary on a pseudo-terminal of its own (forkpty), as a
// person runs it on a terminal: for the viewer (--attach) and the door's own
// console. What it draws is kept; a VtScreen of the terminal's size can
// replay it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

class PtyProcess {
public:
    // `launcher`: a program and its arguments that run the binary (setpriv, say).
    // Run as this user, it watches only $XDG_RUNTIME_DIR/postrix (an empty
    // place of its own without XDG_RUNTIME_DIR) unless POSTRIX_WATCH_DIR is
    // named, "" for the usual places.
    PtyProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               int rows = 24, int cols = 80, const std::string& workDir = "",
               const std::vector<std::string>& launcher = {});
    ~PtyProcess();  // kills it if still running
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    int pid() const { return pid_; }
    void Send(const std::string& bytes);
    // Reads what arrives until `done` holds or the time is up.
    bool WaitFor(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout);
    bool WaitText(const std::string& needle, std::chrono::milliseconds timeout);
    const std::string& Output() const { return out_; }
    void Resize(int rows, int cols);
    // Exit code, or -1 when it does not end in time (it is then killed).
    int Wait(std::chrono::milliseconds timeout);

private:
    void Pump(std::chrono::milliseconds timeout);

    int pid_ = -1;
    int master_ = -1;
    std::string out_;
    int exitCode_ = -2;
    std::string runtimeDir_;  // its own empty watch place when the test names none
};
