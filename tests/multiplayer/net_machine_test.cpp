// Machines on ENet over the loopback in one process: discovery finds the host, a joiner gets
// its id, messages of every size cross both ways, and a leave is seen at once. Each test uses a
// discovery port and an application id of its own, so that parallel runs never meet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/net/net_machine.h"
#include "support/descriptors.h"

namespace {

using namespace quillon::platform::net;

// Asks until the condition holds or the time runs out.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit) {
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < limit) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

class NetMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A port and an id from the process number: tests in other processes keep apart.
        std::string port = std::to_string(40000 + getpid() % 20000);
        setenv("QUILLON_NET_DISCOVERY_PORT", port.c_str(), 1);
        char id[33];
        std::snprintf(id, sizeof id, "%08x%08x%016x", static_cast<unsigned>(getpid()), 0x51u, 7u);
        setenv("QUILLON_NET_APP_ID", id, 1);
        application_ = ApplicationId({});
        settings_.application = application_;
        settings_.session = {static_cast<std::uint8_t>(getpid()), 1, 2, 3};
        settings_.name = "game";
        settings_.maximum = 4;
        settings_.kind = 1;
    }
    void TearDown() override {
        unsetenv("QUILLON_NET_DISCOVERY_PORT");
        unsetenv("QUILLON_NET_APP_ID");
    }
    // Takes the next message within a second.
    static bool Next(NetMachine& m, Delivered* out) {
        return Eventually([&] { return m.Take(out); }, std::chrono::milliseconds(2000));
    }
    // Joins the one session the loopback's host answers with; null when there is not one.
    std::unique_ptr<NetMachine> JoinTheOneSession(const char* name) {
        std::vector<SessionReply> sessions = FindSessions(application_, "127.0.0.1", 500);
        return sessions.size() == 1 ? NetMachine::Join(sessions[0], name, 3000) : nullptr;
    }
    Guid application_{};
    SessionSettings settings_;
};

NetMessage Integer(std::int32_t value) {
    NetMessage m{kTypeInteger, std::vector<std::uint8_t>(4)};
    std::memcpy(m.payload.data(), &value, 4);
    return m;
}

TEST_F(NetMachineTest, AJoinerFindsTheHostAndMessagesCrossBothWays) {
    std::unique_ptr<NetMachine> host = NetMachine::Host(settings_, "host");
    ASSERT_TRUE(host);
    std::vector<SessionReply> sessions = FindSessions(application_, "", 500);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].name, "game");
    EXPECT_EQ(sessions[0].players, 1u);
    EXPECT_EQ(sessions[0].maximum, 4u);
    EXPECT_EQ(FindSessions(application_, "127.0.0.1", 300).size(), 1u) << "asked of one host";
    EXPECT_TRUE(FindSessions({9, 9}, "", 200).empty()) << "another application hears nothing";

    std::unique_ptr<NetMachine> client = NetMachine::Join(sessions[0], "Ann", 3000);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->LocalPlayer(), 2u);
    EXPECT_TRUE(Eventually([&] { return host->Players().size() == 2; }, std::chrono::milliseconds(2000)));
    EXPECT_EQ(quillon::testing::InheritableSockets(), std::vector<int>{}) << "a started program would inherit these";

    ASSERT_TRUE(client->SendGame(2, 1, Integer(41), true));
    Delivered got;
    ASSERT_TRUE(Next(*host, &got));
    EXPECT_EQ(got.sender, 2u);
    ASSERT_TRUE(host->SendGame(1, 2, Integer(42), false));
    ASSERT_TRUE(Next(*client, &got));
    EXPECT_EQ(got.sender, 1u);
    std::int32_t value = 0;
    std::memcpy(&value, got.message.payload.data(), 4);
    EXPECT_EQ(value, 42);

    // 100 KiB, guaranteed, both ways: ENet's fragments put it together again.
    NetMessage block{kTypeBlock, std::vector<std::uint8_t>(100 * 1024)};
    for (std::size_t i = 0; i < block.payload.size(); ++i) block.payload[i] = static_cast<std::uint8_t>(i * 31);
    ASSERT_TRUE(client->SendGame(2, 0, block, true));
    ASSERT_TRUE(Next(*host, &got));
    EXPECT_EQ(got.message.payload, block.payload);
    ASSERT_TRUE(host->SendGame(1, 0, block, true));
    ASSERT_TRUE(Next(*client, &got));
    EXPECT_EQ(got.message.payload, block.payload);

    // A leave is seen within a second.
    auto left = std::chrono::steady_clock::now();
    client.reset();
    NoticeEvent notice{Notice::kPlayerJoined, 0};
    EXPECT_TRUE(Eventually(
        [&] {
            while (host->TakeNotice(&notice)) {
                if (notice.what == Notice::kPlayerLeft) return true;
            }
            return false;
        },
        std::chrono::milliseconds(1000)));
    EXPECT_EQ(notice.id, 2u);
    EXPECT_LT(std::chrono::steady_clock::now() - left, std::chrono::seconds(1));
}

TEST_F(NetMachineTest, AHostThatGoesEndsAClientServerSession) {
    settings_.kind = 2;
    std::unique_ptr<NetMachine> host = NetMachine::Host(settings_, "host");
    ASSERT_TRUE(host);
    std::unique_ptr<NetMachine> client = JoinTheOneSession("Ann");
    ASSERT_TRUE(client);
    host.reset();
    EXPECT_TRUE(Eventually([&] { return !client->Open(); }, std::chrono::milliseconds(2000)));
}

TEST_F(NetMachineTest, WhenTheHostLeavesAMigratingSessionItsClientTakesOver) {
    std::unique_ptr<NetMachine> host = NetMachine::Host(settings_, "host");
    ASSERT_TRUE(host);
    std::unique_ptr<NetMachine> client = JoinTheOneSession("Ann");
    ASSERT_TRUE(client);
    host.reset();
    EXPECT_TRUE(Eventually([&] { return client->IsHost(); }, std::chrono::milliseconds(2000)));
    EXPECT_TRUE(client->Open());
    // The session is found again, now at Ann's machine.
    std::vector<SessionReply> again = FindSessions(application_, "127.0.0.1", 500);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].session, settings_.session);
    EXPECT_EQ(again[0].name, "game") << "the new host advertises the session's name";
    std::unique_ptr<NetMachine> late = NetMachine::Join(again[0], "Bob", 3000);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->LocalPlayer(), 3u) << "ids are never issued twice";
}

}  // namespace
