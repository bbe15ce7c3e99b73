// The board's binary files for the PCBOARD.SYS and USERS.SYS tests, built
// byte by byte: a 128-byte PCBOARD.SYS, a 119-line PCBOARD.DAT, a user file
// of three 400-byte records (the caller's is record 2) and a 258-byte
// USERS.SYS. Bytes no field owns hold a pattern with NULs and high bytes, so
// a writer that touches them is caught.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/door_context.h"
#include "dropfiles/drop_image.h"
#include "support/board.h"
#include "support/drop_dir_fixture.h"
#include "support/temp_dir.h"

namespace fixture {

class Record {
public:
    Record(size_t size, uint8_t seed) : bytes_(size, '\0') {
        for (size_t i = 0; i < size; ++i) bytes_[i] = static_cast<char>((seed + i * 37) & 0xFF);
    }
    // Text padded with pad to width.
    Record& Text(size_t offset, size_t width, std::string_view text, char pad = ' ') {
        for (size_t i = 0; i < width; ++i) bytes_[offset + i] = i < text.size() ? text[i] : pad;
        return *this;
    }
    Record& Byte(size_t offset, unsigned value) {
        bytes_[offset] = static_cast<char>(value);
        return *this;
    }
    Record& I16(size_t offset, int value) {
        const auto v = static_cast<uint16_t>(value);
        return Byte(offset, v & 0xFFu).Byte(offset + 1, v >> 8);
    }
    Record& I32(size_t offset, int64_t value) {
        const auto v = static_cast<uint32_t>(value);
        for (size_t i = 0; i < 4; ++i) Byte(offset + i, (v >> (8 * i)) & 0xFFu);
        return *this;
    }
    const std::string& str() const { return bytes_; }

private:
    std::string bytes_;
};

inline int16_t I16At(const std::string& bytes, size_t offset) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) |
                                (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}
inline uint16_t U16At(const std::string& bytes, size_t offset) {
    return static_cast<uint16_t>(I16At(bytes, offset));
}
inline int32_t I32At(const std::string& bytes, size_t offset) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(bytes[offset + i])} << (8 * i);
    return static_cast<int32_t>(v);
}

inline Record PcboardSys() {
    Record r(128, 11);
    r.Text(0, 2, "-1").Text(2, 2, " 0").Text(4, 2, "-1").Text(6, 2, " 0");
    r.Text(8, 1, "X").Text(9, 2, "-1").Text(11, 1, "Y").Text(12, 1, "A");
    r.Text(13, 5, "38400").Text(18, 5, "14400").I16(23, 2);
    r.Text(25, 15, "JOHN").Text(40, 12, "SECRET");
    r.I16(52, 600).I16(54, 15).Text(56, 5, "10:00").I16(61, 90).I16(63, 64).Text(65, 1, "3");
    r.Text(80, 4, ".SPA").Text(84, 25, "JOHN Q PUBLIC").I16(109, 75).Byte(111, 3);
    r.Text(125, 1, "2");
    return r;
}

// Record 2 of the user file, the caller's.
inline Record UserRecord() {
    Record r(400, 101);
    r.Text(0, 25, "JOHN Q PUBLIC").Text(25, 24, "SPRINGFIELD, IL");
    r.Text(61, 13, "217-555-0100").Text(74, 13, "217-555-0199").Text(87, 6, "930703");
    r.Text(98, 1, "N").Text(99, 1, "Z").Text(101, 6, "930601");
    r.Byte(107, 20).I16(108, 60).Byte(110, 23).I16(111, 7).I16(113, 300);
    r.Text(123, 30, "Likes ratio doors").I16(183, 1234).Text(185, 6, "951231");
    return r;
}

inline std::string UserFile(const Record& caller) {
    return Record(400, 53).str() + caller.str() + Record(400, 197).str();
}

// 119 lines (or `count`), line 29 naming the user file.
inline std::string PcboardDat(const std::string& userFilePath, int count = 119) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i == 29 ? userFilePath : "SETTING " + std::to_string(i)) + "\r\n";
    return text;
}

