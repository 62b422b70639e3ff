// One machine of a multiplayer test, on the public commands: the test starts several of these
// and reads what each printed. Every step prints "ok ..." or "fail ..."; the exit code is the
// number of failures.
//   net_peer host-pair | join-pair | join-or-host | host-three | join-three NAME
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "quillon.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok" : "fail", what.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
}

// Takes messages until one of the kind arrives or the time runs out.
bool Await(std::int32_t kind, int seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        TakeNetMessage();
        if (HasNetMessage() && GetNetMessageKind() == kind) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

template <typename Condition>
bool Within(int milliseconds, Condition condition) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Lists sessions until one answers: a host on a busy machine may take a while to start.
bool ListUntilFound() {
    return Within(20000, [] {
        ListNetSessions();
        return GetResultCount() >= 1;
    });
}

// The number of the host's player in the player list (value D 1 marks it), 0 when none is.
std::int32_t HostPlayer() {
    ListNetPlayers();
    for (std::int32_t i = 1; i <= GetResultCount(); ++i) {
        if (GetResultValueD(i) == 1) return GetResultValueA(i);
    }
    return 0;
}

void Touch(const std::string& path, const std::string& text) {
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
}

constexpr int kBlockSize = 100 * 1024;

void FillBlock(std::int32_t block, int seed) {
    CreateBlock(block, kBlockSize);
    for (int i = 0; i < kBlockSize; ++i) PokeBlockByte(block, i, (i * 31 + seed) & 255);
}

bool BlockIs(std::int32_t block, int seed) {
    if (GetBlockSize(block) != kBlockSize) return false;
    for (int i = 0; i < kBlockSize; ++i) {
        if (PeekBlockByte(block, i) != ((i * 31 + seed) & 255)) return false;
    }
    return true;
}

// The host listens: said on the output and, for the test waiting to start a joiner, in the
// file QUILLON_TEST_READY_FILE names.
void Ready() {
    std::printf("ready\n");
    std::fflush(stdout);
    if (const char* path = std::getenv("QUILLON_TEST_READY_FILE")) {
        if (FILE* f = std::fopen(path, "w")) {
            std::fputs("ready\n", f);
            std::fclose(f);
        }
    }
}

std::string Text() {
    char* text = GetNetText();
    std::string copy = text ? text : "";
    std::free(text);
    return copy;
}

void HostPair() {
    HostNetSession("game", "host", 4);
    Check(IsNetSessionOpen() == 1, "hosting");
    Ready();
    std::int32_t joined = 0;
    Check(Within(15000, [&] { return (joined = TakeJoinedNetPlayer()) != 0; }), "a player joined");
    SendNetInteger(joined, 41);
    SendNetFloat(joined, 2.5f);
    SendNetText(joined, "hi");
    FillBlock(1, 1);
    SendNetBlock(joined, 1, 1);
    Check(Await(1) && GetNetInteger() == 7 && GetNetSender() == joined, "an integer from the joiner");
    Check(Await(4), "a block from the joiner");
    NetMessageToBlock(2);
    Check(BlockIs(2, 2), "the joiner's 100 KiB block, whole");
    std::int32_t left = 0;
    Check(Within(10000, [&] { return (left = TakeLeftNetPlayer()) != 0; }), "the joiner left");
    Check(left == joined, "the number of the player who left");
    LeaveNetSession();
}

void JoinPair() {
    Check(ListUntilFound() && GetResultCount() == 1, "one session listed");
    char* text = GetResultText(1);
    Check(text && std::string(text) == "game (1/4)", std::string("listed as ") + (text ? text : "nothing"));
    std::free(text);
    Check(GetResultValueA(1) == 1 && GetResultValueB(1) == 4, "players 1 of 4");
    JoinNetSession(1, "Ann");
    Check(IsNetSessionOpen() == 1, "joined");
    Check(Await(1) && GetNetInteger() == 41, "an integer from the host");
    Check(Await(2) && GetNetFloat() == 2.5f, "a float of 2.5");
    Check(Await(3) && Text() == "hi" && Text().empty(), "the text hi, given once");
    Check(Await(4), "a block from the host");
    NetMessageToBlock(3);
    Check(BlockIs(3, 1), "the host's 100 KiB block, whole");
    std::int32_t host = HostPlayer();
    Check(host != 0, "the host's player is listed");
    SendNetInteger(host, 7);
    FillBlock(1, 2);
    SendNetBlock(host, 1, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    LeaveNetSession();
    Check(IsNetSessionOpen() == 0, "left");
}

void JoinOrHost(const std::string& arguments) {
    // "NAME [FILE]": the file is written once this machine is in the session.
    std::string name = arguments.substr(0, arguments.find(' '));
    std::string file = arguments.find(' ') == std::string::npos ? "" : arguments.substr(arguments.find(' ') + 1);
    std::int32_t me = JoinOrHostNetSession("game", name.c_str(), 4, 1);
    if (!file.empty()) Touch(file, "in\n");
    // Whether this machine's player is the host's, and how many players it sees.
    std::int32_t host = HostPlayer();  // the list stays filled for the count
    int hosting = me > 0 && host == me ? 1 : 0;
    std::printf("players %d host %d\n", GetResultCount(), hosting);
    std::fflush(stdout);
    Check(me > 0, "in a session");
    std::this_thread::sleep_for(std::chrono::milliseconds(hosting ? 4000 : 500));
    LeaveNetSession();
}

// Three machines: the host, then two joiners. Each joiner sends the other one a message and
// everyone a message; each must get exactly what was meant for it.
void HostThree() {
    HostNetSession("game", "host", 4);
    Ready();
    int joined = 0;
    Check(Within(15000, [&] { return TakeJoinedNetPlayer() != 0 && ++joined == 2; }), "two players joined");
    // Every joiner sends "to all" once: the host gets both, and nothing meant for one joiner.
    int toAll = 0, other = 0;
    Within(8000, [&] {
        TakeNetMessage();
        if (HasNetMessage()) {
            (GetNetReceiver() == 0 ? toAll : other)++;
        }
        return toAll == 2;
    });
    Check(toAll == 2 && other == 0, "both messages to all, and none meant for a joiner");
    Within(3000, [&] { return TakeLeftNetPlayer() != 0 && --joined == 0; });
    LeaveNetSession();
}

void JoinThree(const char* name) {
    ListUntilFound();
    JoinNetSession(1, name);
    Check(IsNetSessionOpen() == 1, "joined");
    // Wait until the other joiner is in the table too.
    std::int32_t otherNumber = 0;
    Check(Within(10000,
                 [&] {
                     ListNetPlayers();
                     for (std::int32_t i = 1; i <= GetResultCount(); ++i) {
                         if (GetResultValueC(i) == 0 && GetResultValueD(i) == 0) otherNumber = GetResultValueA(i);
                     }
                     return otherNumber != 0;
                 }),
          "the other joiner is listed");
    SendNetInteger(otherNumber, 100);
    CreateBlock(1, 8);
    SendNetBlock(0, 1, 1);
    int mine = 0, all = 0, wrong = 0;
    Within(5000, [&] {
        TakeNetMessage();
        if (HasNetMessage()) {
            if (GetNetMessageKind() == 1 && GetNetInteger() == 100 && GetNetSender() == otherNumber && GetNetReceiver() != 0) {
                ++mine;
            } else if (GetNetMessageKind() == 4 && GetNetReceiver() == 0 && GetNetSender() == otherNumber) {
                ++all;
            } else {
                ++wrong;
            }
        }
        return mine == 1 && all == 1;
    });
    Check(mine == 1 && all == 1 && wrong == 0, "the message to me and the one to all, from the other joiner");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    LeaveNetSession();
}

// Under loss on purpose (QUILLON_NET_LOSS in both processes): 1000 numbered guaranteed blocks
// must all arrive, once, in order; unguaranteed integers at most once and intact.
void LossHost() {
    HostNetSession("game", "host", 4);
    Ready();
    Check(Within(15000, [] { return TakeJoinedNetPlayer() != 0; }), "a player joined");
    int next = 0, integers = 0, broken = 0;
    std::vector<int> seen(200, 0);
    Within(30000, [&] {
        TakeNetMessage();
        if (!HasNetMessage()) return false;
        if (GetNetMessageKind() == 4) {
            NetMessageToBlock(1);
            std::int32_t number = static_cast<std::int32_t>(PeekBlockDword(1, 0));
            if (number != next || GetBlockSize(1) != 64) ++broken;
            next = number + 1;
        } else if (GetNetMessageKind() == 1) {
            int value = GetNetInteger();
            if (value < 1000 || value >= 1200) {
                ++broken;
            } else {
                ++seen[static_cast<std::size_t>(value - 1000)];
                ++integers;
            }
        }
        return next == 1000;
    });
    Check(next == 1000 && broken == 0, "1000 blocks in order, once each (" + std::to_string(next) + ")");
    int twice = 0;
    for (int n : seen) twice += n > 1;
    Check(twice == 0 && integers <= 200, "integers at most once (" + std::to_string(integers) + " of 200 came)");
    LeaveNetSession();
}

void LossJoin() {
    ListUntilFound();
    JoinNetSession(1, "sender");
    Check(IsNetSessionOpen() == 1, "joined");
    std::int32_t host = HostPlayer();
    CreateBlock(1, 64);
    for (std::uint32_t n = 0; n < 1000; ++n) {
        PokeBlockDword(1, 0, n);
        SendNetBlock(host, 1, 1);
        if (n < 200) SendNetInteger(host, static_cast<std::int32_t>(1000 + n));
    }
    // Staying until the host has them all: it leaves first, and this machine takes over.
    Within(30000, [] { return IsNetSessionOpen() == 0 || BecameNetHost() == 1; });
    LeaveNetSession();
}

// Under heavier loss (a quarter): 600 guaranteed blocks of up to 20,000 bytes, sent at once,
// come all and in order: a long run of losses on one fragment must not read as a lost host.
constexpr int kLargeBlocks = 600;
std::int32_t LargeBlockSize(std::int32_t n) { return 4 + (n * 7919) % 19997; }

void HeavyLossHost() {
    HostNetSession("game", "host", 4);
    Ready();
    Check(Within(30000, [] { return TakeJoinedNetPlayer() != 0; }), "a player joined");
    std::int32_t next = 0;
    int broken = 0;
    Within(60000, [&] {
        for (TakeNetMessage(); HasNetMessage(); TakeNetMessage()) {
            if (GetNetMessageKind() != 4) continue;
            NetMessageToBlock(1);
            auto number = static_cast<std::int32_t>(PeekBlockDword(1, 0));
            if (number != next || GetBlockSize(1) != LargeBlockSize(number)) ++broken;
            next = number + 1;
        }
        return next == kLargeBlocks;
    });
    Check(next == kLargeBlocks && broken == 0, "600 large blocks in order (" + std::to_string(next) + ")");
    LeaveNetSession();
}

void HeavyLossJoin() {
    ListUntilFound();
    JoinNetSession(1, "sender");
    Check(IsNetSessionOpen() == 1, "joined");
    std::int32_t host = HostPlayer();
    for (std::int32_t n = 0; n < kLargeBlocks; ++n) {
        FreeBlock(1);
        CreateBlock(1, LargeBlockSize(n));
        PokeBlockDword(1, 0, static_cast<std::uint32_t>(n));
        SendNetBlock(host, 1, 1);
    }
    // Staying until the host has them all: it leaves first, and this machine takes over.
    Within(60000, [] { return IsNetSessionOpen() == 0 || BecameNetHost() == 1; });
    LeaveNetSession();
}

// Host migration: the host writes its process number where it is told and waits to be killed.
void MigrationHost(const std::string& pidFile) {
    HostNetSession("game", "host", 4, 1);
    Touch(pidFile, std::to_string(getpid()) + "\n");
    int joined = 0;
    Within(30000, [&] {
        if (TakeJoinedNetPlayer() == 0) return false;
        if (++joined == 1) Touch(pidFile + ".one", "1\n");  // the first has the lower id
        return joined == 2;
    });
    Touch(pidFile + ".joined", "2\n");
    std::printf("two joined\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

// A client of the migrating session: sees the host go, takes over or comes back, and talks. The
// one that takes over touches the file once the other is back, for a late joiner to come then.
void MigrationJoin(const std::string& arguments) {
    std::string name = arguments.substr(0, arguments.find(' '));
    std::string tookFile = arguments.find(' ') == std::string::npos ? "" : arguments.substr(arguments.find(' ') + 1);
    ListUntilFound();
    JoinNetSession(1, name.c_str());
    Check(IsNetSessionOpen() == 1, "joined");
    std::int32_t hostNumber = HostPlayer();
    std::int32_t left = 0;
    Check(Within(20000, [&] { return (left = TakeLeftNetPlayer()) != 0; }) && left == hostNumber, "the host went");
    int became = 0;
    Within(3000, [&] {
        became += BecameNetHost();
        return false;
    });
    std::printf("became-host %d\n", became);
    std::fflush(stdout);
    Check(IsNetSessionOpen() == 1, "the session goes on");
    if (became == 1) {
        Check(Await(1, 15) && GetNetInteger() == 77, "a message from the other client");
        if (!tookFile.empty()) Touch(tookFile, "took\n");
        int late = 0;
        Check(Within(20000, [&] { return (late = TakeJoinedNetPlayer()) != 0; }), "a late joiner");
        std::this_thread::sleep_for(std::chrono::seconds(2));
    } else {
        std::int32_t newHost = 0;
        Within(10000, [&] { return (newHost = HostPlayer()) != 0; });
        Check(newHost != 0, "the new host is listed");
        SendNetInteger(newHost, 77);
        std::this_thread::sleep_for(std::chrono::seconds(4));
    }
    LeaveNetSession();
}

// A client-and-server session (kind 2): when its host is killed, the session is lost.
void ClientServerHost(const std::string& pidFile) {
    HostNetSession("game", "host", 4, 2);
    Touch(pidFile, std::to_string(getpid()) + "\n");
    int joined = 0;
    Within(30000, [&] { return TakeJoinedNetPlayer() != 0 && ++joined == 2; });
    Touch(pidFile + ".joined", "2\n");
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

void ClientServerJoin(const char* name) {
    ListUntilFound();
    JoinNetSession(1, name);
    Check(IsNetSessionOpen() == 1, "joined");
    int lost = 0;
    Within(20000, [&] { return (lost = WasNetSessionLost()) == 1; });
    std::printf("lost %d open %d\n", lost, IsNetSessionOpen());
    std::fflush(stdout);
    Check(lost == 1 && IsNetSessionOpen() == 0, "the session ended with its host");
}

void MigrationLate() {
    // The new host answers once it has taken over: asked again for a while.
    Check(Within(15000,
                 [] {
                     ListNetSessions();
                     return GetResultCount() == 1;
                 }),
          "the session is found again");
    JoinNetSession(1, "late");
    Check(IsNetSessionOpen() == 1, "joined the new host");
    ListNetPlayers();
    for (std::int32_t i = 1; i <= GetResultCount(); ++i) {
        if (GetResultValueC(i) == 1) std::printf("late id %d\n", GetResultValueB(i));
    }
    std::fflush(stdout);
    LeaveNetSession();
}

// Resources in their block forms, the same on both machines: an 8 x 8 picture (32 bits), a
// short 16-bit mono sound and one triangle.
void PictureBlock(std::int32_t block) {
    CreateBlock(block, 12 + 8 * 8 * 4);
    PokeBlockDword(block, 0, 8);
    PokeBlockDword(block, 4, 8);
    PokeBlockDword(block, 8, 32);
    for (int i = 0; i < 64; ++i) PokeBlockDword(block, 12 + i * 4, 0xFF000000u | static_cast<std::uint32_t>(i * 0x030507));
}

void SoundBlock(std::int32_t block) {
    const std::uint32_t format[7] = {1, 1, 22050, 44100, 2, 16, 0};
    CreateBlock(block, 28 + 1000);
    for (int i = 0; i < 7; ++i) PokeBlockDword(block, i * 4, format[i]);
    for (int i = 0; i < 1000; ++i) PokeBlockByte(block, 28 + i, (i * 7) & 255);
}

void TriangleBlock(std::int32_t block) {
    const float corners[9] = {0, 1, 0, 1, -1, 0, -1, -1, 0};
    CreateBlock(block, 12 + 36);
    PokeBlockDword(block, 0, 2);  // position only
    PokeBlockDword(block, 4, 12);
    PokeBlockDword(block, 8, 3);
    for (int i = 0; i < 9; ++i) PokeBlockFloat(block, 12 + i * 4, corners[i]);
}

bool SameBlocks(std::int32_t a, std::int32_t b) {
    if (!BlockExists(a) || !BlockExists(b) || GetBlockSize(a) != GetBlockSize(b)) return false;
    for (std::int32_t i = 0; i < GetBlockSize(a); ++i) {
        if (PeekBlockByte(a, i) != PeekBlockByte(b, i)) return false;
    }
    return true;
}

void ResourceHost() {
    HostNetSession("game", "host", 4);
    Ready();
    Check(Within(15000, [] { return TakeJoinedNetPlayer() != 0; }), "a player joined");
    PictureBlock(10);
    SoundBlock(12);
    TriangleBlock(13);
    Check(Await(5) , "an image");
    NetMessageToImage(1);
    ImageToBlock(20, 1);
    Check(SameBlocks(20, 10), "the image, exact");
    Check(Await(6), "a bitmap");
    MakeBitmap(1, 8, 8);
    NetMessageToBitmap(1);
    BitmapToBlock(21, 1);
    Check(SameBlocks(21, 10), "the bitmap, exact");
    Check(Await(7), "a sound");
    NetMessageToSound(1);
    SoundToBlock(22, 1);
    Check(SameBlocks(22, 12), "the sound, exact");
    Check(Await(8), "a mesh");
    NetMessageToMesh(1);
    MeshToBlock(23, 1);
    Check(SameBlocks(23, 13), "the mesh, the triangle list sent");
    LeaveNetSession();
}

void ResourceJoin() {
    ListUntilFound();
    JoinNetSession(1, "sender");
    Check(IsNetSessionOpen() == 1, "joined");
    std::int32_t host = HostPlayer();
    PictureBlock(10);
    BlockToImage(1, 10);
    SendNetImage(host, 1, 1);
    MakeBitmap(1, 8, 8);
    BlockToBitmap(1, 10);
    SendNetBitmap(host, 1, 1);
    SoundBlock(12);
    BlockToSound(1, 12);
    SendNetSound(host, 1, 1);
    TriangleBlock(13);
    BlockToMesh(1, 13);
    MakeObjectCube(1, 1);  // a mesh goes only under the number of an object
    SendNetMesh(host, 1, 1);
    Within(10000, [] { return IsNetSessionOpen() == 0; });
    LeaveNetSession();
}

}  // namespace

void GameMain() {
    char* line = GetCommandLineText();
    std::string command = line ? line : "";
    std::free(line);
    std::string role = command.substr(0, command.find(' '));
    std::string name = command.find(' ') == std::string::npos ? "player" : command.substr(command.find(' ') + 1);
    if (role == "host-pair") HostPair();
    else if (role == "join-pair") JoinPair();
    else if (role == "join-or-host") JoinOrHost(name);
    else if (role == "host-three") HostThree();
    else if (role == "join-three") JoinThree(name.c_str());
    else if (role == "loss-host") LossHost();
    else if (role == "mig-host") MigrationHost(name);
    else if (role == "res-host") ResourceHost();
    else if (role == "res-join") ResourceJoin();
    else if (role == "mig-join") MigrationJoin(name);
    else if (role == "mig-late") MigrationLate();
    else if (role == "k2-host") ClientServerHost(name);
    else if (role == "k2-join") ClientServerJoin(name.c_str());
    else if (role == "loss-join") LossJoin();
    else if (role == "heavyloss-host") HeavyLossHost();
    else if (role == "heavyloss-join") HeavyLossJoin();
    else Check(false, "a known role: " + role);
    std::printf("done %d\n", failures);
    std::fflush(stdout);
    ShutdownEngine();  // everything the roles made is freed before the exit code is given
    std::exit(failures);
}
