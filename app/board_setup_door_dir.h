// The door directory postrix --setup writes, and the few files it puts in
// the board's own directories (the title files where the drop file points).
// A new directory is built whole in a temporary sibling and renamed into
// place, so a failure leaves nothing behind. The directory is marked as the
// setup's own by a manifest (.postrix-setup) holding a checksum of each file
// as written: a later run replaces only what nobody has edited since, and
// puts its version of an edited file beside it (NAME.new).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace setup {

struct PlannedFile {
    std::string path;      // absolute
    std::string bytes;     // the contents; for a link, its target
    mode_t mode = 0644;
    bool link = false;
};

enum class DoorDirState { kMissing, kEmpty, kOurs, kForeign };

// What is at dir now. kForeign also for a file that is no directory, or a
// directory that cannot be read (problem says which).
DoorDirState LookAtDoorDir(const std::string& dir, std::string& problem);

// Whom the files are given to: the board's user, when run as root.
struct FileOwner {
    bool give = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Writes the directory dir (its subdirectories `subdirs`, relative) and the
// files; files outside dir are written only where no file is yet, or where
// the one there is the setup's own and unedited. Appends what it did to
// report. Empty on success; otherwise why nothing was written (first run)
// or what failed.
// board names the board the directory is for ("envy /envy"), kept in the
// manifest.
std::string WriteDoorFiles(const std::string& dir, const std::string& board, DoorDirState state,
                           const std::vector<std::string>& subdirs, const std::vector<PlannedFile>& files,
                           const FileOwner& owner, std::vector<std::string>& report);

// The board a setup's own directory was written for; empty when unknown.
std::string DoorDirBoard(const std::string& dir);

// The manifest's name in the door directory.
constexpr const char* kManifestName = ".postrix-setup";

}  // namespace setup
