// The session logic without sockets: a host and clients joined through an in-memory star,
// their messages routed by player, and peers that lie about who they are or what they send.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/net/net_session.h"

namespace {

using namespace quillon::platform::net;

constexpr Guid kApplication = {1, 2, 3, 4};

// A host and its clients. Connection k on the host is client k; each client's host connection
// is 1.
struct Star {
    Session host;
    std::map<Connection, Session> clients;
    std::uint64_t now = 0;

    explicit Star(std::uint32_t kind = 1, std::uint32_t maximum = 4) {
        SessionSettings s;
        s.application = kApplication;
        s.session = {9, 9};
        s.name = "game";
        s.maximum = maximum;
        s.kind = kind;
        host.Host(s, "host", 5000);
    }
    Session& Join(Connection c, const std::string& name) {
        Session& client = clients[c];
        host.Connected(c, 0x0100007F, now);
        client.Join(1, kApplication, {}, name, static_cast<std::uint16_t>(5000 + c));
        Pump();
        return client;
    }
    // Moves every outbox along the star until nothing is left to send.
    void Pump() {
        for (bool moved = true; moved;) {
            moved = false;
            std::vector<Outgoing> out;
            out.swap(host.outbox);
            for (Outgoing& o : out) {
                moved = true;
                if (clients.count(o.to)) clients[o.to].Received(1, o.bytes.data(), o.bytes.size(), o.reliable, now);
            }
            for (auto& [c, client] : clients) {
                std::vector<Outgoing> sent;
                sent.swap(client.outbox);
                for (Outgoing& o : sent) {
                    moved = true;
                    host.Received(c, o.bytes.data(), o.bytes.size(), o.reliable, now);
                }
            }
        }
    }
};

NetMessage Integer(std::int32_t value) {
    NetMessage m{kTypeInteger, std::vector<std::uint8_t>(4)};
    std::memcpy(m.payload.data(), &value, 4);
    return m;
}

std::int32_t IntegerOf(const Delivered& d) {
    std::int32_t v = 0;
    std::memcpy(&v, d.message.payload.data(), 4);
    return v;
}

TEST(NetSession, JoinersGetGrowingIdsAndTheTableOfTheSession) {
    Star star;
    Session& a = star.Join(2, "Ann");
    Session& b = star.Join(3, "Bob");
    EXPECT_EQ(a.role(), Session::Role::kClient);
    EXPECT_EQ(a.localPlayer(), 2u);
    EXPECT_EQ(b.localPlayer(), 3u);
    EXPECT_EQ(b.players().size(), 3u);
    EXPECT_TRUE(b.players().at(1).host);
    EXPECT_EQ(a.players().size(), 3u) << "Ann heard of Bob";
    ASSERT_GE(star.host.notices.size(), 2u);
    EXPECT_EQ(star.host.notices[0].what, Notice::kPlayerJoined);
    EXPECT_EQ(star.host.notices[1].id, 3u);
    // Bob leaves: Ann and the host hear of it, and his id is never issued again.
    star.host.Disconnected(3);
    star.clients.erase(3);
    star.Pump();
    EXPECT_EQ(a.players().count(3), 0u);
    EXPECT_EQ(star.Join(4, "Cid").localPlayer(), 4u);
}

TEST(NetSession, AMessageToOnePlayerReachesOnlyItAndPlayerZeroAllButTheSender) {
    Star star;
    Session& a = star.Join(2, "Ann");
    Session& b = star.Join(3, "Bob");
    ASSERT_TRUE(a.SendGame(2, 3, Integer(7), true));
    star.Pump();
    Delivered got;
    ASSERT_TRUE(b.TakeDelivered(&got));
    EXPECT_EQ(got.sender, 2u);
    EXPECT_EQ(got.receiver, 3u);
    EXPECT_EQ(IntegerOf(got), 7);
    EXPECT_FALSE(star.host.TakeDelivered(&got));
    EXPECT_FALSE(a.TakeDelivered(&got));

    ASSERT_TRUE(a.SendGame(2, 0, Integer(8), false));
    star.Pump();
    ASSERT_TRUE(b.TakeDelivered(&got));
    EXPECT_EQ(IntegerOf(got), 8);
    ASSERT_TRUE(star.host.TakeDelivered(&got));
    EXPECT_EQ(got.sender, 2u);
    EXPECT_FALSE(a.TakeDelivered(&got)) << "not back to the sender";
    // A second player of Ann's machine gets Ann's message to all, delivered there.
    a.AddLocalPlayer("Ann two");
    star.Pump();
    ASSERT_EQ(a.players().size(), 4u);
    std::uint32_t second = 0;
    for (const auto& [id, p] : a.players()) {
        if (p.connection == 0 && id != 2) second = id;
    }
    ASSERT_NE(second, 0u);
    EXPECT_TRUE(a.IsLocal(second));
    a.SendGame(2, 0, Integer(9), true);
    star.Pump();
    ASSERT_TRUE(a.TakeDelivered(&got));
    EXPECT_EQ(IntegerOf(got), 9);
    ASSERT_TRUE(b.TakeDelivered(&got));
    EXPECT_FALSE(b.TakeDelivered(&got)) << "once per machine";
}

TEST(NetSession, APeerThatLiesAboutWhoItIsIsNotBelieved) {
    Star star;
    Session& a = star.Join(2, "Ann");
    star.Join(3, "Bob");
    // Ann's machine claims to be Bob.
    std::vector<std::uint8_t> forged = EncodeEnvelope({Kind::kGameMessage, 3, 0, EncodeNetMessage(Integer(1))});
    star.host.Received(2, forged.data(), forged.size(), true, 0);
    EXPECT_EQ(star.host.counters.spoofed, 1u);
    Delivered got;
    EXPECT_FALSE(star.host.TakeDelivered(&got));
    EXPECT_TRUE(star.host.outbox.empty());
    // ... and removes Bob.
    std::vector<std::uint8_t> removal = EncodeEnvelope({Kind::kPlayerRemoved, 2, 0, EncodeId(3)});
    star.host.Received(2, removal.data(), removal.size(), true, 0);
    EXPECT_EQ(star.host.players().count(3), 1u);
    // A client believes table changes from the host only.
    std::vector<std::uint8_t> fake = EncodeEnvelope({Kind::kPlayerRemoved, 3, 0, EncodeId(1)});
    a.Received(1, fake.data(), fake.size(), true, 0);
    EXPECT_EQ(a.players().count(1), 1u);
    a.Received(7, fake.data(), fake.size(), true, 0);  // not even from another connection
    EXPECT_EQ(a.players().count(1), 1u);
}

TEST(NetSession, WithoutAHelloInTimeOrWithGarbageAConnectionIsDropped) {
    Star star;
    star.host.Connected(5, 0, 0);
    star.host.Tick(kHelloDeadlineMs - 1);
    EXPECT_TRUE(star.host.drop.empty());
    star.host.Tick(kHelloDeadlineMs);
    ASSERT_EQ(star.host.drop.size(), 1u);
    EXPECT_EQ(star.host.drop[0], 5u);
    star.host.Connected(6, 0, 0);
    const std::uint8_t garbage[] = {1, 2, 3};
    star.host.Received(6, garbage, sizeof garbage, true, 0);
    EXPECT_EQ(star.host.drop.back(), 6u);
    // Another application, or a game message before the hello.
    star.host.Connected(8, 0, 0);
    std::vector<std::uint8_t> other = EncodeEnvelope({Kind::kHello, 0, 0, EncodeHello({{7}, {}, 1, "x", {}})});
    star.host.Received(8, other.data(), other.size(), true, 0);
    EXPECT_EQ(star.host.drop.back(), 8u);
    EXPECT_EQ(star.host.players().size(), 1u);
    // A connection the transport never announced is not heard, hello or goodbye.
    std::vector<std::uint8_t> hello = EncodeEnvelope({Kind::kHello, 0, 0, EncodeHello({kApplication, {}, 1, "x", {}})});
    star.host.Received(42, hello.data(), hello.size(), true, 0);
    std::vector<std::uint8_t> goodbye = EncodeEnvelope({Kind::kGoodbye, 0, 0, {}});
    star.host.Received(43, goodbye.data(), goodbye.size(), true, 0);
    EXPECT_EQ(star.host.players().size(), 1u);
    EXPECT_TRUE(star.host.outbox.empty() || star.host.outbox.back().to != 42);
    EXPECT_NE(star.host.drop.back(), 43u);
}

TEST(NetSession, AFullSessionRefusesAndSoDoesAFloodOfConnections) {
    Star star(1, 2);
    star.Join(2, "Ann");
    Session& late = star.Join(3, "Bob");
    EXPECT_EQ(late.role(), Session::Role::kNone) << "refused: two players already";
    for (Connection c = 10; c < 30; ++c) star.host.Connected(c, 0, 0);
    EXPECT_GE(star.host.counters.refused, 10u) << "no more than the maximum plus a few wait for a hello";
}

// Silent connections from one address hold two waiting places at most and no player slot: a
// joiner from elsewhere still gets in, and the silent ones go at the hello deadline.
TEST(NetSession, SilentConnectionsFromOneAddressKeepNoJoinerOut) {
    Star star(1, 4);
    constexpr std::uint32_t kSquatter = 0x0900000A;
    for (Connection c = 20; c < 28; ++c) star.host.Connected(c, kSquatter, 0);
    EXPECT_EQ(star.host.counters.refused, 6u);
    Session& ann = star.Join(2, "Ann");
    EXPECT_EQ(ann.role(), Session::Role::kClient);
    Session& bob = star.Join(3, "Bob");
    EXPECT_EQ(bob.role(), Session::Role::kClient);
    EXPECT_EQ(star.host.players().size(), 3u);
    star.host.Tick(kHelloDeadlineMs);
    EXPECT_EQ(std::count(star.host.drop.begin(), star.host.drop.end(), 20u), 1);
    EXPECT_EQ(std::count(star.host.drop.begin(), star.host.drop.end(), 21u), 1);
}

TEST(NetSession, WhenTheQueueIsFullUnguaranteedMessagesDropAndAGuaranteedFloodEndsThePeer) {
    Star star;
    star.Join(2, "Ann");
    NetMessage big{kTypeBlock, std::vector<std::uint8_t>(kMaximumPacketSize - 64)};
    std::vector<std::uint8_t> unguaranteed = EncodeEnvelope({Kind::kGameMessage, 2, 1, EncodeNetMessage(big)});
    // The game takes nothing: the queue fills to its bytes' cap.
    std::size_t fits = kMaximumWaitingBytes / big.payload.size();
    for (std::size_t i = 0; i < fits + 5; ++i) star.host.Received(2, unguaranteed.data(), unguaranteed.size(), false, 0);
    EXPECT_EQ(star.host.inbox.size(), fits);
    EXPECT_EQ(star.host.counters.overflowed, 5u);
    EXPECT_TRUE(star.host.drop.empty());
    star.host.Received(2, unguaranteed.data(), unguaranteed.size(), true, 0);
    ASSERT_EQ(star.host.drop.size(), 1u) << "a guaranteed message that cannot be kept ends the connection";
    EXPECT_EQ(star.host.players().count(2), 0u);
}

TEST(NetSession, AClientOfAClientAndServerSessionSeesOnlyTheHostAndItself) {
    Star star(2);
    Session& a = star.Join(2, "Ann");
    Session& b = star.Join(3, "Bob");
    EXPECT_EQ(b.players().size(), 2u);
    EXPECT_EQ(a.players().size(), 2u) << "Bob is not announced";
    EXPECT_FALSE(a.SendGame(2, 3, Integer(1), true)) << "Bob is not a player Ann knows";
    a.SendGame(2, 0, Integer(2), true);
    star.Pump();
    Delivered got;
    EXPECT_TRUE(star.host.TakeDelivered(&got));
    EXPECT_FALSE(b.TakeDelivered(&got));
}

TEST(NetSession, TheHostGoingEndsSessionsOfOtherKindsForTheirClients) {
    for (std::uint32_t kind : {0u, 2u}) {
        Star star(kind);
        Session& a = star.Join(2, "Ann");
        a.Disconnected(1);
        EXPECT_EQ(a.role(), Session::Role::kNone) << kind;
        ASSERT_FALSE(a.notices.empty()) << kind;
        EXPECT_EQ(a.notices.back().what, Notice::kSessionLost) << kind;
    }
}

// Moves one session's outbox to another, as a transport would on that connection.
void Carry(Session& from, Session& to, Connection arrivesOn) {
    std::vector<Outgoing> out;
    out.swap(from.outbox);
    for (Outgoing& o : out) to.Received(arrivesOn, o.bytes.data(), o.bytes.size(), o.reliable, 0);
}

TEST(NetSession, WhenTheHostGoesTheLowestIdTakesOverAndTheOthersComeBackWithTheirIds) {
    Star star(1);
    Session& a = star.Join(2, "Ann");
    Session& b = star.Join(3, "Bob");
    a.notices.clear();
    b.notices.clear();
    a.Disconnected(1);
    b.Disconnected(1);
    EXPECT_EQ(a.role(), Session::Role::kHost);
    ASSERT_EQ(a.notices.size(), 2u);
    EXPECT_EQ(a.notices[0].what, Notice::kPlayerLeft);
    EXPECT_EQ(a.notices[0].id, 1u);
    EXPECT_EQ(a.notices[1].what, Notice::kBecameHost);
    ASSERT_TRUE(b.rejoin.has_value());
    EXPECT_EQ(b.rejoin->port, 5002) << "Ann's machine's listening port";
    // Bob's guaranteed message while no host is there waits for the new one.
    EXPECT_TRUE(b.SendGame(3, 2, Integer(5), true));
    // Bob's machine connects to Ann's and comes back as id 3.
    a.Connected(9, 0x0100007F, 0);
    b.Rejoined(1);
    Carry(b, a, 9);
    Carry(a, b, 1);
    EXPECT_EQ(b.role(), Session::Role::kClient);
    EXPECT_EQ(b.localPlayer(), 3u);
    EXPECT_EQ(a.players().size(), 2u);
    Carry(b, a, 9);
    Delivered got;
    ASSERT_TRUE(a.TakeDelivered(&got)) << "the held message went out";
    EXPECT_EQ(got.sender, 3u);
    EXPECT_EQ(IntegerOf(got), 5);
    // A machine that claims ids the new host does not expect from it is refused.
    a.Connected(10, 0x0200007F, 0);
    std::vector<std::uint8_t> liar = EncodeEnvelope({Kind::kHello, 0, 0, EncodeHello({kApplication, {9, 9}, 1, "x", {3}})});
    a.Received(10, liar.data(), liar.size(), true, 0);
    EXPECT_EQ(a.drop.back(), 10u);
    // A newcomer gets an id above every id the session has used.
    a.Connected(11, 0x0300007F, 0);
    std::vector<std::uint8_t> hello = EncodeEnvelope({Kind::kHello, 0, 0, EncodeHello({kApplication, {}, 1, "Cid", {}})});
    a.Received(11, hello.data(), hello.size(), true, 0);
    EXPECT_EQ(a.players().count(4), 1u);
}

// A returning machine that names one of its ids twice is refused: no player without an id or
// a name appears on the new host.
TEST(NetSession, AReturningMachineNamingAnIdTwiceIsRefused) {
    Star star(1);
    Session& a = star.Join(2, "Ann");
    star.Join(3, "Bob");
    a.Disconnected(1);
    ASSERT_EQ(a.role(), Session::Role::kHost);
    auto hello = [](std::vector<std::uint32_t> keep) {
        return EncodeEnvelope({Kind::kHello, 0, 0, EncodeHello({kApplication, {9, 9}, 1, "Bob", keep})});
    };
    a.Connected(9, 0x0100007F, 0);
    std::vector<std::uint8_t> twice = hello({3, 3});
    a.Received(9, twice.data(), twice.size(), true, 0);
    ASSERT_FALSE(a.drop.empty());
    EXPECT_EQ(a.drop.back(), 9u);
    EXPECT_EQ(a.players().size(), 1u);
    a.Connected(10, 0x0100007F, 0);
    std::vector<std::uint8_t> once = hello({3});
    a.Received(10, once.data(), once.size(), true, 0);
    ASSERT_EQ(a.players().count(3), 1u) << "the honest hello still brings Bob back";
    EXPECT_EQ(a.players().at(3).id, 3u);
    EXPECT_EQ(a.players().at(3).name, "Bob");
}

// Joins and leaves a game never takes stop at their cap instead of growing without end.
TEST(NetSession, NoticesTheGameNeverTakesStopAtTheirCap) {
    Star star(1, 4);
    std::vector<std::uint8_t> hello = EncodeEnvelope({Kind::kHello, 0, 0, EncodeHello({kApplication, {}, 1, "x", {}})});
    for (Connection c = 10; c < 10 + kMostNotices; ++c) {
        star.host.Connected(c, c, 0);
        star.host.Received(c, hello.data(), hello.size(), true, 0);
        star.host.Disconnected(c);
        star.host.outbox.clear();
        star.host.drop.clear();
    }
    EXPECT_EQ(star.host.notices.size(), kMostNotices);
    star.host.Leave();
}

// A welcome whose table leaves out the joiner's own player, or lists an id 0, is no welcome:
// the client keeps no player that is not under its own id.
TEST(NetSession, AWelcomeWithoutTheJoinersOwnPlayerOrWithIdZeroIsRefused) {
    const std::vector<std::vector<PlayerEntry>> forged = {
        {{1, true, false, 0, 5000, "host"}},
        {{1, true, false, 0, 5000, "host"}, {5, false, true, 0, 5001, "me"}, {0, false, false, 0, 5002, "ghost"}},
    };
    for (const std::vector<PlayerEntry>& players : forged) {
        Session client;
        client.Join(1, kApplication, {}, "me", 5001);
        std::vector<std::uint8_t> bytes =
            EncodeEnvelope({Kind::kWelcome, 0, 5, EncodeWelcome({5, {9, 9}, 4, 1, players})});
        client.Received(1, bytes.data(), bytes.size(), true, 0);
        EXPECT_EQ(client.role(), Session::Role::kJoining) << players.size();
        EXPECT_TRUE(client.players().empty()) << players.size();
    }
}

// A host that listed an id at the top of the range leaves a machine that takes over with no
// ids left: a newcomer is refused rather than given id 0.
TEST(NetSession, AfterTheLastIdANewcomerIsRefusedNotGivenIdZero) {
    Session client;
    client.Join(1, kApplication, {}, "me", 5001);
    std::vector<PlayerEntry> players = {{1, true, false, 0, 5000, "host"},
                                        {2, false, true, 0, 5001, "me"},
                                        {0xFFFFFFFFu, false, false, 0x0200007F, 5002, "top"}};
    std::vector<std::uint8_t> welcome = EncodeEnvelope({Kind::kWelcome, 0, 2, EncodeWelcome({2, {9, 9}, 4, 1, players})});
    client.Received(1, welcome.data(), welcome.size(), true, 0);
    ASSERT_EQ(client.role(), Session::Role::kClient);
    client.Disconnected(1);
    ASSERT_EQ(client.role(), Session::Role::kHost);
    client.Connected(7, 0x0300007F, 0);
    std::vector<std::uint8_t> hello = EncodeEnvelope({Kind::kHello, 0, 0, EncodeHello({kApplication, {}, 1, "new", {}})});
    client.Received(7, hello.data(), hello.size(), true, 0);
    EXPECT_EQ(client.players().count(0), 0u);
    ASSERT_FALSE(client.drop.empty());
    EXPECT_EQ(client.drop.back(), 7u);
}

}  // namespace
