/*
 * Turns the configured text into a board kind and its directories, and checks that the files this
 * kind needs exist. Parsing stops at the first problem and leaves in the setting what was read so
 * far, so problem has to be looked at before the setting is used.
 */
#include "userbase/user_base_setting.h"

#include <sys/stat.h>

#include <vector>

#include "core/text_rules.h"

namespace ub {

namespace {

struct KindFiles {
    BoardKind kind;
    const char* name;
    std::vector<const char*> files;  // in the data directory
};

// Built once and kept for the life of the program, so pointers to its entries stay valid; the
// parser holds one.
const std::vector<KindFiles>& Kinds() {
    static const std::vector<KindFiles> kinds = {
        {BoardKind::kWwiv, "wwiv", {"user.lst"}},
        {BoardKind::kMystic, "mystic", {"users.dat"}},
        {BoardKind::kEnvy, "envy", {"users.sqlite3"}},
        {BoardKind::kTalisman, "talisman", {"users.sqlite3", "call_log.sqlite3"}},
        {BoardKind::kEnigma, "enigma", {"user.sqlite3"}},
        {BoardKind::kMagicka, "magicka", {}},
    };
    return kinds;
}

// stat follows symbolic links, so a link to a regular file passes; a path that cannot be examined
// counts as absent.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

const char* KindName(BoardKind kind) {
    for (const KindFiles& k : Kinds())
        if (k.kind == kind) return k.name;
    return "none";
}

ParsedUserBase ParseUserBaseSetting(const std::string& text) {
    ParsedUserBase p;
    p.setting.text = text;
    if (text::Trim(text).empty()) return p;
    const size_t colon = text.find(':');
    // Without a colon the whole text is the kind, so a bare "wwiv" is recognised and gets the
    // message about its missing directory.
    const std::string kindText = text::Trim(text.substr(0, colon));
    const KindFiles* kind = nullptr;
    for (const KindFiles& k : Kinds())
        if (text::Upper(kindText) == text::Upper(k.name)) kind = &k;
    if (kind == nullptr) {
        p.problem = "unknown board kind " + Quote(kindText) +
                    " (known: wwiv, mystic, envy, talisman, enigma)";
        return p;
    }
    p.setting.kind = kind->kind;
    // Listed among the kinds so that it is refused with its reason, not as unknown.
    if (kind->kind == BoardKind::kMagicka) {
        p.problem = "magicka: the board writes the whole user row back from memory when the caller leaves, "
                    "so a level the door wrote would be lost";
        return p;
    }
    std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (kind->kind == BoardKind::kEnvy) {
        // "envy:/bbs/data:/bbs/msgs" leaves "/bbs/data:/bbs/msgs" here; the colon at 9 splits it
        // in two. Other kinds keep a further colon as part of the directory.
        const size_t second = rest.find(':');
        if (second == std::string::npos) {
            p.problem = "envy needs its message directory after the data directory (envy:DATA:MESSAGES)";
            return p;
        }
        p.setting.messageDirectory = rest.substr(second + 1);
        rest.resize(second);
    }
    p.setting.directory = rest;
    // An empty directory would make the paths below start at the root, such as "/user.lst".
    if (rest.empty()) {
        p.problem = std::string(kind->name) + ": no directory given (" + kind->name + ":DIRECTORY)";
        return p;
    }
    for (const char* file : kind->files) {
        const std::string path = rest + "/" + file;
        if (!IsRegularFile(path)) {
            p.problem = std::string(kind->name) + ": directory " + Quote(rest) + " holds no " + file;
            return p;
        }
    }
    // An empty message directory, as in "envy:DATA:", is caught here because stat fails on an
    // empty path.
    if (kind->kind == BoardKind::kEnvy && !IsDirectory(p.setting.messageDirectory))
        p.problem = "envy: message directory " + Quote(p.setting.messageDirectory) + " is not a directory";
    return p;
}

}  // namespace ub
