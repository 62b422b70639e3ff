// Multiplayer between two processes on the loopback: Quillon's session (the platform layer the
// multiplayer commands drive) beside plain ENet programs sending the same sizes with the same
// flags. Integer round trips (median and 99th percentile), unguaranteed integers a second and
// guaranteed 1 KiB blocks a second; the rounds of the two alternate, five each.
// With "loss" (and QUILLON_NET_LOSS set, as `make bench-net` does), both sides drop that share
// of what they receive, and each entry sends 300 guaranteed blocks of 1 to 20,000 bytes at once:
// the time until the sender hears that the last one arrived, five rounds each.
// Usage: net-bench [loss]
#include <enet/enet.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/net_machine.h"

namespace {

using namespace quillon::platform::net;
using Clock = std::chrono::steady_clock;

// Trips send the values 0 to 1999. The servers echo any value that is not negative, so the
// negative ones stay free as commands: -1 count, -2 report, -3 quit.
constexpr int kRoundTrips = 2000;
constexpr double kFloodSeconds = 2.0;
constexpr int kRounds = 5;
// Room for both headers plus the four bytes of the integer. The plain ENet side leaves the header
// bytes unused but sends them, so that its integers are not smaller on the wire.
constexpr std::size_t kIntegerBytes = kEnvelopeHeader + kNetMessageHeader + 4;
// The whole message, headers included. The plain server tells a block from an integer by this
// length alone, so it must stay different from kIntegerBytes.
constexpr std::size_t kBlockBytes = 1024;
constexpr int kLossBlocks = 300;
constexpr std::size_t kLargestLossBlock = 20000;
constexpr int kLossRounds = 5;
constexpr double kLossLimitSeconds = 60;
constexpr auto kFrame = std::chrono::milliseconds(16);

// The sizes of the blocks sent under loss, the same for both entries.
std::vector<std::size_t> LossBlockSizes() {
    // Server and client call this separately, each in its own process, and the server checks
    // arrivals against its own list. The fixed seed and the plain modulo give both the same
    // sequence; a random seed would break the check. Sizes run from 1 to 20,000 and leave out the
    // headers.
    std::mt19937 random(40);
    std::vector<std::size_t> sizes;
    for (int i = 0; i < kLossBlocks; ++i) sizes.push_back(1 + random() % kLargestLossBlock);
    return sizes;
}

// All zeros is also what a client returns when it could not reach its server.
struct Figures {
    double medianUs = 0, p99Us = 0, integersPerSecond = 0, blocksPerSecond = 0;
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The median and 99th percentile of round trips in microseconds.
void RoundTripFigures(std::vector<double>& trips, Figures& f) {
    // Sorts the caller's vector in place and needs at least one trip. With 2000 trips the median
    // is element 1000 and the 99th percentile element 1980, so up to 19 trips that ran into the
    // one second limit stay above the reported percentile.
    std::sort(trips.begin(), trips.end());
    f.medianUs = trips[trips.size() / 2];
    f.p99Us = trips[trips.size() * 99 / 100];
}

// The server side of both: echoes integers, counts what comes and reports the count on request.
// Messages: kind byte 'e' echo, 'u' unguaranteed count, 'g' guaranteed count, 'r' report.

// ---- Quillon ----
NetMessage IntegerMessage(std::int32_t v) {
    // The value is copied in the machine's own byte order, which is enough because both processes
    // run on the same machine.
    NetMessage m{kTypeInteger, std::vector<std::uint8_t>(4)};
    std::memcpy(m.payload.data(), &v, 4);
    return m;
}

// A hosting machine of the bench's application, or the end of the server process.
std::unique_ptr<NetMachine> HostBenchSession(const Guid& application, std::uint8_t session, const char* name) {
    // Called only in the forked server process, so the exit on failure leaves the measuring client
    // alive; it then finds no session and returns zeros.
    SessionSettings settings;
    settings.application = application;
    settings.session = {session};
    settings.name = name;
    std::unique_ptr<NetMachine> host = NetMachine::Host(settings, "server");
    if (!host) std::exit(1);
    return host;
}

// Polls without sleeping, since a sleep here would show up in every round trip. Integers act by
// value: 0 and up are echoed, -1 is counted, -2 asks for the count and -3 ends the server. The 120
// seconds bound the process if no -3 comes.
void QuillonServer(const Guid& application) {
    std::unique_ptr<NetMachine> host = HostBenchSession(application, 3, "bench");
    std::uint32_t counted = 0;
    Delivered got;
    for (auto start = Clock::now(); Seconds(start) < 120;) {
        if (!host->Take(&got)) {
            std::this_thread::yield();
            continue;
        }
        if (got.message.type == kTypeInteger) {
            std::int32_t v;
            std::memcpy(&v, got.message.payload.data(), 4);
            if (v >= 0) {
                host->SendGame(1, got.sender, got.message, false);  // echo
            } else if (v == -1) {
                ++counted;
            } else if (v == -2) {
                // The report goes guaranteed because the client waits for it without a time limit.
                // Clearing the count afterwards lets the next flood start from zero.
                host->SendGame(1, got.sender, IntegerMessage(static_cast<std::int32_t>(counted)), true);
                counted = 0;
            } else if (v == -3) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the client's goodbye first
                return;
            }
        } else if (got.message.type == kTypeBlock) {
            ++counted;
        }
    }
}

// Finds the session, joins, measures round trips, then the two floods, and sends -3 last. An early
// return sends no -3, so the server runs on to its own limit and Run waits for it.
Figures QuillonClient(const Guid& application) {
    Figures f;
    std::vector<SessionReply> found;
    // The server process starts at the same moment as this one, so the first searches may come
    // before it is hosting.
    for (int i = 0; i < 50 && found.empty(); ++i) found = FindSessions(application, "127.0.0.1", 100);
    if (found.empty()) return f;
    std::unique_ptr<NetMachine> client = NetMachine::Join(found[0], "client", 3000);
    if (!client) return f;
    std::uint32_t me = client->LocalPlayer();
    Delivered got;
    std::vector<double> trips;
    for (int i = 0; i < kRoundTrips; ++i) {
        auto sent = Clock::now();
        client->SendGame(me, 1, IntegerMessage(i), false);
        while (!client->Take(&got)) {
            // A lost integer or echo is not sent again. The wait ends after a second and the trip
            // is entered as about 1,000,000 microseconds instead of being left out.
            if (Seconds(sent) > 1) break;
        }
        trips.push_back(Seconds(sent) * 1e6);
    }
    RoundTripFigures(trips, f);
    // Floods the server for two seconds, asks how many messages it took, and divides by the time
    // up to the arrival of that answer. Messages that were sent but never taken do not raise the
    // rate: 300,000 counted with the answer after 2.5 seconds gives 120,000 a second.
    auto countOf = [&](bool blocks) {
        auto start = Clock::now();
        // The payload is shortened by both headers so that the complete message comes to
        // kBlockBytes, the size the plain ENet client sends.
        NetMessage block{kTypeBlock, std::vector<std::uint8_t>(kBlockBytes - kEnvelopeHeader - kNetMessageHeader, 5)};
        while (Seconds(start) < kFloodSeconds) {
            if (blocks) {
                client->SendGame(me, 1, block, true);
            } else {
                client->SendGame(me, 1, IntegerMessage(-1), false);
            }
        }
        client->SendGame(me, 1, IntegerMessage(-2), true);
        // The type is looked at only after Take has filled the message; anything that is not an
        // integer is passed over.
        while (!client->Take(&got) || got.message.type != kTypeInteger) {
        }
        std::uint32_t counted;
        std::memcpy(&counted, got.message.payload.data(), 4);
        return counted / Seconds(start);
    };
    f.integersPerSecond = countOf(false);
    f.blocksPerSecond = countOf(true);
    client->SendGame(me, 1, IntegerMessage(-3), true);
    return f;
}

// ---- Plain ENet ----
void EnetServer(std::uint16_t port) {
    // Two channels: 0 carries what is guaranteed, 1 what is not. Four peers at most, and the two
    // zeros leave the bandwidth unlimited.
    ENetAddress address{ENET_HOST_ANY, port};
    ENetHost* host = enet_host_create(&address, 4, 2, 0, 0);
    if (!host) std::exit(1);
    std::uint32_t counted = 0;
    ENetEvent event;
    for (auto start = Clock::now(); Seconds(start) < 120;) {
        // Waits up to a millisecond for an event. Connects and disconnects are skipped below
        // because they carry no packet to read or destroy.
        if (enet_host_service(host, &event, 1) <= 0) continue;
        if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
        std::int32_t v = 0;
        std::memcpy(&v, event.packet->data + kEnvelopeHeader + kNetMessageHeader, 4);
        // The length is tested before the value, since the client's blocks also hold -1 in the
        // integer's place.
        bool block = event.packet->dataLength == kBlockBytes;
        if (block) {
            ++counted;
        } else if (v >= 0) {
            // enet_packet_create copies the bytes, so the received packet can still be destroyed
            // below. The flush sends the echo at once; otherwise it would wait for the next
            // service call and lengthen the trip.
            enet_peer_send(event.peer, 1, enet_packet_create(event.packet->data, event.packet->dataLength, 0));
            enet_host_flush(host);
        } else if (v == -1) {
            ++counted;
        } else if (v == -2) {
            std::vector<std::uint8_t> report(kIntegerBytes, 0);
            std::memcpy(&report[kEnvelopeHeader + kNetMessageHeader], &counted, 4);
            enet_peer_send(event.peer, 0, enet_packet_create(report.data(), report.size(), ENET_PACKET_FLAG_RELIABLE));
            enet_host_flush(host);
            counted = 0;
        } else if (v == -3) {
            // The break skips the destroy at the end of the loop, so the packet has to be released
            // here.
            enet_packet_destroy(event.packet);
            break;
        }
        enet_packet_destroy(event.packet);
    }
    enet_host_destroy(host);
}

// The plain counterpart of QuillonClient, with the same order of measurements and the same
// commands, so that the two sets of figures can be compared.
Figures EnetClient(std::uint16_t port) {
    Figures f;
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = port;
    ENetPeer* peer = nullptr;
    ENetEvent event;
    for (int i = 0; i < 50 && peer == nullptr; ++i) {
        ENetPeer* trying = enet_host_connect(host, &address, 2, 0);
        if (enet_host_service(host, &event, 200) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) {
            peer = trying;
        } else {
            // The host has a single peer slot. Without the reset a failed attempt would keep it
            // and the next connect would get no peer. Fifty attempts of 200 ms allow about ten
            // seconds for the server to start.
            enet_peer_reset(trying);
        }
    }
    if (peer == nullptr) return f;
    // The value goes behind the room for the headers, so size must be at least kIntegerBytes. Each
    // call flushes, so nothing waits for a later service call.
    auto send = [&](std::int32_t v, bool reliable, std::size_t size) {
        std::vector<std::uint8_t> bytes(size, 0);
        std::memcpy(&bytes[kEnvelopeHeader + kNetMessageHeader], &v, 4);
        enet_peer_send(peer, reliable ? 0 : 1, enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
        enet_host_flush(host);
    };
    // Polls without waiting and returns the integer of the first packet, or 0 at the limit. A
    // report that stays away for 60 seconds therefore gives a rate of 0. Both returns must be of
    // the same unsigned type for the lambda's type to be deduced.
    auto take = [&](double limit) {
        auto start = Clock::now();
        while (Seconds(start) < limit) {
            if (enet_host_service(host, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
                std::uint32_t v;
                std::memcpy(&v, event.packet->data + kEnvelopeHeader + kNetMessageHeader, 4);
                enet_packet_destroy(event.packet);
                return v;
            }
        }
        return 0u;
    };
    std::vector<double> trips;
    for (int i = 0; i < kRoundTrips; ++i) {
        auto sent = Clock::now();
        send(i, false, kIntegerBytes);
        take(1);
        trips.push_back(Seconds(sent) * 1e6);
    }
    RoundTripFigures(trips, f);
    auto countOf = [&](bool blocks) {
        auto start = Clock::now();
        while (Seconds(start) < kFloodSeconds) {
            send(-1, blocks, blocks ? kBlockBytes : kIntegerBytes);
            // Servicing takes in the acknowledgements, without which guaranteed blocks would pile
            // up in the queue. The server sends no report during the flood, so the event can be
            // ignored.
            enet_host_service(host, &event, 0);
        }
        send(-2, true, kIntegerBytes);
        return take(60) / Seconds(start);
    };
    f.integersPerSecond = countOf(false);
    f.blocksPerSecond = countOf(true);
    send(-3, true, kIntegerBytes);
    enet_host_flush(host);
    // Disconnects only after the queued packets have gone out, so the quit message is not cut off;
    // the service call after it gives this up to 100 ms before the host is destroyed.
    enet_peer_disconnect_later(peer, 0);
    enet_host_service(host, &event, 100);
    enet_host_destroy(host);
    return f;
}

// ---- Under loss ----
// Both run like a game: a look at what arrived once a frame.
void QuillonLossServer(const Guid& application) {
    std::unique_ptr<NetMachine> host = HostBenchSession(application, 4, "loss");
    const std::vector<std::size_t> sizes = LossBlockSizes();
    std::int32_t exact = 0;  // blocks in order with their sizes
    Delivered got;
    for (auto start = Clock::now(); Seconds(start) < kLossLimitSeconds;) {
        std::this_thread::sleep_for(kFrame);
        // Empties everything that has arrived since the last frame; taking one message a frame
        // would limit the rate to the frame rate.
        while (host->Take(&got)) {
            if (got.message.type == kTypeBlock) {
                // Advances only when the size equals the next one in the list, so 300 is reached
                // only if all sizes came in the order they were sent. The bound is tested first,
                // which keeps the index inside the list.
                if (exact < kLossBlocks && got.message.payload.size() == sizes[static_cast<std::size_t>(exact)]) ++exact;
                if (exact == kLossBlocks) host->SendGame(1, got.sender, IntegerMessage(exact), true);
            } else if (got.message.type == kTypeInteger) {
                // Any integer ends the server. The pause keeps the host alive a little longer
                // before its destruction.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return;
            }
        }
    }
}

// Seconds until the report that all arrived came back; 0 when it did not within the limit.
double QuillonLossClient(const Guid& application) {
    std::vector<SessionReply> found;
    // More searches and a longer join time than in QuillonClient, because datagrams are being
    // dropped while connecting too.
    for (int i = 0; i < 100 && found.empty(); ++i) found = FindSessions(application, "127.0.0.1", 100);
    if (found.empty()) return 0;
    std::unique_ptr<NetMachine> client = NetMachine::Join(found[0], "client", 15000);
    if (!client) return 0;
    std::uint32_t me = client->LocalPlayer();
    // The clock starts after the join, so only the delivery of the blocks and the way back of the
    // report are timed.
    auto start = Clock::now();
    for (std::size_t size : LossBlockSizes()) client->SendGame(me, 1, NetMessage{kTypeBlock, std::vector<std::uint8_t>(size, 7)}, true);
    Delivered got;
    double took = 0;
    while (took == 0 && Seconds(start) < kLossLimitSeconds) {
        std::this_thread::sleep_for(kFrame);
        while (client->Take(&got)) {
            // Arrivals are looked at once a frame here and in the server, so the result can
            // include up to about 16 ms of waiting on each side.
            if (got.message.type == kTypeInteger) took = Seconds(start);
        }
    }
    client->SendGame(me, 1, IntegerMessage(-3), true);
    // Keeps the client alive for a while after the quit message, so that it is not destroyed right
    // after queuing it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return took;
}

// ENet calls this for each datagram it receives; 1 makes it discard the datagram, 0 lets it
// through. With a share of 5, the values 0 to 4 out of 0 to 99 are dropped. An unset variable
// counts as 0 and drops nothing. The share is read once, at the first call.
int ENET_CALLBACK DropAsOurs(ENetHost* /*host*/, ENetEvent* /*event*/) {
    static std::mt19937 random(std::random_device{}());
    static const int percent = std::atoi(std::getenv("QUILLON_NET_LOSS") ? std::getenv("QUILLON_NET_LOSS") : "0");
    return static_cast<int>(random() % 100) < percent ? 1 : 0;
}

// Plain ENet as its own examples use it: a service loop waiting a millisecond at a time.
void EnetLossServer(std::uint16_t port) {
    ENetAddress address{ENET_HOST_ANY, port};
    ENetHost* host = enet_host_create(&address, 4, 2, 0, 0);
    if (!host) std::exit(1);
    host->intercept = DropAsOurs;
    const std::vector<std::size_t> sizes = LossBlockSizes();
    std::int32_t exact = 0;
    ENetEvent event;
    for (auto start = Clock::now(); Seconds(start) < kLossLimitSeconds;) {
        if (enet_host_service(host, &event, 1) <= 0 || event.type != ENET_EVENT_TYPE_RECEIVE) continue;
        std::size_t payload = event.packet->dataLength - kEnvelopeHeader - kNetMessageHeader;
        // Blocks travel on channel 0, so anything on channel 1 means quit, whatever its bytes. The
        // channel and the length are both read before the packet is released.
        bool quit = event.channelID == 1;
        enet_packet_destroy(event.packet);
        if (quit) break;
        if (exact < kLossBlocks && payload == sizes[static_cast<std::size_t>(exact)]) ++exact;
        if (exact == kLossBlocks) {
            // The report's content stays zero: its arrival alone tells the client that all blocks
            // came.
            std::vector<std::uint8_t> report(kIntegerBytes, 0);
            enet_peer_send(event.peer, 0, enet_packet_create(report.data(), report.size(), ENET_PACKET_FLAG_RELIABLE));
        }
    }
    enet_host_flush(host);
    enet_host_destroy(host);
}

// Returns the seconds until the report, or 0 if the connection or the report did not come in time.
// One connect call is enough, since ENet itself repeats an unanswered request during the 15
// seconds.
double EnetLossClient(std::uint16_t port) {
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    host->intercept = DropAsOurs;
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = port;
    ENetPeer* peer = enet_host_connect(host, &address, 2, 0);
    ENetEvent event;
    bool connected = false;
    for (auto start = Clock::now(); !connected && Seconds(start) < 15;) {
        connected = enet_host_service(host, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_CONNECT;
    }
    double took = 0;
    if (connected) {
        auto start = Clock::now();
        for (std::size_t size : LossBlockSizes()) {
            // The headers are added on top of the listed size; the server subtracts them again
            // before it compares.
            std::vector<std::uint8_t> bytes(kEnvelopeHeader + kNetMessageHeader + size, 7);
            enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        }
        enet_host_flush(host);
        while (took == 0 && Seconds(start) < kLossLimitSeconds) {
            if (enet_host_service(host, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
                took = Seconds(start);
            }
        }
        // The end goes unguaranteed a few times: the server stops at the limit anyway.
        for (int i = 0; i < 20; ++i) {
            std::uint8_t quit[kIntegerBytes] = {};
            // Channel 1 is what marks this as the end. Each copy may be dropped, so 20 go out with
            // up to 10 ms of service between them; the first to arrive stops the server.
            enet_peer_send(peer, 1, enet_packet_create(quit, sizeof quit, 0));
            enet_host_service(host, &event, 10);
        }
    }
    enet_host_destroy(host);
    return took;
}

// Forks, runs the server in the child and the client in the parent, so that the client's result
// can simply be returned. _Exit ends the child without flushing the output buffer it inherited,
// which would print the parent's pending text twice. Waiting for the child means the server is
// gone before the next round uses the same port.
template <typename Server, typename Client>
auto Run(Server server, Client client) {
    pid_t child = fork();
    if (child == 0) {
        server();
        std::_Exit(0);
    }
    auto f = client();
    int status = 0;
    waitpid(child, &status, 0);
    return f;
}

void Print(const char* who, int round, const Figures& f) {
    std::printf("| %s | %d | %.1f | %.1f | %.0f | %.0f |\n", who, round, f.medianUs, f.p99Us, f.integersPerSecond, f.blocksPerSecond);
    // Shows each row as soon as it is measured and leaves the buffer empty for the next fork.
    std::fflush(stdout);
}

// Under loss: five rounds each, alternating; the time each took for all 300 blocks.
int LossRounds(const Guid& application, std::uint16_t enetPort) {
    const char* percent = std::getenv("QUILLON_NET_LOSS");
    std::printf("\n%d guaranteed blocks of 1 to %zu bytes sent at once, %s %% of datagrams dropped by each receiver\n\n",
                kLossBlocks, kLargestLossBlock, percent ? percent : "0");
    std::printf("| entry | round | seconds until all arrived |\n|---|---:|---:|\n");
    std::vector<double> ours, plain;
    auto show = [](const char* who, int round, double took) {
        // A client returns 0 both when the report did not come in time and when it never got a
        // connection.
        if (took > 0) {
            std::printf("| %s | %d | %.2f |\n", who, round, took);
        } else {
            std::printf("| %s | %d | not all within %.0f s |\n", who, round, kLossLimitSeconds);
        }
        std::fflush(stdout);
    };
    for (int round = 1; round <= kLossRounds; ++round) {
        ours.push_back(Run([&] { QuillonLossServer(application); }, [&] { return QuillonLossClient(application); }));
        show("quillon", round, ours.back());
        plain.push_back(Run([&] { EnetLossServer(enetPort); }, [&] { return EnetLossClient(enetPort); }));
        show("plain enet", round, plain.back());
    }
    // Rounds that never finished are counted apart: a median over them would mean nothing.
    auto summary = [](const char* who, std::vector<double> v) {
        std::vector<double> finished;
        for (double t : v) {
            if (t > 0) finished.push_back(t);
        }
        std::sort(finished.begin(), finished.end());
        std::printf("%s: %zu of %zu rounds delivered all", who, finished.size(), v.size());
        // With an even number of finished rounds this is the upper of the two middle ones: of
        // four, the third fastest.
        if (!finished.empty()) std::printf(", median %.2f s", finished[finished.size() / 2]);
        std::printf("\n");
    };
    std::printf("\n");
    summary("quillon", ours);
    summary("plain enet", plain);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (enet_initialize() != 0) return 1;
    // The process number picks the ports, so that benches running side by side rarely meet.
    // Process 123456 gets 38456 for discovery and 48456 for ENet; the two ranges, 35000 to 44999
    // and 45000 to 54999, do not overlap. The variable is set before the first fork, so the server
    // process inherits it.
    std::string discovery = std::to_string(35000 + getpid() % 10000);
    setenv("QUILLON_NET_DISCOVERY_PORT", discovery.c_str(), 1);
    Guid application = {0xBE, 0x4C, static_cast<std::uint8_t>(getpid())};
    auto enetPort = static_cast<std::uint16_t>(45000 + getpid() % 10000);
    if (argc > 1 && std::string(argv[1]) == "loss") return LossRounds(application, enetPort);
    std::printf("| entry | round | round trip median (us) | p99 (us) | unguaranteed integers/s | guaranteed 1 KiB blocks/s |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    std::vector<Figures> ours, plain;
    for (int round = 1; round <= kRounds; ++round) {
        ours.push_back(Run([&] { QuillonServer(application); }, [&] { return QuillonClient(application); }));
        Print("quillon", round, ours.back());
        plain.push_back(Run([&] { EnetServer(enetPort); }, [&] { return EnetClient(enetPort); }));
        Print("plain enet", round, plain.back());
    }
    // Takes the vector by value, so sorting leaves the rounds in their order. Each field is sorted
    // on its own, and the medians of different fields may come from different rounds; with five
    // rounds it is the third value.
    auto median = [](std::vector<Figures> v, double Figures::*field) {
        std::sort(v.begin(), v.end(), [&](const Figures& a, const Figures& b) { return a.*field < b.*field; });
        return v[v.size() / 2].*field;
    };
    // Quillon's figure divided by plain ENet's. For the round trip less is better: 60 against 50
    // microseconds gives 1.20. For the two rates more is better. The targets are only printed; the
    // exit status does not depend on them.
    double rtt = median(ours, &Figures::medianUs) / median(plain, &Figures::medianUs);
    double integers = median(ours, &Figures::integersPerSecond) / median(plain, &Figures::integersPerSecond);
    double blocks = median(ours, &Figures::blocksPerSecond) / median(plain, &Figures::blocksPerSecond);
    std::printf("\nQuillon over plain ENet (medians of the rounds): round trip %.2f times (target at most 1.5), "
                "unguaranteed integers %.2f times, guaranteed blocks %.2f times (targets at least 0.7)\n",
                rtt, integers, blocks);
    return 0;
}
