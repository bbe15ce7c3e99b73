/*
 * Prints the report's lines on standard output and shows paths as a call would resolve them.
 */
#include "app/set_up_check_report.h"

#include <unistd.h>

#include <cstdio>

#include "app/report_text.h"
#include "os/files.h"
#include "terminal/dos_services.h"

void Line(const std::string& s) { std::printf("%s\n", s.c_str()); }

void Item(const std::string& name, const std::string& value) {
    std::string padded = "  " + name;
    // The value starts at column 18, counted from 0; a longer name is kept whole.
    if (padded.size() < 18) padded.resize(18, ' ');
    Line(padded + value);
}

std::string Full(const std::string& path) {
    std::string resolved = pc::ResolvePath(path);
    if (!resolved.empty() && resolved[0] == '/') return Q(resolved);
    char cwd[4096];
    // Without a current directory the path is shown unrooted rather than not at all.
    if (::getcwd(cwd, sizeof cwd) == nullptr) return Q(resolved);
    if (resolved.rfind("./", 0) == 0) resolved.erase(0, 2);
    return Q(std::string(cwd) + "/" + resolved);
}

// FileExists answers -1 for a file that is there.
bool Exists(const std::string& path) { return FileExists(pc::ResolvePath(path)) == -1; }

void ReportWarnings(SetUpCheck& c) {
    Line("Warnings:");
    for (const std::string& w : c.warnings) Line("  " + w);
    if (c.warnings.empty()) Line("  none");
    c.warningsShown = true;
}
