/*
 * Writes the planned files into a door directory and keeps what has been edited there since.
 * LookAtDoorDir first sorts the directory into missing, empty, ours or foreign, and WriteDoorFiles
 * acts on that state: a missing or empty one is built by BuildNew beside its final place and
 * renamed in, while one of ours goes file by file through UpdateFile. The manifest ties runs
 * together, as its checksums tell an untouched file from an edited one and its board line tells
 * which board the directory serves. Files outside the directory go through UpdateFile in both
 * cases, after the inside ones.
 */
#include "app/board_setup_door_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "app/report_text.h"
#include "app/setup_text_formats.h"
#include "os/fd.h"
#include "os/text_file.h"

namespace setup {

namespace {

// FNV-1a: enough to tell whether a file was edited since it was written.
std::string Checksum(const std::string& bytes) {
    // The start value and multiplier are the standard 64-bit FNV ones, and the product is meant to
    // wrap. Changing them would make old manifests disagree with their files, and untouched files
    // would pass for edited ones.
    uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) {
        // Without the cast a byte above 0x7F could be sign-extended and flip the upper bits too,
        // so the sum would depend on whether char is signed.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

// Reads errno, so it has to run right after the failed call, before cleanup such as rmdir or
// unlink can change it.
std::string Error(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::string Parent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == 0 ? "/" : slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// What is at path now: a link's target, a file's bytes; nullopt when nothing.
std::optional<std::string> Current(const std::string& path, bool link) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (link) {
        // A wrong type gives a marker text rather than nullopt, so UpdateFile sees the path as
        // taken and does not write over it as if it were free.
        if (!S_ISLNK(st.st_mode)) return std::string("\n(not a link)");
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
    }
    if (!S_ISREG(st.st_mode)) return std::string("\n(not a file)");
    return ReadBoardFile(path, 4 << 20).text;
}

std::string Give(const std::string& path, const FileOwner& owner) {
    // lchown changes a link itself, not its target. With give false this does nothing and counts
    // as success.
    if (owner.give && ::lchown(path.c_str(), owner.uid, owner.gid) != 0) return Error("cannot give", path);
    return {};
}

// Writes path whole or not at all: a temporary file beside it, renamed over it.
std::string WriteAtomically(const PlannedFile& f, const std::string& path, const FileOwner& owner) {
    // The temporary name sits in the same directory because rename cannot cross file systems:
    // /d/run.sh is first /d/.run.sh.setup- plus six characters that mkstemp picks.
    std::string temp = Parent(path) + "/." + BaseName(path) + ".setup-XXXXXX";
    pc::Fd fd(::mkstemp(temp.data()));
    if (!fd) return Error("cannot write in", Parent(path));
    bool ok = true;
    std::string problem;
    // For a link mkstemp serves only to find an unused name; its file goes away first, since
    // symlink fails when the path exists.
    if (f.link) {
        fd.Reset();
        ::unlink(temp.c_str());
        if (::symlink(f.bytes.c_str(), temp.c_str()) != 0) problem = Error("cannot make the link", temp);
    } else {
        size_t done = 0;
        while (ok && done < f.bytes.size()) {
            const ssize_t n = ::write(fd.get(), f.bytes.data() + done, f.bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += static_cast<size_t>(n);
        }
        if (!ok) problem = Error("cannot write", temp);
        if (ok && ::fchmod(fd.get(), f.mode) != 0) problem = Error("cannot set the mode of", temp);
        fd.Reset();
    }
    // Owner and mode are settled before the rename, so the final path does not show a
    // half-prepared file.
    if (problem.empty()) problem = Give(temp, owner);
    if (problem.empty() && ::rename(temp.c_str(), path.c_str()) != 0) problem = Error("cannot put in place", path);
    if (!problem.empty()) ::unlink(temp.c_str());
    return problem;
}

// Deletes depth first and unlinks links without following them. Results of the inner calls are
// dropped: whatever they leave makes the outer rmdir fail, and that is the error returned. A
// missing path counts as removed.
std::string RemoveTree(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) {
        if (const pc::Dir d{::opendir(path.c_str())}) {
            while (const dirent* e = ::readdir(d.get())) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") RemoveTree(path + "/" + name);
            }
        }
        return ::rmdir(path.c_str()) == 0 ? std::string() : Error("cannot remove", path);
    }
    return ::unlink(path.c_str()) == 0 ? std::string() : Error("cannot remove", path);
}

// The added slash keeps /d/door2 from counting as inside /d/door.
bool Inside(const std::string& dir, const std::string& path) { return path.rfind(dir + "/", 0) == 0; }

// Paths outside stay whole, so their manifest keys are the full path while inside ones are short.
std::string Relative(const std::string& dir, const std::string& path) {
    return Inside(dir, path) ? path.substr(dir.size() + 1) : path;
}

using Manifest = std::map<std::string, std::string>;  // path (relative inside) -> checksum

Manifest ReadManifest(const std::string& dir) {
    Manifest m;
    const std::string text = ReadBoardFile(dir + "/" + kManifestName).text;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // An accepted line has 16 characters of checksum, a space at index 16 and at least one
        // path character, hence the minimum of 18. Splitting by position lets paths contain
        // spaces.
        if (line.empty() || line[0] == '#' || line.size() < 18 || line[16] != ' ') continue;
        m[line.substr(17)] = line.substr(0, 16);
    }
    return m;
}

constexpr const char* kBoardLine = "# board: ";

std::string ManifestText(const std::string& board, const Manifest& m) {
    std::string text = "# Written by postrix --setup: the files it wrote for this door and a checksum of each as\n"
                       "# written. A later --setup replaces only a file whose checksum still matches.\n" +
                       std::string(kBoardLine) + board + "\n";
    for (const auto& [path, sum] : m) text += sum + " " + path + "\n";
    return text;
}

// The lines in which the sysop's file differs from what the setup would write.
void ReportDifferences(const std::string& now, const std::string& wanted, std::vector<std::string>& report) {
    // Lines are compared by position, not aligned, so one line inserted at the top can make the
    // following ones differ too; the report stops after 20. Three lines against two shows (none)
    // for the setup's third.
    const std::vector<std::string> a = pc::SplitLines(now), b = pc::SplitLines(wanted);
    int shown = 0;
    for (size_t i = 0; i < std::max(a.size(), b.size()) && shown < 20; ++i) {
        if (i < a.size() && i < b.size() && a[i] == b[i]) continue;
        // The sysop's file may hold any bytes: shown as characters only.
        const std::string x = i < a.size() ? Q(a[i]) : "(none)";
        const std::string y = i < b.size() ? Q(b[i]) : "(none)";
        report.push_back("      line " + std::to_string(i + 1) + ": yours " + x + ", the setup's " + y);
        ++shown;
    }
}

// A new door directory: everything in a temporary sibling, then one rename.
std::string BuildNew(const std::string& dir, const std::string& board, const std::vector<std::string>& subdirs,
                     const std::vector<PlannedFile>& files, const FileOwner& owner, Manifest& manifest,
                     std::vector<std::string>& report) {
    std::vector<std::string> madeAncestors;
    std::string ancestor = Parent(dir);
    std::vector<std::string> missing;
    // Collects missing parents from the inside out: for /b/doors/x/postrix with only /b there,
    // first /b/doors/x, then /b/doors. They are made in reverse, since mkdir needs the parent to
    // exist.
    while (!Exists(ancestor) && ancestor != "/" && ancestor != ".") {
        missing.push_back(ancestor);
        ancestor = Parent(ancestor);
    }
    auto undoAncestors = [&] {
        for (const std::string& a : madeAncestors) ::rmdir(a.c_str());
    };
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0755) != 0) {
            const std::string problem = Error("cannot make", *it);
            undoAncestors();
            return problem;
        }
        // Inserted in front so that undoAncestors meets the innermost directory first; an outer
        // one could not be removed while it still holds it.
        madeAncestors.insert(madeAncestors.begin(), *it);
        if (const std::string p = Give(*it, owner); !p.empty()) {
            undoAncestors();
            return p;
        }
    }
    std::string temp = Parent(dir) + "/." + BaseName(dir) + ".setup-XXXXXX";
    if (::mkdtemp(temp.data()) == nullptr) {
        const std::string problem = Error("cannot make a directory in", Parent(dir));
        undoAncestors();
        return problem;
    }
    std::string problem;
    if (::chmod(temp.c_str(), 0755) != 0) problem = Error("cannot set the mode of", temp);
    for (const std::string& sub : subdirs)
        if (problem.empty() && ::mkdir((temp + "/" + sub).c_str(), 0755) != 0) problem = Error("cannot make", temp + "/" + sub);
    for (const std::string& sub : subdirs)
        if (problem.empty()) problem = Give(temp + "/" + sub, owner);
    for (const PlannedFile& f : files) {
        // Outside files wait until the directory is in place; WriteDoorFiles handles them.
        if (!problem.empty() || !Inside(dir, f.path)) continue;
        problem = WriteAtomically(f, temp + "/" + Relative(dir, f.path), owner);
        manifest[Relative(dir, f.path)] = Checksum(f.bytes);
    }
    // Written into the temporary directory too, so after the rename LookAtDoorDir finds the
    // manifest at once and reports kOurs.
    if (problem.empty())
        problem = WriteAtomically({dir + "/" + kManifestName, ManifestText(board, manifest), 0644, false},
                                  temp + "/" + kManifestName, owner);
    if (problem.empty()) problem = Give(temp, owner);
    // rename(2) replaces an empty directory, never one with anything in it.
    if (problem.empty() && ::rename(temp.c_str(), dir.c_str()) != 0) problem = Error("cannot put in place", dir);
    if (!problem.empty()) {
        RemoveTree(temp);
        undoAncestors();
        return problem;
    }
    report.push_back("  made " + dir + "/");
    for (const std::string& sub : subdirs) report.push_back("    " + sub + "/");
    for (const PlannedFile& f : files)
        if (Inside(dir, f.path)) report.push_back("    " + Relative(dir, f.path) + (f.link ? " -> " + f.bytes : ""));
    return {};
}

