// Any bytes as a drop file: the reader fills the context, leaves items empty
// or ends the door through its error report, and the writer puts back what
// was read. Nothing else (a crash, a hang, a stray exception) is acceptable.
//
// The first byte picks the format from the table, the rest is the file.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/door_context.h"
#include "core/door_error.h"
#include "dropfiles/callinfo_bbs_reader.h"
#include "dropfiles/callinfo_bbs_writer.h"
#include "dropfiles/chain_txt_reader.h"
#include "dropfiles/door_sys_reader.h"
#include "dropfiles/door_sys_writer.h"
#include "dropfiles/dorinfo_def_reader.h"
#include "dropfiles/dorinfo_def_writer.h"
#include "dropfiles/gtuser_bbs_reader.h"
#include "dropfiles/pcboard_sys_reader.h"
#include "dropfiles/pcboard_sys_writer.h"
#include "dropfiles/sfdoors_dat_reader.h"
#include "dropfiles/sfdoors_dat_writer.h"
#include "dropfiles/tribbs_sys_reader.h"
#include "dropfiles/tribbs_sys_writer.h"
#include "dropfiles/userinfo_dat_reader.h"
#include "dropfiles/userinfo_dat_writer.h"
#include "dropfiles/users_sys_reader.h"
#include "dropfiles/users_sys_writer.h"
#include "os/clock.h"
#include "screen/video_screen.h"

namespace {

struct Format {
    const char* fileName;
    void (*read)();
    void (*write)();  // nullptr: nothing is written back for this format
    // Writes the fixed files the format reads beside the fuzzed one.
    void (*companions)(const std::string& dir) = nullptr;
    bool records = false;  // a binary record file, not a text file of lines
};

// The harness's own files failing to write (no space or inodes left in the
// work directory, no descriptors) is not the door's fault; it says so
// before stopping, since libFuzzer reports an abort as a bare "deadly signal".
[[noreturn]] void HarnessFailure(const std::string& path) {
    std::fprintf(stderr, "fuzz_dropfiles: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    abort();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) HarnessFailure(path);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) HarnessFailure(path);
    if (std::fclose(f) != 0) HarnessFailure(path);
}

// The board's files around a fuzzed PCBOARD.SYS or USERS.SYS: PCBOARD.DAT
// naming a user file of four records, and (for USERS.SYS) a PCBOARD.SYS for
// record 2 on a 14400 connection.
void PcboardCompanions(const std::string& dir) {
    std::string dat;
    for (int line = 1; line <= 119; ++line) dat += (line == 29 ? dir + "/USERS" : "X") + std::string("\r\n");
    WriteFile(dir + "/PCBOARD.DAT", dat);
    std::string users(4 * 400, ' ');
    for (size_t i = 0; i < users.size(); i += 7) users[i] = static_cast<char>(i & 0xFF);
    WriteFile(dir + "/USERS", users);
}

void UsersSysCompanions(const std::string& dir) {
    PcboardCompanions(dir);
    std::string sys(128, ' ');
    sys.replace(0, 12, "-1 0-1 0 -1Y");
    sys.replace(13, 10, "3840014400");
    sys[23] = 2;
    sys[24] = 0;
    WriteFile(dir + "/PCBOARD.SYS", sys);
}

// Append new formats at the end so the seed files keep their first byte.
const Format kFormats[] = {
    {"DOOR.SYS", ReadDoorSys, WriteDoorSys},
    {"USERINFO.DAT", ReadUserInfoDat, WriteUserInfoDat},
    {"PCBOARD.SYS", ReadPcboardSys, WritePcboardSys, PcboardCompanions, true},
    {"USERS.SYS", ReadUsersSys, WriteUsersSys, UsersSysCompanions, true},
    {"CALLINFO.BBS", ReadCallInfoBbs, WriteCallInfoBbs},
    {"CHAIN.TXT", ReadChainTxt, nullptr},
    {"DORINFO1.DEF", ReadDorInfoDef, WriteDorInfoDef},
    {"SFDOORS.DAT", ReadSfDoorsDat, WriteSfDoorsDat},
    {"GTUSER.BBS", ReadGtUserBbs, nullptr},
    {"TRIBBS.SYS", ReadTriBbsSys, WriteTriBbsSys},
};
constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

const pc::WallTime kStart{2024, 3, 5, 14, 7, 30};
pc::FakeClock* fakeClock = nullptr;
std::string workDir;

std::string ReadBack(const std::string& path) {
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

[[noreturn]] void Defect(const char* what) {
    std::fprintf(stderr, "fuzz_dropfiles: %s\n", what);
    abort();
}

// One run of the format's reader and writer on bytes: what the writer left
// in the drop file, or a mark when the run ended in the error report.
std::string ReadAndWriteBack(const Format& format, const std::string& bytes) {
    const std::string path = workDir + "/" + format.fileName;
    if (format.companions) format.companions(workDir);
    WriteFile(path, bytes);

    // The error log goes to the current directory; libFuzzer's own paths are
    // relative to the directory it was started in.
    int startDir = open(".", O_RDONLY | O_DIRECTORY);
    if (startDir < 0 || chdir(workDir.c_str()) != 0) HarnessFailure(workDir);

    ResetDoorContext();
    pc::ResetScreen();
    fakeClock->Set(kStart);
    door.dropFilePath = path;
    try {
        format.read();
        if (format.write) format.write();
    } catch (const ProgramEnd&) {
        // An error report is a defined end.
    }
    const std::string errorLog = workDir + "/JAMBEX.ERR";
    std::string result = access(errorLog.c_str(), F_OK) == 0 ? std::string("\1error report") : ReadBack(path);
    unlink(path.c_str());
    unlink(errorLog.c_str());
    if (fchdir(startDir) != 0) abort();
    close(startDir);
    return result;
}

// A line file written back has CR LF line ends and nothing else of either.
void CheckLineEnds(const std::string& written) {
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\r' && (i + 1 == written.size() || written[i + 1] != '\n'))
            Defect("a CR written back that is not a line end");
        if (written[i] == '\n' && (i == 0 || written[i - 1] != '\r'))
            Defect("an LF written back that is not a line end");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A memory file system where there is one: the write-back syncs each file.
    struct stat shm {};
    std::string base = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "/tmp";
    std::string templ = base + "/postrix-fuzz-XXXXXX";
    if (!mkdtemp(templ.data())) abort();
    workDir = templ;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(workDir, ignored);
    });
    // Pauses (the missing-file notice, the error screen) advance this clock
    // instead of waiting.
    fakeClock = new pc::FakeClock(kStart);
    pc::SetClock(fakeClock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Format& format = kFormats[data[0] % kFormatCount];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string written = ReadAndWriteBack(format, bytes);
    if (format.records || !format.write || written.rfind('\1', 0) == 0) return 0;

    CheckLineEnds(written);
    // The first Ctrl-Z ends a text file: nothing after it is read, so the
    // file cut there gives the same result, and no mark is written back.
    if (written.find('\x1a') != std::string::npos) Defect("a Ctrl-Z written back");
    const size_t mark = bytes.find('\x1a');
    if (mark != std::string::npos && ReadAndWriteBack(format, bytes.substr(0, mark)) != written)
        Defect("bytes after the end-of-file mark changed what was written back");
    return 0;
}
