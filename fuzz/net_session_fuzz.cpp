// Packet sequences from lying peers to a host and to a client: each input is split into
// (connection, event, bytes) steps, through joining, relaying, the host going and the machine
// that takes over. Whatever arrives, the session must stay within its caps, keep every player
// under its own id, and never name a connection the transport did not give it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/net/net_session.h"

using namespace quillon::platform::net;

namespace {

constexpr Guid kApplication = {1, 2, 3};

void Check(const Session& s, const std::set<Connection>& known) {
    for (const Outgoing& o : s.outbox) {
        if (!known.count(o.to) || o.bytes.size() > kMaximumPacketSize + kEnvelopeHeader + 64) std::abort();
    }
    for (Connection c : s.drop) {
        if (!known.count(c)) std::abort();
    }
    if (s.inbox.size() > kMaximumWaitingMessages) std::abort();
    if (s.players().size() > std::uint64_t{s.settings().maximum} + 1 && s.role() == Session::Role::kHost) std::abort();
    // Every player the table holds is under its own id, which is never 0.
    for (const auto& [id, p] : s.players()) {
        if (id == 0 || p.id != id) std::abort();
    }
    if (s.notices.size() > kMostNotices + 2) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    bool asHost = data[0] & 1;
    Session s;
    std::set<Connection> known;
    if (asHost) {
        SessionSettings settings;
        settings.application = kApplication;
        settings.maximum = 2 + (data[0] >> 1) % 4;
        settings.kind = (data[0] >> 3) % 3;
        s.Host(settings, "host", 1);
    } else {
        known.insert(1);
        s.Join(1, kApplication, {}, "me", 2);
    }
    std::size_t at = 1;
    std::uint64_t now = 0;
    // Each step: connection (1 byte), what happens (1 byte), length (2 bytes), bytes.
    while (at + 4 <= size) {
        Connection c = 1 + data[at] % 8;
        std::uint8_t what = data[at + 1];
        std::uint16_t length;
        std::memcpy(&length, data + at + 2, 2);
        at += 4;
        length = static_cast<std::uint16_t>(std::min<std::size_t>(length, size - at));
        switch (what % 7) {
            case 0:
                known.insert(c);
                s.Connected(c, 0x0100007F, now);
                break;
            case 1: s.Received(c, data + at, length, what & 8, now); break;
            case 2: s.Disconnected(c); break;
            case 3: now += 1000u * (what >> 3); s.Tick(now); break;
            case 4: {
                Delivered got;
                while (s.TakeDelivered(&got)) {
                }
                NetMessage m{kTypeInteger, {1, 2, 3, 4}};
                s.SendGame(s.localPlayer(), what >> 3, m, what & 8);
                break;
            }
            case 5:
                // The transport reached the machine that took over: the session says hello there.
                if (s.rejoin) {
                    s.rejoin.reset();
                    known.insert(c);
                    s.Rejoined(c);
                }
                break;
            case 6:
                if (what & 8) {
                    s.AddLocalPlayer("local");
                } else {
                    s.RemoveLocalPlayer(what >> 4);
                }
                break;
        }
        at += length;
        Check(s, known);
        s.outbox.clear();
        s.drop.clear();
    }
    return 0;
}
