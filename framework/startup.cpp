#include "framework/startup.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/door_context.h"
#include "core/door_error.h"
#include "core/drop_file_formats.h"
#include "core/text_rules.h"
#include "dropfiles/drop_file_items.h"
#include "dropfiles/formats.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/write_rules.h"
#include "framework/caller_line.h"
#include "framework/command_line.h"
#include "framework/framework_errors.h"
#include "framework/shutdown.h"
#include "framework/supervision.h"
#include "framework/time_accounting.h"
#include "framework/watch_status.h"
#include "os/caller_terminal.h"
#include "os/clock.h"
#include "os/config_file.h"
#include "os/dry_run.h"
#include "os/end_trace.h"
#include "os/files.h"
#include "os/inherited_line.h"
#include "os/serial_line.h"
#include "os/wait.h"
#include "screen/sysop_console.h"
#include "screen/video_screen.h"
#include "serial/com_port.h"
#include "terminal/delay.h"
#include "terminal/display.h"
#include "terminal/dos_services.h"
#include "terminal/error_report.h"
#include "terminal/local_notice.h"
#include "terminal/screen_control.h"
#include "terminal/status_line.h"

namespace {

// Location numbers of the start-up steps in error reports.
constexpr int16_t kLocBegin = 2200;
constexpr int16_t kLocCommandLine = 2201;
constexpr int16_t kLocConfigOpen = 2202;
constexpr int16_t kLocConfigLines = 2203;
constexpr int16_t kLocReader = 2204;
constexpr int16_t kLocAfterReader = 2205;
constexpr int16_t kLocClearScreen = 2206;
constexpr int16_t kLocLineOpen = 2207;
constexpr int16_t kLocCarrierEvent = 2208;
constexpr int16_t kLocWriteBackCheck = 2209;

constexpr uint8_t kPlain = 0x07;

bool Contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Only the first place of a token is replaced; the value goes in as set.
// The configured spelling of the path gets the same edit at the same place.
void ReplaceFirstToken(std::string& path, std::string& spelled, const char* variable) {
    const std::string token = std::string("%") + variable + "%";
    size_t at = path.find(token);
    if (at == std::string::npos) return;
    const std::string value = Env(variable);
    path.replace(at, token.size(), value);
    spelled.replace(at, token.size(), value);
}

std::string TwoDigits(int v) {
    std::string s = std::to_string(v % 100);
    return s.size() < 2 ? "0" + s : s;
}

[[noreturn]] void RefuseDosVersion() {
    LocalDisplayOn();
    LocalBell();
    LocalClear();
    LocalNewLine();
    LocalPrint("This Program Requires The Use Of DOS 3.x And Above!!", kPlain);
    LocalNewLine();
    LocalBell();
    TraceEnd("This Program Requires The Use Of DOS 3.x And Above!!");
    NoteCallEnding("DOS older than 3.0");
    Delay(3);
    DoorExit("N");
}

[[noreturn]] void RefuseMissingConfigPath() {
    LocalDisplayOn();
    LocalClear();
    LocalBell();
    LocalErrorBanner();
    LocalPrintAt(20, 20, "No Configuration File Has Been Specified!", kPlain);
    TraceEnd("No Configuration File Has Been Specified! (configuration argument " +
             Quoted(door.commandLine) + ")");
    Delay(3);
    EndProgram();
}

[[noreturn]] void RefuseDropFileName() {
    LocalDisplayOn();
    LocalBell();
    LocalNewLine();
    LocalPrint("Configuration ERROR!  You Must Specify The Path To One Of The Following:", kPlain);
    LocalNewLine();
    LocalPrint("USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,", kPlain);
    LocalNewLine();
    LocalPrint("DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS or TRIBBS.SYS", kPlain);
    LocalNewLine();
    TraceEnd("Configuration ERROR! Drop-file path " + QuotedPath(door.dropFilePath) + " in " +
             Quoted(door.commandLine) + " names no known drop file");
    Delay(3);
    CloseConfigFile();
    EndProgram();
}

enum class LineKind { kLocal, kInherited, kDevice };

LineKind LineKindOf(const CommandLine& line) {
    if (line.local) return LineKind::kLocal;
    if (line.fd) return LineKind::kInherited;
    return LineKind::kDevice;
}

// What start-up knows of the caller's line. With FD it is standard input
// and output (and the terminal they share), whatever the drop file says.
// A serial device is not known until the drop file names the port, so any
// of the ports a caller could be on counts until then.
pc::CallerLineIds CallerLineOf(LineKind kind, bool portKnown) {
    pc::CallerLineIds ids;
    if (kind == LineKind::kInherited) ids.fds = {0, 1};
    if (kind != LineKind::kDevice) return ids;
    for (int16_t port = 1; port <= 4; ++port) ids.devices.push_back(pc::SerialLine::DevicePath(port));
    if (portKnown) ids.devices.push_back(pc::SerialLine::DevicePath(door.comPort));
    if (ComIsOpen()) ids.fds = {ComInputFd(), ComOutputFd()};
    return ids;
}

// The sysop console only ever opens on a terminal that is not the caller's.
void OpenSysopConsoleFor(LineKind kind, bool portKnown) {
    if (pc::SysopConsoleActive()) return;
    const pc::CallerLineIds caller = CallerLineOf(kind, portKnown);
    if (pc::ControllingTerminalIsCallersLine(caller)) return;
    const int in = caller.fds.empty() ? -1 : caller.fds.front();
    const int out = caller.fds.empty() ? -1 : caller.fds.back();
    pc::SysopConsoleOpen(in, out);
}

void SetConstantsAndClocks() {
    door.timeAdjust = 0;
    door.crlf = "\r\n";
    door.escChar = "\x1b";
    door.spaceChar = " ";
    door.backspaceChar = "\b";
    door.doorStartMinute = MinuteOfDayNow();
    door.lastKeyTime = SecondsNow();
    SetStatusTimeKeeping(&TimeAccounting);
}

int16_t IrqFromTail(const std::string& tail) {
    if (Contains(tail, "%IRQ%")) return LineValue16(Env("IRQ"));
    // Without a "/" (a "*" alone) the two characters come from the start.
    size_t slash = tail.find('/');
    size_t from = slash == std::string::npos ? 0 : slash + 1;
    return LineValue16(tail.substr(from, 2));
}

void SetLocalModeValues() {
    pc::WallTime now = pc::CurrentClock().Now();
    door.fullName = "SysOp";
    door.firstName = "SysOp";
    door.minutesAtEntry = 999;
    door.timesOn = 1;
    door.bbsName = "Local";
    door.comPort = 1;
    door.isSysop = 1;
    door.localMode = 1;
    door.nodeNumber = 1;
    door.localDisplay = -1;
    door.ansiDetected = -1;
    door.graphicsMode = -1;
    door.logonTime = TimeOfDayText();
    door.logonMinute = MinuteOfDayNow();
    door.lastCallDate = TwoDigits(now.month) + TwoDigits(now.day) + TwoDigits(now.year);
    door.connectSpeed = "LOCAL";
    door.portSpeed = "LOCAL";
}

void ReadRequiredLine(std::string& line) {
    if (!ReadConfigLine(line)) throw DoorFault{err::kInputPastEnd};
}

void ReadFrameworkLines() {
    std::string line;
    ReadRequiredLine(line);
    std::string spelled = text::Trim(line);
    std::string path = text::Upper(spelled);
    for (const char* variable : kDropPathVariables) ReplaceFirstToken(path, spelled, variable);
    door.dropFilePath = path;
    // Opened as the sysop spelt it where it exists so.
    pc::PreferConfiguredSpelling(path, spelled);
    ReadRequiredLine(line);
    door.bbsName = text::Trim(line);
    ReadRequiredLine(line);
    door.sysopFirstName = text::Trim(line);
    ReadRequiredLine(line);
    door.sysopLastName = text::Trim(line);
    door.sysopName = door.sysopFirstName + " " + door.sysopLastName;
}

// In command-line local mode a configuration file named first on the line is
// still used for the door's own settings; without one there is none.
void OpenLocalConfig() {
    std::string path = text::Trim(door.commandLine);
    if (path.empty()) return;
    // stat, not std::filesystem: that would bring the streams and locales
    // of the C++ library into every door's memory.
    struct stat st {};
    if (::stat(pc::ResolvePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    OpenConfigFile(path);
    std::string line;
    for (int i = 0; i < 4; ++i) ReadRequiredLine(line);
}

void RunReaderForPath() {
    const dropfile::Format* format = dropfile::FormatForPath(door.dropFilePath);
    if (format == nullptr) RefuseDropFileName();
    ReadDropFile(*format);
}

void OnCarrierLoss() { CheckCarrier(); }

// The error report names the step; this names the file or line involved.
// Empty for the other steps: the fault names its file, if any.
std::string StartFailureTrace(int16_t code, int16_t location) {
    const std::string why = FailureReason(code);
    if (location == kLocConfigOpen || location == kLocConfigLines)
        return "Configuration file " + Quoted(door.commandLine) + ": " +
               (location == kLocConfigLines && code == err::kInputPastEnd ? "fewer than four lines" : why);
    if (location == kLocWriteBackCheck)
        return std::string("Cannot be written back: ") + DropFileName(door.dropFileType) + " " + FaultText(code);
    if (location == kLocLineOpen && door.fossilMode != 1 && !door.socketHandleProblem.empty())
        return "Line not usable: " + std::string(DropFileName(door.dropFileType)) + " " + SocketHandleLine() +
               ", socket handle " + Quoted(door.comPortText) + ": " + door.socketHandleProblem + " (" +
               FailureReason(code) + ")";
    if (location == kLocLineOpen) {
        const std::string line = door.fossilMode == 1
                                     ? std::string("FD (standard input and output)")
                                     : "COM" + std::to_string(door.comPort) + " " +
                                           Quoted(pc::SerialLine::DevicePath(door.comPort));
        return "Line not usable: " + line + ": " + why;
    }
    return {};
}

// The write-back at the end must be able to do what the call will tell the
// caller and the logs it did: a drop file it could not write ends the door
// here, before anything is shown or logged.
void CheckWriteBack() {
    if (IsReplacedLineFile(door.dropFileType)) pc::CheckReplaceable(door.dropFilePath);
    if (IsRecordFormat(door.dropFileType)) pc::CheckWritableInPlace(door.dropFilePath);
}

// Everything start-up reads, before anything is opened for the caller: the
// command line, the configuration's first lines and the drop file. The dry
// run reads through here too.
void ReadSetUp(LineKind kind, int16_t& location) {
    const CommandLine& commandLine = DoorCommandLine();
    SetConstantsAndClocks();

    location = kLocCommandLine;
    door.commandLine = commandLine.configPath;
    const std::string& switches = commandLine.switchText;
    if (Contains(switches, "/") || Contains(switches, "*")) door.irq = IrqFromTail(switches);
    if (commandLine.fd) door.fossilMode = 1;

    if (kind == LineKind::kLocal) {
        SetLocalModeValues();
        location = kLocConfigOpen;
        OpenLocalConfig();
    } else {
        const std::string& configPath = door.commandLine;
        if (text::Trim(configPath).empty()) RefuseMissingConfigPath();
        location = kLocConfigOpen;
        OpenConfigFile(configPath);
        location = kLocConfigLines;
        ReadFrameworkLines();
        location = kLocReader;
        RunReaderForPath();
        RemoveWriteBackLeftovers();
        location = kLocWriteBackCheck;
        // The dry run asks it itself (CheckDoorWriteBack) after its report.
        if (!pc::DryRunInForce()) CheckWriteBack();
    }

    location = kLocAfterReader;
    if (door.firstName.empty()) {
        size_t space = door.fullName.find(' ');
        if (space != std::string::npos) door.firstName = door.fullName.substr(0, space);
    }
    door.localMode = door.connectSpeed == "LOCAL" ? 1 : 0;
    // Whoever is on an inherited line sees the door, even when the board
    // calls it local: there may be anyone on that pty. The drop file's own
    // items (the speed "LOCAL", the write-back) stay as it gave them.
    if (kind == LineKind::kInherited && door.localMode == 1) {
        door.localMode = 0;
        ErrorLogNote("local call on an inherited line (FD): shown on that line as to a caller");
    }
    // From here the system log's lines name the node and the caller.
    NoteCallStart();
    // The first input pass tests minutesLeft; without this it would read
    // 0 until the first status refresh when the local display is off.
    TimeAccounting();
}

}  // namespace

void ReadDoorSetUp() {
    int16_t location = kLocBegin;
    BeginCallTrace();
    try {
        ReadSetUp(LineKindOf(DoorCommandLine()), location);
    } catch (const DoorFault& f) {
        FrameworkErrorHandler(f.code, location, StartFailureTrace(f.code, location));
    }
}

void CheckDoorWriteBack() {
    try {
        CheckWriteBack();
    } catch (const DoorFault& f) {
        FrameworkErrorHandler(f.code, kLocWriteBackCheck, StartFailureTrace(f.code, kLocWriteBackCheck));
    }
}

void SetCommandTail(const std::string& tail) {
    std::string t = tail.substr(0, tail.find('\r'));
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = t.find_first_not_of(' ', at)) != std::string::npos) {
        size_t end = t.find(' ', at);
        if (end == std::string::npos) end = t.size();
        words.push_back(t.substr(at, end - at));
        at = end;
    }
    // A blank tail still names an (empty) configuration: the refusal, not
    // the usage, answers it.
    if (words.empty()) words.emplace_back();
    SetDoorCommandLine(ParseCommandLine(words));
}

