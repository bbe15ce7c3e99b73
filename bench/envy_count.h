// Envy's post count as the door takes it: the bases msgbases.toml in the
// data directory lists, each counted on its own in the message directory
// (userbase/envy_user_base.cpp's CountPosts, without the texts it builds).
#pragma once

#include <cstdint>
#include <string>

#include "userbase/envy_message_bases.h"
#include "userbase/jam_headers.h"

namespace bench {

// The messages from sender in every listed base; -1 when a base gave no count.
inline int64_t CountAsEnvy(const std::string& dataDirectory, const std::string& messageDirectory,
                           const std::string& sender) {
    const ub::EnvyBases bases = ub::ListEnvyBases(dataDirectory);
    if (!bases.problem.empty() || bases.files.empty()) return -1;
    int64_t posts = 0;
    for (const std::string& file : bases.files) {
        std::string problem;
        if (ub::CountInBase(messageDirectory + "/" + file + ".jhr", sender, posts, problem) != ub::BaseFile::kCounted)
            return -1;
    }
    return posts;
}

// The msgbases.toml that lists area0 .. area(n-1), each a local base.
inline std::string EnvyBaseList(int n) {
    std::string toml;
    for (int b = 0; b < n; ++b)
        toml += "[[msgbase]]\nname = \"LOCAL: Area " + std::to_string(b) + "\"\nfile = \"area" + std::to_string(b) +
                "\"\ngroup = \"local\"\n\n";
    return toml;
}

}  // namespace bench
