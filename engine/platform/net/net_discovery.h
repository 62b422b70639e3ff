// Finding sessions: the query a machine broadcasts on the discovery port and the reply a host
// sends back, as docs/net-protocol.md lays them out, with readers that trust nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net_envelope.h"

namespace quillon::platform::net {

constexpr std::uint16_t kDefaultDiscoveryPort = 47631;
constexpr std::size_t kMostSessionsListed = 256;
constexpr std::uint32_t kMostSessionPlayers = 255;

struct DiscoveryQuery {
    Guid application{};
    std::uint64_t nonce = 0;
};

struct SessionReply {
    Guid application{};
    std::uint64_t nonce = 0;
    Guid session{};
    std::uint32_t players = 0, maximum = 0, kind = 0;
    std::uint16_t port = 0;  // the host's ENet port
    std::string name;
    std::uint32_t address = 0;  // not sent: where the reply came from, filled by the receiver
};

std::vector<std::uint8_t> EncodeQuery(const DiscoveryQuery& query);
std::optional<DiscoveryQuery> DecodeQuery(const std::uint8_t* bytes, std::size_t size);
std::vector<std::uint8_t> EncodeReply(const SessionReply& reply);
std::optional<SessionReply> DecodeReply(const std::uint8_t* bytes, std::size_t size);

// The discovery port (QUILLON_NET_DISCOVERY_PORT, else the default) and the application id
// (QUILLON_NET_APP_ID as 32 hex digits, else the game's own).
std::uint16_t DiscoveryPort();
Guid ApplicationId(const Guid& own);

}  // namespace quillon::platform::net
