// Envelope and body codecs. Writers append little-endian fields; the reader walks a body with
// a cursor that refuses to read past its end, so a short or lying body reads as nothing.
#include "net_envelope.h"

#include <cstring>

namespace quillon::platform::net {
namespace {

constexpr std::uint8_t kMagic[4] = {'Q', 'N', 'E', 'T'};

// Collects one packet or body. Nothing here can fail, so limits other than a text's length are
// left to the callers.
class Writer {
public:
    void U8(std::uint8_t v) { bytes.push_back(v); }
    void U16(std::uint16_t v) { Raw(&v, 2); }
    void U32(std::uint32_t v) { Raw(&v, 4); }
    void Raw(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    // A 16-bit length, then the bytes without a terminator. Longer text is cut to kLongestName,
    // because Reader::Text refuses a greater length and the whole body would be lost with it.
    void Text(const std::string& text) {
        std::size_t size = std::min(text.size(), kLongestName);
        U16(static_cast<std::uint16_t>(size));
        Raw(text.data(), size);
    }
    std::vector<std::uint8_t> bytes;
};

// Little-endian on every machine this builds for; fields are copied, never cast in place.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the wire format is little-endian");

// A view over bytes it does not own, so they must outlive it. at_ never passes size_, which keeps
// size_ - at_ from wrapping.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit Reader(const std::vector<std::uint8_t>& body) : Reader(body.data(), body.size()) {}
    bool U8(std::uint8_t* v) { return Raw(v, 1); }
    bool U16(std::uint16_t* v) { return Raw(v, 2); }
    bool U32(std::uint32_t* v) { return Raw(v, 4); }
    bool Raw(void* out, std::size_t size) {
        // Compared with what is left rather than by adding to at_, since a sum could overflow. A
        // refused read moves neither the cursor nor the output.
        if (size > size_ - at_) return false;
        std::memcpy(out, data_ + at_, size);
        at_ += size;
        return true;
    }
    bool Text(std::string* out) {
        std::uint16_t size = 0;
        // The length is checked against the bytes left before the text is built, so a false length
        // cannot read past the body.
        if (!U16(&size) || size > kLongestName || size > size_ - at_) return false;
        out->assign(reinterpret_cast<const char*>(data_ + at_), size);
        at_ += size;
        return true;
    }
    // Lets decoders demand that a stated size matches the remaining bytes exactly.
    std::size_t Left() const { return size_ - at_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void WriteEntry(Writer& w, const PlayerEntry& e) {
    w.U32(e.id);
    // Bit 0 is host and bit 1 is own, so an entry with both carries 3.
    w.U8(static_cast<std::uint8_t>((e.host ? 1 : 0) | (e.own ? 2 : 0)));
    w.U32(e.address);
    w.U16(e.port);
    w.Text(e.name);
}

// Reads in the order WriteEntry wrote: 13 fixed bytes, counting the name's length, then the name.
// On failure the entry may be partly filled, so callers discard it.
bool ReadEntry(Reader& r, PlayerEntry* e) {
    std::uint8_t flags = 0;
    if (!r.U32(&e->id) || !r.U8(&flags) || !r.U32(&e->address) || !r.U16(&e->port) || !r.Text(&e->name)) return false;
    e->host = flags & 1;
    e->own = flags & 2;
    // Id 0 is refused here as in the other decoders that read an id; other flag bits are ignored.
    return e->id != 0;
}

// The 20 bytes before each body. bodySize must be exactly what the caller appends next, because
// DecodeEnvelope refuses any difference.
void WriteHeader(Writer& w, Kind kind, std::uint32_t sender, std::uint32_t receiver, std::size_t bodySize) {
    w.bytes.reserve(kEnvelopeHeader + bodySize);
    w.Raw(kMagic, 4);
    w.U8(kMajorVersion);
    w.U8(kMinorVersion);
    w.U8(static_cast<std::uint8_t>(kind));
    // The flags byte, sent as 0; DecodeEnvelope reads past it without testing it.
    w.U8(0);
    w.U32(sender);
    w.U32(receiver);
    w.U32(static_cast<std::uint32_t>(bodySize));
}

}  // namespace

std::vector<std::uint8_t> EncodeEnvelope(const Envelope& e) {
    Writer w;
    WriteHeader(w, e.kind, e.sender, e.receiver, e.body.size());
    w.Raw(e.body.data(), e.body.size());
    // Moved explicitly: bytes is a member, not a local variable, so a plain return would copy the
    // buffer.
    return std::move(w.bytes);
}

// Writes the message's type and size straight behind the envelope header, avoiding a separate
// body. A payload of 100 bytes gives a body size of 108 and a packet of 128. The payload must stay
// within kLargestPayload, as nothing here checks it and DecodeEnvelope refuses the larger packet.
std::vector<std::uint8_t> EncodeGameEnvelope(std::uint32_t sender, std::uint32_t receiver, const NetMessage& m) {
    Writer w;
    WriteHeader(w, Kind::kGameMessage, sender, receiver, kNetMessageHeader + m.payload.size());
    w.U32(m.type);
    w.U32(static_cast<std::uint32_t>(m.payload.size()));
    w.Raw(m.payload.data(), m.payload.size());
    return std::move(w.bytes);
}

std::optional<Envelope> DecodeEnvelope(const std::uint8_t* bytes, std::size_t size) {
    // Bounds the packet before anything is read or copied from it.
    if (bytes == nullptr || size < kEnvelopeHeader || size > kMaximumPacketSize) return std::nullopt;
    Reader r(bytes, size);
    std::uint8_t magic[4], major, minor, kind, flags;
    std::uint32_t bodySize = 0;
    Envelope e;
    // The tests run in wire order and stop at the first failure, so no field is compared before it
    // was read. Minor is read but not compared.
    if (!r.Raw(magic, 4) || std::memcmp(magic, kMagic, 4) != 0 || !r.U8(&major) || major != kMajorVersion || !r.U8(&minor) ||
        !r.U8(&kind) || !r.U8(&flags) || !r.U32(&e.sender) || !r.U32(&e.receiver) || !r.U32(&bodySize)) {
        return std::nullopt;
    }
    // The body must end where the packet ends, with neither missing nor extra bytes. The kind is
    // checked as a number before the cast, so an Envelope returned here holds one of the listed
    // kinds.
    if (bodySize != r.Left() || kind < static_cast<std::uint8_t>(Kind::kGameMessage) ||
        kind > static_cast<std::uint8_t>(Kind::kGoodbye)) {
        return std::nullopt;
    }
    e.kind = static_cast<Kind>(kind);
    // Copied, so the envelope stays valid after the packet's buffer is gone.
    e.body.assign(bytes + kEnvelopeHeader, bytes + size);
    return e;
}

std::vector<std::uint8_t> EncodeNetMessage(const NetMessage& m) {
    Writer w;
    w.bytes.reserve(kNetMessageHeader + m.payload.size());
    w.U32(m.type);
    w.U32(static_cast<std::uint32_t>(m.payload.size()));
    w.Raw(m.payload.data(), m.payload.size());
    return std::move(w.bytes);
}

std::optional<NetMessage> DecodeNetMessage(const std::vector<std::uint8_t>& body) {
    Reader r(body);
    NetMessage m;
    std::uint32_t size = 0;
    // For a body of 12 bytes the size field must say 4, as the header takes 8.
    if (!r.U32(&m.type) || !r.U32(&size) || size != r.Left()) return std::nullopt;
    if (m.type < kTypeInteger || m.type > kTypeMesh) return std::nullopt;
    // Integers and floats are four bytes wide; the other types may have any length, even 0.
    if ((m.type == kTypeInteger || m.type == kTypeFloat) && size != 4) return std::nullopt;
    m.payload.assign(body.begin() + static_cast<std::ptrdiff_t>(kNetMessageHeader), body.end());
    return m;
}

std::vector<std::uint8_t> EncodeHello(const Hello& h) {
    Writer w;
    w.Raw(h.application.data(), 16);
    w.Raw(h.session.data(), 16);
    w.U16(h.port);
    w.Text(h.name);
    // The list is left out entirely when empty, so a Hello without kept ids ends with its name.
    if (!h.keep.empty()) {
        std::size_t count = std::min(h.keep.size(), kMostKeptIds);
        w.U16(static_cast<std::uint16_t>(count));
        for (std::size_t i = 0; i < count; ++i) w.U32(h.keep[i]);
    }
    return std::move(w.bytes);
}

std::optional<Hello> DecodeHello(const std::vector<std::uint8_t>& body) {
    Reader r(body);
    Hello h;
    if (!r.Raw(h.application.data(), 16) || !r.Raw(h.session.data(), 16) || !r.U16(&h.port) || !r.Text(&h.name)) {
        return std::nullopt;
    }
    // The ids a returning machine keeps, when it sends them.
    std::uint16_t count = 0;
    // Fewer than two bytes left means no list, which is not an error. Once a count is there, every
    // id it promises must follow and be nonzero, or the whole Hello is refused.
    if (r.Left() >= 2 && r.U16(&count)) {
        if (count > kMostKeptIds) return std::nullopt;
        for (std::uint16_t i = 0; i < count; ++i) {
            std::uint32_t id = 0;
            if (!r.U32(&id) || id == 0) return std::nullopt;
            h.keep.push_back(id);
        }
    }
    return h;
}

// Writes the whole player table without a limit; the receiver sets its own through mostPlayers.
std::vector<std::uint8_t> EncodeWelcome(const Welcome& welcome) {
    Writer w;
    w.U32(welcome.id);
    w.Raw(welcome.session.data(), 16);
    w.U32(welcome.maximum);
    w.U32(welcome.kind);
    w.U32(static_cast<std::uint32_t>(welcome.players.size()));
    for (const PlayerEntry& e : welcome.players) WriteEntry(w, e);
    return std::move(w.bytes);
}

// The count is held to mostPlayers before the loop, and entries are added only as they are read,
// so a false count cannot reserve memory. One bad entry refuses the whole welcome, leaving no
// partial table.
std::optional<Welcome> DecodeWelcome(const std::vector<std::uint8_t>& body, std::size_t mostPlayers) {
    Reader r(body);
    Welcome welcome;
    std::uint32_t count = 0;
    if (!r.U32(&welcome.id) || !r.Raw(welcome.session.data(), 16) || !r.U32(&welcome.maximum) || !r.U32(&welcome.kind) ||
        !r.U32(&count) || count > mostPlayers || welcome.id == 0) {
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        PlayerEntry e;
        if (!ReadEntry(r, &e)) return std::nullopt;
        welcome.players.push_back(std::move(e));
    }
    return welcome;
}

std::vector<std::uint8_t> EncodePlayerEntry(const PlayerEntry& entry) {
    Writer w;
    WriteEntry(w, entry);
    return std::move(w.bytes);
}

// Bytes after the entry are not looked at, unlike in DecodeNetMessage, which demands an exact
// size.
std::optional<PlayerEntry> DecodePlayerEntry(const std::vector<std::uint8_t>& body) {
    Reader r(body);
    PlayerEntry e;
    if (!ReadEntry(r, &e)) return std::nullopt;
    return e;
}

std::vector<std::uint8_t> EncodeId(std::uint32_t id) {
    Writer w;
    w.U32(id);
    return std::move(w.bytes);
}

// With id 0 refused, a returned value is always a nonzero id.
std::optional<std::uint32_t> DecodeId(const std::vector<std::uint8_t>& body) {
    Reader r(body);
    std::uint32_t id = 0;
    if (!r.U32(&id) || id == 0) return std::nullopt;
    return id;
}

std::vector<std::uint8_t> EncodeHostChange(const HostChange& change) {
    Writer w;
    w.U32(change.id);
    w.Raw(change.session.data(), 16);
    return std::move(w.bytes);
}

// Needs 20 bytes, the id and then the session. The session's value is not checked, so an all-zero
// one is passed on to the caller.
std::optional<HostChange> DecodeHostChange(const std::vector<std::uint8_t>& body) {
    Reader r(body);
    HostChange change;
    if (!r.U32(&change.id) || change.id == 0 || !r.Raw(change.session.data(), 16)) return std::nullopt;
    return change;
}

}  // namespace quillon::platform::net