// One file of an existing door directory, or one outside it.
void UpdateFile(const std::string& dir, const PlannedFile& f, const FileOwner& owner, Manifest& manifest,
                std::vector<std::string>& report, std::vector<std::string>& problems) {
    const std::string key = Relative(dir, f.path);
    const std::string wanted = Checksum(f.bytes);
    const std::optional<std::string> now = Current(f.path, f.link);
    const auto recorded = manifest.find(key);
    // An identical file not in the manifest is not added to it, so it stays the user's own and a
    // later run with other contents keeps it.
    if (now && *now == f.bytes) {
        if (recorded != manifest.end()) report.push_back("  unchanged " + f.path);
        else report.push_back("  kept " + f.path + " (there already, as the setup would write it)");
        return;
    }
    // Writes when nothing is there or when the file still has its recorded checksum, that is,
    // nobody edited it. The manifest entry changes only after the write succeeded, so a failed
    // write leaves the old entry as it was.
    if (!now || (recorded != manifest.end() && recorded->second == Checksum(*now))) {
        if (const std::string p = WriteAtomically(f, f.path, owner); !p.empty()) {
            problems.push_back(p);
            return;
        }
        manifest[key] = wanted;
        report.push_back(std::string(now ? "  updated " : "  wrote ") + f.path);
        return;
    }
    if (!Inside(dir, f.path)) {
        report.push_back("  kept " + f.path + " (not the setup's; yours stays)");
        return;
    }
    report.push_back("  kept " + f.path + " (changed since the setup wrote it)");
    if (f.link) {
        report.push_back("      the setup would make it a link to " + f.bytes);
        return;
    }
    ReportDifferences(*now, f.bytes, report);
    // The copy is not entered in the manifest, and a later run that finds the same file still
    // edited writes over it.
    PlannedFile beside = f;
    beside.path = f.path + ".new";
    if (const std::string p = WriteAtomically(beside, beside.path, owner); !p.empty()) problems.push_back(p);
    else report.push_back("      the setup's version is in " + beside.path);
}

}  // namespace

