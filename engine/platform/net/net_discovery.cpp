// Discovery datagrams and the settings that place them.
#include "net_discovery.h"

#include <cstdlib>
#include <cstring>

namespace quillon::platform::net {
namespace {

// Queries and replies share one start and differ in the fourth byte, so neither decoder accepts
// the other's datagrams.
constexpr std::uint8_t kQueryMagic[4] = {'Q', 'N', 'D', 'Q'};
constexpr std::uint8_t kReplyMagic[4] = {'Q', 'N', 'D', 'R'};
// 4 + 4 + 16 + 8 bytes.
constexpr std::size_t kStartSize = 32;     // magic, version, application and nonce
// The start's 32 bytes, then session 16, three counts of 4, port 2 and name length 2. DecodeReply
// reads at these fixed offsets, so a change in EncodeReply's order must be made there too.
constexpr std::size_t kReplyFixed = 64;    // up to the name's length
// A query is padded with zeros to the largest reply, so that answering it never sends more
// than it came with: discovery cannot amplify a forged sender's traffic.
constexpr std::size_t kQuerySize = kReplyFixed + kLongestName;

// Copies bytes as they lie in memory, so integers go out in the machine's own byte order.
void Put(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

// Builds the 32 bytes that ReadStart takes apart: magic at 0, version at 4, application at 8,
// nonce at 24.
std::vector<std::uint8_t> Start(const std::uint8_t magic[4], const Guid& application, std::uint64_t nonce) {
    std::vector<std::uint8_t> out(magic, magic + 4);
    const std::uint8_t version[4] = {kMajorVersion, kMinorVersion, 0, 0};
    Put(out, version, 4);
    Put(out, application.data(), 16);
    Put(out, &nonce, 8);
    return out;
}

bool ReadStart(const std::uint8_t* bytes, std::size_t size, const std::uint8_t magic[4], Guid* application,
               std::uint64_t* nonce) {
    // The size is tested before any byte is read, and the outputs are written only after every
    // check passed. The minor version is not compared, so a differing minor is still read.
    if (bytes == nullptr || size < kStartSize || std::memcmp(bytes, magic, 4) != 0 || bytes[4] != kMajorVersion) return false;
    std::memcpy(application->data(), bytes + 8, 16);
    std::memcpy(nonce, bytes + 24, 8);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<std::uint8_t> EncodeQuery(const DiscoveryQuery& query) {
    std::vector<std::uint8_t> out = Start(kQueryMagic, query.application, query.nonce);
    // Grows the 32 bytes to 319, which is 64 plus the longest name of 255.
    out.resize(kQuerySize, 0);
    return out;
}

std::optional<DiscoveryQuery> DecodeQuery(const std::uint8_t* bytes, std::size_t size) {
    DiscoveryQuery query;
    // A query shorter than the largest reply is refused, which holds the sender to the padding. A
    // longer one is accepted and its extra bytes are ignored.
    if (size < kQuerySize || !ReadStart(bytes, size, kQueryMagic, &query.application, &query.nonce)) return std::nullopt;
    return query;
}

// Only the name is bounded here. The player counts go out as given, and DecodeReply drops a reply
// whose counts are out of range. The address is not written.
std::vector<std::uint8_t> EncodeReply(const SessionReply& reply) {
    std::vector<std::uint8_t> out = Start(kReplyMagic, reply.application, reply.nonce);
    Put(out, reply.session.data(), 16);
    Put(out, &reply.players, 4);
    Put(out, &reply.maximum, 4);
    Put(out, &reply.kind, 4);
    Put(out, &reply.port, 2);
    auto length = static_cast<std::uint16_t>(std::min(reply.name.size(), kLongestName));
    Put(out, &length, 2);
    Put(out, reply.name.data(), length);
    return out;
}

std::optional<SessionReply> DecodeReply(const std::uint8_t* bytes, std::size_t size) {
    SessionReply reply;
    // ReadStart vouches for 32 bytes only; the second test covers the fixed offsets up to 64 read
    // below.
    if (!ReadStart(bytes, size, kReplyMagic, &reply.application, &reply.nonce) || size < kReplyFixed) return std::nullopt;
    std::memcpy(reply.session.data(), bytes + 32, 16);
    std::memcpy(&reply.players, bytes + 48, 4);
    std::memcpy(&reply.maximum, bytes + 52, 4);
    std::memcpy(&reply.kind, bytes + 56, 4);
    std::memcpy(&reply.port, bytes + 60, 2);
    std::uint16_t length = 0;
    std::memcpy(&length, bytes + 62, 2);
    // The name must fill the datagram exactly: 70 bytes need a length of 6. The subtraction cannot
    // wrap, because size is already known to be at least 64.
    if (length > kLongestName || length != size - kReplyFixed) return std::nullopt;
    reply.name.assign(reinterpret_cast<const char*>(bytes + kReplyFixed), length);
    // Only what a session could say: 1 player or more, within a maximum of 2 to 255, and a
    // name of printable text (no NUL, no control byte).
    if (reply.maximum < 2 || reply.maximum > kMostSessionPlayers || reply.players < 1 || reply.players > reply.maximum) {
        return std::nullopt;
    }
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 names, are not taken for control
    // bytes. An empty name passes.
    for (unsigned char c : reply.name) {
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    }
    return reply;
}

std::uint16_t DiscoveryPort() {
    const char* text = std::getenv("QUILLON_NET_DISCOVERY_PORT");
    if (text == nullptr) return kDefaultDiscoveryPort;
    // strtol gives 0 for text without a leading number and a limit of long when it overflows; on a
    // 64-bit long both fall outside the range below and give the default.
    long port = std::strtol(text, nullptr, 10);
    return port > 0 && port < 65536 ? static_cast<std::uint16_t>(port) : kDefaultDiscoveryPort;
}

// The override counts only as a whole: a wrong length or one bad digit gives back own, never a mix
// of the two.
Guid ApplicationId(const Guid& own) {
    const char* text = std::getenv("QUILLON_NET_APP_ID");
    if (text == nullptr || std::strlen(text) != 32) return own;
    Guid id{};
    for (std::size_t i = 0; i < 16; ++i) {
        int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return own;
        // Two digits make one byte, in the order written: "1f" gives 1 * 16 + 15 = 31.
        id[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return id;
}

}  // namespace quillon::platform::net
