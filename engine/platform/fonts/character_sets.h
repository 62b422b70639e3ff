// Internal to the fonts area: byte strings of a character set as Unicode characters.
#pragma once

#include <cstddef>
#include <string>

namespace quillon::platform::fonts {

// Single-byte sets give one character per byte (0 where the set leaves the byte undefined).
std::u32string Decode(int characterSet, const char* text, std::size_t length);

}  // namespace quillon::platform::fonts
