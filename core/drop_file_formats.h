// What the door knows about each drop-file format as a whole, in one table:
// its number (the door context's dropFileType), its name, how start-up knows
// it by the end of the drop-file path, whether it is a line file or binary
// records, whether it is written back, and whether it carries the caller's
// message count. Every question of "which format" is answered here; the
// procedures that read and write each format are in dropfiles/formats.h.
#pragma once

#include <cstdint>
#include <string_view>

namespace dropfile {

// The numbers the door context keeps in dropFileType; 0 before any is read.
constexpr int16_t kNone = 0;
constexpr int16_t kPcboardSys = 1;
constexpr int16_t kUsersSys = 2;
constexpr int16_t kDoorSys = 3;
constexpr int16_t kCallInfoBbs = 4;
constexpr int16_t kChainTxt = 5;
constexpr int16_t kDorInfoDef = 6;
constexpr int16_t kSfDoorsDat = 7;
constexpr int16_t kUserInfoDat = 8;
constexpr int16_t kGtUserBbs = 9;
constexpr int16_t kTriBbsSys = 10;
constexpr int16_t kDoor32Sys = 11;

// Lines of text, or binary records written in place field by field (these
// are also the formats whose board record keeps the sysop's "next" flag).
enum class Layout { kLines, kRecords };

// How the upper-cased drop-file path shows the format: it ends in the mark,
// or its last 12 characters hold it ("DORINFO" of DORINFO1.DEF).
enum class PathTest { kEndsWith, kInLast12 };

struct Format {
    int16_t type;
    const char* name;  // as the sysop knows it
    std::string_view pathMark;
    PathTest pathTest;
    Layout layout;
    bool writtenBack;
    bool carriesMessageCount;
};

// In the order start-up tests the path: the first match wins, so DOOR.SYS
// under a directory named DORINFO is DOOR.SYS.
inline constexpr Format kFormats[] = {
    {kPcboardSys, "PCBOARD.SYS", "PCBOARD.SYS", PathTest::kEndsWith, Layout::kRecords, true, false},
    {kUsersSys, "USERS.SYS", "USERS.SYS", PathTest::kEndsWith, Layout::kRecords, true, true},
    {kDoorSys, "DOOR.SYS", "DOOR.SYS", PathTest::kEndsWith, Layout::kLines, true, true},
    {kCallInfoBbs, "CALLINFO.BBS", "CALLINFO.BBS", PathTest::kEndsWith, Layout::kLines, true, false},
    {kChainTxt, "CHAIN.TXT", "CHAIN.TXT", PathTest::kEndsWith, Layout::kLines, false, false},
    {kDorInfoDef, "DORINFOx.DEF", "DORINFO", PathTest::kInLast12, Layout::kLines, true, false},
    {kSfDoorsDat, "SFDOORS.DAT", "SFDOORS.DAT", PathTest::kEndsWith, Layout::kLines, true, false},
    // Read with the DOOR.SYS beside it, which gives the message count.
    {kUserInfoDat, "USERINFO.DAT", "USERINFO.DAT", PathTest::kEndsWith, Layout::kLines, true, true},
    {kGtUserBbs, "GTUSER.BBS", "GTUSER.BBS", PathTest::kEndsWith, Layout::kLines, false, false},
    {kTriBbsSys, "TRIBBS.SYS", "TRIBBS.SYS", PathTest::kEndsWith, Layout::kLines, true, false},
    // Not written back: no board reads it after the door.
    {kDoor32Sys, "DOOR32.SYS", "DOOR32.SYS", PathTest::kEndsWith, Layout::kLines, false, false},
};

// The row of a type; nullptr for 0 and any number not in the table.
constexpr const Format* FormatOf(int16_t type) {
    for (const Format& f : kFormats)
        if (f.type == type) return &f;
    return nullptr;
}

constexpr bool PathShows(const Format& f, std::string_view upperPath) {
    if (f.pathTest == PathTest::kEndsWith)
        return upperPath.size() >= f.pathMark.size() &&
               upperPath.substr(upperPath.size() - f.pathMark.size()) == f.pathMark;
    const std::string_view last = upperPath.size() <= 12 ? upperPath : upperPath.substr(upperPath.size() - 12);
    return last.find(f.pathMark) != std::string_view::npos;
}

// The format an upper-cased drop-file path names; nullptr for none.
constexpr const Format* FormatForPath(std::string_view upperPath) {
    for (const Format& f : kFormats)
        if (PathShows(f, upperPath)) return &f;
    return nullptr;
}

}  // namespace dropfile

// "none" for 0 and anything not in the table.
constexpr const char* DropFileName(int16_t dropFileType) {
    const dropfile::Format* f = dropfile::FormatOf(dropFileType);
    return f ? f->name : "none";
}

constexpr bool CarriesMessageCount(int16_t dropFileType) {
    const dropfile::Format* f = dropfile::FormatOf(dropFileType);
    return f && f->carriesMessageCount;
}

constexpr bool IsRecordFormat(int16_t dropFileType) {
    const dropfile::Format* f = dropfile::FormatOf(dropFileType);
    return f && f->layout == dropfile::Layout::kRecords;
}

// A format the door writes back as a whole new line file.
constexpr bool IsReplacedLineFile(int16_t dropFileType) {
    const dropfile::Format* f = dropfile::FormatOf(dropFileType);
    return f && f->writtenBack && f->layout == dropfile::Layout::kLines;
}

constexpr bool IsWrittenBack(int16_t dropFileType) {
    const dropfile::Format* f = dropfile::FormatOf(dropFileType);
    return f && f->writtenBack;
}
