#include <cstdio>
#include <string_view>
#include <string>

#include "app/ratio_flow.h"
#include "framework/door_error.h"
#include "framework/startup.h"
#include "framework/watch_status.h"
#include "platform/sysop_console.h"
#include "platform/watch_viewer.h"

namespace {

constexpr const char* kUsage =
    "Usage: postrix CONFIG [FD] [/IRQ | /%IRQ%]\n"
    "       postrix [CONFIG] LOCAL\n"
    "       postrix --list | --attach [NODE]\n"
    "       postrix --help | --version\n"
    "\n"
    "  CONFIG   the door's configuration file: the drop-file path, the BBS name,\n"
    "           the sysop's first and last name, then the door's ten settings\n"
    "  FD       the caller is on standard input and output (socket, pty or pipes);\n"
    "           without it the caller is on the serial device of the drop file's\n"
    "           port, COM1 to COM4 (the environment variable COMn names the device,\n"
    "           else /dev/ttyS0 to /dev/ttyS3)\n"
    "  /IRQ     the serial port's IRQ, e.g. /5; %IRQ% takes it from the variable\n"
    "           IRQ (accepted and ignored on Linux)\n"
    "  LOCAL    a local test run on this terminal; nothing is written back\n"
    "  --list   the running doors of this user: node, caller, time, what each does\n"
    "  --attach the screen and sysop keys of a running door (NODE: its node, needed\n"
    "           when several run) on this terminal; Ctrl-] detaches\n"
    "\n"
    "Switches may stand anywhere on the command line, in any case.\n";

// A board never passes these; they answer before anything is opened.
bool AnswerInfoRequest(int argc, char** argv) {
    if (argc < 2) return false;
    const std::string_view arg = argv[1];
    if (arg == "--help" || arg == "-h") {
        std::fputs(kUsage, stdout);
        return true;
    }
    if (arg == "--version") {
        std::fputs("postrix " POSTRIX_VERSION "\n", stdout);
        return true;
    }
    return false;
}

// Watching a running door: the viewer's side, also before anything is opened.
bool AnswerWatchRequest(int argc, char** argv, int& code) {
    if (argc < 2) return false;
    const std::string_view arg = argv[1];
    if (arg == "--list" && argc == 2) {
        code = pc::WatchList();
        return true;
    }
    if (arg == "--attach" && argc <= 3) {
        code = pc::WatchAttach(argc == 3 ? argv[2] : "");
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswerInfoRequest(argc, argv)) return 0;
    int code = 0;
    if (AnswerWatchRequest(argc, argv, code)) return code;
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    SetCommandTail(tail);
    try {
        RatioMain();
    } catch (const ProgramEnd&) {
        // every end of the door arrives here
    }
    StopWatching();
    pc::SysopConsoleClose();
    return 0;
}
