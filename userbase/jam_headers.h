// Counting a caller's messages in JAM message bases: only the header files
// (".jhr") are read, piece by piece through one fixed buffer, so a base of
// any size costs the same memory. Each starts with a 1024-byte base header; then, per
// message, a 76-byte header ("JAM\0", little-endian fields) followed by its
// subfields (16-bit id, 16-bit high id, 32-bit length, the data).
#pragma once

#include <cstdint>
#include <string>

#include <sys/types.h>

namespace ub {

// One base's header file (its path ends in ".jhr"): the messages from
// senderName are added to messages. kMissing: the file is not there (a
// board that makes a base at its first message); kUnreadable: it cannot be
// opened or is no regular file; kNoCount: it cannot be read to its end, so
// no count may be taken at all. problem names the file and the reason, also
// for a broken header (the messages before it still count).
enum class BaseFile { kCounted, kMissing, kUnreadable, kNoCount };
BaseFile CountInBase(const std::string& headerPath, const std::string& senderName, int64_t& messages,
                     std::string& problem);

// One header file's bytes; false (and problem set) when a header is broken.
bool CountInHeaderFile(const std::string& bytes, const std::string& senderName, int64_t& messages,
                       std::string& problem);

// Tests only: the read every piece goes through (pread; nullptr restores it).
using PieceRead = ssize_t (*)(int fd, void* buffer, size_t n, off_t offset);
void SetPieceReadForTest(PieceRead read);

}  // namespace ub
