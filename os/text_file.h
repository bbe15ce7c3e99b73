// Reading the door's text files (configuration, drop files, the door's
// own list file, the title files) the one way they are all read: only a
// regular file, opened without blocking, the text ending at the first
// Ctrl-Z, and the line end the file itself uses. One line is held at a time,
// so a reader keeps only the lines it asks for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "os/fd.h"

namespace pc {

// LF (or CR LF) ends a line in a file that has an LF anywhere before its end
// of text; a lone CR is then part of its line. In a file without any LF a CR
// ends a line. A CR right at the end of the text is a line end either way.
class TextFile {
public:
    // Resolves path (case-insensitively where it does not exist as given) and
    // opens it; throws DoorFault.
    explicit TextFile(const std::string& path);
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // The next line, without its line end; false at the end of the text.
    // Only the first kMaxLine bytes (128 KiB) of a line are kept, the rest is read past:
    // no drop-file or configuration item comes near it, and a file with no
    // line end at all must not take the door's memory.
    static constexpr size_t kMaxLine = 131072;
    bool NextLine(std::string& line);
    // The file is read this much at a time. Small: each part is filled
    // before the read, and what a door's heap once touched stays resident
    // for its whole call.
    static constexpr size_t kPartBytes = 8192;
    // The next part of the current line, at most kPartBytes, for a reader
    // that must not hold a whole line; lineEnded is set on the line's last
    // part (which may be empty). False at the end of the text.
    bool NextPiece(std::string& piece, bool& lineEnded);

private:
    bool Fill();

    Fd fd_;
    std::string path_;  // as opened, for a read error's trace
    bool crEndsLines_ = false;
    bool ended_ = false;      // end of file or the Ctrl-Z reached
    bool midLine_ = false;    // a part of the current line has been given out
    bool pendingCr_ = false;  // a CR held back: it may be the start of CR LF
    std::string buffer_;
    size_t pos_ = 0;
};

// The first maxLines lines of the text file at path (fewer when it has fewer).
std::vector<std::string> ReadTextLines(const std::string& path, size_t maxLines);

// The same rules applied to text already in memory.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace pc
