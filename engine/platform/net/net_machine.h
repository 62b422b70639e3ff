// A machine's end of a multiplayer session on ENet: a host listening for joiners (and
// answering discovery on its own UDP socket), or a client connected to a host. A service
// thread keeps the peers alive, acknowledges, relays and answers queries even while the game
// pauses; the game's thread sends under the same lock and flushes at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net_discovery.h"
#include "net_session.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace quillon::platform::net {

class NetMachine {
public:
    // Hosts a session on a free port; null when no socket could be made.
    static std::unique_ptr<NetMachine> Host(const SessionSettings& settings, const std::string& playerName);
    // Joins the session the reply came from; null when that fails within the time.
    static std::unique_ptr<NetMachine> Join(const SessionReply& session, const std::string& playerName, std::uint32_t timeoutMs);
    ~NetMachine();  // leaves: a goodbye, then the connections close

    NetMachine(const NetMachine&) = delete;
    NetMachine& operator=(const NetMachine&) = delete;

    bool Open();
    std::uint32_t LocalPlayer();
    bool IsHost();
    std::map<std::uint32_t, Player> Players();
    bool SendGame(std::uint32_t from, std::uint32_t to, const NetMessage& message, bool guaranteed);
    bool Take(Delivered* out);
    bool TakeNotice(NoticeEvent* out);
    std::uint32_t AddLocalPlayer(const std::string& name);
    bool RemoveLocalPlayer(std::uint32_t id);
    SessionCounters Counters();

private:
    NetMachine() = default;
    void Service();
    void Pump(std::uint32_t waitMs);  // under the lock
    void GamePump();                  // under the lock
    void Flush();                     // under the lock
    void AnswerQueries();
    void OpenDiscovery();
    void FollowHostChange();  // under the lock

    std::mutex lock_;
    Session session_;
    ENetHost* host_ = nullptr;
    std::map<Connection, ENetPeer*> peers_;
    // Bytes handed to ENet for each connection and not yet released by it (acknowledged, or
    // sent when unguaranteed); ENet's packet free callback counts them down.
    std::map<Connection, std::shared_ptr<std::size_t>> queued_;
    void CutOff(Connection c);  // under the lock
    Connection nextConnection_ = 1;
    Connection rejoining_ = 0;  // the connection being made to a new host
    std::atomic<int> discovery_{-1};  // opened by whichever thread finds this machine hosting
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> gamePumpedMs_{0};  // when the game's thread last pumped
};

// The sessions of the application that answer within the time: every interface's broadcast
// and the loopback's when the address is empty, else the one "host[:port]" names (the port
// being its discovery port). One entry per session, at most 256, each with the address its
// reply came from.
std::vector<SessionReply> FindSessions(const Guid& application, const std::string& address, std::uint32_t waitMs);

}  // namespace quillon::platform::net
