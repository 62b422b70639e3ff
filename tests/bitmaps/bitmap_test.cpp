// Bitmaps: drawing redirected into them, copies with and without stretching, the effects and
// the pixel data, read back from the surfaces.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "bitmaps/bitmap_module.h"
#include "images/image_fixture.h"
#include "images/image_module.h"
#include "quillon/bitmap.h"
#include "quillon/display.h"
#include "quillon/drawing.h"
#include "quillon/image.h"

namespace {

using namespace quillon;
namespace gfxutil = platform::gfxutil;

// Runs the bitmap commands and compares the pixels they leave with values worked out by hand or by
// another program. The fixture adds helpers for this: Fill writes a pattern, Pixels copies a whole
// bitmap out, and At picks one pixel from such a copy. Making or loading a bitmap also makes it
// the current one, so the order of calls decides where the drawing commands land. At gives all 32
// bits with alpha, while Pixel, which reads the screen, is compared with values that have none.
class BitmapTest : public ImageTest {
protected:
    // A bitmap's pixels, rows packed.
    std::vector<std::uint32_t> Pixels(std::int32_t bitmap, std::int32_t* width = nullptr) {
        std::int32_t w = 0, h = 0, bits = 0;
        std::uint8_t* buffer = nullptr;
        std::uint32_t size = 0;
        bitmaps::GetBitmapData(bitmap, &w, &h, &bits, &buffer, &size, 1);
        EXPECT_EQ(bits, 32);
        std::vector<std::uint32_t> pixels(size / 4);
        if (buffer) std::memcpy(pixels.data(), buffer, size);
        // The pixels are copied out first, because this second call gets the same buffer back with
        // a last argument of 0 and nothing may read it afterwards.
        bitmaps::GetBitmapData(bitmap, nullptr, nullptr, nullptr, &buffer, nullptr, 0);
        if (width) *width = w;
        return pixels;
    }
    std::uint32_t At(std::int32_t bitmap, int x, int y) {
        std::int32_t w = 0;
        auto pixels = Pixels(bitmap, &w);
        // There is no range check, so x and y must lie inside the bitmap. In a bitmap 100 wide,
        // (99, 99) is index 9999.
        return pixels[static_cast<std::size_t>(y * w + x)];
    }
    void Fill(std::int32_t bitmap, int w, int h, std::uint32_t (*colour)(int x, int y)) {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) pixels.push_back(colour(x, y));
        }
        // The rows go over without padding. Tests call Fill on numbers they have not made, so this
        // call also has to create the bitmap.
        bitmaps::SetBitmapData(bitmap, w, h, 32, reinterpret_cast<const std::uint8_t*>(pixels.data()));
    }
};

TEST_F(BitmapTest, DrawingGoesToTheCurrentBitmap) {
    ClearScreen(0xFF000000u);
    MakeBitmap(1, 100, 100);
    EXPECT_EQ(GetCurrentBitmap(), 1);
    EXPECT_EQ(GetBitmapWidth(), 100);
    EXPECT_EQ(GetBitmapExist(), 1);
    SetInk(0xFFFF0000u, 0);
    DrawBox(10, 10, 20, 20);
    DrawDot(50, 50);
    std::vector<std::uint32_t> texels(4, 0xFF00FF00u);
    images::SetImageData(1, 2, 2, 32, reinterpret_cast<const std::uint8_t*>(texels.data()));
    // The 2 x 2 image covers 60 to 61 both ways, so (61, 61) below is its last corner.
    PasteImage(1, 60, 60);
    EXPECT_EQ(At(1, 15, 15), 0xFFFF0000u);
    EXPECT_EQ(At(1, 50, 50), 0xFFFF0000u);
    EXPECT_EQ(At(1, 61, 61) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(At(1, 99, 99) & 0xFFFFFFu, 0u);  // made clear
    EXPECT_EQ(Pixel(15, 15), 0u);   // nothing on the screen
    EXPECT_EQ(Pixel(61, 61), 0u);

    SetCurrentBitmap(0);
    CopyBitmap(1, 0);
    EXPECT_EQ(Pixel(15, 15), 0xFF0000u);
    EXPECT_EQ(Pixel(61, 61), 0x00FF00u);
    EXPECT_EQ(Pixel(150, 150), 0u);

    // A smaller bitmap copies only what both cover.
    MakeBitmap(2, 50, 50);
    // Making bitmap 2 made it current, so this blue fills bitmap 2 and leaves the screen alone.
    ClearScreen(0xFF0000FFu);
    CopyBitmap(2, 1);
    EXPECT_EQ(At(1, 49, 49), 0xFF0000FFu);
    // The first pixel beyond the 50 x 50 source still holds the red dot drawn earlier.
    EXPECT_EQ(At(1, 50, 50), 0xFFFF0000u);
    DeleteBitmap(2);
    EXPECT_EQ(GetCurrentBitmap(), 0);
}

TEST_F(BitmapTest, PicturesFromAnotherProgram) {
    std::string name = (folder / "rose.bmp").string();
    std::string raw = (folder / "rose.rgba").string();
    // Needs ImageMagick's convert on the path. The raw RGBA is decoded from the same BMP the
    // engine loads, which makes it an independent reference.
    ASSERT_EQ(std::system(("convert rose: BMP3:'" + name + "' && convert '" + name + "' -depth 8 rgba:'" + raw + "'").c_str()), 0);
    std::ifstream in(raw, std::ios::binary);
    std::vector<std::uint8_t> reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadBitmap(name.c_str(), 3);
    EXPECT_EQ(GetCurrentBitmap(), 3);
    EXPECT_EQ(GetBitmapWidth(3), 70);
    EXPECT_EQ(GetBitmapHeight(3), 46);
    std::int32_t w = 0;
    auto pixels = Pixels(3, &w);
    ASSERT_EQ(pixels.size() * 4, reference.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The bytes 12 34 56 in the reference become 0x123456, and alpha is left out of the
        // comparison.
        std::uint32_t expected = static_cast<std::uint32_t>(reference[i * 4] << 16 | reference[i * 4 + 1] << 8 | reference[i * 4 + 2]);
        ASSERT_EQ(pixels[i] & 0xFFFFFFu, expected) << i;
    }
    ClearError();
    LoadBitmap((folder / "missing.bmp").string().c_str(), 4);
    EXPECT_EQ(LastError(), 1003);
    EXPECT_EQ(GetBitmapExist(4), 0);
}

TEST_F(BitmapTest, StretchingMirroringFlipping) {
    // Each pixel records its own place, x in red and y in green, so (3, 5) is 0xFF030507 and a
    // misplaced copy shows where it came from.
    Fill(1, 40, 30, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x << 16 | y << 8 | 7); });
    CopyBitmapRect(1, 0, 0, 10, 10, 1, 20, 10, 40, 30);  // within one bitmap, doubled
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) ASSERT_EQ(At(1, 20 + x, 10 + y), 0xFF000000u | static_cast<std::uint32_t>((x / 2) << 16 | (y / 2) << 8 | 7));
    }
    auto before = Pixels(1);
    MirrorBitmap(1);
    EXPECT_EQ(GetBitmapMirrored(1), 1);
    // With 40 columns, column 0 lands in column 39.
    EXPECT_EQ(At(1, 39, 0), before[0]);
    MirrorBitmap(1);
    EXPECT_EQ(GetBitmapMirrored(1), 0);
    EXPECT_EQ(Pixels(1), before);
    FlipBitmap(1);
    EXPECT_EQ(At(1, 3, 29), before[3]);
    FlipBitmap(1);
    EXPECT_EQ(Pixels(1), before);
    // Rectangles reaching outside either bitmap are cut to them.
    CopyBitmapRect(1, -10, -10, 10, 10, 1, 30, 20, 60, 50);
    EXPECT_EQ(GetBitmapWidth(1), 40);
}

