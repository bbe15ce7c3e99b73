// Envy: users.sqlite3 holds the users and their details (the level as
// 'seclevel', the calls as 'total-calls'); the board keeps no post count,
// so the caller's posts are the messages whose sender is the login name in
// the JAM bases its msgbases.toml lists (netmail aside: private mail). A
// listed base that is not there has no message yet: Envy makes it at the
// first. The board reads the level at every check.
#include "userbase/board_kinds.h"
#include "userbase/details_table.h"
#include "userbase/envy_message_bases.h"
#include "userbase/jam_headers.h"

namespace ub {

namespace {

// Why the call takes no ratio (c.noCount) and what the sysop changes.
void NoCountWarning(BaseCaller& c, const char* fix) {
    c.warnings.push_back("the user base gave no post count (" + c.noCount +
                         "); the call leaves the caller outside the rule, no ratio taken, no level changed; " + fix);
}

// The caller's posts in every base Envy lists, as Envy opens them: the
// message directory, the base's file, ".jhr".
void CountPosts(const UserBaseSetting& s, BaseCaller& c) {
    const EnvyBases bases = ListEnvyBases(s.directory);
    c.basesListed = static_cast<int>(bases.files.size());
    if (!bases.problem.empty() || bases.files.empty()) {
        c.noCount = !bases.problem.empty() ? bases.problem
                                           : s.directory + "/msgbases.toml lists no local or echomail base";
        NoCountWarning(c, "fix: make the UserBase line's first directory Envy's data path, whose msgbases.toml "
                          "lists the message bases");
        return;
    }
    std::vector<std::string> missing, broken;
    for (const std::string& file : bases.files) {
        std::string problem;
        const BaseFile read = CountInBase(s.messageDirectory + "/" + file + ".jhr", c.name, c.posts, problem);
        // A base that is there but cannot be opened (an I/O error, no
        // regular file) would leave its posts out as a read error does.
        if (read == BaseFile::kNoCount || read == BaseFile::kUnreadable) {
            c.noCount = problem;
            c.notes.clear();
            c.posts = 0;
            return;
        }
        if (read == BaseFile::kCounted) ++c.basesCounted;
        if (read == BaseFile::kMissing) missing.push_back(file);
        // A broken header is shown with the count; a base not read is noted.
        if (read == BaseFile::kCounted && !problem.empty()) broken.push_back(problem);
        else if (!problem.empty()) c.notes.push_back(problem);
    }
    if (c.basesCounted == 0) {
        c.noCount = "none of the " + std::to_string(c.basesListed) + " base(s) msgbases.toml lists is in \"" +
                    s.messageDirectory + "\"";
        c.notes.clear();
        c.posts = 0;
        NoCountWarning(c, "fix: make the UserBase line's second directory Envy's message path");
        return;
    }
    c.countsFromBase = true;
    c.postsFrom = std::to_string(c.basesCounted) + " of the " + std::to_string(c.basesListed) +
                  " JAM base(s) msgbases.toml lists, in \"" + s.messageDirectory + "\", sender \"" + c.name + "\"";
    for (const std::string& b : broken) c.postsFrom += " (" + b + ")";
    if (c.basesCounted < c.basesListed) {
        std::string names;
        for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
        if (!names.empty()) c.postsFrom += " (not there: " + names + ")";
        c.warnings.push_back("posts counted in " + std::to_string(c.basesCounted) + " of the " +
                             std::to_string(c.basesListed) + " message bases the board lists" +
                             (names.empty() ? "" : " (not there: " + names + ")") +
                             ": the call counts the caller's posts in those only; a base Envy has not made yet "
                             "holds no message, any other is a wrong message directory");
    }
}

}  // namespace

BaseCaller FindEnvy(const UserBaseSetting& s, const CallerKeys& keys) {
    BaseCaller c;
    c.file = s.directory + "/users.sqlite3";
    try {
        SqlDatabase db(c.file, SqlDatabase::Mode::kReadOnly);
        std::optional<std::string> calls;
        FindDetailsUser(db, keys, c, &calls);
        if (!c.found) return c;
        c.logons = calls ? NumberText(*calls) : 0;
        c.logonsFrom = c.file + " details 'total-calls'";
    } catch (const SqlError& e) {
        c.found = false;
        c.problem = e.what;
        return c;
    }
    CountPosts(s, c);
    return c;
}

}  // namespace ub
