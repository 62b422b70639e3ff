// The string commands. Every returned text is new, allocated through the core's allocate
// service, and never written past its own length; the caller's texts are only read.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quillon/text.h"
#include "text_module.h"

namespace quillon::text {
namespace {

// The token commands work on their own copy of the text.
std::string tokenSource;
// Where the next search in tokenSource starts; it stays between 0 and the text's size.
std::size_t tokenPosition = 0;

// Copies the text into a block one byte longer and writes the terminator itself, so it does not
// rely on zeroed memory. Without a core allocate service it falls back on calloc. Returns null
// when no block is obtained.
char* NewText(const std::string& text) {
    void* block = nullptr;
    CoreRecord* core = State().core;
    if (core && core->allocate) {
        core->allocate(&block, static_cast<std::uint32_t>(text.size() + 1));
    } else {
        block = std::calloc(1, text.size() + 1);
    }
    if (block == nullptr) return nullptr;
    std::memcpy(block, text.data(), text.size());
    static_cast<char*>(block)[text.size()] = '\0';
    return static_cast<char*>(block);
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Turns a zero-based index into the one-based positions the commands return, with 0 for not found:
// index 0 gives 1.
std::int32_t Position(std::size_t found) {
    return found == std::string::npos ? 0 : static_cast<std::int32_t>(found + 1);
}

// Skips leading separators, so runs of them yield no empty tokens. With ",,a,b" and ",", the first
// call finds "a" at 2, ends at 3 and moves to 4; the second returns "b"; later ones return a new
// empty text. Separators may differ between calls, and with none the rest of the text is one
// token.
char* NextToken(const char* separators) {
    std::string stops = Text(separators);
    std::size_t start = tokenSource.find_first_not_of(stops, tokenPosition);
    std::string token;
    if (start != std::string::npos) {
        std::size_t end = tokenSource.find_first_of(stops, start);
        if (end == std::string::npos) end = tokenSource.size();
        token = tokenSource.substr(start, end - start);
        // When the token ends the text, end + 1 lies past it, so the position is held at the size.
        tokenPosition = std::min(tokenSource.size(), end + 1);
    } else {
        tokenPosition = tokenSource.size();
    }
    char* result = NewText(token);
    if (result == nullptr) RaiseRuntimeError(101);
    return result;
}

}  // namespace
}  // namespace quillon::text

using namespace quillon::text;

// The unsigned cast gives bytes above 127 as 128 to 255 where char is signed. Empty text gives 0,
// as null does.
std::int32_t GetAsciiCode(const char* text) { return text ? static_cast<unsigned char>(text[0]) : 0; }

// Writes a percent sign and all 32 bits, highest first, without dropping leading zeros; 5 ends in
// 101 after 29 zeros.
char* MakeBinaryString(std::int32_t value) {
    std::string digits = "%";
    for (int bit = 31; bit >= 0; --bit) digits += (static_cast<std::uint32_t>(value) >> bit) & 1u ? '1' : '0';
    return NewText(digits);
}

char* MakeCharString(std::int32_t code) {
    // Only the low byte counts: 321 gives "A", and 256 gives an empty text.
    char c = static_cast<char>(code & 0xFF);
    return NewText(c ? std::string(1, c) : std::string());
}

char* MakeHexString(std::int32_t value) {
    char buffer[16];
    // Negative values show their two's complement bits, so -1 gives FFFFFFFF; 255 gives FF,
    // without padding.
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(value));
    return NewText(buffer);
}

char* GetLeftString(const char* text, std::int32_t count) {
    std::string s = Text(text);
    // Counts below 1 are caught before the cast, which would make a negative one huge; substr
    // itself stops at the end of the text.
    return NewText(count < 1 ? std::string() : s.substr(0, static_cast<std::size_t>(count)));
}

std::int32_t GetStringLength(const char* text) { return text ? static_cast<std::int32_t>(std::strlen(text)) : 0; }

