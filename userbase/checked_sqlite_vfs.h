// SQLite made to open a board's database where the link rule checked it.
// The library resolves a file name itself, link by link, and opens the
// result by path, so a name is handed to it as "/proc/self/fd/N/NAME": N the
// directory the file layer walked and holds open, NAME the file in it. The
// "postrix-checked" VFS takes such a name as it is, and every file the
// library opens (the database, its journal, its WAL and -shm beside it)
// is opened with O_NOFOLLOW in that held directory: no swap of a directory
// on the way and no link put there after the check can lead it elsewhere.
// The library's opens, reads, writes and closes pass the file layer's
// fault hook too.
#pragma once

#include <string>

namespace ub {

// The VFS's name for sqlite3_open_v2, registered at the first call; null
// when this system has no /proc/self/fd to open through (the caller refuses).
const char* CheckedVfs();

// The name of the file `name` in the held directory descriptor dir.
std::string CheckedName(int dir, const std::string& name);

}  // namespace ub
