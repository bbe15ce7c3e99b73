/*
 * Runs the whole setup from the command line to an exit status. RunBoardSetup reads the request,
 * lets the board's own reader fill a BoardFacts, works out the owner and the door directory, and
 * has PlanDoorFiles and WriteDoorFiles turn the facts into files. The order matters: Refuse prints
 * that nothing was written, so the other checks that can refuse come before the write, and the one
 * refusal after it applies only when no door directory was left. The last step runs the check as a
 * call would and turns its result into the verdict and the exit status.
 */
#include "app/board_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/board_setup_boards.h"
#include "app/board_setup_door_dir.h"
#include "app/board_setup_plan.h"
#include "app/report_text.h"
#include "app/board_setup_verdict.h"
#include "os/run_as_user.h"
#include "userbase/user_base_setting.h"

namespace {

using namespace setup;

constexpr int kWritten = 0, kRefused = 1, kUsage = 2, kNotChecked = 3;

void Out(const std::string& s) { std::printf("%s\n", s.c_str()); }

// A non-empty problem means the parse stopped there, so the other fields may be unset and must not
// be used.
struct Request {
    std::string kind;
    std::string boardDir;
    std::string doorDir;  // empty: beside the board's other doors
    std::string problem;
};

Request ReadRequest(const std::vector<std::string>& args) {
    Request r;
    std::vector<std::string> words;
    // args[0] is skipped. Options may stand before, between or after the two words, since words
    // are gathered apart from them.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--door-dir") {
            // A filled doorDir doubles as the mark that the option was seen, so a second
            // --door-dir is turned down like a missing or empty value.
            if (i + 1 >= args.size() || args[i + 1].empty() || !r.doorDir.empty()) {
                r.problem = "--door-dir takes one directory";
                return r;
            }
            r.doorDir = args[++i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            r.problem = "unknown option " + args[i] + " after --setup";
            return r;
        } else {
            words.push_back(args[i]);
        }
    }
    if (words.size() != 2) {
        r.problem = "--setup takes a board kind (" + SetupKindList() + ") and the board's directory";
        return r;
    }
    r.kind = words[0];
    r.boardDir = words[1];
    return r;
}

// Joins a relative path to the current directory as text, without resolving links or "..". From
// /srv, "./bbs" gives /srv/bbs, "." gives /srv and "../bbs" gives /srv/../bbs. When getcwd fails
// the path comes back unchanged.
std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
    std::string p = path;
    while (p.rfind("./", 0) == 0) p = p.substr(2);
    return std::string(cwd) + (p.empty() || p == "." ? "" : "/" + p);
}

// Call this only while nothing is on disk: the message says so to the user.
int Refuse(const Request& r, const std::string& why) {
    std::printf("postrix --setup %s %s: refused: %s\nNothing was written.\n", r.kind.c_str(), r.boardDir.c_str(),
                why.c_str());
    return kRefused;
}

std::string UserOf(uid_t uid) {
    const std::string name = pc::UserName(uid);
    return (name.empty() ? std::string() : name + ", ") + "uid " + std::to_string(uid);
}

void ReportFacts(const SetupBoard& board, const BoardFacts& f) {
    Out("Postrix for the " + std::string(board.kind) + " board in " + f.root);
    Out("");
    Out("Found:");
    // Paths read from the board's own files: shown as characters only.
    for (const std::string& line : f.found) Out("  " + Shown(line));
    Out("  drop file: " + Shown(f.dropPattern) + " (%PCBNODE% the node)");
    Out("  user base: " + (f.userBase.empty() ? std::string("none: the board takes the level back from the drop file")
                                               : Shown(f.userBase)));
    Out("  title files: " + (f.titleDir.empty() ? (f.titleWhy.empty() ? std::string("none can be found on this board")
                                                                          : "each node's directory")
                                                 : Shown(f.titleDir)) +
        (f.titleWhy.empty() ? "" : " (" + f.titleWhy + ")"));
    Out("");
    Out("Levels:");
    const std::pair<const char*, const Level*> levels[] = {
        {"reduced", &f.reduced}, {"normal", &f.normal}, {"excellent", &f.excellent}, {"exempt", &f.exempt}};
    for (const auto& [name, level] : levels) {
        char n[16];
        std::snprintf(n, sizeof n, "%-10s", name);
        Out("  " + std::string(n) + std::to_string(level->value) + "  " + level->from);
    }
    Out("");
}