DoorDirState LookAtDoorDir(const std::string& dir, std::string& problem) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) return DoorDirState::kMissing;
        problem = Error("cannot look at", dir);
        return DoorDirState::kForeign;
    }
    // lstat reports a link as a link, so a symbolic link to a directory is turned down here as
    // well.
    if (!S_ISDIR(st.st_mode)) {
        problem = dir + " is there and is no directory";
        return DoorDirState::kForeign;
    }
    if (Exists(dir + "/" + kManifestName)) return DoorDirState::kOurs;
    const pc::Dir d(::opendir(dir.c_str()));
    if (!d) {
        problem = Error("cannot read", dir);
        return DoorDirState::kForeign;
    }
    bool empty = true;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") empty = false;
    }
    if (empty) return DoorDirState::kEmpty;
    problem = dir + " is there already and was not made by postrix --setup (it has no " + kManifestName +
              "): choose another with --door-dir, or move it away";
    return DoorDirState::kForeign;
}

std::string DoorDirBoard(const std::string& dir) {
    const std::string text = ReadBoardFile(dir + "/" + kManifestName).text;
    const size_t at = text.find(std::string("\n") + kBoardLine);
    if (at == std::string::npos) return {};
    const size_t from = at + 1 + std::string(kBoardLine).size();
    return text.substr(from, text.find('\n', from) - from);
}

