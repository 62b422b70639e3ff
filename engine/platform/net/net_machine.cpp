// The session on ENet: channel 0 reliable and ordered, channel 1 unreliable; peers time out
// within 5 seconds; incoming datagrams may be dropped on purpose (QUILLON_NET_LOSS percent,
// seeded by QUILLON_NET_LOSS_SEED) to try the protocol under loss without a network emulator.
#include "net_machine.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

namespace quillon::platform::net {
namespace {

constexpr std::uint8_t kReliableChannel = 0;
constexpr std::uint8_t kUnreliableChannel = 1;
constexpr std::size_t kChannels = 2;
constexpr std::uint32_t kPeerTimeoutMinimumMs = 2000;
constexpr std::uint32_t kPeerTimeoutMaximumMs = 5000;
constexpr std::size_t kMaximumFragmentData = 8u << 20;  // a peer's partly received messages
constexpr int kServiceWaitMs = 5;
constexpr std::uint32_t kGoodbyeWaitMs = 200;
// What a host lets wait for one member: past it, relays that need not arrive are dropped, and a
// member that cannot keep up with guaranteed ones is cut off.
constexpr std::size_t kMostQueuedBytes = 8u << 20;
constexpr int kMostAnswersPerCall = 32;
// ENet doubles a guaranteed command's wait for its acknowledgement at each resend, without
// bound. Under steady loss one fragment's run of bad luck then holds the ordered channel and
// the send window for seconds and, once its wait passes the peer timeout, reads as a lost peer
// although everything else is acknowledged. So a wait grows to twice the peer's first timeout
// at most, within these bounds; a peer that acknowledges nothing still goes after 5 seconds.
constexpr std::uint32_t kShortestLongRetryMs = 100;
constexpr std::uint32_t kLongestRetryMs = 1000;  // well under the peer timeout

// A packet's share of its connection's queued bytes, given back when ENet frees the packet.
struct QueuedShare {
    std::shared_ptr<std::size_t> bytes;
    std::size_t size = 0;
};

void ReleaseShare(ENetPacket* packet) {
    auto* share = static_cast<QueuedShare*>(packet->userData);
    *share->bytes -= share->size;
    delete share;
}

std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

bool StartEnet() {
    static const bool started = enet_initialize() == 0;
    return started;
}

// Loss on purpose, on every host of the process alike.
int LossPercent() {
    static const int percent = [] {
        const char* text = std::getenv("QUILLON_NET_LOSS");
        int value = text ? std::atoi(text) : 0;
        return value < 0 ? 0 : value > 100 ? 100 : value;
    }();
    return percent;
}

int ENET_CALLBACK DropSome(ENetHost* /*host*/, ENetEvent* /*event*/) {
    static std::mt19937 random([] {
        const char* seed = std::getenv("QUILLON_NET_LOSS_SEED");
        return seed ? static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10)) : std::random_device{}();
    }());
    return static_cast<int>(random() % 100) < LossPercent() ? 1 : 0;  // 1: taken here, never seen
}

void PrepareHost(ENetHost* host) {
    fcntl(host->socket, F_SETFD, FD_CLOEXEC);  // ENet opens it without: no started program inherits it
    host->maximumPacketSize = kMaximumPacketSize + kEnvelopeHeader;
    host->maximumWaitingData = kMaximumFragmentData;
    if (LossPercent() > 0) host->intercept = DropSome;
}

