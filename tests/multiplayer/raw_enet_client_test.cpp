// A client written from docs/net-protocol.md alone, on plain ENet: it says hello to a real
// host, reads its welcome, and reads the text "hi" and the float 2.5 byte for byte.
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/net/net_machine.h"
#include "support/hex_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lowest byte goes first whatever the machine's own byte order, so 11 becomes 0B 00 00 00.
void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Magic, version 1.0, kind, flags, sender, receiver, body size, body.
Bytes Envelope(std::uint8_t kind, std::uint32_t sender, std::uint32_t receiver, const Bytes& body) {
    // Eight single bytes and three 32-bit fields make a 20-byte header, which is why the test
    // reads bodies from offset 20.
    Bytes b = {'Q', 'N', 'E', 'T', 1, 0, kind, 0};
    Put32(b, sender);
    Put32(b, receiver);
    Put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

using quillon::testing::Hex;

TEST(RawEnetClient, ReadsTheHostsTextAndFloatAsTheProtocolSays) {
    namespace net = quillon::platform::net;
    net::SessionSettings settings;
    // The process id's low byte helps keep sessions of test processes running at the same time out
    // of the search below.
    settings.application = {0xAB, static_cast<std::uint8_t>(getpid())};
    settings.session = {1};
    settings.name = "game";
    // The host's ENet port comes from its discovery reply, on a port of this test's own.
    std::string port = std::to_string(20000 + getpid() % 10000);
    // Set before the host starts and kept until the search returns, so both run with the same port
    // in the environment.
    setenv("QUILLON_NET_DISCOVERY_PORT", port.c_str(), 1);
    std::unique_ptr<net::NetMachine> host = net::NetMachine::Host(settings, "host");
    ASSERT_TRUE(host);
    std::vector<net::SessionReply> found = net::FindSessions(settings.application, "127.0.0.1", 500);
    unsetenv("QUILLON_NET_DISCOVERY_PORT");
    ASSERT_EQ(found.size(), 1u);

    ASSERT_EQ(enet_initialize(), 0);
    ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
    ASSERT_NE(client, nullptr);
    ENetAddress address{found[0].address, found[0].port};
    ENetPeer* peer = enet_host_connect(client, &address, 2, 0);
    // This only starts the handshake; it completes while pump services the client.
    ASSERT_NE(peer, nullptr);
    std::vector<Bytes> received;
    bool connected = false;
    // Always runs for its full time. ENet sends, receives and acknowledges for this client only
    // while it is serviced, so each step below needs a pump after it.
    auto pump = [&](int milliseconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        ENetEvent event;
        while (std::chrono::steady_clock::now() < end) {
            if (enet_host_service(client, &event, 5) <= 0) continue;
            if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                // Copied out first, because destroying the packet frees its data.
                received.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
                enet_packet_destroy(event.packet);
            }
        }
    };
    pump(500);
    ASSERT_TRUE(connected);
    // Hello: application, session (zero: any), listening port, name.
    Bytes hello(settings.application.begin(), settings.application.end());
    // Zeros after the application id also fill the session id. With port 0, the name length 3 as
    // two bytes and the name, the hello is 32 + 2 + 2 + 3 = 39 bytes.
    hello.resize(32, 0);
    hello.push_back(0);
    hello.push_back(0);
    hello.push_back(3);
    hello.push_back(0);
    hello.insert(hello.end(), {'R', 'a', 'w'});
    // Sender and receiver are 0 because the host has not yet given this client an id.
    Bytes bytes = Envelope(2, 0, 0, hello);
    enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    pump(500);
    ASSERT_FALSE(received.empty());
    const Bytes& welcome = received.front();
    ASSERT_GE(welcome.size(), 24u);
    EXPECT_EQ(welcome[6], 3) << "kind 3, welcome";
    std::uint32_t me;
    // The welcome's body opens with the joiner's id; the host itself is player 1.
    std::memcpy(&me, &welcome[20], 4);
    EXPECT_EQ(me, 2u);
    // Leaves only the two game messages to be counted below.
    received.clear();

    float value = 2.5f;
    host->SendGame(1, me, {3, {'h', 'i', 0}}, true);
    net::NetMessage number{2, Bytes(4)};
    std::memcpy(number.payload.data(), &value, 4);
    host->SendGame(1, me, number, true);
    pump(500);
    ASSERT_EQ(received.size(), 2u);
    // Type, payload length, payload: 4 + 4 + 3 = 11 bytes, the 0B in the header checked below.
    EXPECT_EQ(Bytes(received[0].begin() + 20, received[0].end()), Hex("03000000 03000000 686900"));
    // 2.5 is 0x40200000 as a 32-bit float, so lowest byte first it reads 00 00 20 40.
    EXPECT_EQ(Bytes(received[1].begin() + 20, received[1].end()), Hex("02000000 04000000 00002040"));
    EXPECT_EQ(Bytes(received[0].begin(), received[0].begin() + 20), Hex("514E4554 01 00 01 00 01000000 02000000 0B000000"));
    enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(client);
}

}  // namespace
