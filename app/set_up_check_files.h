// The dry run's look at the files a call opens: the drop file, the title
// files, the logs, the user list, and the links a call run as root does not
// follow.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/ratio_settings.h"
#include "app/set_up_check_report.h"
#include "framework/command_line.h"

// A file reached through a link that a call run as root does not follow
// (os/files: LinkNotFollowed) may be anyone's: the report shows none of its
// contents, warns, and ends with why. True when no file of files is one;
// each pair is what the file is and its path.
bool LinksFollowed(SetUpCheck& c, const std::vector<std::pair<std::string, std::string>>& files);

// A general directory with a control byte in it names no file a call can
// open: its title files and its activity log are refused.
bool GeneralDirectoryUsable(SetUpCheck& c);

// A drop file that is not there: boards that write it only for a call,
// and how to check during one.
void WarnAboutMissingDropFile(SetUpCheck& c, const CommandLine& line);

// A check run in the directory of the board wrapper, which runs the door
// in a node directory of its own: what it reads there is not the call's.
void WarnAboutWhereRun(SetUpCheck& c, const CommandLine& line);

// The logs a call appends to: through such a link a call writes no line there.
void WarnAboutLogLinks(SetUpCheck& c, const RatioSettings& s);

// The "Files:" block; callerLine is the caller's line as the call would open it.
void ReportFiles(const RatioSettings& settings, const std::string& callerLine);

// What the files say that a call would not do as the sysop means, once the
// call's writes are captured.
void WarnAboutFiles(SetUpCheck& c, const CommandLine& line, const RatioSettings& s);