// Bounds the resend waits ENet keeps on each guaranteed command, and the time it looks at them
// next, after each service. Resent commands sit at the head of the queue, so the walk of the
// queue stops at the first not yet sent.
void BoundRetryWaits(ENetHost* host) {
    for (ENetPeer* peer = host->peers; peer < host->peers + host->peerCount; ++peer) {
        // From the first connect on (its round trip still ENet's first guess) until a goodbye.
        if (peer->state < ENET_PEER_STATE_CONNECTING || peer->state > ENET_PEER_STATE_DISCONNECT_LATER) continue;
        std::uint32_t measured = peer->roundTripTime + 4 * peer->roundTripTimeVariance;
        std::uint32_t longest = std::clamp(2 * measured, kShortestLongRetryMs, kLongestRetryMs);
        for (ENetListIterator i = enet_list_begin(&peer->sentReliableCommands); i != enet_list_end(&peer->sentReliableCommands);
             i = enet_list_next(i)) {
            auto* command = reinterpret_cast<ENetOutgoingCommand*>(i);
            if (command->roundTripTimeout <= longest) continue;
            command->roundTripTimeout = longest;
            std::uint32_t due = command->sentTime + longest;
            if (static_cast<std::int32_t>(due - peer->nextTimeout) < 0) peer->nextTimeout = due;  // wraps as ENet's clock does
        }
        for (ENetListIterator i = enet_list_begin(&peer->outgoingCommands); i != enet_list_end(&peer->outgoingCommands);
             i = enet_list_next(i)) {
            auto* command = reinterpret_cast<ENetOutgoingCommand*>(i);
            if (command->sendAttempts == 0) break;
            command->roundTripTimeout = std::min(command->roundTripTimeout, longest);
        }
    }
}

Connection ConnectionOf(const ENetPeer* peer) {
    return static_cast<Connection>(reinterpret_cast<std::uintptr_t>(peer->data));
}

std::uint64_t RandomNonce() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) | device();
}

}  // namespace

std::unique_ptr<NetMachine> NetMachine::Host(const SessionSettings& settings, const std::string& playerName) {
    if (!StartEnet()) return nullptr;
    std::unique_ptr<NetMachine> m(new NetMachine);
    ENetAddress address{ENET_HOST_ANY, 0};
    m->host_ = enet_host_create(&address, settings.maximum + kSpareConnections, kChannels, 0, 0);
    if (m->host_ == nullptr) return nullptr;
    PrepareHost(m->host_);
    ENetAddress bound{};
    enet_socket_get_address(m->host_->socket, &bound);
    m->session_.Host(settings, playerName, bound.port);
    m->OpenDiscovery();
    m->thread_ = std::thread(&NetMachine::Service, m.get());
    return m;
}

// Discovery: the machine's hosts share the port.
void NetMachine::OpenDiscovery() {
    if (discovery_ >= 0) return;
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(DiscoveryPort());
    where.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        close(s);
        return;
    }
    discovery_ = s;  // whole before the service thread sees it
}

// A migrating session's client connects to the machine that takes over; a machine that takes
// over answers discovery from now on.
void NetMachine::FollowHostChange() {
    if (session_.role() == Session::Role::kHost && discovery_ < 0) OpenDiscovery();
    if (!session_.rejoin) return;
    ENetAddress address{session_.rejoin->address, session_.rejoin->port};
    session_.rejoin.reset();
    ENetPeer* peer = enet_host_connect(host_, &address, kChannels, 0);
    if (peer == nullptr) {
        session_.Leave();
        session_.Notify({Notice::kSessionLost, 0});
        return;
    }
    rejoining_ = nextConnection_++;
    peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(rejoining_));
    enet_peer_timeout(peer, 0, kPeerTimeoutMinimumMs, kPeerTimeoutMaximumMs);
}

