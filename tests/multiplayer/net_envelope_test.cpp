// The envelope and its bodies against the bytes docs/net-protocol.md gives, and every way a
// peer's bytes may lie.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/net/net_discovery.h"
#include "platform/net/net_envelope.h"
#include "support/hex_bytes.h"

namespace {

using namespace quillon::platform::net;

using quillon::testing::Hex;

TEST(NetEnvelope, TextsAndFloatsHaveTheBytesOfTheProtocol) {
    NetMessage hi{kTypeText, {'h', 'i', 0}};
    EXPECT_EQ(EncodeNetMessage(hi), Hex("03000000 03000000 686900"));
    float value = 2.5f;
    // 2.5f is 0x40200000, so its bytes, lowest first, are 00 00 20 40.
    NetMessage number{kTypeFloat, std::vector<std::uint8_t>(4)};
    std::memcpy(number.payload.data(), &value, 4);
    EXPECT_EQ(EncodeNetMessage(number), Hex("02000000 04000000 00002040"));
    // The body is the whole encoded message: 4 bytes of type, 4 of size and 3 of text make 11, the
    // 0B in the header. The text's closing zero is counted in its size of 3.
    Envelope e{Kind::kGameMessage, 3, 0, EncodeNetMessage(hi)};
    EXPECT_EQ(EncodeEnvelope(e), Hex("514E4554 01 00 01 00 03000000 00000000 0B000000 03000000 03000000 686900"));
    // The one-step encoder must give the same bytes as encoding the message and wrapping it.
    EXPECT_EQ(EncodeGameEnvelope(3, 0, hi), EncodeEnvelope(e));
}

TEST(NetEnvelope, WhatIsWrittenReadsBackWhole) {
    Envelope e{Kind::kWelcome, 1, 7, {}};
    Welcome welcome;
    welcome.id = 7;
    welcome.session[3] = 9;
    welcome.maximum = 4;
    welcome.kind = 1;
    // The two entries differ in flags, port and name, so fields or entries swapped on the way
    // would show.
    welcome.players = {{1, true, false, 0x0100007F, 5000, "host"}, {7, false, true, 0x0100007F, 5001, "me"}};
    e.body = EncodeWelcome(welcome);
    std::vector<std::uint8_t> bytes = EncodeEnvelope(e);
    std::optional<Envelope> back = DecodeEnvelope(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, Kind::kWelcome);
    EXPECT_EQ(back->sender, 1u);
    EXPECT_EQ(back->receiver, 7u);
    // The second argument is the most players the reader accepts: two entries pass under 64, and
    // the same body is refused under 1 below.
    std::optional<Welcome> read = DecodeWelcome(back->body, 64);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, 7u);
    EXPECT_EQ(read->session, welcome.session);
    ASSERT_EQ(read->players.size(), 2u);
    EXPECT_TRUE(read->players[0].host);
    EXPECT_TRUE(read->players[1].own);
    EXPECT_EQ(read->players[1].name, "me");
    EXPECT_EQ(read->players[1].port, 5001);
    EXPECT_FALSE(DecodeWelcome(back->body, 1)) << "more players than the session can hold";

    Hello hello{{1, 2, 3}, {}, 4242, "Ann", {4, 5}};
    std::optional<Hello> readHello = DecodeHello(EncodeHello(hello));
    ASSERT_TRUE(readHello);
    EXPECT_EQ(readHello->application, hello.application);
    EXPECT_EQ(readHello->port, 4242);
    EXPECT_EQ(readHello->name, "Ann");
    EXPECT_EQ(readHello->keep, (std::vector<std::uint32_t>{4, 5}));
    // A failed decode becomes 0 here, which cannot equal 12, so it fails the check without an
    // empty optional being read.
    EXPECT_EQ(DecodeId(EncodeId(12)).value_or(0), 12u);
    EXPECT_EQ(DecodeHostChange(EncodeHostChange({5, {}}))->id, 5u);
}

