#include "userbase/jam_headers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/little_endian.h"
#include "core/text_rules.h"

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

bool SameName(const char* p, size_t n, const std::string& upperName) {
    std::string_view v(p, n);
    // A name field may be padded with NULs.
    v = v.substr(0, v.find('\0'));
    const std::string trimmed = text::Trim(v);
    if (trimmed.size() != upperName.size()) return false;
    return text::Upper(trimmed) == upperName;
}

bool ReadWhole(const std::string& path, std::string& bytes, std::string& problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
    }
    if (!ok) problem = path + ": not a regular file";
    ::close(fd);
    return ok;
}

}  // namespace

bool CountInHeaderFile(const std::string& bytes, const std::string& senderName, int64_t& messages,
                       std::string& problem) {
    if (bytes.size() < kBaseHeaderSize || std::memcmp(bytes.data(), kSignature, 4) != 0) {
        problem = "no JAM base header";
        return false;
    }
    const std::string wanted = text::Upper(text::Trim(senderName));
    size_t at = kBaseHeaderSize;
    while (at < bytes.size()) {
        if (bytes.size() - at < kMessageHeaderSize || std::memcmp(bytes.data() + at, kSignature, 4) != 0) {
            problem = "broken message header at offset " + std::to_string(at);
            return false;
        }
        const char* h = bytes.data() + at;
        const size_t subfields = le::U32(h + kSubfieldLenAt);
        const size_t end = at + kMessageHeaderSize + subfields;
        if (subfields > bytes.size() - at - kMessageHeaderSize) {
            problem = "message header at offset " + std::to_string(at) + " runs past the end";
            return false;
        }
        if ((le::U32(h + kAttributeAt) & kDeleted) == 0) {
            size_t sf = at + kMessageHeaderSize;
            while (end - sf >= kSubfieldHeaderSize) {
                const char* f = bytes.data() + sf;
                const size_t len = le::U32(f + 4);
                if (len > end - sf - kSubfieldHeaderSize) break;
                if (le::U16(f) == kSenderName) {
                    if (SameName(f + kSubfieldHeaderSize, len, wanted)) ++messages;
                    break;
                }
                sf += kSubfieldHeaderSize + len;
            }
        }
        at = end;
    }
    return true;
}

JamCount CountMessagesFrom(const std::string& directory, const std::string& senderName) {
    JamCount c;
    std::vector<std::string> names;
    if (DIR* d = ::opendir(directory.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && text::Upper(n.substr(n.size() - 4)) == ".JHR") names.push_back(n);
        }
        ::closedir(d);
    } else {
        c.problem = directory + ": " + std::strerror(errno);
        c.unreadable = true;
        return c;
    }
    std::sort(names.begin(), names.end());
    std::string bytes;
    for (const std::string& n : names) {
        const std::string path = directory + "/" + n;
        std::string problem;
        if (!ReadWhole(path, bytes, problem)) {
            if (c.problem.empty()) c.problem = problem;
            continue;
        }
        ++c.bases;
        // A broken header ends that base; the messages before it still count.
        if (!CountInHeaderFile(bytes, senderName, c.messages, problem) && c.problem.empty())
            c.problem = path + ": " + problem;
    }
    return c;
}

}  // namespace ub
