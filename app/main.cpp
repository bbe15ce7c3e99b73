#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "app/program_identity.h"
#include "app/ratio_flow.h"
#include "core/door_error.h"
#include "framework/startup.h"
#include "app/set_up_check.h"
#include "app/board_setup.h"
#include "core/text_rules.h"
#include "framework/command_line.h"
#include "os/end_trace.h"
#include "screen/pc_charset.h"
#include "framework/watch_status.h"
#include "screen/sysop_console.h"
#include "terminal/error_report.h"
#include "watch/watch_attach.h"
#include "watch/watch_list.h"

namespace {

// Exit status of a command line the door cannot run; a board never starts
// the door that way, so the sysop reads why on standard error.
constexpr int kUsageStatus = 2;

int Usage(const CommandLine& line) {
    // The system log too: a board that starts the door wrongly shows its
    // standard error nowhere. No file: the directory may be anyone's.
    SyslogEnd("Usage: " + (line.problem.empty() ? std::string("no argument given") : line.problem));
    if (!line.problem.empty()) std::fprintf(stderr, "postrix: %s\n", line.problem.c_str());
    std::fputs(UsageText(), stderr);
    return kUsageStatus;
}

void PrintVersion() {
    // The screens' version is in the PC character set; a Linux terminal
    // takes UTF-8.
    std::string shown;
    for (char c : text::TrimLeft(ScreenVersion())) pc::AppendPcGlyphUtf8(shown, static_cast<uint8_t>(c));
    std::printf("postrix %s\n%s %s on its screens\n", POSTRIX_VERSION, kProgramName, shown.c_str());
}

// --list [--user NAME] and --attach [NODE] [--user NAME].
int AnswerWatchRequest(const CommandLine& line) {
    const bool list = line.action == CommandAction::kList;
    std::string node;
    std::string user;
    bool haveNode = false;
    bool haveUser = false;
    const char* problem = nullptr;
    for (size_t i = 1; i < line.args.size() && problem == nullptr; ++i) {
        if (line.args[i] == "--user") {
            if (haveUser || i + 1 >= line.args.size() || line.args[i + 1].empty()) {
                problem = "--user takes one user name";
                break;
            }
            user = line.args[++i];
            haveUser = true;
        } else if (!list && !haveNode) {
            node = line.args[i];
            haveNode = true;
        } else {
            problem = list ? "--list takes no argument but --user NAME" : "--attach takes one node at most";
        }
    }
    if (problem != nullptr) {
        std::fprintf(stderr, "postrix: %s\n%s", problem, UsageText());
        return kUsageStatus;
    }
    return list ? pc::WatchList(user) : pc::WatchAttach(node, user);
}

// Where the door ran out of memory: whatever step it was in, the call ends
// through the error exit, never with the runtime's own message on the
// caller's line.
constexpr int16_t kLocOutOfMemory = 1090;

int RunCall() {
    try {
        bool outOfMemory = false;
        try {
            RatioMain();
        } catch (const std::bad_alloc&) {
            outOfMemory = true;  // reported once unwound: what the step held is given back
        }
        if (outOfMemory)
            ErrorReport(kLocOutOfMemory, err::kOutOfMemory,
                        "Out of memory: a step of the call could not have the memory it asked for");
    } catch (const ProgramEnd&) {
        // every end of the door arrives here
    }
    LogDropFileOutcome();
    TraceCallEnd("ratio " + CallRatioText());
    StopWatching();
    pc::SysopConsoleClose();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
        case CommandAction::kHelp:
            std::fputs(UsageText(), stdout);
            return 0;
        case CommandAction::kVersion:
            PrintVersion();
            return 0;
        case CommandAction::kUsageError:
            return Usage(line);
        case CommandAction::kCheck:
            return RunSetUpCheck(line);
        case CommandAction::kSetup:
            return RunBoardSetup(line);
        case CommandAction::kList:
        case CommandAction::kAttach:
            return AnswerWatchRequest(line);
        case CommandAction::kRun:
            break;
    }
    SetDoorCommandLine(line);
    return RunCall();
}
