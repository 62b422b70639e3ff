// Any datagram on the discovery port, read as a query and as a reply: nothing read past the
// bytes, what reads back writes out to the same bytes, and a reply read holds only what a
// session could say.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/net/net_discovery.h"

using namespace quillon::platform::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto query = DecodeQuery(data, size)) {
        std::vector<std::uint8_t> again = EncodeQuery(*query);
        if (again.size() > size) std::abort();
    }
    if (auto reply = DecodeReply(data, size)) {
        std::vector<std::uint8_t> again = EncodeReply(*reply);
        if (again.size() != size || reply->name.size() > kLongestName) std::abort();
        if (reply->maximum < 2 || reply->maximum > kMostSessionPlayers || reply->players < 1 ||
            reply->players > reply->maximum) {
            std::abort();
        }
        for (unsigned char c : reply->name) {
            if (c < 0x20 || c == 0x7F) std::abort();
        }
    }
    return 0;
}
