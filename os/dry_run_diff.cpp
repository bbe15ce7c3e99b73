/*
 * Turns one captured write into the list of changes it would make, writing nothing itself.
 * DiffCapturedWrite picks the comparison by the write's kind: an append is reported from its own
 * bytes alone, while a replacement and an in-place write are compared with what the file holds at
 * that moment. Both comparisons start from empty earlier content and keep it when the file is
 * absent or reading it raises DoorFault, so a diff still comes out.
 */
#include "os/dry_run_diff.h"

#include <algorithm>
#include <cstdio>

#include "core/door_error.h"
#include "os/files.h"
#include "os/text_file.h"

namespace pc {

namespace {

// The first count lines of the text file at path, read as a call reads
// them; more tells whether any text follows them (without holding it).
std::vector<std::string> FirstLines(const std::string& path, size_t count, bool& more) {
    std::vector<std::string> lines;
    more = false;
    TextFile file(path);
    std::string l;
    while (lines.size() < count && file.NextLine(l)) lines.push_back(l);
    bool ended = false;
    // The loop tests the size before it reads, so the line after the last one wanted is still
    // unread here. With count 0 nothing has been read, and any text at all sets more.
    more = lines.size() == count && file.NextPiece(l, ended);
    return lines;
}

// The bytes of the file at path from offset on, at most n of them.
std::string BytesAt(const std::string& path, int64_t offset, size_t n) {
    const int64_t size = FileSize(path);
    if (size <= offset) return {};
    // ReadAt throws when it gets fewer bytes than asked for, so the length is cut to what the file
    // holds: size 100, offset 90 and n 20 read 10 bytes.
    return ReadAt(path, offset, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size - offset)));
}

std::string Hex(unsigned char b) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", b);
    return hex;
}

void DiffReplace(const CapturedWrite& w, bool existed, std::vector<WriteChange>& out) {
    const std::vector<std::string> after = SplitLines(w.bytes);
    bool more = false;
    std::vector<std::string> before;
    try {
        if (existed) before = FirstLines(w.path, after.size(), more);
    } catch (const DoorFault&) {
        // not readable now: every line counts as new
    }
    for (size_t i = 0; i < after.size(); ++i) {
        const bool inBefore = i < before.size();
        if (inBefore && before[i] == after[i]) continue;
        WriteChange c;
        c.kind = WriteChange::kLine;
        c.first = c.last = static_cast<int64_t>(i + 1);
        c.hadBefore = inBefore;
        if (inBefore) c.before = before[i];
        c.after = after[i];
        out.push_back(std::move(c));
    }
    if (more) {
        WriteChange c;
        c.kind = WriteChange::kLinesDropped;
        c.first = c.last = static_cast<int64_t>(after.size() + 1);
        out.push_back(std::move(c));
    }
}

void DiffWriteAt(const CapturedWrite& w, bool existed, std::vector<WriteChange>& out) {
    std::string now;
    try {
        if (existed) now = BytesAt(w.path, w.offset, w.bytes.size());
    } catch (const DoorFault&) {
        // not readable now: every byte counts as new
    }
    // A byte past the file's present end is never the same, so growth is reported even where the
    // new bytes are zero.
    const auto same = [&](size_t k) { return k < now.size() && now[k] == w.bytes[k]; };
    for (size_t i = 0; i < w.bytes.size(); ++i) {
        if (same(i)) continue;
        size_t end = i;
        while (end + 1 < w.bytes.size() && !same(end + 1)) ++end;
        WriteChange c;
        c.kind = WriteChange::kBytes;
        c.first = w.offset + static_cast<int64_t>(i);
        c.last = w.offset + static_cast<int64_t>(end);
        c.hadBefore = i < now.size();
        for (size_t k = i; k <= end; ++k) {
            // Places past the end are shown as 00 to keep both sides equally long: 41 42
            // overwritten by 41 43 44 gives before 4200, after 4344, with hadBefore true because
            // the run starts inside the file.
            c.before += Hex(k < now.size() ? static_cast<unsigned char>(now[k]) : 0);
            c.after += Hex(static_cast<unsigned char>(w.bytes[k]));
        }
        out.push_back(std::move(c));
        // The loop's own increment then moves on to the byte after the run.
        i = end;
    }
}

}  // namespace

std::vector<WriteChange> DiffCapturedWrite(const CapturedWrite& write, bool existed) {
    std::vector<WriteChange> out;
    switch (write.kind) {
        case CapturedWrite::kAppend: {
            WriteChange c;
            c.kind = WriteChange::kAppendedLine;
            // Without a CR find returns npos, and substr then takes all the bytes.
            c.after = write.bytes.substr(0, write.bytes.find('\r'));
            out.push_back(std::move(c));
            break;
        }
        case CapturedWrite::kReplace:
            DiffReplace(write, existed, out);
            break;
        case CapturedWrite::kWriteAt:
            DiffWriteAt(write, existed, out);
            break;
    }
    return out;
}

}  // namespace pc
