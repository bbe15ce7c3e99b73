#include "os/text_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/door_error.h"
#include "os/file_calls.h"
#include "os/files.h"

namespace pc {

namespace {

constexpr char kEndOfText = '\x1a';
constexpr size_t kChunk = TextFile::kPartBytes;

// Reads up to kChunk bytes into out; false at the end of the file. A read
// error names the file and the system's reason.
bool ReadChunk(int fd, std::string& out, const std::string& path) {
    out.resize(kChunk);
    for (;;) {
        const ssize_t n = sys::Read(fd, out.data(), out.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            throw DoorFault{ErrnoToCode(e), path, std::strerror(e)};
        }
        out.resize(static_cast<size_t>(n));
        return n > 0;
    }
}

// Whether the text read from fd (up to its first Ctrl-Z) holds an LF.
bool HasLineFeed(int fd, const std::string& path) {
    std::string chunk;
    while (ReadChunk(fd, chunk, path)) {
        const size_t mark = chunk.find(kEndOfText);
        const size_t lf = chunk.find('\n');
        if (lf != std::string::npos && lf < mark) return true;
        if (mark != std::string::npos) return false;
    }
    return false;
}

}  // namespace

TextFile::TextFile(const std::string& path) {
    path_ = ResolvePath(path);
    fd_ = OpenRegularForReading(path_);
    // A lone CR ends lines only where the file has no LF at all; only a
    // file with no LF near its start is read to its end to find that out.
    crEndsLines_ = !HasLineFeed(fd_.get(), path_);
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0) {
        const int e = errno;
        throw DoorFault{ErrnoToCode(e), path_, std::strerror(e)};
    }
}

TextFile::~TextFile() = default;

bool TextFile::Fill() {
    if (ended_) return false;
    pos_ = 0;
    if (!ReadChunk(fd_.get(), buffer_, path_)) {
        ended_ = true;
        return false;
    }
    const size_t mark = buffer_.find(kEndOfText);
    if (mark != std::string::npos) {
        buffer_.resize(mark);
        ended_ = true;
    }
    return !buffer_.empty();
}

bool TextFile::NextPiece(std::string& piece, bool& lineEnded) {
    piece.clear();
    lineEnded = false;
    if (pos_ == buffer_.size() && !Fill()) {
        if (!midLine_ && !pendingCr_) return false;
        // The last line had no line end, or a CR stood at the very end.
        midLine_ = pendingCr_ = false;
        lineEnded = true;
        return true;
    }
    if (pendingCr_) {
        pendingCr_ = false;
        if (buffer_[pos_] != '\n') piece += '\r';
    }
    const char* from = buffer_.data() + pos_;
    const size_t left = buffer_.size() - pos_;
    const void* hit = std::memchr(from, crEndsLines_ ? '\r' : '\n', left);
    const size_t length = hit ? static_cast<size_t>(static_cast<const char*>(hit) - from) : left;
    piece.append(from, length);
    pos_ += hit ? length + 1 : length;
    const bool endsInCr = !crEndsLines_ && !piece.empty() && piece.back() == '\r';
    if (hit) {
        if (endsInCr) piece.pop_back();
        midLine_ = false;
        lineEnded = true;
        return true;
    }
    if (endsInCr) {
        piece.pop_back();
        pendingCr_ = true;
    }
    midLine_ = true;
    return true;
}

bool TextFile::NextLine(std::string& line) {
    line.clear();
    std::string piece;
    bool lineEnded = false;
    while (NextPiece(piece, lineEnded)) {
        if (line.size() < kMaxLine) line.append(piece, 0, kMaxLine - line.size());
        if (lineEnded) return true;
    }
    return false;
}

std::vector<std::string> ReadTextLines(const std::string& path, size_t maxLines) {
    TextFile file(path);
    std::vector<std::string> lines;
    std::string line;
    while (lines.size() < maxLines && file.NextLine(line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> SplitLines(std::string_view text) {
    text = text.substr(0, text.find(kEndOfText));
    const char end = text.find('\n') == std::string_view::npos ? '\r' : '\n';
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t at = text.find(end);
        std::string line(text.substr(0, at));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return lines;
}

}  // namespace pc
