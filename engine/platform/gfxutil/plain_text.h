// Small text helpers the effect and shader readers share: names compared in any letter case,
// values read without the spaces around them.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace quillon::platform::gfxutil {

inline std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

inline std::string Trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

}  // namespace quillon::platform::gfxutil
