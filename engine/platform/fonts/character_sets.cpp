// Byte strings in a desktop character set decoded to Unicode through iconv: single-byte sets
// by a table per set, the double-byte sets string by string.
#include <iconv.h>

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "character_sets.h"

namespace quillon::platform::fonts {
namespace {

// Turns byte strings into UTF-32 by the number of their character set, with iconv doing the
// mapping. Decode sends double-byte sets through Convert as whole strings, because a character may
// span two bytes. For other sets it converts the 256 byte values once, keeps the table and looks
// up text in it. The tables are shared between threads behind a mutex. Numbers not listed here
// fall back to CP1252.
const char* CodePage(int characterSet) {
    switch (characterSet) {
        case 77: return "MACINTOSH";
        case 128: return "CP932";
        case 129: return "CP949";
        case 130: return "JOHAB";
        case 134: return "CP936";
        case 136: return "CP950";
        case 161: return "CP1253";
        case 162: return "CP1254";
        case 163: return "CP1258";
        case 177: return "CP1255";
        case 178: return "CP1256";
        case 186: return "CP1257";
        case 204: return "CP1251";
        case 222: return "CP874";
        case 238: return "CP1250";
        case 255: return "CP437";
        default: return "CP1252";
    }
}

// Converts bytes to UTF-32; stops at the first byte sequence the set does not define.
std::u32string Convert(const char* codePage, const char* text, std::size_t length) {
    std::u32string out;
    // Naming the byte order keeps iconv from putting a byte order mark in front of the text.
    iconv_t cd = iconv_open("UTF-32LE", codePage);
    // A code page that iconv does not know gives an empty string.
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    // iconv wants a pointer to non-const input, so it gets a copy.
    std::string input(text, length);
    char* in = input.data();
    std::size_t inLeft = length;
    std::vector<char32_t> buffer(length + 1);
    char* outBytes = reinterpret_cast<char*>(buffer.data());
    std::size_t outLeft = buffer.size() * sizeof(char32_t);
    iconv(cd, &in, &inLeft, &outBytes, &outLeft);
    iconv_close(cd);
    // The length comes from the space left, so what was converted before an error is kept. For 3
    // bytes the buffer has 16; with 8 left, 2 characters were written.
    out.assign(buffer.data(), (buffer.size() * sizeof(char32_t) - outLeft) / sizeof(char32_t));
    return out;
}

}  // namespace

// Must agree with CodePage: a double-byte set missing here would be decoded one byte at a time.
bool IsDoubleByteSet(int characterSet) {
    return characterSet == 128 || characterSet == 129 || characterSet == 130 || characterSet == 134 || characterSet == 136;
}

std::u32string Decode(int characterSet, const char* text, std::size_t length) {
    if (IsDoubleByteSet(characterSet)) return Convert(CodePage(characterSet), text, length);
    // One table per single-byte set, made once: byte -> character (0 where undefined).
    static std::mutex guard;
    static std::map<int, std::array<char32_t, 256>> tables;
    const std::array<char32_t, 256>* table = nullptr;
    {
        std::lock_guard<std::mutex> lock(guard);
        auto it = tables.find(characterSet);
        if (it == tables.end()) {
            std::array<char32_t, 256> made{};
            // Byte 0 is left out and stays 0, like the undefined bytes.
            for (int b = 1; b < 256; ++b) {
                char byte = static_cast<char>(b);
                std::u32string one = Convert(CodePage(characterSet), &byte, 1);
                made[static_cast<std::size_t>(b)] = one.empty() ? 0 : one[0];
            }
            it = tables.emplace(characterSet, made).first;
        }
        // Used after the lock is released: a std::map does not move its entries, and finished
        // tables are neither changed nor erased.
        table = &it->second;
    }
    std::u32string out;
    out.reserve(length);
    // The cast matters where char is signed: byte E9 (hex) would otherwise index at -23 instead of
    // 233.
    for (std::size_t i = 0; i < length; ++i) out.push_back((*table)[static_cast<unsigned char>(text[i])]);
    return out;
}

}  // namespace quillon::platform::fonts