std::string WriteDoorFiles(const std::string& dir, const std::string& board, DoorDirState state,
                           const std::vector<std::string>& subdirs, const std::vector<PlannedFile>& files,
                           const FileOwner& owner, std::vector<std::string>& report) {
    Manifest manifest;
    std::vector<std::string> problems;
    // An update goes on past a failed file and gathers the problems, since the other files can
    // still be brought up to date; a new build returns at its first one.
    if (state == DoorDirState::kOurs) {
        manifest = ReadManifest(dir);
        report.push_back("  " + dir + "/ is the setup's own (" + kManifestName + "): only what nobody edited is replaced");
        for (const std::string& sub : subdirs) {
            const std::string path = dir + "/" + sub;
            if (Exists(path)) continue;
            if (::mkdir(path.c_str(), 0755) != 0) problems.push_back(Error("cannot make", path));
            else if (const std::string p = Give(path, owner); !p.empty()) problems.push_back(p);
            else report.push_back("  made " + path + "/");
        }
        for (const PlannedFile& f : files)
            if (Inside(dir, f.path)) UpdateFile(dir, f, owner, manifest, report, problems);
    } else {
        if (const std::string p = BuildNew(dir, board, subdirs, files, owner, manifest, report); !p.empty()) return p;
    }
    for (const PlannedFile& f : files)
        if (!Inside(dir, f.path)) UpdateFile(dir, f, owner, manifest, report, problems);
    // Rewritten even after problems, so the files that did get written are recorded. For a new
    // directory this second write adds the outside files to the manifest.
    if (const std::string p = WriteAtomically({dir + "/" + kManifestName, ManifestText(board, manifest), 0644, false},
                                              dir + "/" + kManifestName, owner);
        !p.empty())
        problems.push_back(p);
    std::string all;
    for (const std::string& p : problems) all += (all.empty() ? "" : "; ") + p;
    return all;
}

}  // namespace setup
