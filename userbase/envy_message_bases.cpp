/*
 * Turns Envy's TOML list into the base files to count posts in. ListEnvyBases reads the text and
 * hands it to ParseEnvyBases, which sorts the tables by type. A DoorFault or a TOML syntax error
 * comes back as text in problem, which CountPosts checks before it uses files.
 */
#include "userbase/envy_message_bases.h"

#include <strings.h>

#include <toml++/toml.h>

#include "core/door_error.h"
#include "os/files.h"

namespace ub {

EnvyBases ParseEnvyBases(const std::string& text, const std::string& path) {
    EnvyBases b;
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        b.problem = path + " line " + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
        return b;
    }
    const toml::array* bases = root["msgbase"].as_array();
    // A missing msgbase key, or one that is no array, gives an empty list without a problem;
    // CountPosts words that case itself.
    if (bases == nullptr) return b;
    for (const toml::node& n : *bases) {
        const toml::table* t = n.as_table();
        if (t == nullptr) continue;
        const std::string file = (*t)["file"].value_or(std::string());
        if (file.empty()) continue;
        const std::string type = (*t)["type"].value_or(std::string("local"));
        // Case is ignored, so "NetMail" is kept out of files too.
        if (::strcasecmp(type.c_str(), "netmail") == 0) {
            ++b.netmail;
            continue;
        }
        b.files.push_back(file);
    }
    return b;
}

EnvyBases ListEnvyBases(const std::string& dataDirectory) {
    const std::string path = dataDirectory + "/msgbases.toml";
    std::string text;
    try {
        text = pc::ReadWholeFile(path);
    } catch (const DoorFault& f) {
        EnvyBases b;
        b.problem = path + ": " + (f.reason.empty() ? "error " + std::to_string(f.code) : f.reason);
        return b;
    }
    return ParseEnvyBases(text, path);
}

}  // namespace ub
