/*
 * Turns the setting's text into a board row and its directories, stopping at the first check that
 * fails. The fields filled by then go back along with the problem, so a board that is set does not
 * mean a usable setting: the problem must be empty too.
 */
#include "userbase/user_base_setting.h"

#include <sys/stat.h>

#include "core/text_rules.h"
#include "userbase/board_table.h"

namespace ub {

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

ParsedUserBase ParseUserBaseSetting(const std::string& text) {
    ParsedUserBase p;
    p.setting.text = text;
    if (text::Trim(text).empty()) return p;
    const size_t colon = text.find(':');
    // Without a colon, find gives npos and substr takes the whole text as the kind.
    const std::string kindText = text::Trim(text.substr(0, colon));
    const BoardRow* board = BoardNamed(kindText);
    if (board == nullptr) {
        p.problem = "unknown board kind " + Quote(kindText) + " (known: " + UsableKinds() + ")";
        return p;
    }
    p.setting.board = board;
    const std::string name = board->name;
    if (board->refused != nullptr) {
        p.problem = name + ": " + board->refused;
        return p;
    }
    std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (board->messageDirectory) {
        // For "envy:/a:/b" the rest is "/a:/b", and the colon at 2 splits it into "/a" and "/b". A
        // further colon would stay in the message directory.
        const size_t second = rest.find(':');
        if (second == std::string::npos) {
            p.problem = name + " needs its message directory after the data directory (" + name + ":DATA:MESSAGES)";
            return p;
        }
        p.setting.messageDirectory = rest.substr(second + 1);
        rest.resize(second);
    }
    p.setting.directory = rest;
    if (rest.empty()) {
        p.problem = name + ": no directory given (" + name + ":DIRECTORY)";
        return p;
    }
    for (const char* file : board->files) {
        if (!IsRegularFile(rest + "/" + file)) {
            p.problem = name + ": directory " + Quote(rest) + " holds no " + file;
            return p;
        }
    }
    if (board->messageDirectory && !IsDirectory(p.setting.messageDirectory))
        p.problem = name + ": message directory " + Quote(p.setting.messageDirectory) + " is not a directory";
    return p;
}

}  // namespace ub
