// Bitmaps and images through blocks: the header, the pixel bytes, edits that show where they
// were poked, and headers that lie about the block they head.
#include <cstring>

#include "block_fixture.h"
#include "images/image_fixture.h"
#include "images/image_module.h"
#include "objects/object_module.h"
#include "quillon/bitmap.h"
#include "quillon/core.h"
#include "quillon/drawing.h"
#include "quillon/image.h"
#include "quillon/sound.h"
#include "support/window_capture.h"

namespace {

using namespace quillon;

// Pixels travel from bitmaps and images into blocks and back, and are checked in the block, in the
// target resource and in the presented window. A picture block is width, height and bits per pixel
// as 32-bit fields, then rows without padding from byte 12, so pixel (x, y) of a 32-bit picture
// lies at 12 + (y * width + x) * 4. The last test adds sounds and meshes: it first makes one good
// resource of each kind, then feeds bad headers at those same numbers and checks that the
// resources survive.
class PictureBlockTest : public ImageTest {};

TEST_F(PictureBlockTest, BitmapsBecomeBlocksAndBlocksBecomeBitmaps) {
    MakeBitmap(1, 8, 4);
    ClearScreen(0xFF102030u);
    BitmapToBlock(1, 1);
    ASSERT_EQ(LastError(), 0);
    EXPECT_EQ(PeekBlockDword(1, 0), 8u);
    EXPECT_EQ(PeekBlockDword(1, 4), 4u);
    EXPECT_EQ(PeekBlockDword(1, 8), 32u);
    std::vector<std::uint8_t> bytes = BlockBytes(1);
    ASSERT_EQ(bytes.size(), 12u + 8 * 4 * 4);
    for (std::size_t at = 12; at < bytes.size(); at += 4) {
        // The pixel 0xFF102030 is stored low byte first, so blue 0x30 leads, then green and red.
        // The fourth byte is not compared.
        ASSERT_EQ(bytes[at], 0x30) << at;
        ASSERT_EQ(bytes[at + 1], 0x20) << at;
        ASSERT_EQ(bytes[at + 2], 0x10) << at;
    }

    // A pixel poked red shows at its place in another bitmap.
    PokeBlockDword(1, 12 + (2 * 8 + 3) * 4, 0xFFFF0000u);
    BlockToBitmap(2, 1);
    ASSERT_EQ(LastError(), 0);
    EXPECT_EQ(GetBitmapWidth(2), 8);
    SetCurrentBitmap(2);
    // The top byte is masked off, so only the colour has to match.
    EXPECT_EQ(GetPoint(3, 2) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(GetPoint(2, 2) & 0xFFFFFFu, 0x102030u);

}

// Bitmap 0 is the screen: a block turned into it is in the presented frame. It reads what the
// X server shows, so it runs alone.
TEST_F(PictureBlockTest, ABlockIntoTheScreenIsPresentedOnScreen) {
    MakeBlockWith(1, 12 + 8 * 4 * 4, {8, 4, 32});
    for (int at = 12; at < 12 + 8 * 4 * 4; at += 4) PokeBlockDword(1, at, 0xFF102030u);
    PokeBlockDword(1, 12 + (2 * 8 + 3) * 4, 0xFFFF0000u);
    platform::ShowWindow(record().window);
    SetCurrentBitmap(0);
    // Black all over the screen first, so that the pixel just past the picture's corner can show
    // that nothing was written outside 8 x 4.
    ClearScreen(0xFF000000u);
    BlockToBitmap(0, 1);
    ASSERT_EQ(LastError(), 0);
    PresentFrame();
    int width = record().displayWidth, height = record().displayHeight;
    auto shown = quillon::testing::CaptureWindow(record().window, width, height);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(width * height));
    // The capture is one value per pixel, row after row at the display's width, not the block's.
    EXPECT_EQ(shown[2 * width + 3], 0xFF0000u);
    EXPECT_EQ(shown[0], 0x102030u);
    EXPECT_EQ(shown[3 * width + 7], 0x102030u);
    EXPECT_EQ(shown[4 * width + 8], 0u);  // past the block's picture
}

TEST_F(PictureBlockTest, AnImageComesBackFromItsBlockExactly) {
    std::vector<std::uint32_t> texels;
    // Each texel gets its own colour, so a shifted or swapped one is noticed. The last, i = 127,
    // is 0xA03FDD, so the sum never carries into the top byte.
    for (std::uint32_t i = 0; i < 16 * 8; ++i) texels.push_back(0xFF000000u | (i * 0x010203u + 0x204060u));
    images::SetImageData(1, 16, 8, 32, reinterpret_cast<const std::uint8_t*>(texels.data()));
    ImageToBlock(1, 1);
    ASSERT_EQ(LastError(), 0);
    EXPECT_EQ(PeekBlockDword(1, 0), 16u);
    EXPECT_EQ(PeekBlockDword(1, 4), 8u);
    EXPECT_EQ(PeekBlockDword(1, 8), 32u);
    ASSERT_EQ(GetBlockSize(1), 12 + 16 * 8 * 4);
    EXPECT_EQ(std::memcmp(BlockBytes(1).data() + 12, texels.data(), 16 * 8 * 4), 0);

    BlockToImage(2, 1);
    ASSERT_EQ(LastError(), 0);
    // Again into the same number: the block of the same size is rewritten whole.
    std::vector<std::uint8_t> first = BlockBytes(1);
    // Spoils the first texel, so the comparison below fails if the conversion leaves old bytes in
    // place. Image 2 was made before this and is not affected.
    PokeBlockDword(1, 12, 0);
    ImageToBlock(1, 2);
    EXPECT_EQ(BlockBytes(1), first);
    FillBackBuffer(0xFF000000u);
    PasteImage(1, 0, 0);
    // Pasted 32 pixels to the right, clear of the 16-pixel-wide image 1, so one capture holds
    // both.
    PasteImage(2, 32, 0);
    int width = 0;
    std::vector<std::uint32_t> pixels = BackBuffer(&width);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            std::uint32_t original = pixels[static_cast<std::size_t>(y * width + x)];
            ASSERT_EQ(original & 0xFFFFFFu, texels[static_cast<std::size_t>(y * 16 + x)] & 0xFFFFFFu) << x << "," << y;
            ASSERT_EQ(pixels[static_cast<std::size_t>(y * width + x + 32)], original) << x << "," << y;
        }
    }

    // A missing image, and numbers out of range, in the order they are checked.
    ImageToBlock(1, 3);
    EXPECT_EQ(LastError(), 502);
    ClearError();
    // Both numbers are bad here, and the block's error is expected: the target is checked before
    // the source. The BlockToImage call with 0 and 258 shows the same order for images.
    ImageToBlock(258, 0);
    EXPECT_EQ(LastError(), 5101);
    ClearError();
    BlockToImage(0, 258);
    EXPECT_EQ(LastError(), 501);
    ClearError();
    BlockToImage(3, 9);
    EXPECT_EQ(LastError(), 5103);
}

