// Private profile files: "[section]" headers and "key=value" lines, names matched without
// regard to case, ';' starting a comment line.
#include <fstream>
#include <strings.h>

#include "window.h"

namespace quillon::platform {

namespace {

// An all-blank string returns early here, because npos must not reach the substr arithmetic below.
std::string Trim(const std::string& s) {
    const char* space = " \t\r\n";
    auto first = s.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

// The first matching key wins, and a section that appears twice is searched in both places.
// nullopt means that the file did not open or no line matched, while a key with nothing after '='
// gives an empty string.
std::optional<std::string> ReadIniString(const std::string& file, const std::string& section,
                                         const std::string& key) {
    std::ifstream in(ResolvePath(file));
    if (!in) return std::nullopt;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            auto close = t.find(']');
            // For "[Video]" close is 6, so substr(1, 5) gives "Video". A header without ']' ends
            // the section before it and opens none.
            inSection = close != std::string::npos && SameName(Trim(t.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        auto eq = t.find('=');
        if (eq == std::string::npos || !SameName(Trim(t.substr(0, eq)), key)) continue;
        std::string value = Trim(t.substr(eq + 1));
        // The size test keeps a lone quote from matching itself. Spaces inside the quotes survive,
        // since trimming came first.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return std::nullopt;
}

int ReadIniInt(const std::string& file, const std::string& section, const std::string& key,
               int fallback) {
    auto value = ReadIniString(file, section, key);
    if (!value || value->empty()) return fallback;
    // Leading digits count, as profile readers do; a value without any gives 0.
    const char* s = value->c_str();
    bool negative = *s == '-';
    if (negative || *s == '+') ++s;
    long long n = 0;
    while (*s >= '0' && *s <= '9') {
        n = n * 10 + (*s - '0');
        // Capping at each step keeps n from overflowing on a long run of digits; "-9999999999"
        // gives -2147483647.
        if (n > 0x7FFFFFFFLL) n = 0x7FFFFFFFLL;
        ++s;
    }
    return static_cast<int>(negative ? -n : n);
}

}  // namespace quillon::platform
