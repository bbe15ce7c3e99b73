// Any bytes as a JAM header file: the count of a sender's messages ends
// with a count and, for a broken header, a reason; it never reads outside
// the bytes, never loops and never throws.
#include <cstddef>
#include <cstdint>
#include <string>

#include "userbase/jam_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    int64_t messages = 0;
    std::string problem;
    const bool whole = ub::CountInHeaderFile(bytes, "John Caller", messages, problem);
    // Every counted message has a header of its own after the base header.
    if (messages < 0 || (size < 1024 && messages != 0) || static_cast<size_t>(messages) > size / 76) __builtin_trap();
    if (whole != problem.empty()) __builtin_trap();
    return 0;
}
