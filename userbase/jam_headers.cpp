#include "userbase/jam_headers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "core/little_endian.h"
#include "core/door_error.h"
#include "core/text_rules.h"
#include "os/clock.h"
#include "os/fd.h"
#include "os/file_calls.h"
#include "os/files.h"
#include "userbase/board_lock.h"

namespace ub {

namespace {

constexpr size_t kBaseHeaderSize = 1024;
constexpr size_t kMessageHeaderSize = 76;
constexpr size_t kSubfieldLenAt = 8;
constexpr size_t kAttributeAt = 52;
constexpr size_t kSubfieldHeaderSize = 8;
constexpr uint16_t kSenderName = 2;
constexpr uint32_t kDeleted = 0x80000000u;
constexpr char kSignature[4] = {'J', 'A', 'M', '\0'};
// A base's index holds 32-bit offsets into its header file: past them no
// header of a JAM base can start.
constexpr uint64_t kLargestHeaderFile = uint64_t{1} << 32;
// The piece of a header file read at a time; every piece the count asks
// for (a fixed part, a subfield's header, a part of a name) fits in it.
constexpr size_t kWindow = 64 * 1024;
// How often a long count lets the wait loop serve its sources.
constexpr std::chrono::milliseconds kServeEvery{100};

PieceRead& PieceReader() {
    static PieceRead read = pc::sys::PRead;
    return read;
}

// A sender's name fed piece by piece: the same as comparing the whole field,
// up to its first NUL, without regard to ASCII case or blanks at the ends,
// but keeping no more of it than the name asked for.
class SenderMatch {
public:
    explicit SenderMatch(const std::string& upperName) : wanted_(upperName) {}
    void Start() {
        taken_ = 0;
        started_ = ended_ = over_ = differs_ = false;
    }
    void Feed(const char* p, size_t n) {
        for (size_t i = 0; i < n && !ended_; ++i) {
            const char c = p[i];
            if (c == '\0') {
                ended_ = true;
            } else if (!started_ && c == ' ') {
                continue;
            } else if (taken_ < wanted_.size()) {
                started_ = true;
                const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
                differs_ |= upper != wanted_[taken_++];
            } else if (c != ' ') {
                over_ = true;  // longer than the name, blanks at the end aside
            }
        }
    }
    // The name has no blank at its end: the field is the name when every
    // character taken matched, all of it was taken, and only blanks follow.
    bool Matches() const { return !over_ && !differs_ && taken_ == wanted_.size(); }

private:
    const std::string& wanted_;
    size_t taken_ = 0;
    bool started_ = false, ended_ = false, over_ = false, differs_ = false;
};

// The same test as SenderMatch for a field held whole: up to its first
// NUL, blanks at the ends aside, the name in ASCII capitals. Most senders
// are told apart by their length alone.
bool NameIs(const char* p, size_t n, const std::string& upperName) {
    if (const void* nul = std::memchr(p, '\0', n)) n = static_cast<size_t>(static_cast<const char*>(nul) - p);
    while (n > 0 && *p == ' ') ++p, --n;
    while (n > 0 && p[n - 1] == ' ') --n;
    if (n != upperName.size()) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = p[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upperName[i]) return false;
    }
    return true;
}

// The bytes in memory.
class MemoryPieces {
public:
    explicit MemoryPieces(const std::string& bytes) : bytes_(bytes) {}
    uint64_t Size() const { return bytes_.size(); }
    const char* Get(uint64_t at, size_t n) {
        return at <= bytes_.size() && n <= bytes_.size() - at ? bytes_.data() + at : nullptr;
    }
    const std::string& Failure() const { return none_; }

private:
    const std::string& bytes_;
    const std::string none_;
};

// A header file through one fixed buffer: a piece is read when it is asked
// for and not already in the buffer.
class FilePieces {
public:
    FilePieces(int fd, uint64_t size, char* buffer) : fd_(fd), size_(size), buffer_(buffer) {}
    uint64_t Size() const { return size_; }
    // Asked for every header and subfield: the piece already in the buffer
    // is given without a call.
    [[gnu::always_inline]] const char* Get(uint64_t at, size_t n) {
        if (at >= start_ && at - start_ <= length_ && n <= length_ - (at - start_)) return buffer_ + (at - start_);
        return GetAfterFill(at, n);
    }
    // Why the file could not be read; empty while it can.
    const std::string& Failure() const { return failure_; }

private:
    const char* GetAfterFill(uint64_t at, size_t n) {
        if (!failure_.empty() || at > size_ || n > size_ - at || !Fill(at)) return nullptr;
        return n <= length_ ? buffer_ : nullptr;
    }

    bool Fill(uint64_t at) {
        pc::Clock& clock = pc::CurrentClock();
        const pc::MonoTime now = clock.Monotonic();
        if (now >= nextServe_) {
            nextServe_ = now + kServeEvery;
            if (ServeWhileWorking()) {
                failure_ = "the caller hung up while the door counted";
                hungUp_ = true;
                return false;
            }
        }
        start_ = at;
        length_ = 0;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kWindow, size_ - at));
        while (length_ < want) {
            const ssize_t n = PieceReader()(fd_, buffer_ + length_, want - length_, static_cast<off_t>(at + length_));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failure_ = "cannot read at offset " + std::to_string(at + length_) + ": " + std::strerror(errno);
                return false;
            }
            if (n == 0) break;  // the file is shorter than it was: what is there is all there is
            length_ += static_cast<size_t>(n);
        }
        if (length_ < want) size_ = at + length_;
        return true;
    }