TEST_F(BitmapTest, FadeAndBlur) {
    Fill(1, 4, 4, [](int, int) { return 0x807F7F7Fu; });
    FadeBitmap(1, 50);
    // Half of 127 is 63.5, cut to 63 or 0x3F; the alpha of 0x80 is not faded.
    EXPECT_EQ(At(1, 2, 2), 0x803F3F3Fu);
    FadeBitmap(1, 101);  // out of range: nothing
    EXPECT_EQ(At(1, 2, 2), 0x803F3F3Fu);

    Fill(2, 5, 5, [](int x, int y) { return x == 0 && y == 0 ? 0xFFFFFFFFu : 0u; });
    BlurBitmap(2, 3);  // a 3 x 3 window, averaged over the samples inside the bitmap
    EXPECT_EQ(At(2, 0, 0), 0x3F3F3F3Fu);  // 255 / 4
    EXPECT_EQ(At(2, 1, 0), 0x2A2A2A2Au);  // 255 / 6
    EXPECT_EQ(At(2, 1, 1), 0x1C1C1C1Cu);  // 255 / 9
    // The window here spans 1 to 3 both ways and misses the white corner. The averages above are
    // cut to whole numbers, and alpha is averaged like the colours.
    EXPECT_EQ(At(2, 2, 2), 0u);
}

TEST_F(BitmapTest, ErrorsAndQueries) {
    MakeBitmap(1, 8, 8);
    struct Case {
        void (*command)();
        std::int32_t code;
    } cases[] = {
        {[] { CopyBitmap(1, 1); }, 1001},        {[] { DeleteBitmap(0); }, 1001},
        {[] { SetCurrentBitmap(5); }, 1002},     {[] { MakeBitmap(22000001, 4, 4); }, 1001},
        {[] { GetBitmapWidth(-1); }, 1001},      {[] { GetBitmapHeight(9); }, 1002},
        {[] { CopyBitmap(1, 7); }, 1002},        {[] { MirrorBitmap(6); }, 1002},
    };
    for (const Case& c : cases) {
        ClearError();
        c.command();
        EXPECT_EQ(LastError(), c.code);
        // A refused command must also leave bitmap 1 current.
        EXPECT_EQ(GetCurrentBitmap(), 1);
    }
    EXPECT_EQ(GetBitmapExist(0), 1);
    EXPECT_EQ(GetBitmapWidth(0), 640);
    EXPECT_EQ(GetBitmapDepth(0), 32);
    EXPECT_EQ(GetBitmapDepth(1), 32);
}

TEST_F(BitmapTest, DisplayResetKeepsOnlyTheScreen) {
    MakeBitmap(1, 8, 8);
    ChangeDisplayMode(320, 240, 32);
    EXPECT_EQ(GetBitmapExist(1), 0);
    EXPECT_EQ(GetCurrentBitmap(), 0);
    EXPECT_EQ(GetBitmapWidth(0), 320);
    // Drawing must reach the new screen once the bitmap that was current is gone.
    ClearScreen(0xFF00FF00u);
    EXPECT_EQ(Pixel(5, 5), 0x00FF00u);
}

}  // namespace