char* MakeLowerString(const char* text) {
    std::string s = Text(text);
    // The cast to unsigned char is required: tolower is undefined for negative values other than
    // EOF.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return NewText(s);
}

char* MakeUpperString(const char* text) {
    std::string s = Text(text);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return NewText(s);
}

char* GetMidChar(const char* text, std::int32_t position) {
    std::string s = Text(text);
    // Positions count from 1, and one outside the text gives an empty text.
    if (position < 1 || static_cast<std::size_t>(position) > s.size()) return NewText(std::string());
    return NewText(s.substr(static_cast<std::size_t>(position - 1), 1));
}

char* GetRightString(const char* text, std::int32_t count) {
    std::string s = Text(text);
    if (count < 1) return NewText(std::string());
    // Limiting the count keeps the subtraction below from wrapping. "hello" with 2 starts at index
    // 3 and gives "lo".
    std::size_t n = std::min(s.size(), static_cast<std::size_t>(count));
    return NewText(s.substr(s.size() - n));
}

char* MakeFloatString(float value) {
    char buffer[64];
    // Twelve significant digits can reveal float rounding: 0.1f prints as 0.10000000149.
    std::snprintf(buffer, sizeof buffer, "%.12g", static_cast<double>(value));
    return NewText(buffer);
}

char* MakeDoubleString(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.16g", value);
    return NewText(buffer);
}

char* MakeIntString(std::int32_t value) { return NewText(std::to_string(value)); }

float GetFloatValue(const char* text) { return text ? static_cast<float>(std::strtod(text, nullptr)) : 0.0f; }

// Reads decimal digits up to the first character that does not fit, so "12ab" gives 12 and text
// with no leading number gives 0.
std::int64_t GetIntegerValue(const char* text) { return text ? std::strtoll(text, nullptr, 10) : 0; }

char* MakeSpaceString(std::int32_t count) { return NewText(std::string(static_cast<std::size_t>(std::max(count, 0)), ' ')); }

char* ReverseString(const char* text) {
    std::string s = Text(text);
    std::reverse(s.begin(), s.end());
    return NewText(s);
}

// Grows target itself, so target must be null or a block realloc accepts, and text must not point
// into it. After success only the returned pointer is valid; if growing fails, the old block comes
// back unchanged.
char* AppendString(char* target, const char* text) {
    std::size_t had = target ? std::strlen(target) : 0, adding = text ? std::strlen(text) : 0;
    auto* grown = static_cast<char*>(std::realloc(target, had + adding + 1));
    if (grown == nullptr) return target;
    if (adding) std::memcpy(grown + had, text, adding);
    grown[had + adding] = '\0';
    return grown;
}

std::int32_t FindChar(const char* text, const char* character) {
    if (text == nullptr || character == nullptr || *character == '\0') return 0;
    // Only the first byte of character is searched for: "banana" with "na" looks for "n" and gives
    // 3.
    return Position(std::string(text).find(*character));
}

std::int32_t FindLastChar(const char* text, const char* character) {
    if (text == nullptr || character == nullptr || *character == '\0') return 0;
    return Position(std::string(text).rfind(*character));
}

std::int32_t FindString(const char* text, const char* search) {
    if (text == nullptr || search == nullptr) return 0;
    // An empty search text matches at the start and gives 1, where FindChar gives 0.
    return Position(std::string(text).find(search));
}

// Null and empty texts compare as equal, and the result is 1 for equal, not an ordering.
std::int32_t CompareStrings(const char* a, const char* b) { return Text(a) == Text(b) ? 1 : 0; }

char* GetFirstToken(const char* text, const char* separators) {
    // The text is copied, so the caller may change or free its own before asking for the next
    // token.
    tokenSource = Text(text);
    tokenPosition = 0;
    return NextToken(separators);
}

char* GetNextToken(const char* separators) { return NextToken(separators); }