public:
    bool HungUp() const { return hungUp_; }

private:
    bool hungUp_ = false;
    int fd_;
    uint64_t size_;
    char* buffer_;
    uint64_t start_ = 0;
    size_t length_ = 0;
    std::string failure_;
    pc::MonoTime nextServe_{};
};

template <typename Pieces>
bool CountIn(Pieces& file, const std::string& senderName, int64_t& messages, std::string& problem) {
    const char* base = file.Get(0, kBaseHeaderSize);
    if (!base || std::memcmp(base, kSignature, 4) != 0) {
        problem = file.Failure().empty() ? "no JAM base header" : file.Failure();
        return false;
    }
    const std::string wanted = text::Upper(text::Trim(senderName));
    SenderMatch sender(wanted);
    uint64_t at = kBaseHeaderSize;
    while (at < file.Size()) {
        const char* h = file.Get(at, kMessageHeaderSize);
        if (!h || std::memcmp(h, kSignature, 4) != 0) {
            problem = file.Failure().empty() ? "broken message header at offset " + std::to_string(at) : file.Failure();
            return false;
        }
        const uint64_t subfields = le::U32(h + kSubfieldLenAt);
        const bool deleted = (le::U32(h + kAttributeAt) & kDeleted) != 0;
        if (subfields > file.Size() - at - kMessageHeaderSize) {
            problem = "message header at offset " + std::to_string(at) + " runs past the end";
            return false;
        }
        const uint64_t end = at + kMessageHeaderSize + subfields;
        if (!deleted) {
            uint64_t sf = at + kMessageHeaderSize;
            while (end - sf >= kSubfieldHeaderSize) {
                const char* f = file.Get(sf, kSubfieldHeaderSize);
                if (!f) break;
                const uint16_t id = le::U16(f);
                const uint64_t len = le::U32(f + 4);
                if (len > end - sf - kSubfieldHeaderSize) break;
                if (id == kSenderName && len <= kWindow) {
                    // The usual name, a few bytes: read in one piece.
                    const char* p = file.Get(sf + kSubfieldHeaderSize, static_cast<size_t>(len));
                    if (p && NameIs(p, static_cast<size_t>(len), wanted)) ++messages;
                    break;
                }
                if (id == kSenderName) {
                    sender.Start();
                    for (uint64_t done = 0; done < len;) {
                        const size_t piece = static_cast<size_t>(std::min<uint64_t>(kWindow, len - done));
                        const char* p = file.Get(sf + kSubfieldHeaderSize + done, piece);
                        if (!p) break;
                        sender.Feed(p, piece);
                        done += piece;
                    }
                    if (!file.Failure().empty()) break;
                    if (sender.Matches()) ++messages;
                    break;
                }
                sf += kSubfieldHeaderSize + len;
            }
            if (!file.Failure().empty()) {
                problem = file.Failure();
                return false;
            }
        }
        at = end;
    }
    return true;
}

}  // namespace

void SetPieceReadForTest(PieceRead read) { PieceReader() = read ? read : pc::sys::PRead; }

bool CountInHeaderFile(const std::string& bytes, const std::string& senderName, int64_t& messages,
                       std::string& problem) {
    MemoryPieces pieces(bytes);
    return CountIn(pieces, senderName, messages, problem);
}

namespace {

// One opened base through the shared buffer: what CountInBase says of it.
BaseFile CountOpenBase(const pc::Fd& fd, const std::string& path, const std::string& senderName, char* buffer,
                       int64_t& messages, std::string& problem) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        problem = path + ": " + std::strerror(errno);
        return BaseFile::kUnreadable;
    }
    // A count that leaves out a base's messages would judge the caller
    // on too few: a base that cannot be read is no count at all.
    if (static_cast<uint64_t>(st.st_size) > kLargestHeaderFile) {
        problem = path + ": " + std::to_string(st.st_size) +
                  " bytes, more than a JAM base's header file can hold (4 GiB): not counted";
        return BaseFile::kNoCount;
    }
    FilePieces pieces(fd.get(), static_cast<uint64_t>(st.st_size), buffer);
    std::string broken;
    const bool whole = CountIn(pieces, senderName, messages, broken);
    if (pieces.HungUp()) {
        SuperviseCall();
        problem = path + ": " + broken;
        return BaseFile::kNoCount;
    }
    if (!pieces.Failure().empty()) {
        problem = path + ": " + broken;
        return BaseFile::kNoCount;
    }
    // A broken header ends that base; the messages before it still count.
    if (!whole) problem = path + ": " + broken;
    return BaseFile::kCounted;
}

}  // namespace

BaseFile CountInBase(const std::string& headerPath, const std::string& senderName, int64_t& messages,
                     std::string& problem) {
    pc::Fd fd;
    try {
        fd = pc::OpenRegularForReading(headerPath);
    } catch (const DoorFault& f) {
        problem = headerPath + ": " + (f.reason.empty() ? "error " + std::to_string(f.code) : f.reason);
        return f.code == err::kFileNotFound || f.code == err::kPathNotFound ? BaseFile::kMissing
                                                                              : BaseFile::kUnreadable;
    }
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kWindow);
    return CountOpenBase(fd, headerPath, senderName, buffer.get(), messages, problem);
}

}  // namespace ub
