// Multiplayer between two processes on the loopback: Quillon's session (the platform layer the
// multiplayer commands drive) beside plain ENet programs sending the same sizes with the same
// flags. Integer round trips (median and 99th percentile), unguaranteed integers a second and
// guaranteed 1 KiB blocks a second; the rounds of the two alternate, five each.
// Usage: net-bench
#include <enet/enet.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/net_machine.h"

namespace {

using namespace quillon::platform::net;
using Clock = std::chrono::steady_clock;

constexpr int kRoundTrips = 2000;
constexpr double kFloodSeconds = 2.0;
constexpr int kRounds = 5;
constexpr std::size_t kIntegerBytes = kEnvelopeHeader + kNetMessageHeader + 4;
constexpr std::size_t kBlockBytes = 1024;

struct Figures {
    double medianUs = 0, p99Us = 0, integersPerSecond = 0, blocksPerSecond = 0;
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The median and 99th percentile of round trips in microseconds.
void RoundTripFigures(std::vector<double>& trips, Figures& f) {
    std::sort(trips.begin(), trips.end());
    f.medianUs = trips[trips.size() / 2];
    f.p99Us = trips[trips.size() * 99 / 100];
}

// The server side of both: echoes integers, counts what comes and reports the count on request.
// Messages: kind byte 'e' echo, 'u' unguaranteed count, 'g' guaranteed count, 'r' report.

// ---- Quillon ----
void QuillonServer(const Guid& application) {
    SessionSettings settings;
    settings.application = application;
    settings.session = {3};
    settings.name = "bench";
    std::unique_ptr<NetMachine> host = NetMachine::Host(settings, "server");
    if (!host) std::exit(1);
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
                NetMessage report{kTypeInteger, std::vector<std::uint8_t>(4)};
                std::memcpy(report.payload.data(), &counted, 4);
                host->SendGame(1, got.sender, report, true);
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

Figures QuillonClient(const Guid& application) {
    Figures f;
    std::vector<SessionReply> found;
    for (int i = 0; i < 50 && found.empty(); ++i) found = FindSessions(application, "127.0.0.1", 100);
    if (found.empty()) return f;
    std::unique_ptr<NetMachine> client = NetMachine::Join(found[0], "client", 3000);
    if (!client) return f;
    std::uint32_t me = client->LocalPlayer();
    auto integer = [](std::int32_t v) {
        NetMessage m{kTypeInteger, std::vector<std::uint8_t>(4)};
        std::memcpy(m.payload.data(), &v, 4);
        return m;
    };
    Delivered got;
    std::vector<double> trips;
    for (int i = 0; i < kRoundTrips; ++i) {
        auto sent = Clock::now();
        client->SendGame(me, 1, integer(i), false);
        while (!client->Take(&got)) {
            if (Seconds(sent) > 1) break;
        }
        trips.push_back(Seconds(sent) * 1e6);
    }
    RoundTripFigures(trips, f);
    auto countOf = [&](bool blocks) {
        auto start = Clock::now();
        NetMessage block{kTypeBlock, std::vector<std::uint8_t>(kBlockBytes - kEnvelopeHeader - kNetMessageHeader, 5)};
        while (Seconds(start) < kFloodSeconds) {
            if (blocks) {
                client->SendGame(me, 1, block, true);
            } else {
                client->SendGame(me, 1, integer(-1), false);
            }
        }
        client->SendGame(me, 1, integer(-2), true);
        while (!client->Take(&got) || got.message.type != kTypeInteger) {
        }
        std::uint32_t counted;
        std::memcpy(&counted, got.message.payload.data(), 4);
        return counted / Seconds(start);
    };
    f.integersPerSecond = countOf(false);
    f.blocksPerSecond = countOf(true);
    client->SendGame(me, 1, integer(-3), true);
    return f;
}

// ---- Plain ENet ----
void EnetServer(std::uint16_t port) {
    ENetAddress address{ENET_HOST_ANY, port};
    ENetHost* host = enet_host_create(&address, 4, 2, 0, 0);
    if (!host) std::exit(1);
    std::uint32_t counted = 0;
    ENetEvent event;
    for (auto start = Clock::now(); Seconds(start) < 120;) {
        if (enet_host_service(host, &event, 1) <= 0) continue;
        if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
        std::int32_t v = 0;
        std::memcpy(&v, event.packet->data + kEnvelopeHeader + kNetMessageHeader, 4);
        bool block = event.packet->dataLength == kBlockBytes;
        if (block) {
            ++counted;
        } else if (v >= 0) {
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
            enet_packet_destroy(event.packet);
            break;
        }
        enet_packet_destroy(event.packet);
    }
    enet_host_destroy(host);
}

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
            enet_peer_reset(trying);
        }
    }
    if (peer == nullptr) return f;
    auto send = [&](std::int32_t v, bool reliable, std::size_t size) {
        std::vector<std::uint8_t> bytes(size, 0);
        std::memcpy(&bytes[kEnvelopeHeader + kNetMessageHeader], &v, 4);
        enet_peer_send(peer, reliable ? 0 : 1, enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
        enet_host_flush(host);
    };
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
            enet_host_service(host, &event, 0);
        }
        send(-2, true, kIntegerBytes);
        return take(60) / Seconds(start);
    };
    f.integersPerSecond = countOf(false);
    f.blocksPerSecond = countOf(true);
    send(-3, true, kIntegerBytes);
    enet_host_flush(host);
    enet_peer_disconnect_later(peer, 0);
    enet_host_service(host, &event, 100);
    enet_host_destroy(host);
    return f;
}

