// The door's command line, argument by argument as the board exec'd it: the
// configuration path is the first argument whole (blanks and all), and the
// switches LOCAL, FD and /IRQ count only as whole words, in any case. Options
// beginning with "-" are the sysop's, answered before anything is opened.
#pragma once

#include <string>
#include <vector>

enum class CommandAction {
    kRun,         // a call: the board's command line
    kHelp,        // --help, -h, /?
    kVersion,     // --version
    kCheck,       // --check CONFIG [FD]: the dry run
    kList,        // --list
    kAttach,      // --attach
    kSetup,       // --setup KIND BOARD_DIR [--door-dir DIR]
    kUsageError,  // no argument, or an unknown option
};

struct CommandLine {
    CommandAction action = CommandAction::kRun;
    std::vector<std::string> args;  // argv[1..] as given
    std::string configPath;         // as given; empty when there is none
    bool local = false;             // the word LOCAL
    bool fd = false;                // the word FD
    std::string switchText;         // the words after the path, upper-cased, blank-joined
    std::string problem;            // kUsageError: what is wrong (empty: no argument at all)
};

// argv[1..]. For kCheck the words after "--check" are read as a call's.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The synopsis and the switches, for --help and usage errors.
const char* UsageText();

// The command line of this run, set before StartDoor.
void SetDoorCommandLine(const CommandLine& line);
const CommandLine& DoorCommandLine();
