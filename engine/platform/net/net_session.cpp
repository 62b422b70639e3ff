// The session logic: the host's admission, ids and relay, and a client's table. A machine
// delivers messages for its own players itself; the host forwards the rest. Nothing a peer
// sends is believed beyond what its connection owns.
#include "net_session.h"

#include <algorithm>

namespace quillon::platform::net {
namespace {

// Ids start at 1 because 0 has its own meaning on the wire: as a sender it is the host itself, as
// a receiver it is everyone. The first joiner therefore gets 2.
constexpr std::uint32_t kHostPlayer = 1;
// A client accepts a welcome whose maximum is at most one below this, so 255 passes and 256 counts
// as malformed.
constexpr std::size_t kMostPlayers = 256;
// Compared with the session's kind: in such a session the host neither announces clients to one
// another nor relays game messages between them.
constexpr std::uint32_t kClientServer = 2;

}  // namespace

void Session::Host(const SessionSettings& settings, const std::string& playerName, std::uint16_t listenPort) {
    Leave();
    role_ = Role::kHost;
    settings_ = settings;
    listenPort_ = listenPort;
    localPlayer_ = kHostPlayer;
    nextId_ = kHostPlayer + 1;
    // Connection 0 marks a player on this machine. Address 0 goes out with the host's entries, and
    // a client relies on it in Migrate to tell which players went away with the host.
    players_[kHostPlayer] = {kHostPlayer, 0, playerName, 0, listenPort, true};
}

// Only queues the hello. The role stays kJoining until ClientReceived accepts a welcome, so a
// caller has to flush the outbox and keep feeding in what arrives. The empty list at the end of
// the hello asks for a new player; a filled one asks for old ids back.
void Session::Join(Connection host, const Guid& application, const Guid& session, const std::string& playerName,
                   std::uint16_t listenPort, const std::string& sessionName) {
    Leave();
    role_ = Role::kJoining;
    hostConnection_ = host;
    listenPort_ = listenPort;
    settings_.application = application;
    settings_.session = session;
    settings_.name = sessionName;  // what this machine advertises should it take over
    SendTo(host, Kind::kHello, 0, 0, EncodeHello({application, session, listenPort, playerName, {}}));
}

// The goodbyes are queued first, since Broadcast reads the player table and SendTo needs the
// host's connection, both cleared below. The outbox, inbox and notices are left alone, so the
// goodbyes still go out at the next flush and messages already delivered can still be taken.
void Session::Leave() {
    if (role_ == Role::kHost) {
        Broadcast(Kind::kGoodbye, 0, {});
    } else if (role_ == Role::kClient || role_ == Role::kJoining) {
        SendTo(hostConnection_, Kind::kGoodbye, localPlayer_, 0, {});
    }
    role_ = Role::kNone;
    players_.clear();
    pending_.clear();
    awaitedNames_.clear();
    localPlayer_ = 0;
    hostConnection_ = 0;
    returning_.clear();
    held_.clear();
    rejoining_ = false;
    rejoin.reset();
    rejoinSince_ = rejoinHelloAt_ = 0;
}

// The next id, never issued before in the session; 0 once the ids ran out (a session that
// took over from a host that listed an id near the top).
std::uint32_t Session::IssueId() {
    // After a takeover from a table whose highest id was 4294967295, nextId_ is that plus one,
    // which wraps to 0. Nothing is then incremented, so every later call returns 0 too and callers
    // treat it as a full session.
    if (nextId_ == 0 || players_.count(nextId_) || returning_.count(nextId_)) return 0;
    std::uint32_t id = nextId_++;
    highestId_ = std::max(highestId_, id);
    return id;
}

void Session::Notify(NoticeEvent notice) {
    // Joins and leaves the game never takes stop piling up at the cap; the session's own end
    // or a change of host is always told.
    bool always = notice.what == Notice::kSessionLost || notice.what == Notice::kBecameHost;
    if (always || notices.size() < kMostNotices) notices.push_back(notice);
}

// An id missing from the table is not local, so callers need no separate check that the player
// exists.
bool Session::IsLocal(std::uint32_t id) const {
    auto found = players_.find(id);
    return found != players_.end() && found->second.connection == 0;
}

void Session::SendTo(Connection c, Kind kind, std::uint32_t sender, std::uint32_t receiver, std::vector<std::uint8_t> body,
                     bool reliable) {
    // Connection 0 stands for this machine or for a host not yet reached, so there is nowhere to
    // send. Leave counts on this when it runs between two hosts.
    if (c == 0) return;
    outbox.push_back({c, reliable, EncodeEnvelope({kind, sender, receiver, std::move(body)})});
}

// Sends one envelope per machine, not per player: if players 3 and 5 share connection 2, the first
// adds 2 to the sent list and the second is skipped. Receiver 0 addresses everyone at the far end.
// Passing 0 as the exception leaves no remote machine out.
void Session::Broadcast(Kind kind, std::uint32_t sender, std::vector<std::uint8_t> body, Connection except, bool reliable) {
    std::vector<Connection> sent;
    for (const auto& [id, p] : players_) {
        if (p.connection == 0 || p.connection == except || std::count(sent.begin(), sent.end(), p.connection)) continue;
        sent.push_back(p.connection);
        SendTo(p.connection, kind, sender, 0, body, reliable);
    }
}

// A new connection owns nothing yet. It waits in pending_ until its hello makes it a player, and
// the time stored with it starts the deadline that Tick enforces.
void Session::Connected(Connection c, std::uint32_t address, std::uint64_t now) {
    if (role_ == Role::kClient) {
        // Another client that saw the host go first may already be here: kept for when this
        // machine takes over, a few at most.
        if (pending_.size() < kMostPlayers) pending_[c] = {address, now};
        return;
    }
    if (role_ != Role::kHost) return;
    // Waiting connections use none of the players' slots (those are counted at the hello), and
    // one address holds only a few of them.
    std::size_t fromThere = 0;
    for (const auto& [other, waiting] : pending_) fromThere += waiting.address == address;
    if (fromThere >= kMostSilentPerAddress || pending_.size() >= kSpareConnections) {
        Refuse(c, RefuseReason::kFull);
        return;
    }
    pending_[c] = {address, now};
}

// The refusal goes to the outbox and the connection to the drop list. NetMachine::Flush empties
// the outbox before it disconnects what is on that list, so the peer can still learn the reason.
void Session::Refuse(Connection c, RefuseReason reason) {
    ++counters.refused;
    SendTo(c, Kind::kRefuse, 0, 0, EncodeId(static_cast<std::uint32_t>(reason)));
    DropConnection(c);
}

void Session::DropConnection(Connection c) {
    pending_.erase(c);
    drop.push_back(c);
    // The ids are collected first because RemovePlayer erases from the very map being walked. The
    // test for 0 keeps this machine's own players out.
    std::vector<std::uint32_t> gone;
    for (const auto& [id, p] : players_) {
        if (p.connection == c && c != 0) gone.push_back(id);
    }
    for (std::uint32_t id : gone) RemovePlayer(id);
}

void Session::RemovePlayer(std::uint32_t id) {
    auto found = players_.find(id);
    // An unknown id is ignored quietly. In a client-and-server session this happens in normal
    // play, as removals are broadcast even to clients that were never told of the player.
    if (found == players_.end()) return;
    // Read before the erase, which invalidates the iterator.
    Connection owner = found->second.connection;
    players_.erase(found);
    Notify({Notice::kPlayerLeft, id});
    // The owner's machine is left out: a client that removes one of its extra players has already
    // erased it in RemoveLocalPlayer.
    if (role_ == Role::kHost) Broadcast(Kind::kPlayerRemoved, 0, EncodeId(id), owner);
}

// The own flag depends on who will read the entry. A player on connection 5 is own for viewer 5
// and not for viewer 2. Viewer 0 is used for broadcasts and makes no entry own, not even the
// host's players, whose connection is 0 as well.
PlayerEntry Session::EntryOf(const Player& p, Connection viewer) const {
    return {p.id, p.host, p.connection == viewer && viewer != 0, p.address, p.port, p.name};
}

// The role decides who is listened to. A host judges each connection by what it owns, while a
// client hears its host's connection alone, so the hello of another client that arrived early is
// dropped here and has to be repeated.
void Session::Received(Connection c, const std::uint8_t* bytes, std::size_t size, bool reliable, std::uint64_t now) {
    std::optional<Envelope> e = DecodeEnvelope(bytes, size);
    if (!e) {
        ++counters.malformed;
        // A connection that has not said hello gets nothing wrong.
        if (role_ == Role::kHost && pending_.count(c)) Refuse(c, RefuseReason::kNoHello);
        return;
    }
    if (role_ == Role::kHost) {
        HostReceived(c, *e, reliable, now);
    } else if ((role_ == Role::kClient || role_ == Role::kJoining) && c == hostConnection_) {
        ClientReceived(*e);
    }
}

void Session::HostReceived(Connection c, const Envelope& e, bool reliable, std::uint64_t /*now*/) {
    auto waiting = pending_.find(c);
    bool known = waiting != pending_.end();
    // A connection is known while it waits for its hello or owns at least one player. Once refused
    // it is neither, so whatever it still sends ends in the malformed count.
    for (const auto& [id, p] : players_) known = known || (p.connection == c && c != 0);
    if (!known) {
        ++counters.malformed;  // a connection this session never admitted
        return;
    }
    if (waiting != pending_.end()) {
        std::optional<Hello> hello = e.kind == Kind::kHello ? DecodeHello(e.body) : std::nullopt;
        if (!hello) return Refuse(c, RefuseReason::kNoHello);
        if (hello->application != settings_.application) return Refuse(c, RefuseReason::kOtherApplication);
        if (hello->session != Guid{} && hello->session != settings_.session) return Refuse(c, RefuseReason::kSessionEnded);
        // The host's own player is in the table too, so a maximum of 4 leaves room for three
        // others.
        if (players_.size() >= settings_.maximum) return Refuse(c, RefuseReason::kFull);
        // A returning machine must get its old ids back, so it turns off before a new one is
        // issued.
        if (!hello->keep.empty()) return HostReturning(c, *hello, waiting->second.address);
        std::uint32_t id = IssueId();
        if (id == 0) return Refuse(c, RefuseReason::kFull);
        // The address is the one the connection came from, and the port is the listening port the
        // hello names. Together they are where the other clients will connect if this player's
        // machine ever takes over.
        players_[id] = {id, c, hello->name, waiting->second.address, hello->port, false};
        // Erased only now, since the entry above still reads the address through this iterator.
        pending_.erase(waiting);
        Welcome welcome{id, settings_.session, settings_.maximum, settings_.kind, {}};
        // The new player is already in the table and so appears in its own welcome, which the
        // client requires before it accepts one.
        for (const auto& [other, p] : players_) {
            // A client of a client-and-server session sees the host's player and its own.
            if (settings_.kind == kClientServer && !p.host && p.connection != c) continue;
            welcome.players.push_back(EntryOf(p, c));
        }
        SendTo(c, Kind::kWelcome, 0, id, EncodeWelcome(welcome));
        if (settings_.kind != kClientServer) Broadcast(Kind::kPlayerAdded, 0, EncodePlayerEntry(EntryOf(players_[id], 0)), c);
        Notify({Notice::kPlayerJoined, id});
        return;
    }
    auto owns = [&](std::uint32_t id) {
        auto found = players_.find(id);
        return found != players_.end() && found->second.connection == c;
    };
    switch (e.kind) {
        case Kind::kGameMessage: {
            // Route passes the envelope on with its sender unchanged, so this is where a member is
            // kept from speaking as another machine's player.
            if (!owns(e.sender)) {
                ++counters.spoofed;
                return;
            }
            Route(e.sender, e.receiver, e, reliable, c);
            return;
        }
        // From a member this is a request for one more player on its machine. Only the name is
        // taken from it; the id is issued here, and address and port are copied from the player
        // that asked.
        case Kind::kPlayerAdded: {
            std::optional<PlayerEntry> asked = DecodePlayerEntry(e.body);
            if (!asked || !owns(e.sender)) {
                ++counters.spoofed;
                return;
            }
            if (players_.size() >= settings_.maximum) return;
            std::uint32_t id = IssueId();
            if (id == 0) return;
            // The reference survives the insertion below because std::map does not move its
            // elements.
            const Player& first = players_[e.sender];
            players_[id] = {id, c, asked->name, first.address, first.port, false};
            // Encoded with the asker as viewer, so the own flag is set and the client files the
            // player as local. The other machines get the same entry without it.
            SendTo(c, Kind::kPlayerAdded, 0, 0, EncodePlayerEntry(EntryOf(players_[id], c)));
            if (settings_.kind != kClientServer) Broadcast(Kind::kPlayerAdded, 0, EncodePlayerEntry(EntryOf(players_[id], 0)), c);
            Notify({Notice::kPlayerJoined, id});
            return;
        }
        case Kind::kPlayerRemoved: {
            std::optional<std::uint32_t> id = DecodeId(e.body);
            if (!id || !owns(*id) || !owns(e.sender)) {
                ++counters.spoofed;
                return;
            }
            RemovePlayer(*id);
            return;
        }
        case Kind::kGoodbye:
            DropConnection(c);
            return;
        default:
            ++counters.malformed;
            return;
    }
}

// Takes back a machine after a change of host. All ids are checked before any is moved, so a hello
// with one wrong id changes nothing. With ids 3 and 3, the second finds the first in the part
// already walked and the hello is refused.
void Session::HostReturning(Connection c, const Hello& hello, std::uint32_t address) {
    if (players_.size() + hello.keep.size() > settings_.maximum) return Refuse(c, RefuseReason::kFull);
    // Only players this host expects back, from the machine they were on, each once.
    for (std::size_t i = 0; i < hello.keep.size(); ++i) {
        std::uint32_t id = hello.keep[i];
        auto found = returning_.find(id);
        bool repeated = std::find(hello.keep.begin(), hello.keep.begin() + static_cast<std::ptrdiff_t>(i), id) !=
                        hello.keep.begin() + static_cast<std::ptrdiff_t>(i);
        if (repeated || found == returning_.end() || found->second.address != address) return Refuse(c, RefuseReason::kLied);
    }
    pending_.erase(c);
    for (std::uint32_t id : hello.keep) {
        Player p = returning_[id];
        returning_.erase(id);
        p.connection = c;
        p.port = hello.port;
        players_[id] = p;
    }
    // While rejoining, a client accepts only a welcome that carries its localPlayer_. Rejoined
    // lists the ids in rising order and a machine's first player has its lowest id, so the front
    // of the list is that one.
    Welcome welcome{hello.keep.front(), settings_.session, settings_.maximum, settings_.kind, {}};
    for (const auto& [other, p] : players_) welcome.players.push_back(EntryOf(p, c));
    SendTo(c, Kind::kWelcome, 0, hello.keep.front(), EncodeWelcome(welcome));
}

// The body is decoded before anything else, so a message that cannot be read is counted and never
// relayed. Receiver 0 means everyone.
void Session::Route(std::uint32_t from, std::uint32_t to, const Envelope& e, bool reliable, Connection cameFrom) {
    std::optional<NetMessage> message = DecodeNetMessage(e.body);
    if (!message) {
        ++counters.malformed;
        return;
    }
    bool clientServer = settings_.kind == kClientServer;
    if (to == 0) {
        // Deliver fails only for a guaranteed message that finds the inbox full. As its arrival
        // can no longer be promised, the sender's connection is dropped.
        if (!Deliver(from, 0, std::move(*message), reliable)) return DropConnection(cameFrom);
        if (clientServer) return;
        std::vector<Connection> sent;
        for (const auto& [id, p] : players_) {
            // Local players have been served by the single delivery above, and the sending machine
            // has already delivered to its own other players.
            if (p.connection == 0 || p.connection == cameFrom || std::count(sent.begin(), sent.end(), p.connection)) continue;
            sent.push_back(p.connection);
            outbox.push_back({p.connection, reliable, EncodeEnvelope(e)});
        }
        return;
    }
    auto target = players_.find(to);
    if (target == players_.end()) return;
    if (target->second.connection == 0) {
        if (!Deliver(from, to, std::move(*message), reliable)) DropConnection(cameFrom);
        return;
    }
    // Messages between two players on one machine are delivered there by SendGame, so nothing is
    // echoed back to where it came from.
    if (clientServer || target->second.connection == cameFrom) return;
    outbox.push_back({target->second.connection, reliable, EncodeEnvelope(e)});
}

// The result says whether the promise to the sender still holds. On a full inbox an unguaranteed
// message is counted and lost, which is allowed and returns true; a guaranteed one returns false.
bool Session::Deliver(std::uint32_t sender, std::uint32_t receiver, NetMessage message, bool guaranteed) {
    std::size_t size = message.payload.size();
    // waitingBytes_ never exceeds the maximum, so the subtraction cannot wrap, whereas adding a
    // huge size to it could.
    if (inbox.size() >= kMaximumWaitingMessages || size > kMaximumWaitingBytes - waitingBytes_) {
        ++counters.overflowed;
        return !guaranteed;
    }
    waitingBytes_ += size;
    inbox.push_back({sender, receiver, std::move(message)});
    return true;
}

bool Session::TakeDelivered(Delivered* out) {
    if (inbox.empty()) return false;
    *out = std::move(inbox.front());
    inbox.pop_front();
    // The payload has moved into out, so its size is read there. Taking the smaller value keeps
    // the unsigned count from wrapping below 0.
    waitingBytes_ -= std::min(waitingBytes_, out->message.payload.size());
    return true;
}

void Session::ClientReceived(const Envelope& e) {
    switch (e.kind) {
        case Kind::kWelcome: {
            // A welcome counts only while joining, so a second one cannot replace the table of a
            // running session.
            if (role_ != Role::kJoining) return;
            std::optional<Welcome> welcome = DecodeWelcome(e.body, kMostPlayers);
            // A table without this machine's own player, or with an id 0, is no welcome.
            bool listed = false, zero = false;
            if (welcome) {
                for (const PlayerEntry& p : welcome->players) {
                    listed = listed || p.id == welcome->id;
                    zero = zero || p.id == 0;
                }
            }
            // A rejected welcome leaves the role at kJoining: a first join goes on until its time
            // runs out, and a rejoin repeats its hello.
            if (!welcome || welcome->maximum > kMostPlayers - 1 || welcome->players.size() > welcome->maximum ||
                (rejoining_ && welcome->id != localPlayer_) || welcome->id == 0 || !listed || zero) {
                ++counters.malformed;
                return;
            }
            role_ = Role::kClient;
            if (rejoining_) {
                // The table as the new host has it; what was held back goes out now.
                rejoining_ = false;
                rejoinSince_ = rejoinHelloAt_ = 0;
                players_.clear();
                // Messages held while there was no host carry connection 0. They get the new
                // host's here and keep the order they were sent in.
                for (Outgoing& o : held_) {
                    o.to = hostConnection_;
                    outbox.push_back(std::move(o));
                }
                held_.clear();
            }
            localPlayer_ = welcome->id;
            settings_.session = welcome->session;
            settings_.maximum = welcome->maximum;
            settings_.kind = welcome->kind;
            for (const PlayerEntry& p : welcome->players) {
                // A client reaches every remote player through the host, so its table knows just
                // two connections: 0 for its own players and the host's for the rest.
                players_[p.id] = {p.id, p.own || p.id == welcome->id ? 0 : hostConnection_, p.name, p.address, p.port, p.host};
                // Kept up to date on clients so that one that takes over issues ids above any it
                // has seen, including those of players who have left.
                highestId_ = std::max(highestId_, p.id);
            }
            players_[localPlayer_].connection = 0;
            return;
        }
        case Kind::kRefuse:
            // A session already under way is ending, so the game gets a notice. For a first join
            // the cleared role is enough: NetMachine::Join sees it and returns null.
            if (rejoining_) {
                Leave();
                Notify({Notice::kSessionLost, 0});
                return;
            }
            role_ = Role::kNone;
            return;
        case Kind::kPlayerAdded: {
            std::optional<PlayerEntry> p = DecodePlayerEntry(e.body);
            if (role_ != Role::kClient || !p || e.sender != 0 || p->id == 0) {
                ++counters.spoofed;
                return;
            }
            // An id already in the table may be updated even when the session is full; only a new
            // one needs a free place.
            if (!players_.count(p->id) && players_.size() >= settings_.maximum) {
                ++counters.malformed;  // more players than the session holds
                return;
            }
            players_[p->id] = {p->id, p->own ? 0 : hostConnection_, p->name, p->address, p->port, p->host};
            highestId_ = std::max(highestId_, p->id);
            // The arrival of an own player settles the oldest request. The names are not compared.
            if (p->own && !awaitedNames_.empty()) awaitedNames_.erase(awaitedNames_.begin());
            Notify({Notice::kPlayerJoined, p->id});
            return;
        }
        case Kind::kPlayerRemoved: {
            std::optional<std::uint32_t> id = DecodeId(e.body);
            if (role_ != Role::kClient || !id || e.sender != 0) {
                ++counters.spoofed;
                return;
            }
            RemovePlayer(*id);
            return;
        }
        case Kind::kGameMessage: {
            std::optional<NetMessage> message = DecodeNetMessage(e.body);
            if (role_ != Role::kClient || !message || !players_.count(e.sender)) {
                ++counters.malformed;
                return;
            }
            // Passed as unguaranteed and the result ignored: when the inbox is full the message is
            // counted as overflowed and the client stays with its host.
            Deliver(e.sender, e.receiver, std::move(*message), false);
            return;
        }
        case Kind::kGoodbye:
            // A goodbye is handled like a lost connection, so it can start a migration too. When
            // ENet later reports the same connection closed, it is no longer hostConnection_ and
            // is ignored.
            Disconnected(hostConnection_);
            return;
        default:
            ++counters.malformed;
            return;
    }
}

void Session::Disconnected(Connection c) {
    if (role_ == Role::kHost) {
        pending_.erase(c);
        std::vector<std::uint32_t> gone;
        for (const auto& [id, p] : players_) {
            if (p.connection == c) gone.push_back(id);
        }
        for (std::uint32_t id : gone) RemovePlayer(id);
        return;
    }
    pending_.erase(c);
    if (c != hostConnection_ || role_ == Role::kNone) return;
    // Only a running client in a session of kind 1 tries to carry on. When Migrate returns false,
    // the session ends below.
    if (role_ == Role::kClient && settings_.kind == 1 && Migrate()) return;
    bool wasClient = role_ == Role::kClient;
    role_ = Role::kNone;
    players_.clear();
    localPlayer_ = 0;
    hostConnection_ = 0;
    if (wasClient) Notify({Notice::kSessionLost, 0});
}

// Each client picks the new host from its own table, without exchanging a message: the lowest id
// left wins. With host 1 and clients 2 and 3, player 1 is removed, machine 2 finds itself first
// and becomes host, and machine 3 connects to the address listed for 2.
bool Session::Migrate() {
    // The old host's machine: its players were sent with no address of their own.
    std::vector<std::uint32_t> gone;
    for (const auto& [id, p] : players_) {
        if (p.connection != 0 && p.address == 0) gone.push_back(id);
    }
    for (std::uint32_t id : gone) {
        players_.erase(id);
        Notify({Notice::kPlayerLeft, id});
    }
    if (players_.empty() || !players_.count(localPlayer_)) return false;
    const Player& next = players_.begin()->second;  // the lowest id left
    if (next.connection == 0) {
        // This machine takes over: the others come back with their ids.
        role_ = Role::kHost;
        hostConnection_ = 0;
        returning_.clear();
        for (auto it = players_.begin(); it != players_.end();) {
            if (it->second.connection != 0) {
                // Players of other machines wait in returning_ until their machine says hello with
                // their ids, so meanwhile nothing is sent to connections that went with the old
                // host.
                returning_[it->first] = it->second;
                it = players_.erase(it);
            } else {
                // Address 0 marks this machine's players as the host's, so that the next migration
                // recognises them in turn.
                it->second.address = 0;
                it->second.port = listenPort_;
                ++it;
            }
        }
        players_.begin()->second.host = true;
        returningUntil_ = lastNow_ + kReturnWindowMs;
        // These may have connected long before the takeover. With their old times the next Tick
        // could refuse them before a repeated hello arrives.
        for (auto& [c, waiting] : pending_) waiting.since = lastNow_;  // their hellos are asked again
        nextId_ = highestId_ + 1;
        for (Outgoing& o : held_) outbox.push_back(std::move(o));
        held_.clear();
        Notify({Notice::kBecameHost, 0});
        return true;
    }
    // Back to kJoining so that a welcome is accepted again. The player table stays, because
    // Rejoined reads the ids to reclaim from it. NetMachine::FollowHostChange picks up rejoin and
    // makes the connection.
    role_ = Role::kJoining;
    rejoining_ = true;
    hostConnection_ = 0;
    rejoin = Rejoin{next.address, next.port};
    return true;
}

// Runs once when the new connection stands and again from Tick for each repeat. Every call moves
// rejoinHelloAt_, but rejoinSince_ is set only the first time, so repeats do not extend the
// overall limit.
void Session::Rejoined(Connection newHost) {
    hostConnection_ = newHost;
    rejoinHelloAt_ = lastNow_;
    if (rejoinSince_ == 0) rejoinSince_ = lastNow_;
    Hello hello{settings_.application, settings_.session, listenPort_, {}, {}};
    for (const auto& [id, p] : players_) {
        if (p.connection == 0) hello.keep.push_back(id);
    }
    auto me = players_.find(localPlayer_);
    if (me != players_.end()) hello.name = me->second.name;
    SendTo(newHost, Kind::kHello, 0, 0, EncodeHello(hello));
}

void Session::Tick(std::uint64_t now) {
    // Stored first, as Rejoined, called below, and Migrate, called between ticks, are given no
    // time of their own.
    lastNow_ = now;
    if (rejoining_ && hostConnection_ != 0) {
        // The machine taking over may not have seen the old host go yet: the hello is said
        // again until it answers, for a bounded time.
        if (now - rejoinSince_ >= kRejoinLimitMs) {
            Leave();
            Notify({Notice::kSessionLost, 0});
            return;
        }
        if (now - rejoinHelloAt_ >= kRejoinRepeatMs) {
            Connection host = hostConnection_;
            Rejoined(host);
        }
    }
    if (!returning_.empty() && returningUntil_ != 0 && now >= returningUntil_) {
        std::vector<std::uint32_t> late;
        for (const auto& [id, p] : returning_) late.push_back(id);
        returning_.clear();
        // These players are in returning_ and not in the table, where RemovePlayer would find
        // nothing, so the notice and the broadcast are made here.
        for (std::uint32_t id : late) {
            Notify({Notice::kPlayerLeft, id});
            Broadcast(Kind::kPlayerRemoved, 0, EncodeId(id));
        }
    }
    // Collected first because Refuse erases from pending_. This holds for a client as well: an
    // early arrival that waits past the deadline is refused.
    std::vector<Connection> late;
    for (const auto& [c, p] : pending_) {
        if (now - p.since >= kHelloDeadlineMs) late.push_back(c);
    }
    for (Connection c : late) Refuse(c, RefuseReason::kNoHello);
}

bool Session::SendGame(std::uint32_t from, std::uint32_t to, const NetMessage& message, bool guaranteed) {
    if (message.payload.size() > kLargestPayload) return false;  // no peer would take it
    // Tested before the role, which is kJoining during a change of host and would make the check
    // below refuse the message.
    if (rejoining_ && IsLocal(from)) {
        // No host for now: guaranteed messages wait for the next one.
        if (guaranteed && held_.size() < kMaximumWaitingMessages) {
            held_.push_back({0, true, EncodeGameEnvelope(from, to, message)});
        }
        return guaranteed;
    }
    if ((role_ != Role::kHost && role_ != Role::kClient) || !IsLocal(from)) return false;
    if (to != 0 && !players_.count(to)) return false;
    if (to == 0) {
        // This machine's other players take it here; the host sends it on to the rest.
        bool otherLocal = false;
        // One entry with receiver 0 serves all other players here. If players 3 and 5 share a
        // client and 3 writes to everyone, the inbox gets one message and the host one envelope,
        // which it does not send back.
        for (const auto& [id, p] : players_) otherLocal = otherLocal || (p.connection == 0 && id != from);
        if (otherLocal) Deliver(from, 0, message, guaranteed);
        if (role_ == Role::kHost) {
            if (settings_.kind != kClientServer) Broadcast(Kind::kGameMessage, from, EncodeNetMessage(message), 0, guaranteed);
        } else {
            outbox.push_back({hostConnection_, guaranteed, EncodeGameEnvelope(from, to, message)});
        }
        return true;
    }
    if (IsLocal(to)) return Deliver(from, to, message, guaranteed);
    // The host sends straight to the target's machine; a client hands everything to the host,
    // which routes it. The target is known to be in the table from the check above.
    Connection via = role_ == Role::kHost ? players_[to].connection : hostConnection_;
    outbox.push_back({via, guaranteed, EncodeGameEnvelope(from, to, message)});
    return true;
}

// On the host the player exists at once and its id is returned. A client gets 0 even when all goes
// well, since the host issues the id; it arrives later with the kPlayerJoined notice. On the host
// 0 means there was no room.
std::uint32_t Session::AddLocalPlayer(const std::string& name) {
    if (role_ == Role::kHost) {
        if (players_.size() >= settings_.maximum) return 0;
        std::uint32_t id = IssueId();
        if (id == 0) return 0;
        players_[id] = {id, 0, name, 0, listenPort_, false};
        if (settings_.kind != kClientServer) Broadcast(Kind::kPlayerAdded, 0, EncodePlayerEntry(EntryOf(players_[id], 0)));
        return id;
    }
    if (role_ != Role::kClient) return 0;
    awaitedNames_.push_back(name);
    SendTo(hostConnection_, Kind::kPlayerAdded, localPlayer_, 0, EncodePlayerEntry({localPlayer_, false, true, 0, 0, name}));
    return 0;
}

bool Session::RemoveLocalPlayer(std::uint32_t id) {
    // The machine's first player cannot be removed this way: it is the sender of the machine's
    // requests, and the host checks that the sender is owned by the connection.
    if (!IsLocal(id) || id == localPlayer_) return false;
    if (role_ == Role::kHost) {
        RemovePlayer(id);
        return true;
    }
    if (role_ != Role::kClient) return false;
    SendTo(hostConnection_, Kind::kPlayerRemoved, localPlayer_, 0, EncodeId(id));
    // Erased without waiting for an answer, because the host leaves the owner out when it
    // announces the removal.
    players_.erase(id);
    return true;
}

}  // namespace quillon::platform::net
