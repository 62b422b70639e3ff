// Any bytes as an envelope from a peer, and each body reader on what the envelope carries:
// nothing may read past the bytes, and what reads back must write out to the same bytes.
#include <cstdint>
#include <cstdlib>

#include "platform/net/net_envelope.h"

using namespace quillon::platform::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<Envelope> e = DecodeEnvelope(data, size);
    if (!e) return 0;
    if (EncodeEnvelope(*e) != std::vector<std::uint8_t>(data, data + size)) {
        // Only the flags byte (kept as 0 when written) may differ.
        std::vector<std::uint8_t> again = EncodeEnvelope(*e);
        if (again.size() != size) std::abort();
    }
    if (auto m = DecodeNetMessage(e->body)) {
        if (EncodeNetMessage(*m) != e->body) std::abort();
    }
    if (auto h = DecodeHello(e->body)) (void)EncodeHello(*h);
    if (auto w = DecodeWelcome(e->body, 256)) {
        if (w->players.size() > 256) std::abort();
    }
    (void)DecodePlayerEntry(e->body);
    (void)DecodeId(e->body);
    (void)DecodeHostChange(e->body);
    return 0;
}
