// Counting a caller's messages in JAM message bases: only the header files
// (".jhr") are read. Each starts with a 1024-byte base header; then, per
// message, a 76-byte header ("JAM\0", little-endian fields) followed by its
// subfields (16-bit id, 16-bit high id, 32-bit length, the data).
#pragma once

#include <cstdint>
#include <string>

namespace ub {

struct JamCount {
    int64_t messages = 0;  // not deleted, sent by the name asked for
    int bases = 0;         // header files read
    std::string problem;   // a base that could not be read or ends in a broken header
    bool unreadable = false;  // the directory itself could not be read: no count at all
};

// Every "*.jhr" directly in directory; the sender name compared without
// regard to ASCII case or blanks at the ends.
JamCount CountMessagesFrom(const std::string& directory, const std::string& senderName);

// One base's header file (its path ends in ".jhr"): the messages from
// senderName are added to messages. A base a board makes at its first
// message may not be there yet: kMissing, and problem says so. problem also
// tells of a file that cannot be read or a header that is broken (the
// messages before it still count).
enum class BaseFile { kCounted, kMissing, kUnreadable };
BaseFile CountInBase(const std::string& headerPath, const std::string& senderName, int64_t& messages,
                     std::string& problem);

// One header file's bytes; false (and problem set) when a header is broken.
bool CountInHeaderFile(const std::string& bytes, const std::string& senderName, int64_t& messages,
                       std::string& problem);

}  // namespace ub
