/*
 * Feeds eleven-line DOOR32.SYS files to ReadDoor32Sys and checks what lands in the door context
 * and the drop image. One test follows the caller's fields through. The other varies only the
 * first two lines, communication type and handle, and uses real descriptors because the reader's
 * verdict depends on what the operating system says about the number.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/door_context.h"
#include "core/drop_file_formats.h"
#include "dropfiles/door32_sys_reader.h"
#include "dropfiles/drop_image.h"
#include "support/line_drop_fixture.h"

using dropfile::DropItem;
using dropfile::TheDropImage;

namespace {

class Door32Sys : public LineDropFixture {
protected:
    // Only type and handle vary; the nine other lines stay fixed, so the expected values below can
    // be traced to this list.
    void Read(const std::string& type, const std::string& handle) {
        ReadLines("DOOR32.SYS",
                  {type, handle, "38400", "Test Board", "41234", "JOHN CALLER", "Johnny", "30", "45", "1", "3"},
                  ReadDoor32Sys);
    }
};

TEST_F(Door32Sys, ReadsTheCallerAndTheFormat) {
    Read("1", "2");
    EXPECT_EQ(door.dropFileType, dropfile::kDoor32Sys);
    EXPECT_EQ(TheDropImage().bbsName, "Test Board");
    EXPECT_EQ(door.fullName, "JOHN CALLER");
    EXPECT_EQ(door.alias, "Johnny");
    EXPECT_EQ(door.securityLevel, 30);
    EXPECT_EQ(door.minutesAtEntry, 45);
    // The tenth line, "1", becomes -1 here, not 1.
    EXPECT_EQ(door.graphicsMode, -1);
    EXPECT_EQ(door.nodeNumber, 3);
    // A record number beyond 16 bits is kept as read for the user base.
    EXPECT_EQ(TheDropImage().unfitItems.at(DropItem::kUserRecord), "41234");
    EXPECT_FALSE(IsWrittenBack(door.dropFileType));
    EXPECT_FALSE(CarriesMessageCount(door.dropFileType));
}

TEST_F(Door32Sys, CommTypeChoosesTheLine) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir_.File("l.sock");
    // copy adds no terminator; the zeroed addr and the byte held back supply it.
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    int datagram = socket(AF_UNIX, SOCK_DGRAM, 0);
    // dup takes the lowest free number, so keeping a new descriptor open between here and the loop
    // could reuse it and spoil the "not open" row.
    const int closed = dup(sv[1]);
    close(closed);

    // A rejected handle is still stored in socket, with problem giving the reason; type 7 ends up
    // local like type 0, its handle 3 ignored.
    struct Case {
        std::string type, handle;
        int16_t port;
        const char* speed;
        int32_t socket;
        std::string problem;
    } cases[] = {
        {"0", "0", 0, "LOCAL", -1, ""},
        {"7", "3", 0, "LOCAL", -1, ""},
        {"1", "2", 2, "38400", -1, ""},
        {"2", std::to_string(sv[1]), 0, "38400", sv[1], ""},
        {"2", std::to_string(closed), 0, "38400", closed, "not open"},
        {"2", std::to_string(listener), 0, "38400", listener, "a listening socket, not a caller's connection"},
        {"2", std::to_string(datagram), 0, "38400", datagram, "not a stream socket"},
        {"2", "-1", 0, "38400", -1, "not a descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " " + c.handle);
        Read(c.type, c.handle);
        EXPECT_EQ(door.comPort, c.port);
        EXPECT_EQ(door.connectSpeed, c.speed);
        EXPECT_EQ(door.socketHandle, c.socket);
        EXPECT_EQ(door.socketHandleProblem, c.problem);
    }
    // A descriptor that is a file, not a socket.
    const int file = open(dir_.File("DOOR32.SYS").c_str(), O_RDONLY);
    Read("2", std::to_string(file));
    EXPECT_EQ(door.socketHandleProblem, "not a socket: a regular file");
    // closed is left out because its number was already released and may now belong to file.
    for (int fd : {sv[0], sv[1], listener, datagram, file}) close(fd);
}

}  // namespace