std::unique_ptr<NetMachine> NetMachine::Join(const SessionReply& session, const std::string& playerName, std::uint32_t timeoutMs) {
    if (!StartEnet()) return nullptr;
    std::unique_ptr<NetMachine> m(new NetMachine);
    // A client listens too: should its host go, it may be the one the others come back to.
    ENetAddress listen{ENET_HOST_ANY, 0};
    std::size_t peers = std::min<std::size_t>(session.maximum, 255) + kSpareConnections;  // the reply may lie
    m->host_ = enet_host_create(&listen, peers, kChannels, 0, 0);
    if (m->host_ == nullptr) return nullptr;
    PrepareHost(m->host_);
    ENetAddress bound{};
    enet_socket_get_address(m->host_->socket, &bound);
    ENetAddress address{session.address, session.port};
    ENetPeer* peer = enet_host_connect(m->host_, &address, kChannels, 0);
    if (peer == nullptr) return nullptr;
    const Connection hostConnection = m->nextConnection_++;
    peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(hostConnection));
    enet_peer_timeout(peer, 0, kPeerTimeoutMinimumMs, kPeerTimeoutMaximumMs);
    std::uint64_t deadline = NowMs() + timeoutMs;
    bool said = false;
    while (NowMs() < deadline) {
        ENetEvent event;
        if (enet_host_service(m->host_, &event, kServiceWaitMs) > 0) {
            // Only the peer being joined counts: anything else that reaches the listening
            // socket meanwhile is not the host.
            if (event.peer != peer) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
                if (event.type == ENET_EVENT_TYPE_CONNECT) enet_peer_reset(event.peer);
                continue;
            }
            if (event.type == ENET_EVENT_TYPE_CONNECT && !said) {
                m->peers_[hostConnection] = peer;
                m->session_.Join(hostConnection, session.application, session.session, playerName, bound.port, session.name);
                m->Flush();
                said = true;
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                m->session_.Received(hostConnection, event.packet->data, event.packet->dataLength,
                                     event.channelID == kReliableChannel, NowMs());
                enet_packet_destroy(event.packet);
            } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                break;
            }
        }
        BoundRetryWaits(m->host_);
        if (said && m->session_.role() != Session::Role::kJoining) break;
    }
    if (m->session_.role() != Session::Role::kClient) {
        enet_peer_reset(peer);
        return nullptr;
    }
    m->thread_ = std::thread(&NetMachine::Service, m.get());
    return m;
}

NetMachine::~NetMachine() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (host_) {
        session_.Leave();
        Flush();
        for (auto& [c, peer] : peers_) enet_peer_disconnect_later(peer, 0);
        enet_host_flush(host_);
        // A moment for the goodbyes to be acknowledged, so that the others see the leave at once.
        std::uint64_t deadline = NowMs() + kGoodbyeWaitMs;
        ENetEvent event;
        while (!peers_.empty() && NowMs() < deadline) {
            if (enet_host_service(host_, &event, kServiceWaitMs) <= 0) continue;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) peers_.erase(ConnectionOf(event.peer));
        }
        enet_host_destroy(host_);
    }
    if (discovery_ >= 0) close(discovery_);
}

void NetMachine::Pump(std::uint32_t waitMs) {
    ENetEvent event;
    std::uint64_t now = NowMs();
    for (int result = enet_host_service(host_, &event, waitMs); result > 0; result = enet_host_service(host_, &event, 0)) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                if (event.peer->data != nullptr && ConnectionOf(event.peer) == rejoining_) {
                    peers_[rejoining_] = event.peer;
                    session_.Rejoined(rejoining_);
                    rejoining_ = 0;
                    break;
                }
                Connection c = nextConnection_++;
                event.peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(c));
                enet_peer_timeout(event.peer, 0, kPeerTimeoutMinimumMs, kPeerTimeoutMaximumMs);
                peers_[c] = event.peer;
                session_.Connected(c, event.peer->address.host, now);
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE:
                session_.Received(ConnectionOf(event.peer), event.packet->data, event.packet->dataLength,
                                  event.channelID == kReliableChannel, now);
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                if (ConnectionOf(event.peer) == rejoining_) {
                    // The new host could not be reached: the session ends here.
                    rejoining_ = 0;
                    session_.Leave();
                    session_.Notify({Notice::kSessionLost, 0});
                    break;
                }
                session_.Disconnected(ConnectionOf(event.peer));
                peers_.erase(ConnectionOf(event.peer));
                queued_.erase(ConnectionOf(event.peer));
                break;
            default: break;
        }
    }
    BoundRetryWaits(host_);
    session_.Tick(now);
    FollowHostChange();
    Flush();
}

