// Bytes written as hexadecimal text in tests, the way the protocol documents show them:
// "514E4554 01 00" is the bytes 51 4E 45 54 01 00; spaces only separate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::testing {

inline std::vector<std::uint8_t> Hex(const char* text) {
    std::vector<std::uint8_t> bytes;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return bytes;
}

}  // namespace quillon::testing
