// The multiplayer commands between separate processes on the loopback, each a net_peer on the
// public commands, and the commands' own checks in this process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <string>

#include "core/core_fixture.h"
#include "quillon/multiplayer.h"
#include "multiplayer/multiplayer_module.h"
#include "quillon/image.h"
#include "quillon/memblock.h"
#include "quillon/system.h"

namespace {

// Carries one child's result from the thread that ran it to the test. StartPeer fills it, and the
// tests judge a role by its exit status, which is the peer's count of failed checks, or by lines
// found in its output. Roles that must overlap run behind futures, while small files under /tmp
// tell the test when a peer has got far enough for the next step.
struct PeerRun {
    // Stays -1 for a peer that never started or did not end by exiting, so it cannot pass for the
    // 0 of a role without failures.
    int status = -1;
    std::string output;
};

// Starts a peer; the future gives what it printed and its exit code.
std::future<PeerRun> StartPeer(const std::string& arguments, const std::string& environment = "") {
    // launch::async starts the peer at once on a thread of its own; a deferred call would start it
    // only at get(), too late for a host that a joiner needs. The strings are captured by value
    // because the thread may outlive the caller's.
    return std::async(std::launch::async, [arguments, environment] {
        PeerRun run;
        // The loss roles lose a fifth of what reaches them, both ways; the heavy ones a quarter.
        std::string loss = arguments.rfind("loss", 0) == 0        ? "QUILLON_NET_LOSS=20 "
                           : arguments.rfind("heavyloss", 0) == 0 ? "QUILLON_NET_LOSS=25 "
                                                                  : "";
        // The shell takes leading NAME=value words as variables for this one command, so they
        // stand before the program and environment must end in a space.
        std::string command = environment + loss + "'" + QUILLON_TEST_NET_PEER + "' " + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return run;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
        // The pipe is read to its end first: pclose waits for the child, which could itself be
        // stuck writing to a full pipe.
        int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    });
}

// Waits for a file a peer writes; its text, or empty after the time.
std::string AwaitFile(const std::string& path, int seconds);

// Starts a hosting peer and waits until it listens (up to 60 seconds), however slow the
// machine.
std::future<PeerRun> StartHost(const std::string& arguments) {
    // The process number keeps test processes side by side off each other's file. A leftover is
    // removed before the start, since it would report a host that does not listen yet.
    std::string ready = "/tmp/quillon-net-ready-" + std::to_string(getpid());
    std::remove(ready.c_str());
    std::future<PeerRun> host = StartPeer(arguments, "QUILLON_TEST_READY_FILE='" + ready + "' ");
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value; the caller
    // still gets the future and the host's output.
    EXPECT_FALSE(AwaitFile(ready, 60).empty()) << arguments << " never listened";
    std::remove(ready.c_str());
    return host;
}

// A host role and a joining role, each of which checks its own side: both must pass.
void ExpectHostAndJoinerPass(const std::string& hostRole, const std::string& joinRole) {
    std::future<PeerRun> host = StartHost(hostRole);
    // Runs the joiner to its end while the host goes on in its own thread. Both results are in
    // hand before the first check, so one side's failure does not hide the other's output.
    PeerRun joiner = StartPeer(joinRole).get();
    PeerRun hosted = host.get();
    EXPECT_EQ(hosted.status, 0) << hosted.output;
    EXPECT_EQ(joiner.status, 0) << joiner.output;
}

std::string AwaitFile(const std::string& path, int seconds) {
    // Twenty looks a second, 50 ms apart: 30 seconds make 600 tries.
    for (int i = 0; i < seconds * 20; ++i) {
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            char text[64] = {};
            std::size_t got = std::fread(text, 1, sizeof text - 1, f);
            std::fclose(f);
            // A file that exists but is still empty counts as not written yet, because the peer
            // opens it before its text goes in. An empty result therefore means only that the time
            // ran out.
            if (got > 0) return std::string(text, got);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

// Peers inherit this process's environment through popen, which is how the port and id set here
// reach them. A peer must therefore be started between SetUp and TearDown.
class NetCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A discovery port and an application id of this test's own.
        static int serial = 0;
        // Ports fall in 30000 to 49999. Process 1000 in its first test gets 30000 + 7001 = 37001,
        // and process 1001 gets 37008.
        std::string port = std::to_string(30000 + (getpid() * 7 + ++serial) % 20000);
        setenv("QUILLON_NET_DISCOVERY_PORT", port.c_str(), 1);
        char id[33];
        // 8 + 8 + 16 hex digits and the closing zero fill the 33 characters exactly.
        std::snprintf(id, sizeof id, "%08x%08x%016x", static_cast<unsigned>(getpid()), static_cast<unsigned>(serial), 3u);
        setenv("QUILLON_NET_APP_ID", id, 1);
    }
    void TearDown() override {
        unsetenv("QUILLON_NET_DISCOVERY_PORT");
        unsetenv("QUILLON_NET_APP_ID");
    }
};

TEST_F(NetCommandsTest, TwoProcessesListJoinExchangeEveryKindAndSeeTheLeave) {
    // The host says when it listens; its listing comes right after.
    ExpectHostAndJoinerPass("host-pair", "join-pair");
}

TEST_F(NetCommandsTest, AMessageToOnePlayerReachesOnlyItAndPlayerZeroAllButTheSender) {
    std::future<PeerRun> host = StartHost("host-three");
    std::future<PeerRun> first = StartPeer("join-three Ann");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Ann must already be running here: each joiner waits up to ten seconds to see the other in
    // its player list, so running them one after the other would fail both.
    PeerRun second = StartPeer("join-three Bob").get();
    PeerRun one = first.get();
    PeerRun hosted = host.get();
    EXPECT_EQ(one.status, 0) << one.output;
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(hosted.status, 0) << hosted.output;
}

TEST_F(NetCommandsTest, JoinOrHostHostsWhenAloneAndJoinsOtherwise) {
    std::string inFile = "/tmp/quillon-net-in-" + std::to_string(getpid());
    std::remove(inFile.c_str());
    // Started without StartHost, as this role does not write the ready file; it writes the file
    // named in its arguments once its join-or-host call has returned.
    std::future<PeerRun> first = StartPeer("join-or-host Ann " + inFile);
    EXPECT_FALSE(AwaitFile(inFile, 30).empty()) << "the first is in a session";
    std::remove(inFile.c_str());
    // The first stays four seconds when it hosts, and Bob has to arrive within them to count two
    // players.
    PeerRun second = StartPeer("join-or-host Bob").get();
    PeerRun one = first.get();
    EXPECT_NE(one.output.find("players 1 host 1"), std::string::npos) << one.output;
    EXPECT_NE(second.output.find("players 2 host 0"), std::string::npos) << second.output;
}

TEST_F(NetCommandsTest, UnderTwentyPercentLossGuaranteedBlocksArriveAllOnceAndInOrder) {
    // A role name that begins with "loss" makes StartPeer set the loss in both processes. The
    // joiner numbers its blocks 0 to 999, and the host counts a break wherever a number is not one
    // past the last.
    ExpectHostAndJoinerPass("loss-host", "loss-join");
}

TEST_F(NetCommandsTest, UnderAQuarterLostLargeGuaranteedBlocksAllArriveInOrder) {
    // The sizes follow from the block's number (0 gives 4 bytes, 1 gives 7923, 2 gives 15842), so
    // the host can check each length without being told it.
    ExpectHostAndJoinerPass("heavyloss-host", "heavyloss-join");
}

TEST_F(NetCommandsTest, AKilledHostsLowestClientTakesOverOnceAndALateJoinerFindsItWithANewId) {
    std::string pidFile = "/tmp/quillon-net-host-" + std::to_string(getpid()) + ".pid";
    std::remove(pidFile.c_str());
    std::remove((pidFile + ".joined").c_str());
    std::future<PeerRun> host = StartPeer("mig-host " + pidFile);
    // The peer writes its own process number, since popen gives only a stream. An empty text,
    // after a time-out, reads as 0.
    int pid = std::atoi(AwaitFile(pidFile, 30).c_str());
    // The test must stop here on 0: kill with process number 0 signals the caller's whole process
    // group.
    ASSERT_GT(pid, 0);
    std::string tookFile = pidFile + ".took";
    std::remove(tookFile.c_str());
    std::future<PeerRun> ann = StartPeer("mig-join Ann " + tookFile);
    // The host writes this file when it sees its first player. Starting Bob any sooner would leave
    // the order of the ids to chance.
    EXPECT_FALSE(AwaitFile(pidFile + ".one", 40).empty()) << "Ann joined first: hers is the lower id";
    std::future<PeerRun> bob = StartPeer("mig-join Bob " + tookFile);
    EXPECT_FALSE(AwaitFile(pidFile + ".joined", 40).empty()) << "both joined";
    for (const char* suffix : {"", ".one", ".joined"}) std::remove((pidFile + suffix).c_str());
    ::kill(pid, SIGKILL);
    // Waits until the killed host is gone; its status is left unchecked, because a killed process
    // has no verdict to give.
    host.get();
    // The late joiner comes once the one taking over has heard from the other.
    EXPECT_FALSE(AwaitFile(tookFile, 60).empty()) << "a client took over";
    std::remove(tookFile.c_str());
    PeerRun late = StartPeer("mig-late").get();
    PeerRun a = ann.get(), b = bob.get();
    EXPECT_EQ(a.status, 0) << a.output;
    EXPECT_EQ(b.status, 0) << b.output;
    // The one that joined first has the lower id and takes over, once; the other does not.
    bool annTook = a.output.find("became-host 1") != std::string::npos, bobTook = b.output.find("became-host 1") != std::string::npos;
    // Unequal flags mean that exactly one client took over; both or neither would make them equal.
    EXPECT_NE(annTook, bobTook) << a.output << b.output;
    EXPECT_NE((annTook ? b : a).output.find("became-host 0"), std::string::npos) << a.output << b.output;
    EXPECT_EQ(late.status, 0) << late.output;
    // The host and its two clients used ids 1 to 3, so the newcomer gets 4. A new host that issued
    // a freed id again would print a smaller one.
    EXPECT_NE(late.output.find("late id 4"), std::string::npos) << late.output;
}

TEST_F(NetCommandsTest, AKilledHostOfAClientAndServerSessionEndsItForBothClients) {
    std::string pidFile = "/tmp/quillon-net-k2-" + std::to_string(getpid()) + ".pid";
    std::remove(pidFile.c_str());
    std::remove((pidFile + ".joined").c_str());
    std::future<PeerRun> host = StartPeer("k2-host " + pidFile);
    int pid = std::atoi(AwaitFile(pidFile, 30).c_str());
    ASSERT_GT(pid, 0);
    // Both joiners start at once: nobody takes over in this kind of session, so the order of their
    // ids does not matter.
    std::future<PeerRun> ann = StartPeer("k2-join Ann");
    std::future<PeerRun> bob = StartPeer("k2-join Bob");
    EXPECT_FALSE(AwaitFile(pidFile + ".joined", 40).empty()) << "both joined";
    std::remove(pidFile.c_str());
    std::remove((pidFile + ".joined").c_str());
    ::kill(pid, SIGKILL);
    host.get();
    for (PeerRun run : {ann.get(), bob.get()}) {
        EXPECT_EQ(run.status, 0) << run.output;
        // The line joins two answers of the peer: the loss was reported, and the session no longer
        // counts as open.
        EXPECT_NE(run.output.find("lost 1 open 0"), std::string::npos) << run.output;
    }
}

TEST_F(NetCommandsTest, AnImageABitmapASoundAndAMeshArriveExact) {
    // Both roles build the picture, sound and triangle with the same functions, so the host
    // compares what arrives, byte for byte, with blocks it made itself.
    ExpectHostAndJoinerPass("res-host", "res-join");
}

class NetCommandChecks : public CoreTest {};

TEST_F(NetCommandChecks, NumbersAndNamesAreCheckedAndNothingQueuedReadsAsNothing) {
    struct Case {
        const char* what;
        std::function<void()> command;
        std::int32_t error;
    };
    const Case cases[] = {
        {"maximum 1", [] { HostNetSession("game", "me", 1); }, 8507},
        {"maximum 256", [] { HostNetSession("game", "me", 256); }, 8507},
        {"empty game name", [] { HostNetSession("", "me", 4); }, 8509},
        {"empty player name", [] { HostNetSession("game", "", 4); }, 8508},
        {"session 0", [] { JoinNetSession(0, "me"); }, 8511},
        {"session 257", [] { JoinNetSession(257, "me"); }, 8511},
        {"connection 65", [] { SelectNetConnection(65); }, 8510},
        {"player 0", [] { RemoveNetPlayer(0); }, 8512},
        {"player 256", [] { RemoveNetPlayer(256); }, 8512},
    };
    for (const Case& c : cases) {
        *record().errorHandler = 0;
        // The error slot is cleared before each command, so an error from the case before cannot
        // pass for this one's.
        c.command();
        EXPECT_EQ(*record().errorHandler, c.error) << c.what;
        // A refused command must not leave a session open, or the next case would run inside it.
        EXPECT_EQ(IsNetSessionOpen(), 0) << c.what;
    }
    *record().errorHandler = 0;
    TakeNetMessage();
    EXPECT_EQ(HasNetMessage(), 0);
    EXPECT_EQ(GetNetMessageKind(), 0);
    ListNetConnections();
    char* name = GetResultText(1);
    ASSERT_NE(name, nullptr);
    EXPECT_NE(std::string(name).find("TCP/IP"), std::string::npos);
    // The text is the caller's to free; the ASSERT above keeps a null from reaching std::string.
    std::free(name);
    SelectNetConnection(2);  // there is no second kind: nothing happens
    EXPECT_EQ(*record().errorHandler, 0);
}

TEST_F(NetCommandChecks, AHostOfTwoHundredAndFiftyFiveIsAcceptedAndListsItsOwnPlayer) {
    HostNetSession("game", "me", 255);
    ASSERT_EQ(IsNetSessionOpen(), 1);
    SendNetInteger(256, 1);  // no such player: nothing is sent
    EXPECT_EQ(*record().errorHandler, 0);
    ListNetPlayers();
    EXPECT_EQ(GetResultCount(), 1);
    // Value A is the player's number, C marks this machine's own player and D the host's. Alone in
    // its session, player 1 is both.
    EXPECT_EQ(GetResultValueA(1), 1);
    EXPECT_EQ(GetResultValueC(1), 1);
    EXPECT_EQ(GetResultValueD(1), 1);
    LeaveNetSession();
    EXPECT_EQ(IsNetSessionOpen(), 0);
}

// A message larger than a session carries raises its error at the send, instead of vanishing
// on the way.
TEST_F(NetCommandChecks, AMessageTooLargeForTheSessionRaisesAtTheSend) {
    HostNetSession("game", "me", 4);
    ASSERT_EQ(IsNetSessionOpen(), 1);
    // 28 bytes short of 1 MiB (1048576): as much as the 20-byte envelope header and the message's
    // 8 bytes of type and size take.
    constexpr std::int32_t kLargest = 1048548;
    CreateBlock(1, kLargest);
    CreateBlock(2, kLargest + 1);
    *record().errorHandler = 0;
    // Nobody else is in the session, yet the size is judged at the send, so the limit shows
    // without a peer.
    SendNetBlock(0, 1, 1);
    EXPECT_EQ(*record().errorHandler, 0);
    SendNetBlock(0, 2, 1);
    EXPECT_EQ(*record().errorHandler, 8513);
    LeaveNetSession();
}

TEST_F(NetCommandChecks, The256thPlayerSeenGetsNoNumberAndSendingAnImageLeavesItInBlock257) {
    namespace mp = quillon::multiplayer;
    // Ids 100 to 354 use up all 255 player numbers.
    for (std::uint32_t id = 100; id < 100 + 255; ++id) EXPECT_GT(mp::NumberOf(id), 0);
    EXPECT_EQ(mp::NumberOf(1000), -1) << "no number is free for the 256th";
    // The table is shared state that outlasts the loop above; emptying it frees the numbers for
    // the session hosted next.
    mp::Mp().playerIds.fill(0);

    HostNetSession("game", "me", 4);
    ASSERT_EQ(IsNetSessionOpen(), 1);
    // Three dwords of width, height and bits per pixel, then four pixels of 4 bytes: 28 bytes.
    CreateBlock(1, 12 + 2 * 2 * 4);
    PokeBlockDword(1, 0, 2);
    PokeBlockDword(1, 4, 2);
    PokeBlockDword(1, 8, 32);
    for (int i = 0; i < 4; ++i) PokeBlockDword(1, 12 + i * 4, 0xFF102030u + static_cast<std::uint32_t>(i));
    BlockToImage(1, 1);
    SendNetImage(0, 1, 1);  // to every other player: there are none, but the block is made
    // Has to hold before the loop, which reads both blocks up to the size of block 1.
    ASSERT_EQ(GetBlockSize(257), GetBlockSize(1));
    for (int i = 0; i < GetBlockSize(1); ++i) EXPECT_EQ(PeekBlockByte(257, i), PeekBlockByte(1, i)) << i;
    LeaveNetSession();
}

}  // namespace
