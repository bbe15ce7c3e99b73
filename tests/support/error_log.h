// Reading "JAMBEX.ERR" back: the error report's own lines ("Jambex: ERROR #
// ...") and the trace lines that name what was wrong and where.
#pragma once

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/board.h"

namespace errlog {

// The log's lines; a last line without CR LF is kept so a test sees it.
using board::Lines;

inline const std::regex& StampEnd() {
    static const std::regex re(" ON \\d\\d-\\d\\d-\\d{4} AT \\d\\d:\\d\\d:\\d\\d$");
    return re;
}

// The location number of the one error-report line with this code; -1 when
// there is none or more than one.
inline int LoggedLocation(const std::string& log, int code) {
    const std::regex line("^Jambex: ERROR #  " + std::to_string(code) +
                          "  in Line (-?\\d+)  ON \\d\\d-\\d\\d-\\d{4} AT \\d\\d:\\d\\d:\\d\\d$");
    int found = -1, count = 0;
    for (const std::string& l : Lines(log)) {
        std::smatch m;
        if (std::regex_match(l, m, line)) {
            found = std::stoi(m[1]);
            ++count;
        }
    }
    return count == 1 ? found : -1;
}

// The trace lines: every line of the log that is not an error-report line,
// each checked to be "Jambex: ... ON date AT time"; the text between is kept.
inline std::vector<std::string> Traces(const std::string& log) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(log)) {
        if (l.rfind("Jambex: ERROR # ", 0) == 0) continue;
        std::smatch m;
        if (l.rfind("Jambex: ", 0) == 0 && std::regex_search(l, m, StampEnd()))
            out.push_back(l.substr(8, static_cast<size_t>(m.position(0)) - 8));
        else
            out.push_back("MALFORMED: " + l);
    }
    return out;
}

// (code, location) of each error-report line, in order, each matched whole
// (spacing as written, time stamp included); every other line goes to
// `others`, for the caller to judge, when given.
inline std::vector<std::pair<int, int>> Reports(const std::string& log, std::vector<std::string>* others = nullptr) {
    static const std::regex report(
        "Jambex: ERROR # +(-?\\d+) +in Line +(-?\\d+) +ON \\d\\d-\\d\\d-\\d{4} AT \\d\\d:\\d\\d:\\d\\d");
    std::vector<std::pair<int, int>> out;
    for (const std::string& l : Lines(log)) {
        std::smatch m;
        if (std::regex_match(l, m, report))
            out.push_back({std::stoi(m[1]), std::stoi(m[2])});
        else if (others)
            others->push_back(l);
    }
    return out;
}

// Whether the log holds exactly one trace line and it contains every part.
inline bool OneTraceWith(const std::string& log, const std::vector<std::string>& parts) {
    const std::vector<std::string> t = Traces(log);
    if (t.size() != 1) return false;
    for (const std::string& p : parts)
        if (t[0].find(p) == std::string::npos) return false;
    return true;
}

}  // namespace errlog