// Consistent with UserRecord(), as the board keeps the two.
inline Record UsersSys() {
    Record r(258, 29);
    r.Byte(39, 1);
    r.Text(40, 26, "JOHN Q PUBLIC", '\0').Text(66, 25, "SPRINGFIELD, IL", '\0');
    r.Text(91, 13, "SECRET", '\0').Text(104, 14, "217-555-0100", '\0').Text(118, 14, "217-555-0199", '\0');
    r.Text(134, 6, "10:30 ").Byte(140, 0).Text(141, 1, "Z");
    r.I16(145, 20).I16(147, 60).Byte(149, 23).I16(150, 7).I16(152, 300).I32(154, 123456);
    r.Text(158, 31, "Likes ratio doors", '\0');
    r.I16(220, 1234).I16(222, 35063).I16(226, 5).I32(228, 5000000).I32(232, 7000000).Byte(236, 0);
    r.I32(250, 70000).I32(254, 40000);
    return r;
}

// A board for the end-to-end calls: the door's files naming the drop file
// in node1/, this PCBOARD.SYS there, its PCBOARD.DAT naming main/USERS, and
// that user file holding the caller's record.
inline void WritePcboardSysBoard(const TempDir& dir, const std::string& pcboardSys = PcboardSys().str(),
                                 const std::string& dropPath = "node1/pcboard.sys") {
    board::WriteDoorFiles(dir, dropPath);
    dir.Write("node1/PCBOARD.SYS", pcboardSys);
    dir.Write("node1/PCBOARD.DAT", PcboardDat("main/USERS"));
    dir.Write("main/USERS", UserFile(UserRecord()));
}
// The same with this USERS.SYS beside the PCBOARD.SYS, the drop file named.
inline void WriteUsersSysBoard(const TempDir& dir, const std::string& usersSys = UsersSys().str()) {
    WritePcboardSysBoard(dir, PcboardSys().str(), "node1/users.sys");
    dir.Write("node1/USERS.SYS", usersSys);
}

}  // namespace fixture

// The drop-file directory with PCBDAT unset, so that PCBOARD.DAT is looked
// for beside the drop file.
class BoardFilesFixture : public DropDirFixture {
protected:
    using DropDirFixture::DropDirFixture;

    void SetUp() override {
        DropDirFixture::SetUp();
        unsetenv("PCBDAT");
    }
    void TearDown() override {
        DropDirFixture::TearDown();
        unsetenv("PCBDAT");
    }
    // PCBOARD.SYS, a PCBOARD.DAT naming the user file, and the user file
    // with user as the caller's record.
    void WriteBoardFiles(const fixture::Record& sys = fixture::PcboardSys(),
                         const fixture::Record& user = fixture::UserRecord()) {
        dir_.Write("PCBOARD.SYS", sys.str());
        dir_.Write("PCBOARD.DAT", fixture::PcboardDat(dir_.File("USERS")));
        dir_.Write("USERS", fixture::UserFile(user));
    }

    // The fields of PCBOARD.SYS up to the user record number, as PcboardSys()
    // holds them; both drop-file types read them alike.
    static void ExpectPcboardSysHead() {
        EXPECT_EQ(door.localDisplay, -1);
        EXPECT_EQ(door.printerOn, 0);
        EXPECT_EQ(door.pageBell, -1);
        EXPECT_EQ(door.callerAlarm, 0);
        EXPECT_EQ(door.sysopNextFlag, "X");
        EXPECT_EQ(door.errorCorrected, 1);
        EXPECT_EQ(door.graphicsText, "Y");
        EXPECT_EQ(door.graphicsMode, -1);
        EXPECT_EQ(dropfile::TheDropImage().pcb.nodeChatStatus, "A");
        EXPECT_EQ(door.portSpeed, "38400");
        EXPECT_EQ(door.connectSpeed, "14400");
        EXPECT_EQ(door.userRecord, 2);
    }

    // A call that set the level to 10 and used 22 minutes, 68 left.
    static void ChangeLevelAndMinutes() {
        door.securityLevel = 10;
        door.minutesUsed = 22;
        door.minutesLeft = 68;
    }
    // PCBOARD.SYS and the user file as they were, with only that change.
    static std::string PcboardSysChanged(std::string sys) {
        sys.replace(54, 2, std::string("\x16\x00", 2));
        sys.replace(109, 2, std::string("\x44\x00", 2));
        return sys;
    }
    static std::string UserFileChanged(std::string users) {
        users[400 + 107] = 10;
        return users;
    }
};
