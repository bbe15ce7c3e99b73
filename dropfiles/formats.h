// The reader and the writer of each drop-file format, beside the table of
// what the formats are (core/drop_file_formats.h): start-up runs the reader
// of the format the path names, and the end runs the writer of the format
// that was read.
#pragma once

#include "core/drop_file_formats.h"

// Runs the reader of the format (for USERINFO.DAT the DOOR.SYS beside it is
// read first; for GTUSER.BBS the configuration's lines 5 and 6 are).
void ReadDropFile(const dropfile::Format& format);
// Runs the writer of the format; nothing for one that is not written back.
void WriteDropFile(const dropfile::Format& format);
