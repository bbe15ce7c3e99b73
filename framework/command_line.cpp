/*
 * Turns the argument list into one CommandLine value. The first argument is looked up in the
 * option table; for a call or its dry run the remaining words are first checked for mistyped
 * options and then split into the path and the switches. The other options return early, with
 * their own arguments left untouched in args. The result is stored in the framework state, where
 * later code reads it by reference, so it has to be set before it is read.
 */
#include "framework/command_line.h"

#include <string_view>

#include "core/text_rules.h"
#include "framework/framework_state.h"

namespace {

constexpr const char* kUsage =
    "Usage: postrix CONFIG [FD] [/IRQ | /%IRQ%]\n"
    "       postrix [CONFIG] LOCAL\n"
    "       postrix --check CONFIG [FD]\n"
    "       postrix --list [--user NAME] | --attach [NODE[@BOARD]] [--user NAME]\n"
    "       postrix --setup KIND BOARD_DIR [--door-dir DIR]\n"
    "       postrix --help | --version\n"
    "\n"
    "  CONFIG   the door's configuration file: the drop-file path, the BBS name,\n"
    "           the sysop's first and last name, then the door's settings; the\n"
    "           first argument, taken whole (a path with blanks is one argument)\n"
    "  FD       the caller is on standard input and output (socket, pty or pipes);\n"
    "           without it the caller is on the serial device of the drop file's\n"
    "           port, COM1 to COM4 (the environment variable COMn names the device,\n"
    "           else /dev/ttyS0 to /dev/ttyS3)\n"
    "  /IRQ     the serial port's IRQ, e.g. /5; %IRQ% takes it from the variable\n"
    "           IRQ (accepted and ignored on Linux)\n"
    "  LOCAL    a local run on this terminal as the built-in SysOp; the drop file\n"
    "           is neither read nor written back\n"
    "  --check  reads the set-up as a call would and reports what the call would\n"
    "           do, without opening a line or writing anything; exit status 0 when\n"
    "           the call would run, 1 when it would be refused\n"
    "  --list   the running doors of this user: node, caller, time, what each does,\n"
    "           under the board each runs for\n"
    "  --attach the screen and sysop keys of a running door (NODE: its node, needed\n"
    "           when several run; @BOARD, the BBS name or the tag --list shows,\n"
    "           when boards share the node) on this terminal; Ctrl-] detaches\n"
    "  --user   whose doors: root may name any user, others themselves or a user\n"
    "           whose doors are open to a group of theirs (POSTRIX_WATCH_GROUP)\n"
    "  --setup  writes a door directory for the board in BOARD_DIR from the\n"
    "           board's own files (KIND: its kind as in the UserBase setting,\n"
    "           or synchronet), prints what to add to the board to run the door\n"
    "           at every logon, and checks the result; it edits nothing of the\n"
    "           board's (--door-dir: where the door directory goes)\n"
    "\n"
    "LOCAL and FD count as whole words after the path, in any case.\n";

// Names are compared exactly, case included, unlike the switch words: "--HELP" matches no entry
// and, as it begins with "-", ends as an unknown option.
struct Option {
    std::string_view name;
    CommandAction action;
};

// The sysop's options; a board never starts the door with one.
constexpr Option kOptions[] = {
    {"--help", CommandAction::kHelp},     {"-h", CommandAction::kHelp},
    {"/?", CommandAction::kHelp},         {"--version", CommandAction::kVersion},
    {"--check", CommandAction::kCheck},   {"--list", CommandAction::kList},
    {"--attach", CommandAction::kAttach}, {"--setup", CommandAction::kSetup},
};

// Expects text already upper-cased. A word such as "/5" is not listed, so in first place it is
// taken as the path, which may begin with a slash too.
bool IsSwitchWord(const std::string& upper) { return upper == "LOCAL" || upper == "FD"; }

// The words of a call: the path first (unless the first word is a switch),
// then the switches.
void ReadCallWords(CommandLine& line, size_t from) {
    const std::vector<std::string>& args = line.args;
    size_t i = from;
    // The path keeps its case; only the comparison is upper-cased. When the first word is a
    // switch, i stays put and the loop below reads that word.
    if (i < args.size() && !IsSwitchWord(text::Upper(args[i]))) line.configPath = args[i++];
    for (; i < args.size(); ++i) {
        const std::string word = text::Upper(args[i]);
        if (word == "LOCAL") line.local = true;
        if (word == "FD") line.fd = true;
        if (!line.switchText.empty()) line.switchText += ' ';
        // Words that set no flag are kept as well: "door.cfg fd /5" sets fd and gives "FD /5".
        line.switchText += word;
    }
}

bool IsKnownOption(const std::string& arg) {
    for (const Option& o : kOptions)
        if (arg == o.name) return true;
    return false;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    line.args = args;
    // Has to come before args[0] is read below.
    if (args.empty()) {
        line.action = CommandAction::kUsageError;
        return line;
    }
    size_t from = 0;
    for (const Option& o : kOptions)
        if (args[0] == o.name) {
            line.action = o.action;
            from = 1;
        }
    // kRun here means that no option matched, so from is still 0 and the first argument is a
    // candidate for the path.
    if (line.action != CommandAction::kRun && line.action != CommandAction::kCheck) return line;
    // A word beginning with "-" is a mistyped option, never a path or a
    // switch; a known option after the path is not a switch and changes
    // nothing.
    for (size_t i = from; i < args.size(); ++i)
        if (!args[i].empty() && args[i][0] == '-' && !IsKnownOption(args[i])) {
            // Refused before any word is read, so configPath and the switches are still unset:
            // "door.cfg -x" gives "unknown option -x".
            line.action = CommandAction::kUsageError;
            line.problem = "unknown option " + args[i];
            return line;
        }
    ReadCallWords(line, from);
    // "--check LOCAL" also ends here, since LOCAL is a switch and leaves the path empty. A plain
    // call without a path, such as "LOCAL" alone, passes.
    if (line.action == CommandAction::kCheck && line.configPath.empty()) {
        line.action = CommandAction::kUsageError;
        line.problem = args[0] + " needs a configuration file";
    }
    return line;
}

const char* UsageText() { return kUsage; }

void SetDoorCommandLine(const CommandLine& line) { Framework().commandLine = line; }

// Refers to the stored object itself, so a later SetDoorCommandLine changes what a holder of this
// reference sees.
const CommandLine& DoorCommandLine() { return Framework().commandLine; }
