// Built three times, QUILLON_FTP_READER picking the reply reader (0), MLSD (1) or LIST (2).
// FTP servers are outside data: replies fed in chunks split anywhere, and listings in either
// form, of any bytes, give short replies and names a game may safely download.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/ftp_text.h"

using namespace quillon::platform::net;

namespace {

void CheckEntries(const std::vector<FtpEntry>& entries) {
    if (entries.size() > kMostListingEntries) __builtin_trap();
    for (const FtpEntry& e : entries) {
        // Nothing the engine's paths would read as a separator, a drive or a step up.
        bool drive = e.name.size() >= 2 && e.name[1] == ':' && std::isalpha(static_cast<unsigned char>(e.name[0]));
        if (e.name.empty() || e.name == "." || e.name == ".." || drive ||
            e.name.find_first_of(std::string("/\\\r\n\0", 5)) != std::string::npos) {
            __builtin_trap();
        }
        if (e.folder && e.size != 0) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    std::size_t length = size - 1;
    switch (QUILLON_FTP_READER) {
        case 0: {
            // The first byte sets where the chunks split.
            ReplyReader reader;
            std::size_t chunk = 1 + data[0];
            for (std::size_t at = 0; at < length; at += chunk) {
                reader.Feed(text + at, std::min(chunk, length - at));
                if (reader.LastReply().size() > kLongestResponse) __builtin_trap();
            }
            break;
        }
        case 1: CheckEntries(ParseMlsd(std::string_view(text, length))); break;
        default: CheckEntries(ParseList(std::string_view(text, length))); break;
    }
    return 0;
}
