// Which door a node names: every node number as the board gave it (0, and
// numbers past the door's own 16-bit field), what cannot be a node refused
// clearly, and boards on one machine that share node numbers watched apart.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/door_process.h"
#include "support/pty_process.h"
#include "support/watch_board.h"

namespace {

using namespace std::chrono_literals;
using namespace watch_test;
constexpr auto npos = std::string::npos;
constexpr const char* kDetach = "\x1d";

// A door of `b`, its sockets in the runtime directory of `shared`.
DoorOptions Beside(const Board& b, const Board& shared) {
    DoorOptions o = b.UnderForkpty();
    o.env = shared.Env();
    return o;
}

bool Started(DoorProcess& door) { return door.AnswerAnsiProbe() && door.WaitCaller("CONTINUE", 10s); }

// The line of a --list output that begins with `node` and a blank.
std::string RowOf(const std::string& list, const std::string& node) {
    const VtScreen vt = Replay(list, 24, 100);
    for (int r = 1; r <= 24; ++r)
        if (vt.Row(r).rfind(node + " ", 0) == 0) return vt.Row(r);
    return "";
}

// Attaches and waits for `caller` on the viewer's screen; detaches.
void SeesCaller(const std::map<std::string, std::string>& env, const std::string& node, const std::string& caller) {
    PtyProcess viewer({"--attach", node}, env, 24, 80);
    EXPECT_TRUE(ShowsText(viewer, caller)) << node << "\n" << Replay(viewer.Output()).Dump();
    viewer.Send(kDetach);
    EXPECT_EQ(viewer.Wait(10s), 0) << node;
}

TEST(WatchNodesE2E, EveryNodeNumberIsWatchedAsTheBoardGaveIt) {
    Board zero("0");
    DoorProcess atZero(zero.UnderForkpty());
    ASSERT_TRUE(Started(atZero));
    // Past 32767 the door's own field cannot hold them; watching still tells them apart.
    Board big("65536", "BIG CALLER");
    Board bigger("70000", "BIGGER CALLER");
    DoorProcess atBig(Beside(big, zero));
    DoorProcess atBigger(Beside(bigger, zero));
    ASSERT_TRUE(Started(atBig));
    ASSERT_TRUE(Started(atBigger));

    const std::string list = ListOutput(zero);
    EXPECT_NE(RowOf(list, "0").find("JOHN CALLER"), npos) << list;
    EXPECT_NE(RowOf(list, "65536").find("BIG CALLER"), npos) << list;
    EXPECT_NE(RowOf(list, "70000").find("BIGGER CALLER"), npos) << list;
    EXPECT_EQ(list.find("-32768"), npos) << list;
    SeesCaller(zero.Env(), "0", "JOHN CALLER");
    SeesCaller(zero.Env(), "70000", "BIGGER CALLER");
    SeesCaller(zero.Env(), "65536", "BIG CALLER");

    for (DoorProcess* d : {&atZero, &atBig, &atBigger}) {
        d->SendCaller("\r");
        EXPECT_EQ(d->Wait(), 0);
    }
}

TEST(WatchNodesE2E, WhatCannotBeANodeIsRefusedClearly) {
    Board b("-3");
    DoorProcess door(b.UnderForkpty());
    ASSERT_TRUE(Started(door));  // the call goes on, unwatched
    EXPECT_NE(ListOutput(b).find("No door is running."), npos);
    for (const char* node : {"-3", "x1", "4294967296", "1@"}) {
        PtyProcess viewer({"--attach", node}, b.Env(), 24, 80);
        EXPECT_EQ(viewer.Wait(10s), 2) << node;
        EXPECT_NE(viewer.Output().find(std::string("not a node number: ") + node), npos) << viewer.Output();
    }
    door.SendCaller("\r");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_NE(b.dir.Read("JAMBEX.ERR").find("watch: node -3 cannot be watched: not a node number"), npos)
        << b.dir.Read("JAMBEX.ERR");
}

std::string TagOf(const Board& b) {
    const std::string socket = b.Socket(1);
    return socket.substr(socket.rfind('.') + 1);
}

TEST(WatchNodesE2E, BoardsThatShareANodeNumberAreWatchedApart) {
    Board first("1", "JOHN CALLER", "FIRST BBS");
    Board second("1", "MARY CALLER", "SECOND BBS");
    Board again("1", "ANNE CALLER", "FIRST BBS");  // another board of the same name, elsewhere
    DoorProcess one(first.UnderForkpty());
    DoorProcess two(Beside(second, first));
    DoorProcess three(Beside(again, first));
    ASSERT_TRUE(Started(one));
    ASSERT_TRUE(Started(two));
    ASSERT_TRUE(Started(three));

    // Each door under its board, each node as --attach takes it.
    const std::string list = ListOutput(first);
    for (const Board* b : {&first, &second, &again}) {
        EXPECT_NE(list.find("Board " + b->bbsName + " (" + TagOf(*b) + ")"), npos) << list;
        EXPECT_NE(list.find("1@" + TagOf(*b)), npos) << list;
    }
    for (const char* caller : {"JOHN CALLER", "MARY CALLER", "ANNE CALLER"}) EXPECT_NE(list.find(caller), npos) << list;

    // A bare node, or a board name two boards have: which one is not said.
    for (const std::string node : {"1", "1@first bbs"}) {
        PtyProcess viewer({"--attach", node}, first.Env(), 24, 100);
        EXPECT_EQ(viewer.Wait(10s), 2) << node;
        EXPECT_NE(viewer.Output().find("Node 1 runs on several boards"), npos) << viewer.Output();
        EXPECT_NE(viewer.Output().find("JOHN CALLER"), npos) << viewer.Output();
        EXPECT_NE(viewer.Output().find("ANNE CALLER"), npos) << viewer.Output();
    }
    SeesCaller(first.Env(), "1@Second BBS", "MARY CALLER");
    SeesCaller(first.Env(), "1@" + TagOf(first), "JOHN CALLER");
    SeesCaller(first.Env(), "1@" + TagOf(again), "ANNE CALLER");
    PtyProcess none({"--attach", "1@THIRD BBS"}, first.Env(), 24, 80);
    EXPECT_EQ(none.Wait(10s), 2);
    EXPECT_NE(none.Output().find("No door is running as node 1@THIRD BBS."), npos) << none.Output();

    for (DoorProcess* d : {&one, &two, &three}) {
        d->SendCaller("\r");
        EXPECT_EQ(d->Wait(), 0);
    }
    for (const Board* b : {&first, &second, &again})
        EXPECT_FALSE(b->dir.Exists("JAMBEX.ERR")) << b->dir.Read("JAMBEX.ERR");
}

}  // namespace
