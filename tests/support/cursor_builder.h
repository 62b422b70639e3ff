// Builds ".cur" files in memory for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon::testing {

inline void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
inline void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// A one-image cursor file of side x side pixels at bpp 1 or 32. In the 1-bit image the left
// half is white (palette 1) and the top row is masked out; the 32-bit image carries alpha.
inline std::vector<std::uint8_t> MakeCursor(int side, int bpp, int hotX, int hotY) {
    std::size_t colourRow = ((side * bpp + 31) / 32) * 4;
    std::size_t maskRow = ((side + 31) / 32) * 4;
    std::size_t palette = bpp == 1 ? 8 : 0;
    std::size_t imageSize = 40 + palette + colourRow * side + maskRow * side;
    std::vector<std::uint8_t> b(6 + 16 + imageSize, 0);
    Put16(b, 2, 2);
    Put16(b, 4, 1);
    b[6] = static_cast<std::uint8_t>(side);
    b[7] = static_cast<std::uint8_t>(side);
    Put16(b, 10, hotX);
    Put16(b, 12, hotY);
    Put32(b, 14, static_cast<std::uint32_t>(imageSize));
    Put32(b, 18, 22);
    std::size_t h = 22;
    Put32(b, h, 40);
    Put32(b, h + 4, side);
    Put32(b, h + 8, side * 2);
    Put16(b, h + 12, 1);
    Put16(b, h + 14, bpp);
    std::size_t pixels = h + 40 + palette;
    if (bpp == 1) {
        Put32(b, h + 40, 0x00000000);
        Put32(b, h + 44, 0x00FFFFFF);
    }
    for (int y = 0; y < side; ++y) {
        std::size_t row = pixels + colourRow * (side - 1 - y);
        for (int x = 0; x < side; ++x) {
            if (bpp == 1 && x < side / 2) b[row + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            if (bpp == 32) Put32(b, row + x * 4, x < side / 2 ? 0xFF0000FFu : 0x00000000u);
        }
    }
    std::size_t mask = pixels + colourRow * side;
    for (std::size_t i = 0; i < maskRow; ++i) b[mask + maskRow * (side - 1) + i] = 0xFF;  // top row
    return b;
}

}  // namespace quillon::testing