template <typename Server, typename Client>
Figures Run(Server server, Client client) {
    pid_t child = fork();
    if (child == 0) {
        server();
        std::_Exit(0);
    }
    Figures f = client();
    int status = 0;
    waitpid(child, &status, 0);
    return f;
}

void Print(const char* who, int round, const Figures& f) {
    std::printf("| %s | %d | %.1f | %.1f | %.0f | %.0f |\n", who, round, f.medianUs, f.p99Us, f.integersPerSecond, f.blocksPerSecond);
    std::fflush(stdout);
}

}  // namespace

int main() {
    if (enet_initialize() != 0) return 1;
    std::string discovery = std::to_string(35000 + getpid() % 10000);
    setenv("QUILLON_NET_DISCOVERY_PORT", discovery.c_str(), 1);
    Guid application = {0xBE, 0x4C, static_cast<std::uint8_t>(getpid())};
    auto enetPort = static_cast<std::uint16_t>(45000 + getpid() % 10000);
    std::printf("| entry | round | round trip median (us) | p99 (us) | unguaranteed integers/s | guaranteed 1 KiB blocks/s |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    std::vector<Figures> ours, plain;
    for (int round = 1; round <= kRounds; ++round) {
        ours.push_back(Run([&] { QuillonServer(application); }, [&] { return QuillonClient(application); }));
        Print("quillon", round, ours.back());
        plain.push_back(Run([&] { EnetServer(enetPort); }, [&] { return EnetClient(enetPort); }));
        Print("plain enet", round, plain.back());
    }
    auto median = [](std::vector<Figures> v, double Figures::*field) {
        std::sort(v.begin(), v.end(), [&](const Figures& a, const Figures& b) { return a.*field < b.*field; });
        return v[v.size() / 2].*field;
    };
    double rtt = median(ours, &Figures::medianUs) / median(plain, &Figures::medianUs);
    double integers = median(ours, &Figures::integersPerSecond) / median(plain, &Figures::integersPerSecond);
    double blocks = median(ours, &Figures::blocksPerSecond) / median(plain, &Figures::blocksPerSecond);
    std::printf("\nQuillon over plain ENet (medians of the rounds): round trip %.2f times (target at most 1.5), "
                "unguaranteed integers %.2f times, guaranteed blocks %.2f times (targets at least 0.7)\n",
                rtt, integers, blocks);
    return 0;
}
