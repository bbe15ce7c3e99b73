// The door's failure model. A failing step throws DoorFault with one of the
// numeric error codes below; the module's handler catches it and passes the
// code and the location number of the step that was running to ErrorReport.
// Every end of the program unwinds to main through ProgramEnd, so open files
// and descriptors are released by their owners on the way out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace err {
constexpr int16_t kIllegalFunctionCall = 5;
constexpr int16_t kOverflow = 6;
constexpr int16_t kOutOfMemory = 7;
constexpr int16_t kSubscriptOutOfRange = 9;
constexpr int16_t kDeviceTimeout = 24;
constexpr int16_t kBadFileNumber = 52;
constexpr int16_t kFileNotFound = 53;
constexpr int16_t kBadFileMode = 54;
constexpr int16_t kDeviceIoError = 57;
constexpr int16_t kDiskFull = 61;
constexpr int16_t kInputPastEnd = 62;
constexpr int16_t kBadRecordNumber = 63;
constexpr int16_t kBadFileName = 64;
constexpr int16_t kDeviceUnavailable = 68;
constexpr int16_t kPermissionDenied = 70;
constexpr int16_t kPathFileAccessError = 75;
constexpr int16_t kPathNotFound = 76;
}  // namespace err

// A run-time failure of one step, carrying its error code and, where the
// step was at a file, which file and why, for the trace of the end.
struct DoorFault {
    int16_t code;
    std::string file{};    // as the door opened it; empty when no file was involved
    std::string reason{};  // the system's words (strerror), or the door's own; may be empty
    bool traced = false;   // the step wrote the trace of this end itself
};

// A copy of the DoorFault being handled (the error reporters run inside
// their module handler's catch), or nothing outside a handler.
std::optional<DoorFault> FaultInHand();

// Thrown by EndProgram; caught only in main, which returns exit code 0.
struct ProgramEnd {};

// Ends the program (exit code 0) by unwinding to main.
[[noreturn]] void EndProgram();
