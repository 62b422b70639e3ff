// Hostile clients on plain ENet against a real host: one that never says hello, one that sends
// garbage, one that lies about sizes and sends more than a message may be (down to a fragment
// claiming 1 GiB, written as ENet's own datagram), and one that
// floods guaranteed messages while the host's game takes nothing. Each is dropped or ignored,
// the host's memory stays within its caps, and an honest client carries on.
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/net_machine.h"

namespace {

using namespace quillon::platform::net;

// A raw client: connected or not, and whether the host has closed it.
struct RawClient {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false, closed = false;
    std::vector<std::vector<std::uint8_t>> received;

    RawClient(std::uint32_t address, std::uint16_t port) {
        host = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress where{address, port};
        peer = enet_host_connect(host, &where, 2, 0);
        Pump(1000, [&] { return connected; });
    }
    ~RawClient() {
        if (peer && !closed) enet_peer_reset(peer);
        enet_host_destroy(host);
    }
    template <typename Done>
    void Pump(int milliseconds, Done done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        ENetEvent event;
        while (std::chrono::steady_clock::now() < end && !done()) {
            if (enet_host_service(host, &event, 5) <= 0) continue;
            if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) closed = true;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                received.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
                enet_packet_destroy(event.packet);
            }
        }
    }
    void Send(const std::vector<std::uint8_t>& bytes, bool reliable = true) {
        enet_peer_send(peer, reliable ? 0 : 1,
                       enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
        enet_host_flush(host);
    }
    void Hello(const Guid& application, const char* name) {
        Send(EncodeEnvelope({Kind::kHello, 0, 0, EncodeHello({application, {}, 0, name, {}})}));
        Pump(1000, [&] { return !received.empty(); });
    }
};

