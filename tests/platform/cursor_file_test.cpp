#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/window/window.h"

using quillon::platform::ParseCursorFile;

namespace {

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// A one-image cursor file of side x side pixels at bpp 1 or 32. In the 1-bit image the left
// half is white (palette 1) and the top row is masked out; the 32-bit image carries alpha.
std::vector<std::uint8_t> MakeCursor(int side, int bpp, int hotX, int hotY) {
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

TEST(CursorFile, ReadsAOneBitCursorWithItsMaskAndHotSpot) {
    auto file = MakeCursor(32, 1, 5, 7);
    auto image = ParseCursorFile(file.data(), file.size(), 32);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->hotSpotX, 5);
    EXPECT_EQ(image->hotSpotY, 7);
    EXPECT_EQ(image->pixels[0 * 32 + 3], 0u);            // masked top row
    EXPECT_EQ(image->pixels[1 * 32 + 3], 0xFFFFFFFFu);   // white, opaque
    EXPECT_EQ(image->pixels[1 * 32 + 20], 0xFF000000u);  // black, opaque
}

TEST(CursorFile, ThirtyTwoBitAlphaWinsAndSmallCursorsAreScaled) {
    auto file = MakeCursor(16, 32, 4, 8);
    auto image = ParseCursorFile(file.data(), file.size(), 32);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 32);
    EXPECT_EQ(image->hotSpotX, 8);
    EXPECT_EQ(image->hotSpotY, 16);
    EXPECT_EQ(image->pixels[5 * 32 + 0], 0xFF0000FFu);
    EXPECT_EQ(image->pixels[5 * 32 + 31], 0u);
}

TEST(CursorFile, DamagedFilesAreRefused) {
    auto good = MakeCursor(32, 1, 0, 0);
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        int width;  // 2 or 4 bytes
    } cases[] = {
        {"not a cursor type", 2, 3, 2},
        {"no images", 4, 0, 2},
        {"image beyond the file", 18, 0x7FFFFFF0, 4},
        {"image length beyond the file", 14, 0xFFFFFFFF, 4},
        {"huge width", 22 + 4, 100000, 4},
        {"negative height", 22 + 8, 0xFFFFFF00, 4},
        {"unknown depth", 22 + 14, 7, 2},
        {"compressed", 22 + 16, 1, 4},
        {"header size past the image", 22, 0x10000, 4},
        {"palette larger than 256", 22 + 32, 100000, 4},
    };
    for (const Case& c : cases) {
        auto bad = good;
        if (c.width == 2) Put16(bad, c.at, c.value);
        else Put32(bad, c.at, c.value);
        EXPECT_FALSE(ParseCursorFile(bad.data(), bad.size(), 32)) << c.what;
    }
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, std::size_t{21}, std::size_t{60}, good.size() - 200}) {
        EXPECT_FALSE(ParseCursorFile(good.data(), cut, 32)) << "cut at " << cut;
    }
    EXPECT_FALSE(ParseCursorFile(nullptr, 0, 32));
}

TEST(CursorFile, MissingFileGivesNoCursor) {
    EXPECT_EQ(quillon::platform::LoadCursorFile("no such cursor.cur", 32), nullptr);
}

}  // namespace
