// The files postrix --setup writes as the door ships them: the board
// wrappers of examples/boards/ and the example title files, built into the
// program from the source tree (scripts/embed-files.cmake).
#pragma once

#include <string_view>

namespace setup {

std::string_view NodeWrapper();  // postrix-node.sh
std::string_view WwivWrapper();  // wwiv-postrix.sh
std::string_view TitleScr();     // title.scr, for ANSI callers
std::string_view TitleBbs();     // title.bbs, for the others

}  // namespace setup
