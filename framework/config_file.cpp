#include "framework/config_file.h"

#include <cerrno>
#include <memory>
#include <string_view>

#include "framework/byte_order_mark.h"
#include "framework/door_error.h"
#include "platform/files.h"

namespace {

constexpr int kCtrlZ = 26;

// The one configuration file of the run; closed at the latest when the
// process ends.
std::unique_ptr<std::FILE, pc::FileCloser> gConfig;

// Leaves the file after a UTF-8 byte-order mark, or at its start.
void SkipByteOrderMark(std::FILE* f) {
    char head[3];
    const size_t n = std::fread(head, 1, sizeof head, f);
    if (text::WithoutByteOrderMark(std::string_view(head, n)).size() == n) std::rewind(f);
}

}  // namespace

void OpenConfigFile(const std::string& path) {
    CloseConfigFile();
    errno = 0;
    std::FILE* f = std::fopen(pc::ResolvePath(path).c_str(), "rb");
    if (f == nullptr) throw DoorFault{pc::ErrnoToCodeForPath(errno, path)};
    gConfig.reset(f);
    SkipByteOrderMark(f);
}

std::FILE* ConfigFile() { return gConfig.get(); }

bool ReadConfigLine(std::string& line) {
    line.clear();
    std::FILE* f = gConfig.get();
    if (f == nullptr) throw DoorFault{err::kBadFileNumber};
    bool any = false;
    for (;;) {
        errno = 0;
        int c = std::getc(f);
        if (c == EOF) {
            if (std::ferror(f)) throw DoorFault{pc::ErrnoToCode(errno)};
            return any;
        }
        if (c == '\n') return true;
        if (c == '\r') {
            int next = std::getc(f);
            if (next != '\n' && next != EOF) std::ungetc(next, f);
            return true;
        }
        if (c == kCtrlZ) {
            // A DOS end-of-file mark at the very end is not text.
            int next = std::getc(f);
            if (next == EOF) return any;
            std::ungetc(next, f);
        }
        line.push_back(static_cast<char>(c));
        any = true;
    }
}

void CloseConfigFile() { gConfig.reset(); }