void StartDoor() {
    int16_t location = kLocBegin;
    BeginCallTrace();
    try {
        const CommandLine& commandLine = DoorCommandLine();
        LineKind kind = LineKindOf(commandLine);
        pc::ReserveStandardDescriptors();
        pc::InstallSignalHandlers();
        pc::SetPrintArea(1, 23);
        // The sysop's screen must show start-up's own notices, so it opens
        // before anything is said.
        OpenSysopConsoleFor(kind, false);

        int16_t major = 0, minor = 0;
        DosVersion(major, minor);
        if (major < 3) RefuseDosVersion();
        ReadSetUp(kind, location);
        // The node is known now; viewers may attach from here on.
        StartWatching();
        // A drop file reporting a local call puts the sysop at the keyboard.
        if (door.localMode == 1) OpenSysopConsoleFor(kind, true);

        location = kLocClearScreen;
        ClearScreen(0);
        if (door.localMode == 1) return;

        location = kLocLineOpen;
        if (kind == LineKind::kDevice && pc::SysopConsoleActive()) {
            // The board may have given the door the caller's device as its
            // terminal: the console lets go of it before the line takes it,
            // and opens again only on a terminal that is not the line.
            pc::SysopConsoleClose();
            try {
                OpenCallerLine();
            } catch (const DoorFault&) {
                OpenSysopConsoleFor(kind, true);
                throw;
            }
            OpenSysopConsoleFor(kind, true);
        } else {
            OpenCallerLine();
        }

        location = kLocCarrierEvent;
        SetCarrierLossHandler(&OnCarrierLoss);
        ArmCarrierEvent();
    } catch (const DoorFault& f) {
        FrameworkErrorHandler(f.code, location, StartFailureTrace(f.code, location));
    }
}
