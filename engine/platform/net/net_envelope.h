// The multiplayer envelope and its bodies, as docs/net-protocol.md lays them out byte by byte:
// writers that build them and readers that take nothing on trust (every size is checked
// against the bytes that arrived, every text against its body).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon::platform::net {

constexpr std::uint8_t kMajorVersion = 1;
constexpr std::uint8_t kMinorVersion = 0;
constexpr std::size_t kEnvelopeHeader = 20;
constexpr std::size_t kNetMessageHeader = 8;
constexpr std::size_t kLongestName = 255;
// The largest envelope a machine accepts (maximumPacketSize).
constexpr std::size_t kMaximumPacketSize = 1u << 20;
// The largest game message a session carries: a whole envelope fits in kMaximumPacketSize
// (1,048,548 bytes).
constexpr std::size_t kLargestPayload = kMaximumPacketSize - kEnvelopeHeader - kNetMessageHeader;

using Guid = std::array<std::uint8_t, 16>;

enum class Kind : std::uint8_t {
    kGameMessage = 1,
    kHello = 2,
    kWelcome = 3,
    kRefuse = 4,
    kPlayerAdded = 5,
    kPlayerRemoved = 6,
    kHostChange = 7,
    kGoodbye = 8,
};

enum class RefuseReason : std::uint32_t {
    kFull = 1,
    kOtherApplication = 2,
    kOtherVersion = 3,
    kSessionEnded = 4,
    kNoHello = 5,
    kLied = 6,
};

// Net message types.
enum : std::uint32_t {
    kTypeInteger = 1,
    kTypeFloat = 2,
    kTypeText = 3,
    kTypeBlock = 4,
    kTypeImage = 5,
    kTypeBitmap = 6,
    kTypeSound = 7,
    kTypeMesh = 8,
};

struct Envelope {
    Kind kind = Kind::kGameMessage;
    std::uint32_t sender = 0;
    std::uint32_t receiver = 0;
    std::vector<std::uint8_t> body;
};

struct PlayerEntry {
    std::uint32_t id = 0;
    bool host = false;
    bool own = false;  // the receiving machine's own player
    std::uint32_t address = 0;  // IPv4, as on the wire
    std::uint16_t port = 0;     // the machine's listening port
    std::string name;
};

struct Hello {
    Guid application{};
    Guid session{};
    std::uint16_t port = 0;
    std::string name;
    std::vector<std::uint32_t> keep;  // a returning machine's player ids, after a host change
};
constexpr std::size_t kMostKeptIds = 255;

struct Welcome {
    std::uint32_t id = 0;
    Guid session{};
    std::uint32_t maximum = 0;
    std::uint32_t kind = 0;
    std::vector<PlayerEntry> players;
};

struct HostChange {
    std::uint32_t id = 0;
    Guid session{};
};

// A game message's payload.
struct NetMessage {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> payload;
};

std::vector<std::uint8_t> EncodeEnvelope(const Envelope& envelope);
// The envelope, or nothing when the bytes are not exactly one envelope of major version 1.
std::optional<Envelope> DecodeEnvelope(const std::uint8_t* bytes, std::size_t size);

std::vector<std::uint8_t> EncodeNetMessage(const NetMessage& message);
// A game message's whole envelope in one piece: EncodeEnvelope of EncodeNetMessage, one copy.
std::vector<std::uint8_t> EncodeGameEnvelope(std::uint32_t sender, std::uint32_t receiver, const NetMessage& message);
// Nothing for unknown types, sizes that differ from the bytes, or types 1 and 2 not of size 4.
std::optional<NetMessage> DecodeNetMessage(const std::vector<std::uint8_t>& body);

std::vector<std::uint8_t> EncodeHello(const Hello& hello);
std::optional<Hello> DecodeHello(const std::vector<std::uint8_t>& body);
std::vector<std::uint8_t> EncodeWelcome(const Welcome& welcome);
// At most the given number of players are accepted in the table.
std::optional<Welcome> DecodeWelcome(const std::vector<std::uint8_t>& body, std::size_t mostPlayers);
std::vector<std::uint8_t> EncodePlayerEntry(const PlayerEntry& entry);
std::optional<PlayerEntry> DecodePlayerEntry(const std::vector<std::uint8_t>& body);
std::vector<std::uint8_t> EncodeId(std::uint32_t id);
std::optional<std::uint32_t> DecodeId(const std::vector<std::uint8_t>& body);
std::vector<std::uint8_t> EncodeHostChange(const HostChange& change);
std::optional<HostChange> DecodeHostChange(const std::vector<std::uint8_t>& body);

}  // namespace quillon::platform::net
