/*
 * Builds cursor and icon files in memory, overwrites fields in some of them, and checks the
 * picture ParseCursorFile returns or its refusal. The byte offsets follow the .cur layout: a
 * 6-byte header, a 16-byte directory entry, then the image at byte 22. The last argument of
 * ParseCursorFile is the wanted size, to which picture and hot spot are scaled. Pixels are ARGB,
 * found at row * width + column.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/window/window.h"
#include "platform/gfxutil/pictures.h"
#include "support/cursor_builder.h"

using quillon::platform::ParseCursorFile;
using quillon::testing::MakeCursor;
using quillon::testing::Put16;
using quillon::testing::Put32;

namespace {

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
    // Scaling 16 to 32 doubles the hot spot along with the picture: 4, 8 becomes 8, 16.
    EXPECT_EQ(image->hotSpotX, 8);
    EXPECT_EQ(image->hotSpotY, 16);
    EXPECT_EQ(image->pixels[5 * 32 + 0], 0xFF0000FFu);
    EXPECT_EQ(image->pixels[5 * 32 + 31], 0u);
}

TEST(CursorFile, DamagedFilesAreRefused) {
    auto good = MakeCursor(32, 1, 0, 0);
    struct Case {
        const char* what;
        // Counted from the start of the file; 22 + n is byte n of the bitmap header, so 22 + 14 is
        // its bit depth.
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
    // 5 ends inside the file header, 21 is one byte short of header plus directory entry, and 60
    // falls two bytes before a 40-byte bitmap header would end. The pointer still leads to the
    // whole file, so the size argument alone must stop the parser.
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, std::size_t{21}, std::size_t{60}, good.size() - 200}) {
        EXPECT_FALSE(ParseCursorFile(good.data(), cut, 32)) << "cut at " << cut;
    }
    EXPECT_FALSE(ParseCursorFile(nullptr, 0, 32));
}

TEST(CursorFile, PngImagesInsideAreRead) {
    // An icon file with one 2 x 2 PNG image.
    quillon::platform::gfxutil::Picture picture{2, 2, 21, {0xFF112233u, 0x80445566u, 0x00000000u, 0xFFFFFFFFu}};
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(quillon::platform::gfxutil::EncodePicture(picture, quillon::platform::gfxutil::FileKind::kPng, 21, &png));
    std::vector<std::uint8_t> file(22, 0);
    Put16(file, 2, 1);
    Put16(file, 4, 1);
    file[6] = 2;
    file[7] = 2;
    Put32(file, 14, static_cast<std::uint32_t>(png.size()));
    Put32(file, 18, 22);
    file.insert(file.end(), png.begin(), png.end());
    // Asking for 2, the image's own size, needs no scaling, so pixels compare exactly; 0x80445566
    // must come back without its colour multiplied by its alpha.
    auto image = ParseCursorFile(file.data(), file.size(), 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, picture.argb);
}

TEST(CursorFile, MissingFileGivesNoCursor) {
    EXPECT_EQ(quillon::platform::LoadCursorFile("no such cursor.cur", 32), nullptr);
}

}  // namespace