TEST(NetEnvelope, LyingSizesWrongMagicAndUnknownKindsReadAsNothing) {
    // The body is 12 bytes, of type, size and a 4-byte integer, which makes the envelope 32 bytes
    // long. The ASSERT proves this one is accepted before it is spoiled.
    std::vector<std::uint8_t> good = EncodeEnvelope({Kind::kGameMessage, 2, 0, EncodeNetMessage({kTypeInteger, {1, 0, 0, 0}})});
    ASSERT_TRUE(DecodeEnvelope(good.data(), good.size()));
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    };
    // Offsets count from the start of the envelope, and 16 to 19 hold the body size, lowest byte
    // first. The true size is 12, so 13 and 11 miss it by one each way, while 0x40 in the top byte
    // claims over 1 GiB.
    const Case cases[] = {{"magic", 0, 'X'}, {"major version", 4, 2}, {"kind 0", 6, 0}, {"kind 9", 6, 9},
                          {"body size larger", 16, 13}, {"body size smaller", 16, 11}, {"body size huge", 19, 0x40}};
    for (const Case& c : cases) {
        // Each case changes one byte of a fresh copy, so the refusal can come only from that byte.
        std::vector<std::uint8_t> bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(DecodeEnvelope(bad.data(), bad.size())) << c.what;
    }
    EXPECT_FALSE(DecodeEnvelope(good.data(), good.size() - 1)) << "cut short";
    // The header alone is 20 bytes, so 19 do not hold even that.
    EXPECT_FALSE(DecodeEnvelope(good.data(), 19)) << "a header cut short";
    // Minor version 5 is accepted, while a major version of 2 is refused above. Kind 8 with an
    // empty body is accepted too, which puts kind 9 just past the last known one.
    EXPECT_TRUE(DecodeEnvelope(Hex("514E4554 01 05 08 00 01000000 00000000 00000000").data(), 20)) << "a later minor version";

    EXPECT_FALSE(DecodeNetMessage(Hex("01000000 02000000 0000"))) << "an integer of two bytes";
    EXPECT_FALSE(DecodeNetMessage(Hex("02000000 05000000 0000000000"))) << "a float of five bytes";
    EXPECT_FALSE(DecodeNetMessage(Hex("09000000 00000000"))) << "an unknown type";
    // The size field claims 4294967295 bytes, and a single one follows.
    EXPECT_FALSE(DecodeNetMessage(Hex("04000000 FFFFFFFF 00"))) << "a block claiming 4 GiB";
    // Only the size has to agree with the bytes present; a reader of the text cannot count on a
    // closing zero.
    EXPECT_TRUE(DecodeNetMessage(Hex("03000000 02000000 6869"))) << "a text without its zero stays, ended by its size";
    EXPECT_FALSE(DecodeHello(Hex("00"))) << "a hello cut short";
    EXPECT_FALSE(DecodeId(Hex("00000000"))) << "id 0 is the session's";
    // The last two bytes give a name length of 255, and no name follows.
    EXPECT_FALSE(DecodePlayerEntry(Hex("07000000 00 7F000001 8813 FF00"))) << "a name longer than its body";
}

// A discovery reply whose values no session could have is dropped, however well formed.
TEST(NetDiscovery, RepliesNoSessionCouldSendAreDropped) {
    // The pattern for the forged replies: two players of at most four. It must decode first, so
    // that each refusal below is due to the changed values.
    SessionReply honest{{1}, 7, {2}, 2, 4, 1, 5000, "Crater race", 0};
    ASSERT_TRUE(DecodeReply(EncodeReply(honest).data(), EncodeReply(honest).size()));
    struct Case {
        const char* what;
        std::uint32_t players, maximum;
        std::string name;
    };
    // The player count must lie between 1 and the maximum, and the maximum may not reach 256. The
    // name with a NUL is built with its length of 5, since the bare literal would end after "ga".
    const Case forged[] = {
        {"players 2147483647", 2147483647u, 4, "game"},
        {"maximum 256", 2, 256, "game"},
        {"more players than the maximum", 5, 4, "game"},
        {"no player", 0, 4, "game"},
        {"a NUL in the name", 2, 4, std::string("ga\0me", 5)},
        {"a line feed in the name", 2, 4, "ga\nme"},
        {"an escape in the name", 2, 4, "\x1b[2Jgame"},
    };
    for (const Case& c : forged) {
        SessionReply reply = honest;
        reply.players = c.players;
        reply.maximum = c.maximum;
        reply.name = c.name;
        std::vector<std::uint8_t> bytes = EncodeReply(reply);
        EXPECT_FALSE(DecodeReply(bytes.data(), bytes.size())) << c.what;
    }
}

// A query is as long as the largest reply, and a shorter one gets no answer: discovery never
// sends more than it was sent.
TEST(NetDiscovery, QueriesAreAsLongAsTheLargestReplyAndShorterOnesAreRefused) {
    std::vector<std::uint8_t> query = EncodeQuery({{1}, 7});
    // A name of kLongestName makes this the longest reply, the one a query has to match in length.
    SessionReply largest{{1}, 7, {2}, 2, 4, 1, 5000, std::string(kLongestName, 'n'), 0};
    EXPECT_GE(query.size(), EncodeReply(largest).size());
    ASSERT_TRUE(DecodeQuery(query.data(), query.size()));
    EXPECT_FALSE(DecodeQuery(query.data(), 32)) << "the short form of old";
    // One byte short is refused like the 32-byte form, so a query that is nearly long enough gets
    // no answer either.
    EXPECT_FALSE(DecodeQuery(query.data(), query.size() - 1));
}

}  // namespace
