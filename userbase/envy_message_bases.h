// Envy's own list of message bases, msgbases.toml in its data directory:
// one [[msgbase]] table per base, its "file" the base's path under the
// message directory without ".jhr" (a subdirectory allowed: "net/echo").
#pragma once

#include <string>
#include <vector>

namespace ub {

struct EnvyBases {
    std::vector<std::string> files;  // the bases whose messages are posts: local and echomail
    int netmail = 0;                 // netmail bases listed: private mail, not counted
    std::string problem;             // the list could not be read; files is empty then
};

// As Envy loads it: a table without "file" is no base; a "type" other than
// "echomail" or "netmail" is a local base.
EnvyBases ListEnvyBases(const std::string& dataDirectory);

// The same from the file's text; path names it in a problem.
EnvyBases ParseEnvyBases(const std::string& text, const std::string& path);

}  // namespace ub
