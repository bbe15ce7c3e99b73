#include <cstdio>
#include <string>
#include <vector>

#include "app/program_identity.h"
#include "app/ratio_flow.h"
#include "core/door_error.h"
#include "framework/startup.h"
#include "app/set_up_check.h"
#include "core/text_rules.h"
#include "framework/command_line.h"
#include "os/end_trace.h"
#include "screen/pc_charset.h"
#include "framework/watch_status.h"
#include "screen/sysop_console.h"
#include "watch/watch_viewer.h"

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

int RunCall() {
    try {
        RatioMain();
    } catch (const ProgramEnd&) {
        // every end of the door arrives here
    }
    TraceCallEnd();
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
        case CommandAction::kList:
            if (line.args.size() == 1) return pc::WatchList();
            std::fprintf(stderr, "postrix: --list takes no argument\n%s", UsageText());
            return kUsageStatus;
        case CommandAction::kAttach:
            if (line.args.size() <= 2) return pc::WatchAttach(line.args.size() == 2 ? line.args[1] : "");
            std::fprintf(stderr, "postrix: --attach takes one node number at most\n%s", UsageText());
            return kUsageStatus;
        case CommandAction::kRun:
            break;
    }
    SetDoorCommandLine(line);
    return RunCall();
}
