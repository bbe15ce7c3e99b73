// The door's name and the version its screens show (the credit line and the
// goodbye); the build version is POSTRIX_VERSION.
#pragma once

#include <string>

inline constexpr const char* kProgramName = "Postrix";
// The last character is the PC character 225, shown as a beta sign.
inline std::string ScreenVersion() { return std::string(" v1.2") + '\xE1'; }