// The node whose drop file is there now, else node 1.
int NodeToCheck(const BoardFacts& f, bool& dropThere) {
    // The token is replaced by each node number in turn. A pattern without it gives the same path
    // for all nodes, so a drop file there is reported as node 1.
    const std::string token = "%PCBNODE%";
    const size_t at = f.dropPattern.find(token);
    for (int n = 1; n <= f.nodes; ++n) {
        std::string path = f.dropPattern;
        if (at != std::string::npos) path.replace(at, token.size(), std::to_string(n));
        // The board may write the name in either case.
        const std::string dir = path.substr(0, path.find_last_of('/'));
        // The file name in the pattern is dropped and both spellings are tried in its directory:
        // /bbs/temp%PCBNODE%/DOOR.SYS for node 2 looks for /bbs/temp2/DOOR.SYS, then
        // /bbs/temp2/door.sys.
        for (const char* name : {"/DOOR.SYS", "/door.sys"}) {
            struct stat st {};
            if (::stat((dir + name).c_str(), &st) == 0) {
                dropThere = true;
                return n;
            }
        }
    }
    dropThere = false;
    return 1;
}

// Turns the check's outcome into a verdict. By now files have been written, so it answers kWritten
// or kNotChecked, not kRefused. The tests run in a fixed order: the check could not run, it
// passed, it had no drop file to read, it refused the call.
int CheckWhatWasWritten(const BoardFacts& f, const SetupPlan& plan, const std::string& doorDir, const FileOwner& owner) {
    bool dropThere = false;
    const int node = NodeToCheck(f, dropThere);
    const std::string nodeDir = doorDir + "/node" + std::to_string(node);
    const std::string command = "cd " + nodeDir + " && PCBNODE=" + std::to_string(node) + " postrix --check " +
                                plan.configPath + " FD";
    Out("Check, as a call on node " + std::to_string(node) + " would start: " + command);
    // With euid 0 and give false, the owner found is root too, so there is no other user to switch
    // to.
    if (!owner.give && ::geteuid() == 0)
        Out("  (run as root on a board whose files are root's: the check runs as root)");
    Out("");
    const CheckRun run = RunCheckAsBoardUser(plan.configPath, nodeDir, node, owner);
    Out("");
    if (!run.problem.empty()) {
        Out("Verdict: not checked: " + run.problem + ". Run the check yourself as the board's user: " + command);
        return kNotChecked;
    }
    if (run.status == 0) {
        Out("Verdict: the call would run (checked as " + run.as + ").");
        return kWritten;
    }
    if (!dropThere) {
        Out("Verdict: not yet checkable: no drop file is there for any node. " + f.dropWhen + ".");
        Out(std::string(f.dropOnlyDuringCall ? "It is there only during a call: check on the next call as the check's warning above "
                                               "says, or, while you are in the door on a call of your own (at the "
                                               "title's key prompt, say), run as the board's user:"
                                             : "Once a caller has run the door (call the board yourself), run as the "
                                               "board's user:"));
        Out("    " + command);
        return kNotChecked;
    }
    Out("Verdict: the check refused the call (its last line says why, checked as " + run.as +
        "); fix it and run the check again: " + command);
    return kNotChecked;
}

}  // namespace

