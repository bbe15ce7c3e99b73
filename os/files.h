// File services the door needs, with DOS semantics on Linux: case-insensitive
// names, errno mapped to the door's error codes, whole-line appends and
// replace-by-rename for line files, in-place record writes.
// Every failure throws DoorFault with the mapped code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/fd.h"

namespace pc {

// Resolves each component of path: the name as given where it exists, else
// the directory entry matching it ignoring case; a missing component is kept
// as given (so a new file is created under that name). A path with a control
// byte in it is refused (kBadFileName): a NUL would cut it short.
std::string ResolvePath(const std::string& path);

// Whether path holds a byte below 32 or DEL.
bool HasControlByte(std::string_view path);

// The drop file's path as configured, beside the upper-cased form the door
// keeps: that path, and any path in its directory, is looked up in the
// configured spelling first, so a twin differing only in case never wins
// over the file the sysop named.
void PreferConfiguredSpelling(const std::string& upperCased, const std::string& asConfigured);
// path in the configured spelling where it is the drop file or lies in its
// directory; otherwise path itself. For what the sysop is shown.
std::string AsConfigured(const std::string& path);

// Every open of a board's file, reads as well as writes, goes through the
// link rule (os/checked_path): the path is walked by descriptor and the file
// opened relative to the directory checked. A link not followed is code 70
// with a trace naming it.

// Opens a resolved path for reading without blocking (a FIFO or a device
// must not hold the door) and only when it is a regular file
// (kPathFileAccessError otherwise).
Fd OpenRegularForReading(const std::string& path);
// A record file (a resolved path) opened to be read and written in place:
// it is there and regular (no file is made).
Fd OpenForWritingInPlace(const std::string& path);
// A directory opened for listing; walked receives the path as walked (links
// replaced by what they lead to), for messages.
Fd OpenDirectory(const std::string& path, std::string& walked);
// A regular file named in a directory opened by OpenDirectory (dirPath as
// it was walked), for reading; a link there is judged by the rule too.
Fd OpenRegularInDirectory(int dir, const std::string& dirPath, const std::string& name);
// Reads n bytes at offset, resuming short reads: the count read (fewer only
// at the end of the file), or -1 with errno set.
ssize_t ReadAllAt(int fd, int64_t offset, void* bytes, size_t n);

// errno to error code: ENOENT 53, ENOTDIR/missing directory 76, EACCES/EPERM/EROFS 70,
// ENOSPC/EDQUOT/EFBIG 61, EIO/ENXIO/ENODEV 57, anything else 75.
int16_t ErrnoToCode(int errnoValue);
// As above, but ENOENT becomes 76 when the directory of path is missing.
int16_t ErrnoToCodeForPath(int errnoValue, const std::string& path);

// Whole file as bytes (path resolved first; a regular file only); a file
// larger than limit is refused (75) before it is held whole, and a read
// error is the read's own code, never a short file.
constexpr size_t kWholeFileLimit = size_t{64} << 20;
std::string ReadWholeFile(const std::string& path, size_t limit = kWholeFileLimit);

// Appends bytes with a single write() to a file opened O_APPEND, created
// with the umask's permissions. A write the file takes only part of is taken
// back (the file truncated to its length before it) and fails with 61.
void AppendLine(const std::string& path, std::string_view bytes);

// Run as root, the door follows a link only when root owns it or its owner
// owns what it leads to (another user may make links where the board lets
// them write). Empty when every link on the way to path is one it follows;
// otherwise what it would refuse. Reads and writes through such a link fail
// with 70 and leave a trace.
std::string LinkNotFollowed(const std::string& path);

// Replaces the regular file at path (or the one a link there points to) by
// contents through a new file in the same directory and a rename. Anything
// but a regular file fails with 75, a file this user may not write with 70,
// both untouched. The old file's permission bits are kept; a new file gets
// the umask's. On any failure the old file is left whole and the new one
// removed. Returns false when the old file's owner and group could not be
// given to the new one (the contents are in place all the same).
bool ReplaceFile(const std::string& path, std::string_view contents);

// Throws the DoorFault ReplaceFile would end with for path, without
// writing anything: anything but a regular file there (75), a file this user
// may not write (70), a directory where the new file cannot be made and
// renamed over it. A path where nothing is yet passes when its directory
// takes a new file. It writes nothing, so a dry run asks it as a call does.
void CheckReplaceable(const std::string& path);
// Likewise for a record file written in place: it is there, regular, and
// this user may write it.
void CheckWritableInPlace(const std::string& path);

// Removes what replacements of path that never finished left beside it (the
// door killed before its rename): files named as ReplaceFile names its new
// file, owned by the door's user, in path's own directory (never where a
// link at path leads), older than a minute so one being written now is left
// alone. A dry run removes nothing.
void RemoveStaleReplacements(const std::string& path);

// Whether both paths exist and name the same file.
bool SameFile(const std::string& a, const std::string& b);

// The directory part of path: "." for a bare name, "/" for one at the root.
std::string DirectoryOf(const std::string& path);

// name in the directory a drop file's directory item names: put directly
// after an item that ends in a separator ("/" or a DOS "\\"), after a "/"
// where the item has none (a board may write "/bbs/gfiles"), and alone for
// an empty item (the current directory).
std::string PathInDirectory(const std::string& directory, const std::string& name);

// Record files: read n bytes at offset; kInputPastEnd when fewer bytes are
// there. They are written in place (no truncation) by WriteChangedFields,
// to regular files only (75 for anything else).
std::string ReadAt(const std::string& path, int64_t offset, size_t n);
// A field of a record: where it starts in the record and how many bytes.
struct Extent {
    size_t offset;
    size_t width;
};
// Writes at offset, each whole, those of fields whose bytes in after differ
// from before (the record as read), and nothing else: changes others made
// meanwhile to the rest survive, and no field mixes their bytes with ours.
// Writes nothing and returns false when the record is no longer the one
// read: not wholly inside the file any more, or its name field (name, within
// the record) not holding what was read, as when the board truncated or
// packed the file during the call.
bool WriteChangedFields(const std::string& path, int64_t offset, std::string_view before,
                        std::string_view after, std::span<const Extent> fields, Extent name);
int64_t FileSize(const std::string& path);  // throws on failure

// Writes all of bytes, resuming after short writes and interruptions.
// Returns false with errno set on failure.
bool WriteAll(int fd, std::string_view bytes);
// The same at a file offset (pwrite).
bool WriteAllAt(int fd, int64_t offset, std::string_view bytes);

// A FILE* owned for its scope.
struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};

}  // namespace pc