void NetMachine::Flush() {
    std::vector<Connection> behind;
    // Cutting a member off tells the others: their notices go out in the next round.
    while (!session_.outbox.empty()) {
        std::vector<Outgoing> out;
        out.swap(session_.outbox);
        for (Outgoing& o : out) {
            auto peer = peers_.find(o.to);
            if (peer == peers_.end()) continue;
            std::shared_ptr<std::size_t>& queued = queued_[o.to];
            if (!queued) queued = std::make_shared<std::size_t>(0);
            if (session_.role() == Session::Role::kHost && *queued + o.bytes.size() > kMostQueuedBytes) {
                ++session_.counters.overflowed;
                if (o.reliable && std::find(behind.begin(), behind.end(), o.to) == behind.end()) behind.push_back(o.to);
                continue;
            }
            ENetPacket* packet = enet_packet_create(o.bytes.data(), o.bytes.size(), o.reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
            if (packet == nullptr) continue;
            packet->userData = new QueuedShare{queued, o.bytes.size()};
            packet->freeCallback = ReleaseShare;
            *queued += o.bytes.size();
            if (enet_peer_send(peer->second, o.reliable ? kReliableChannel : kUnreliableChannel, packet) != 0) {
                enet_packet_destroy(packet);
            }
        }
        for (Connection c : behind) CutOff(c);
        behind.clear();
    }
    for (Connection c : session_.drop) {
        auto peer = peers_.find(c);
        if (peer != peers_.end()) enet_peer_disconnect_later(peer->second, 0);
    }
    session_.drop.clear();
    enet_host_flush(host_);
}

// A member that cannot keep up with guaranteed messages goes at once: what waits for it is
// freed, and the session sees it leave.
void NetMachine::CutOff(Connection c) {
    auto peer = peers_.find(c);
    if (peer == peers_.end()) return;
    enet_peer_disconnect_now(peer->second, 0);
    peers_.erase(peer);
    queued_.erase(c);
    session_.Disconnected(c);
}

void NetMachine::AnswerQueries() {
    if (discovery_ < 0) return;
    std::uint8_t buffer[512];
    // A bounded number a call: a flood of queries cannot keep the service thread here.
    for (int answered = 0; answered < kMostAnswersPerCall; ++answered) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t got = recvfrom(discovery_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0) return;
        std::optional<DiscoveryQuery> query = DecodeQuery(buffer, static_cast<std::size_t>(got));
        SessionReply reply;
        {
            std::lock_guard<std::mutex> guard(lock_);
            const SessionSettings& s = session_.settings();
            if (!query || query->application != s.application || session_.role() != Session::Role::kHost) continue;
            reply = {s.application, query->nonce, s.session, static_cast<std::uint32_t>(session_.players().size()), s.maximum,
                     s.kind, host_->address.port, s.name, 0};
            ENetAddress bound{};
            if (enet_socket_get_address(host_->socket, &bound) == 0) reply.port = bound.port;
        }
        std::vector<std::uint8_t> bytes = EncodeReply(reply);
        sendto(discovery_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
}

// While the game's thread is pumping, the service thread stands back rather than wake for every
// datagram and fight it for the lock; it takes over once the game has not looked for a while.
void NetMachine::Service() {
    while (!stop_) {
        bool gameBusy = NowMs() - gamePumpedMs_.load(std::memory_order_relaxed) < kServiceWaitMs;
        if (!gameBusy) {
            std::lock_guard<std::mutex> guard(lock_);
            Pump(0);
        }
        pollfd waiting[2] = {{gameBusy ? -1 : host_->socket, POLLIN, 0}, {discovery_, POLLIN, 0}};
        if (poll(waiting, 2, kServiceWaitMs) > 0 && (waiting[1].revents & POLLIN)) AnswerQueries();
    }
}

// Under the lock: the game's own pump, which spares the service thread its turn.
void NetMachine::GamePump() {
    gamePumpedMs_.store(NowMs(), std::memory_order_relaxed);
    Pump(0);
}

bool NetMachine::Open() {
    std::lock_guard<std::mutex> guard(lock_);
    return session_.role() == Session::Role::kHost || session_.role() == Session::Role::kClient;
}

std::uint32_t NetMachine::LocalPlayer() {
    std::lock_guard<std::mutex> guard(lock_);
    return session_.localPlayer();
}

bool NetMachine::IsHost() {
    std::lock_guard<std::mutex> guard(lock_);
    return session_.role() == Session::Role::kHost;
}

std::map<std::uint32_t, Player> NetMachine::Players() {
    std::lock_guard<std::mutex> guard(lock_);
    return session_.players();
}

bool NetMachine::SendGame(std::uint32_t from, std::uint32_t to, const NetMessage& message, bool guaranteed) {
    std::lock_guard<std::mutex> guard(lock_);
    bool sent = session_.SendGame(from, to, message, guaranteed);
    GamePump();  // sends at once, and takes in the acknowledgements a long run of sends needs
    return sent;
}

bool NetMachine::Take(Delivered* out) {
    std::lock_guard<std::mutex> guard(lock_);
    // What arrived since the service thread last looked, when nothing waits already.
    if (session_.inbox.empty()) GamePump();
    return session_.TakeDelivered(out);
}

bool NetMachine::TakeNotice(NoticeEvent* out) {
    std::lock_guard<std::mutex> guard(lock_);
    GamePump();
    if (session_.notices.empty()) return false;
    *out = session_.notices.front();
    session_.notices.pop_front();
    return true;
}

std::uint32_t NetMachine::AddLocalPlayer(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    std::uint32_t id = session_.AddLocalPlayer(name);
    Flush();
    return id;
}

bool NetMachine::RemoveLocalPlayer(std::uint32_t id) {
    std::lock_guard<std::mutex> guard(lock_);
    bool removed = session_.RemoveLocalPlayer(id);
    Flush();
    return removed;
}

SessionCounters NetMachine::Counters() {
    std::lock_guard<std::mutex> guard(lock_);
    return session_.counters;
}

std::vector<SessionReply> FindSessions(const Guid& application, const std::string& address, std::uint32_t waitMs) {
    std::vector<SessionReply> found;
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return found;
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    std::uint64_t nonce = RandomNonce();
    std::vector<std::uint8_t> query = EncodeQuery({application, nonce});
    std::vector<sockaddr_in> targets;
    auto target = [&](std::uint32_t networkAddress, std::uint16_t port) {
        sockaddr_in t{};
        t.sin_family = AF_INET;
        t.sin_port = htons(port);
        t.sin_addr.s_addr = networkAddress;
        targets.push_back(t);
    };
    if (address.empty()) {
        target(htonl(INADDR_BROADCAST), DiscoveryPort());
        target(inet_addr("127.255.255.255"), DiscoveryPort());  // lo carries no broadcast flag
        ifaddrs* interfaces = nullptr;
        if (getifaddrs(&interfaces) == 0) {
            for (ifaddrs* i = interfaces; i; i = i->ifa_next) {
                if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
                    i->ifa_broadaddr == nullptr) {
                    continue;
                }
                target(reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr, DiscoveryPort());
            }
            freeifaddrs(interfaces);
        }
    } else {
        std::string host = address;
        std::uint16_t port = DiscoveryPort();
        std::size_t colon = address.rfind(':');
        if (colon != std::string::npos) {
            host = address.substr(0, colon);
            long given = std::strtol(address.c_str() + colon + 1, nullptr, 10);
            if (given > 0 && given < 65536) port = static_cast<std::uint16_t>(given);
        }
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* resolved = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &resolved) == 0 && resolved) {
            target(reinterpret_cast<sockaddr_in*>(resolved->ai_addr)->sin_addr.s_addr, port);
            freeaddrinfo(resolved);
        }
    }
    for (const sockaddr_in& t : targets) {
        sendto(s, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&t), sizeof t);
    }
    std::uint64_t deadline = NowMs() + waitMs;
    std::uint8_t buffer[512];
    while (found.size() < kMostSessionsListed) {
        std::uint64_t now = NowMs();
        if (now >= deadline) break;
        pollfd waiting{s, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(deadline - now)) <= 0) break;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t got = recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0) continue;
        std::optional<SessionReply> reply = DecodeReply(buffer, static_cast<std::size_t>(got));
        if (!reply || reply->nonce != nonce || reply->application != application) continue;
        bool seen = false;
        for (const SessionReply& r : found) seen = seen || r.session == reply->session;
        if (seen) continue;
        reply->address = from.sin_addr.s_addr;  // where it came from, never what it says
        found.push_back(*reply);
    }
    close(s);
    return found;
}

}  // namespace quillon::platform::net
