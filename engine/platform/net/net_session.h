// The session logic of a multiplayer star, apart from any socket: it is fed what the transport
// saw (a connection made, an envelope's bytes, a connection gone, the time) and leaves what to
// send, what the game receives and the session's notices in its outboxes. The host issues the
// player ids and relays; a client holds the player table. Tests and fuzzers drive it alone.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net_envelope.h"

namespace quillon::platform::net {

using Connection = std::uint32_t;  // the transport's number for a peer; 0 is none
// A connection says hello within this time, or goes. Shorter deadlines refused honest joiners
// on lossy links (ENet resends a lost handshake or hello after 0.5 s, 1 s, 2 s, ...); what keeps
// silent connections from locking a session out is the cap on them per address.
constexpr std::uint64_t kHelloDeadlineMs = 5000;
// How long a new host waits for the machines of a migrating session to come back.
constexpr std::uint64_t kReturnWindowMs = 10000;
// What a machine keeps received and not yet taken by the game (maximumWaitingData).
constexpr std::size_t kMaximumWaitingBytes = 64u << 20;
constexpr std::size_t kMaximumWaitingMessages = 65536;
// Joins and leaves kept for a game that does not take them.
constexpr std::size_t kMostNotices = 4096;
// A machine coming back to a new host says hello again this often, and gives up after this.
constexpr std::uint64_t kRejoinRepeatMs = 500;
constexpr std::uint64_t kRejoinLimitMs = 15000;
// Connections that may wait for their hello, beyond the session's player slots, and of those
// at most this many from one address: silent connections never keep a joiner out.
constexpr std::size_t kSpareConnections = 8;
constexpr std::size_t kMostSilentPerAddress = 2;

struct Outgoing {
    Connection to = 0;
    bool reliable = true;
    std::vector<std::uint8_t> bytes;
};

struct Delivered {
    std::uint32_t sender = 0, receiver = 0;
    NetMessage message;
};

enum class Notice { kPlayerJoined, kPlayerLeft, kSessionLost, kBecameHost };
struct NoticeEvent {
    Notice what;
    std::uint32_t id = 0;
};

struct Player {
    std::uint32_t id = 0;
    Connection connection = 0;  // 0: a player of this machine
    std::string name;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    bool host = false;
};

// Where the new host of a migrating session listens, for the transport to connect to.
struct Rejoin {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

struct SessionSettings {
    Guid application{};
    Guid session{};
    std::string name;
    std::uint32_t maximum = 4;
    std::uint32_t kind = 1;
};

// What the session dropped or refused, for tests and the note of a lying peer.
struct SessionCounters {
    std::uint64_t malformed = 0, spoofed = 0, overflowed = 0, refused = 0;
};

class Session {
public:
    enum class Role { kNone, kHost, kJoining, kClient };

    // Hosting: the host's own first player is id 1.
    void Host(const SessionSettings& settings, const std::string& playerName, std::uint16_t listenPort);
    // Joining through a made connection: a hello goes out; the welcome makes this a client.
    // The session's name is the one its host advertised.
    void Join(Connection host, const Guid& application, const Guid& session, const std::string& playerName,
              std::uint16_t listenPort, const std::string& sessionName = "");
    void Leave();

    void Connected(Connection c, std::uint32_t address, std::uint64_t now);
    void Received(Connection c, const std::uint8_t* bytes, std::size_t size, bool reliable, std::uint64_t now);
    void Disconnected(Connection c);
    void Tick(std::uint64_t now);

    // The game's side. Player 0 as receiver: every player but the sender. A payload over
    // kLargestPayload is refused.
    bool SendGame(std::uint32_t from, std::uint32_t to, const NetMessage& message, bool guaranteed);
    // A further player of this machine: its id at once on the host, after the host's answer on a
    // client (0 until then).
    std::uint32_t AddLocalPlayer(const std::string& name);
    bool RemoveLocalPlayer(std::uint32_t id);

    Role role() const { return role_; }
    std::uint32_t localPlayer() const { return localPlayer_; }
    const std::map<std::uint32_t, Player>& players() const { return players_; }
    const SessionSettings& settings() const { return settings_; }
    bool IsLocal(std::uint32_t id) const;
    // The oldest message the game has not taken, its bytes no longer counted as waiting.
    bool TakeDelivered(Delivered* out);

    std::vector<Outgoing> outbox;
    std::deque<Delivered> inbox;
    std::deque<NoticeEvent> notices;
    void Notify(NoticeEvent notice);  // into notices, within kMostNotices
    std::vector<Connection> drop;  // connections the transport should close
    SessionCounters counters;
    // Set when this client's host went and another machine takes over: the transport connects
    // there and calls Rejoined.
    std::optional<Rejoin> rejoin;
    void Rejoined(Connection newHost);

private:
    struct Pending {
        std::uint32_t address = 0;
        std::uint64_t since = 0;
    };
    void SendTo(Connection c, Kind kind, std::uint32_t sender, std::uint32_t receiver, std::vector<std::uint8_t> body,
                bool reliable = true);
    void Broadcast(Kind kind, std::uint32_t sender, std::vector<std::uint8_t> body, Connection except = 0,
                   bool reliable = true);
    void HostReceived(Connection c, const Envelope& e, bool reliable, std::uint64_t now);
    void ClientReceived(const Envelope& e);
    void Route(std::uint32_t from, std::uint32_t to, const Envelope& e, bool reliable, Connection cameFrom);
    bool Deliver(std::uint32_t sender, std::uint32_t receiver, NetMessage message, bool guaranteed);
    void Refuse(Connection c, RefuseReason reason);
    void DropConnection(Connection c);
    void RemovePlayer(std::uint32_t id);
    // The host went: true when the session goes on under a new host (this machine or another).
    bool Migrate();
    void HostReturning(Connection c, const Hello& hello, std::uint32_t address);
    PlayerEntry EntryOf(const Player& p, Connection viewer) const;
    std::uint32_t IssueId();

    Role role_ = Role::kNone;
    SessionSettings settings_;
    std::uint32_t localPlayer_ = 0;
    std::uint32_t nextId_ = 2;
    std::uint16_t listenPort_ = 0;
    Connection hostConnection_ = 0;
    std::map<std::uint32_t, Player> players_;
    std::map<Connection, Pending> pending_;  // connected, no hello yet
    std::vector<std::string> awaitedNames_;  // local players a client asked the host for
    std::size_t waitingBytes_ = 0;
    std::uint32_t highestId_ = 1;
    std::uint64_t lastNow_ = 0;
    // A new host's players of other machines, expected back with their ids until the time.
    std::map<std::uint32_t, Player> returning_;
    std::uint64_t returningUntil_ = 0;
    bool rejoining_ = false;
    std::uint64_t rejoinSince_ = 0, rejoinHelloAt_ = 0;
    std::vector<Outgoing> held_;  // guaranteed messages while no host is there
};

}  // namespace quillon::platform::net
