// Fonts: faces found by family name (desktop family names such as "Arial" resolve to
// metric-compatible faces), sized as desktop font heights at 96 dpi, rendered without
// anti-aliasing, measuring and drawing byte strings of a character set into 32-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::platform::fonts {

struct FontSpec {
    std::string face;
    // Positive: the cell height (ascent and descent) in pixels; negative: the character
    // height (the em) in pixels; 0: a default of 16.
    int height = 0;
    bool bold = false;
    bool italic = false;
    int characterSet = 0;  // 0 ANSI (code page 1252), 128 Shift-JIS, 129 Hangul, 134 GB2312, ...
};

struct Font;

// The face nearest the request; null only when no face at all can be loaded.
Font* CreateFont(const FontSpec& spec);
void DestroyFont(Font* font);

struct Extent {
    int width = 0;
    int height = 0;
};
// Advance width and cell height of the bytes, read in the font's character set.
Extent MeasureText(Font* font, const char* text, std::size_t length);
int CellHeight(Font* font);
int Ascent(Font* font);
// Whether an italic asked for is slanted by us (no italic face was found): its glyphs then
// overhang their advances; a true italic face's advances already allow for the slant.
bool SlantIsSynthesized(Font* font);

// 32-bit pixels, rows top-down.
struct PixelTarget {
    std::uint8_t* bits = nullptr;
    std::int32_t pitch = 0;
    int width = 0;
    int height = 0;
};
// Draws the bytes with their cell's top-left corner at (x, y): set pixels get textColour;
// when opaque, the cell box behind them first gets backColour. Clipped to the target.
void DrawText(Font* font, const PixelTarget& target, int x, int y, const char* text, std::size_t length,
              std::uint32_t textColour, std::uint32_t backColour, bool opaque);

// The installed font families, sorted, each once.
std::vector<std::string> ListFamilies();

// Character sets whose characters take one or two bytes.
bool IsDoubleByteSet(int characterSet);

}  // namespace quillon::platform::fonts