int RunBoardSetup(const CommandLine& line) {
    const Request r = ReadRequest(line.args);
    if (!r.problem.empty()) {
        std::fprintf(stderr, "postrix: %s\n%s", r.problem.c_str(), UsageText());
        return kUsage;
    }
    const SetupBoard* board = FindSetupBoard(r.kind);
    if (board == nullptr) {
        std::fprintf(stderr, "postrix: unknown board kind \"%s\" (known: %s)\n", r.kind.c_str(), SetupKindList().c_str());
        return kUsage;
    }
    if (!board->whyNot.empty()) return Refuse(r, board->whyNot);

    // A file too big for the limit fails its write, which undoes the
    // directory, rather than ending the program halfway through it.
    std::signal(SIGXFSZ, SIG_IGN);
    BoardFacts facts;
    // Trailing slashes are stripped below so that /srv/bbs/ and /srv/bbs give one root, and with
    // it one board tag; the size test keeps "/" itself.
    facts.root = Absolute(r.boardDir);
    while (facts.root.size() > 1 && facts.root.back() == '/') facts.root.pop_back();
    struct stat rootStat {};
    if (::stat(facts.root.c_str(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode))
        return Refuse(r, facts.root + " is no directory");
    if (const std::string problem = board->read(facts.root, facts); !problem.empty()) return Refuse(r, problem);
    // The door reads the setting written with the same parser: what it refuses is refused here.
    if (!facts.userBase.empty())
        if (const ub::ParsedUserBase parsed = ub::ParseUserBaseSetting(facts.userBase); !parsed.problem.empty())
            return Refuse(r, "the user base found, " + Shown(facts.userBase) + ", is not usable: " + Shown(parsed.problem));

    struct stat ownerStat {};
    // The board's user is taken to be whoever owns ownerFile, which read has to have set.
    if (::stat(facts.ownerFile.c_str(), &ownerStat) != 0) return Refuse(r, "cannot look at " + facts.ownerFile);
    FileOwner owner;
    owner.uid = ownerStat.st_uid;
    owner.gid = ownerStat.st_gid;
    // Ownership is handed over only by root, as an ordinary process may not give files away, and
    // not when the owner is root already.
    owner.give = ::geteuid() == 0 && ownerStat.st_uid != 0;

    std::string doorDir = r.doorDir.empty() ? facts.root + "/" + board->doorsUnder : Absolute(r.doorDir);
    while (doorDir.size() > 1 && doorDir.back() == '/') doorDir.pop_back();
    std::string problem;
    const DoorDirState state = LookAtDoorDir(doorDir, problem);
    if (state == DoorDirState::kForeign) return Refuse(r, problem);
    // Uses the table's spelling of the kind, so WWIV and wwiv typed by the user give the same tag.
    const std::string boardTag = board->kind + " " + facts.root;
    // A manifest that names no board is accepted; one that names another tag is refused, so one
    // board's door files are not replaced by another's.
    if (state == DoorDirState::kOurs)
        if (const std::string was = DoorDirBoard(doorDir); !was.empty() && was != boardTag)
            return Refuse(r, doorDir + " was set up for another board (" + Shown(was) + "): choose another with --door-dir");

    const SetupPlan plan = PlanDoorFiles(*board, facts, doorDir, OwnProgram());
    ReportFacts(*board, facts);
    Out(state == DoorDirState::kOurs ? "Door directory (a second run):" : "Door directory:");
    std::vector<std::string> report;
    problem = WriteDoorFiles(doorDir, boardTag, state, plan.subdirs, plan.files, owner, report);
    if (!problem.empty() && state != DoorDirState::kOurs) {
        // A new directory is there whole or not at all.
        std::string ignored;
        // A manifest in place means the directory was completed and a later step failed, such as a
        // file outside it, so the run goes on and reports the gap. Without one, the build was
        // rolled back and the run ends as a refusal.
        if (LookAtDoorDir(doorDir, ignored) != DoorDirState::kOurs)
            return Refuse(r, "writing the door directory failed: " + problem);
    }
    for (const std::string& l : report) Out(l);
    if (!problem.empty()) Out("  not all was written: " + problem);
    // Says who owns the result: the board's user after a handover, or a warning when someone else
    // ran the setup. Nothing is printed when the runner is that user.
    if (owner.give) Out("  owner: " + UserOf(owner.uid) + ", the owner of " + facts.ownerFile);
    else if (::geteuid() != ownerStat.st_uid)
        Out("  owner: you (" + UserOf(::geteuid()) + "), not the board's user (" + UserOf(ownerStat.st_uid) +
            ", the owner of " + facts.ownerFile + "): the door runs as the board's user and writes in the node "
            "directories; run --setup as root or as that user. The check below cannot run as that user either "
            "(only root can take another user's identity): it runs as you");
    Out("");
    if (!facts.notes.empty()) {
        Out("Notes:");
        for (const std::string& n : facts.notes) Out("  " + n);
        Out("");
    }
    Out("Run the door at every logon (postrix --setup edits none of the board's files: add these yourself):");
    for (const std::string& s : board->steps(facts, {doorDir, plan.wrapper})) Out("  " + s);
    Out("  A caller at or above the exempt level sees the two credit lines and goes on.");
    Out("");
    return CheckWhatWasWritten(facts, plan, doorDir, owner);
}