// A message in fragments written as ENet's own datagrams on the client's connection, so that
// the fragments may claim whatever total length they like. Each fragment's reliable sequence
// number follows the ones ENet itself has used on channel 0; `sent` counts the ones sent here.
void SendRawFragments(RawClient& c, const std::vector<std::uint8_t>& data, std::uint32_t claimedTotal,
                      std::uint32_t fragmentCount, std::uint16_t& sent) {
    auto put16 = [](std::vector<std::uint8_t>& b, std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
    };
    auto put32 = [&](std::vector<std::uint8_t>& b, std::uint32_t v) {
        put16(b, static_cast<std::uint16_t>(v >> 16));
        put16(b, static_cast<std::uint16_t>(v));
    };
    constexpr std::size_t kPiece = 1200;
    auto start = static_cast<std::uint16_t>(c.peer->channels[0].outgoingReliableSequenceNumber + 1 + sent);
    std::uint32_t pieces = static_cast<std::uint32_t>((data.size() + kPiece - 1) / kPiece);
    for (std::uint32_t i = 0; i < pieces; ++i) {
        std::size_t offset = i * kPiece, length = std::min(kPiece, data.size() - offset);
        std::vector<std::uint8_t> d;
        put16(d, static_cast<std::uint16_t>(c.peer->outgoingPeerID | (c.peer->outgoingSessionID << ENET_PROTOCOL_HEADER_SESSION_SHIFT)));
        d.push_back(static_cast<std::uint8_t>(static_cast<int>(ENET_PROTOCOL_COMMAND_SEND_FRAGMENT) |
                                              static_cast<int>(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE)));
        d.push_back(0);  // channel
        put16(d, static_cast<std::uint16_t>(start + i));
        put16(d, start);
        put16(d, static_cast<std::uint16_t>(length));
        put32(d, fragmentCount);
        put32(d, i);
        put32(d, claimedTotal);
        put32(d, static_cast<std::uint32_t>(offset));
        d.insert(d.end(), data.begin() + static_cast<std::ptrdiff_t>(offset), data.begin() + static_cast<std::ptrdiff_t>(offset + length));
        ENetBuffer buffer{d.data(), d.size()};
        enet_socket_send(c.host->socket, &c.peer->address, &buffer, 1);
        ++sent;
    }
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A host on a discovery port of this process's own, found again over the loopback as a
// joiner would find it.
struct FoundHost {
    std::unique_ptr<NetMachine> machine;
    SessionSettings settings;
    SessionReply reply;
};

FoundHost HostOnTheLoopback(int portBase, std::uint8_t application, std::uint8_t session, std::uint32_t maximum) {
    FoundHost found;
    std::string port = std::to_string(portBase + getpid() % 10000);
    setenv("QUILLON_NET_DISCOVERY_PORT", port.c_str(), 1);
    found.settings.application = {application, static_cast<std::uint8_t>(getpid())};
    found.settings.session = {session};
    found.settings.maximum = maximum;
    found.machine = NetMachine::Host(found.settings, "host");
    std::vector<SessionReply> replies;
    if (found.machine) replies = FindSessions(found.settings.application, "127.0.0.1", 500);
    unsetenv("QUILLON_NET_DISCOVERY_PORT");
    if (replies.size() == 1) found.reply = replies[0];
    return found;
}

TEST(HostileClients, AreDroppedOrIgnoredWithinTheCapsAndAnHonestClientCarriesOn) {
    ASSERT_EQ(enet_initialize(), 0);
    FoundHost found = HostOnTheLoopback(25000, 0xEE, 2, 8);
    std::unique_ptr<NetMachine>& host = found.machine;
    const SessionSettings& settings = found.settings;
    ASSERT_TRUE(host);
    ASSERT_NE(found.reply.port, 0);
    std::uint32_t address = found.reply.address;
    std::uint16_t enetPort = found.reply.port;

    RawClient honest(address, enetPort);
    honest.Hello(settings.application, "honest");
    ASSERT_FALSE(honest.received.empty());
    std::uint32_t honestId;
    std::memcpy(&honestId, &honest.received[0][20], 4);

    long before = PeakKilobytes();
    // Waits on another client while the honest one keeps answering its host.
    auto wait = [&](RawClient& other, int milliseconds, auto done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end && !done()) {
            other.Pump(20, done);
            honest.Pump(2, [] { return false; });
        }
    };

    // Garbage before any hello: dropped at once.
    RawClient garbage(address, enetPort);
    garbage.Send({1, 2, 3, 4, 5});
    wait(garbage, 1500, [&] { return garbage.closed; });
    EXPECT_TRUE(garbage.closed) << "garbage";

    // A welcome admitted client that lies about sizes and senders: nothing reaches the game.
    RawClient liar(address, enetPort);
    liar.Hello(settings.application, "liar");
    std::uint32_t liarId;
    std::memcpy(&liarId, &liar.received[0][20], 4);
    std::vector<std::uint8_t> lying = EncodeEnvelope({Kind::kGameMessage, liarId, 0, EncodeNetMessage({kTypeInteger, {1, 2, 3, 4}})});
    lying[16] = 200;  // a body size the bytes do not have
    liar.Send(lying);
    liar.Send(EncodeEnvelope({Kind::kGameMessage, liarId, 0, {4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}}));  // a block of 2 GiB
    liar.Send(EncodeEnvelope({Kind::kGameMessage, honestId, 0, EncodeNetMessage({kTypeInteger, {9, 0, 0, 0}})}));  // another's id
    // More than a message may be: ENet itself refuses it.
    liar.Send(std::vector<std::uint8_t>(3u << 20, 7));
    wait(liar, 500, [] { return false; });
    Delivered got;
    EXPECT_FALSE(host->Take(&got)) << "nothing of the liar's reached the game";
    SessionCounters counters = host->Counters();
    EXPECT_GE(counters.malformed, 2u);
    EXPECT_GE(counters.spoofed, 1u);

    // Fragments written by hand, on a client of their own: first an honest 3000-byte message,
    // which shows that the host reads them, then the first fragment of one that claims to be
    // 1 GiB long, which ENet refuses before it sets any memory aside: the host's largest
    // message is 1 MiB.
    RawClient claimer(address, enetPort);
    claimer.Hello(settings.application, "claimer");
    std::uint32_t claimerId;
    std::memcpy(&claimerId, &claimer.received[0][20], 4);
    std::uint16_t rawSent = 0;
    std::vector<std::uint8_t> honestBlock =
        EncodeEnvelope({Kind::kGameMessage, claimerId, 1, EncodeNetMessage({kTypeBlock, std::vector<std::uint8_t>(2972, 3)})});
    SendRawFragments(claimer, honestBlock, static_cast<std::uint32_t>(honestBlock.size()), 3, rawSent);
    bool fragmentsRead = false;
    wait(claimer, 2000, [&] { return fragmentsRead = fragmentsRead || (host->Take(&got) && got.message.payload.size() == 2972); });
    EXPECT_TRUE(fragmentsRead) << "hand-written fragments reach the host";
    SendRawFragments(claimer, std::vector<std::uint8_t>(1200, 9), 1u << 30, ((1u << 30) + 1199) / 1200, rawSent);
    wait(claimer, 500, [] { return false; });
    EXPECT_FALSE(host->Take(&got)) << "the 1 GiB claim came to nothing";

    // A flood of guaranteed messages while the game takes nothing: the queue fills to its cap,
    // then the flooding peer is disconnected.
    RawClient flood(address, enetPort);
    flood.Hello(settings.application, "flood");
    std::uint32_t floodId;
    std::memcpy(&floodId, &flood.received[0][20], 4);
    NetMessage big{kTypeBlock, std::vector<std::uint8_t>(512 * 1024, 1)};
    std::vector<std::uint8_t> bytes = EncodeEnvelope({Kind::kGameMessage, floodId, 1, EncodeNetMessage(big)});
    for (int i = 0; i < 200 && !flood.closed; ++i) {
        flood.Send(bytes);
        wait(flood, 20, [] { return false; });
    }
    wait(flood, 5000, [&] { return flood.closed; });
    EXPECT_TRUE(flood.closed) << "the flood was disconnected";
    long grown = PeakKilobytes() - before;
    RecordProperty("peak_growth_kib", static_cast<int>(grown));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (Under AddressSanitizer freed memory is held back on purpose, and ThreadSanitizer keeps
    // shadow memory beside every byte: the peak says nothing there.)
    EXPECT_LT(grown, static_cast<long>((kMaximumWaitingBytes >> 10) + (64 << 10))) << "peak grew by " << grown << " KiB";
#endif

    // A client that never says hello is dropped once its time is up.
    RawClient silent(address, enetPort);
    wait(silent, 7000, [&] { return silent.closed; });
    EXPECT_TRUE(silent.closed) << "no hello";

    // The honest client still talks.
    while (host->Take(&got)) {
    }
    honest.Send(EncodeEnvelope({Kind::kGameMessage, honestId, 1, EncodeNetMessage({kTypeInteger, {42, 0, 0, 0}})}));
    bool arrived = false;
    for (int i = 0; i < 200 && !arrived; ++i) {
        honest.Pump(5, [] { return false; });
        arrived = host->Take(&got) && got.sender == honestId;
    }
    EXPECT_TRUE(arrived);
    EXPECT_FALSE(honest.closed);
}

// A member that takes in nothing while the host's game broadcasts big guaranteed messages: the
// host holds no more than its cap for it and cuts it off, and the member that keeps up gets
// every message.
TEST(HostileClients, AMemberThatCannotKeepUpIsCutOffAndTheOthersGetEverything) {
    ASSERT_EQ(enet_initialize(), 0);
    FoundHost found = HostOnTheLoopback(35000, 0xED, 3, 4);
    std::unique_ptr<NetMachine>& host = found.machine;
    const SessionSettings& settings = found.settings;
    ASSERT_TRUE(host);
    ASSERT_NE(found.reply.port, 0);

    RawClient keeping(found.reply.address, found.reply.port);
    keeping.Hello(settings.application, "keeping");
    RawClient stalled(found.reply.address, found.reply.port);
    stalled.Hello(settings.application, "stalled");
    ASSERT_FALSE(stalled.received.empty());
    std::uint32_t stalledId;
    std::memcpy(&stalledId, &stalled.received[0][20], 4);
    keeping.Pump(500, [] { return false; });
    keeping.received.clear();

    // From here on the stalled member acknowledges nothing. Sixteen megabytes go out, a
    // megabyte at a time; each reaches the member that keeps up before the next is sent.
    NetMessage big{kTypeBlock, std::vector<std::uint8_t>(kLargestPayload, 5)};
    auto gameMessages = [&] {
        std::size_t count = 0;
        for (const auto& bytes : keeping.received) count += bytes.size() > kLargestPayload;
        return count;
    };
    bool cutOff = false;
    int sentBeforeCut = 0;
    for (std::size_t i = 1; i <= 16; ++i) {
        ASSERT_TRUE(host->SendGame(1, 0, big, true));
        keeping.Pump(10000, [&] { return gameMessages() >= i; });
        NoticeEvent notice{Notice::kPlayerJoined, 0};
        while (host->TakeNotice(&notice)) {
            if (notice.what == Notice::kPlayerLeft && notice.id == stalledId && !cutOff) {
                cutOff = true;
                sentBeforeCut = static_cast<int>(i);
            }
        }
    }
    EXPECT_EQ(gameMessages(), 16u) << "the member that keeps up got every message";
    EXPECT_TRUE(cutOff) << "the stalled member was cut off";
    // The cap holds eight of these messages, so the ninth finds the member behind.
    EXPECT_LE(sentBeforeCut, 9);
    EXPECT_FALSE(keeping.closed);
}

// While a machine joins, only the host it connects to is heard: another peer that reaches its
// listening port with a welcome of its own does not make it join a session.
TEST(HostileClients, AJoiningMachineHearsOnlyTheHostItJoins) {
    ASSERT_EQ(enet_initialize(), 0);
    ENetAddress bind{0, 0};
    enet_address_set_host(&bind, "127.0.0.1");
    ENetHost* silentHost = enet_host_create(&bind, 4, 2, 0, 0);  // takes the connection, never welcomes
    ASSERT_NE(silentHost, nullptr);
    ENetAddress bound{};
    enet_socket_get_address(silentHost->socket, &bound);
    SessionReply reply{{0xEC, static_cast<std::uint8_t>(getpid())}, 0, {4}, 1, 4, 1, bound.port, "game", bind.host};
    std::unique_ptr<NetMachine> joined;
    std::thread joining([&] { joined = NetMachine::Join(reply, "me", 3000); });

    // The joiner's listening port, from its connection to the silent host.
    ENetAddress joiner{};
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    ENetEvent event;
    while (joiner.port == 0 && std::chrono::steady_clock::now() < end) {
        if (enet_host_service(silentHost, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) joiner = event.peer->address;
    }
    ASSERT_NE(joiner.port, 0);
    RawClient intruder(joiner.host, joiner.port);
    ASSERT_TRUE(intruder.connected);
    std::vector<PlayerEntry> players = {{1, true, false, 0, 5000, "intruder"}, {2, false, true, 0, 5001, "me"}};
    intruder.Send(EncodeEnvelope({Kind::kWelcome, 0, 2, EncodeWelcome({2, reply.session, 4, 1, players})}));
    while (std::chrono::steady_clock::now() < end + std::chrono::seconds(1)) {
        enet_host_service(silentHost, &event, 5);
        intruder.Pump(5, [] { return false; });
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        event.type = ENET_EVENT_TYPE_NONE;
    }
    joining.join();
    EXPECT_EQ(joined, nullptr) << "the intruder's welcome was taken for the host's";
    enet_host_destroy(silentHost);
}

}  // namespace
