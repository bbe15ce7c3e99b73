// Texts from files and drop files as the dry run shows them on the sysop's
// terminal: as characters only.
#pragma once

#include <string>

// Control bytes as ^X and the PC's upper half as its look-alikes in UTF-8, so
// a report cannot carry a control sequence (not even an 8-bit one).
std::string Shown(const std::string& s);
// Shown, in double quotes.
std::string Q(const std::string& s);
