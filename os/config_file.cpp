#include "os/config_file.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "core/door_error.h"
#include "core/byte_order_mark.h"
#include "os/files.h"
#include "os/os_state.h"

namespace {

constexpr int kCtrlZ = 26;

// Leaves the file after a UTF-8 byte-order mark, or at its start.
void SkipByteOrderMark(std::FILE* f) {
    char head[3];
    const size_t n = std::fread(head, 1, sizeof head, f);
    if (text::WithoutByteOrderMark(std::string_view(head, n)).size() == n) std::rewind(f);
}

}  // namespace

void OpenConfigFile(const std::string& path) {
    CloseConfigFile();
    const int fd = pc::OpenRegularForReading(pc::ResolvePath(path));
    errno = 0;
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) {
        const int e = errno;
        ::close(fd);
        throw DoorFault{pc::ErrnoToCode(e)};
    }
    pc::Os().config.reset(f);
    SkipByteOrderMark(f);
}

std::FILE* ConfigFile() { return pc::Os().config.get(); }

bool ReadConfigLine(std::string& line) {
    line.clear();
    std::FILE* f = pc::Os().config.get();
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
            // The end-of-file mark ends the text: whatever follows it is not
            // read, by this or by a later reader of the file.
            if (std::fseek(f, 0, SEEK_END) != 0) throw DoorFault{pc::ErrnoToCode(errno)};
            return any;
        }
        line.push_back(static_cast<char>(c));
        any = true;
    }
}

void CloseConfigFile() { pc::Os().config.reset(); }