// Headers that claim more than their block holds, or values no partner takes: each is 5105,
// and the resource of that number stays as it was.
TEST_F(PictureBlockTest, LyingHeadersLeaveTheirResourcesAlone) {
    // Bitmap 2, image 2, sound 2 and mesh 2 made from honest blocks.
    MakeBlockWith(1, 12 + 4 * 4 * 4, {4, 4, 32});
    for (int at = 12; at < 12 + 64; at += 4) PokeBlockDword(1, at, 0xFF336699u);
    BlockToBitmap(2, 1);
    BlockToImage(2, 1);
    // Seven fields make a 28-byte header: format 1, one channel, 8000 samples a second, 16000
    // bytes a second, 2 bytes a frame, 16 bits a sample, and a last field of 0. The 400 bytes
    // after it are 200 frames.
    MakeBlockWith(1, 28 + 400, {1, 1, 8000, 16000, 2, 16, 0});
    for (int at = 28; at < 428; at += 2) PokeBlockWord(1, at, at * 37 % 65536);
    BlockToSound(2, 1);
    MakeBlockWith(1, 12 + 3 * 12, {0x002, 12, 3});
    BlockToMesh(2, 1);
    ASSERT_EQ(LastError(), 0);
    ASSERT_EQ(GetBitmapWidth(2), 4);
    ASSERT_EQ(SoundExists(2), 1) << "no sound output?";
    ASSERT_NE(objects::State().meshBank.Find(2), nullptr);
    std::vector<std::uint32_t> imageBefore = Texels(2);
    ASSERT_EQ(imageBefore.size(), 16u);

    enum Kind { kBitmap, kImage, kSound, kMesh };
    struct Case {
        const char* what;
        Kind kind;
        std::int32_t size;
        // This views an array rather than owning one. The array lives as long as the table because
        // the rows are brace-initialized in place, so a copy of a Case must not outlive the table.
        std::initializer_list<std::uint32_t> header;
    };
    // Several rows are picked so that narrow arithmetic would accept them. 65536 x 65536 x 4 bytes
    // is 2 to the power 34, which is 0 in 32 bits and would seem to fit. Channels 65537 cut to 16
    // bits is 1, and 65536 bits per sample becomes 0. In the 32-byte vertex row the block does
    // hold three such vertices, so only the mismatch with format 0x002, whose vertices take 12
    // bytes, can be refused.
    const Case cases[] = {
        {"65536 x 65536 x 32 in 16 bytes", kBitmap, 16, {65536, 65536, 32}},
        {"65536 x 65536 x 32 in 16 bytes", kImage, 16, {65536, 65536, 32}},
        {"width -1", kBitmap, 64, {0xFFFFFFFFu, 1, 32}},
        {"width -1", kImage, 64, {0xFFFFFFFFu, 1, 32}},
        {"height 0", kImage, 64, {1, 0, 32}},
        {"24 bits for an image", kImage, 64, {2, 2, 24}},
        {"0 bits", kImage, 64, {2, 2, 0}},
        {"0 bits", kBitmap, 64, {2, 2, 0}},
        {"16 bits for a 32-bit bitmap", kBitmap, 64, {2, 2, 16}},
        {"one pixel short", kImage, 12 + 15, {2, 2, 32}},
        {"shorter than a header", kBitmap, 8, {1, 1}},
        {"a 20-byte sound block", kSound, 20, {1, 1, 8000, 16000, 2}},
        {"channels 65537", kSound, 64, {1, 65537, 8000, 16000, 2, 16, 0}},
        {"bits per sample 65536", kSound, 64, {1, 1, 8000, 16000, 2, 65536, 0}},
        {"a vertex size that is not the format's", kMesh, 12 + 3 * 32, {0x002, 32, 3}},
        {"a count of 0x7FFFFFFF", kMesh, 12 + 3 * 12, {0x002, 12, 0x7FFFFFFF}},
        {"a negative count", kMesh, 12 + 3 * 12, {0x002, 12, 0xFFFFFFFFu}},
        {"a format without a position", kMesh, 12 + 3 * 12, {0, 12, 3}},
        {"a mesh block shorter than a header", kMesh, 11, {0x002, 12}},
    };
    for (const Case& c : cases) {
        MakeBlockWith(5, c.size, c.header);
        // Every row expects the same 5105, so without this a row that raised no error would pass
        // on the previous one's.
        ClearError();
        switch (c.kind) {
            case kBitmap: BlockToBitmap(2, 5); break;
            case kImage: BlockToImage(2, 5); break;
            case kSound: BlockToSound(2, 5); break;
            // Meshes go through the update of an existing mesh, so a header accepted too early
            // could damage mesh 2 itself.
            case kMesh: UpdateMeshFromBlock(2, 5); break;
        }
        EXPECT_EQ(LastError(), 5105) << c.what;
    }
    EXPECT_EQ(GetBitmapWidth(2), 4);
    SetCurrentBitmap(2);
    EXPECT_EQ(GetPoint(3, 3) & 0xFFFFFFu, 0x336699u);
    EXPECT_EQ(Texels(2), imageBefore);
    EXPECT_EQ(SoundExists(2), 1);
    ASSERT_NE(objects::State().meshBank.Find(2), nullptr);
    // Mesh 2 is looked up afresh after the failed updates and must still have its three vertices.
    EXPECT_EQ(objects::State().meshBank.Find(2)->vertexCount, 3);
}

}  // namespace
