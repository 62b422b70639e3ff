// The image bank: loading under the colour key, texture modes, names shared by file name,
// pasting, grabbing, saving, texel access and the failures the commands report.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "display/display_state.h"
#include "image_fixture.h"
#include "images/image_module.h"
#include "quillon/display.h"
#include "platform/gfxutil/texture_files.h"
#include "quillon/image.h"

namespace {

using namespace quillon;
namespace gfx = platform::gfx;
namespace gfxutil = platform::gfxutil;

// Given to Pattern as its key, this paints the texels (0, 0), (1, 1) and so on pure green, the
// colour several tests set as the colour key.
bool Diagonal(int c, int r) { return c == r; }

TEST_F(ImageTest, KeyedBmpAndPngWithAlpha) {
    gfxutil::Picture bmp = Pattern(7, 5, Diagonal);
    std::string bmpPath = Write("keyed.bmp", bmp, gfxutil::FileKind::kBmp);
    // The key applies while a file is loaded, so it is set first. Keyed texels come out as 0: the
    // colour is cleared along with the alpha.
    SetImageColorKey(0, 255, 0);
    LoadImage(bmpPath.c_str(), 1);
    ASSERT_EQ(LastError(), 0);
    EXPECT_EQ(GetImageWidth(1), 7);
    EXPECT_EQ(GetImageHeight(1), 5);
    EXPECT_FLOAT_EQ(images::GetImageUScale(1), 1.0f);
    auto texels = Texels(1);
    ASSERT_EQ(texels.size(), 35u);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 7; ++c) {
            std::uint32_t expected = c == r ? 0u : bmp.argb[static_cast<std::size_t>(r * 7 + c)];
            EXPECT_EQ(texels[static_cast<std::size_t>(r * 7 + c)], expected) << c << "," << r;
        }
    }
    // A PNG keeps its own alpha, and its green is not keyed.
    gfxutil::Picture png = Pattern(4, 3, Diagonal);
    // Texel (1, 0) gets half alpha, to show that a PNG's own alpha arrives unchanged.
    png.argb[1] = 0x80123456u;
    LoadImage(Write("alpha.png", png, gfxutil::FileKind::kPng).c_str(), 2);
    EXPECT_EQ(Texels(2), png.argb);
    // The key is read at each load: black is transparent by default.
    SetImageColorKey(0, 0, 0);
    gfxutil::Picture dark = Pattern(2, 1);
    dark.argb[0] = 0xFF000000u;
    LoadImage(Write("dark.bmp", dark, gfxutil::FileKind::kBmp).c_str(), 3);
    EXPECT_EQ(Texels(3)[0], 0u);
    EXPECT_EQ(Texels(1)[0], 0u);  // earlier images keep their own keying
}

TEST_F(ImageTest, TextureModesAndDivisor) {
    std::string path = Write("modes.bmp", Pattern(70, 46), gfxutil::FileKind::kBmp);
    // Mode 0 builds the full mip chain and mode 1 a single level. Width 70 halves through 35, 17,
    // 8, 4 and 2 to 1, which makes 7 levels; divisor 2 starts at 35 x 23 and has 6. Divisor 16384
    // would give 0 texels and is held at 1.
    struct Case {
        int mode, divisor;
        std::uint32_t textureWidth, textureHeight, levels;
    } cases[] = {{0, 0, 70, 46, 7}, {1, 0, 70, 46, 1}, {0, 2, 35, 23, 6}, {1, 2, 35, 23, 1}, {0, 16384, 1, 1, 1}};
    for (const Case& c : cases) {
        LoadImage(path.c_str(), 4, c.mode, c.divisor);
        ASSERT_EQ(LastError(), 0) << c.mode << "/" << c.divisor;
        // Width and height describe the picture, not the texture, so the divisor must not show in
        // them; a scale of 1 says that the picture fills its texture.
        EXPECT_EQ(GetImageWidth(4), 70);
        EXPECT_EQ(GetImageHeight(4), 46);
        gfx::Texture* texture = images::GetImageTexture(4);
        gfx::SurfaceDesc desc;
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.width, c.textureWidth) << c.mode << "/" << c.divisor;
        EXPECT_EQ(desc.height, c.textureHeight);
        EXPECT_EQ(texture->LevelCount(), c.levels);
        EXPECT_FLOAT_EQ(images::GetImageUScale(4), 1.0f);
        EXPECT_FLOAT_EQ(images::GetImageVScale(4), 1.0f);
    }
    // Exact size keeps the texels where they are, without a mip chain.
    LoadImage(path.c_str(), 4, 1);
    EXPECT_EQ(Texels(4), Pattern(70, 46).argb);
    // An unknown mode loads nothing.
    LoadImage(path.c_str(), 4, 3);
    EXPECT_EQ(LastError(), 506);
    // Number 4 still held the previous picture, so the failed load also empties the number.
    EXPECT_EQ(GetImageExist(4), 0);
}

TEST_F(ImageTest, FailedLoadsAndNumberRange) {
    std::string good = Write("good.bmp", Pattern(4, 4), gfxutil::FileKind::kBmp);
    LoadImage(good.c_str(), 1);
    for (std::int32_t bad : {0, -1, 22000001}) {
        ClearError();
        LoadImage(good.c_str(), bad);
        EXPECT_EQ(LastError(), 501) << bad;
    }
    EXPECT_EQ(images::State().bank.Count(), 1u);

    // Missing, truncated and lying files, and folders, fail with 506 and leave the number free.
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A BMP has a 14-byte file header and a 40-byte info header, so 40 bytes end inside the
    // headers.
    std::ofstream((folder / "truncated.bmp").string(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 40);
    std::ofstream((folder / "text.png").string()) << "not a picture";
    for (std::string name : {(folder / "missing.bmp").string(), (folder / "truncated.bmp").string(), (folder / "text.png").string(), folder.string()}) {
        // Image 1 is loaded again each round so that the bad file has something to push out: the
        // checks below see the number emptied, not merely never filled.
        LoadImage(good.c_str(), 1);
        ClearError();
        LoadImage(name.c_str(), 1);
        EXPECT_EQ(LastError(), 506) << name;
        EXPECT_EQ(GetImageExist(1), 0) << name;
        EXPECT_EQ(GetImageWidth(1), -1);
    }
    // A name far longer than any path buffer is handled like any other missing file.
    ClearError();
    std::string longName(5000, 'x');
    LoadImage(longName.c_str(), 2);
    EXPECT_EQ(LastError(), 506);
    // Commands on absent images.
    struct Case {
        // Lambdas without captures turn into plain function pointers, so the table can pair each
        // call with its error. 501 is a number outside the range, 502 a valid number with no
        // image.
        void (*command)();
        std::int32_t code;
    } cases[] = {{[] { DeleteImage(9); }, 502}, {[] { PasteImage(9, 0, 0); }, 502}, {[] { SaveImage("x.png", 9); }, 502},
                 {[] { DeleteImage(0); }, 501}, {[] { PasteImage(22000001, 0, 0); }, 501}, {[] { GetImageExist(-5); }, 501}};
    for (const Case& c : cases) {
        ClearError();
        c.command();
        EXPECT_EQ(LastError(), c.code);
    }
}

TEST_F(ImageTest, ImagesSharedByFileNameLoadOnce) {
    std::string path = Write("Shared.bmp", Pattern(4, 4), gfxutil::FileKind::kBmp);
    std::string upper = path;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::int32_t first = images::LoadImageByName(path.c_str());
    EXPECT_EQ(first, -1);
    // The upper-case path finds the image already loaded. On a file system that tells case apart
    // no such file exists, so there the answer can only come from the names already held.
    EXPECT_EQ(images::LoadImageByName(upper.c_str()), -1);
    EXPECT_EQ(images::State().bank.Count(), 1u);
    std::string other = Write("other.bmp", Pattern(2, 2), gfxutil::FileKind::kBmp);
    // Images loaded by name take negative numbers, counting down from -1; 0 reports a failure.
    EXPECT_EQ(images::LoadImageByName(other.c_str()), -2);
    EXPECT_STREQ(images::State().bank.Find(-2)->fileName.c_str(), other.c_str());
    EXPECT_EQ(images::LoadImageByName((folder / "absent.bmp").string().c_str()), 0);
    EXPECT_EQ(images::State().bank.Count(), 2u);
    LoadImage(path.c_str(), 1);
    EXPECT_STREQ(GetImageFileName(1), path.c_str());
    // The name index follows deletion and replacement: once -1 goes, image 1 holds the file;
    // once image 1 is made anew, the file loads again into the next free number.
    images::DeleteImageRecord(-1);
    EXPECT_EQ(images::LoadImageByName(upper.c_str()), 1);
    images::MakeImage(1, 8, 8);
    // -1 is free again and -2 still holds other.bmp, so the file goes to -1; with image 1 that
    // makes the three images counted below.
    EXPECT_EQ(images::LoadImageByName(path.c_str()), -1);
    EXPECT_EQ(images::State().bank.Count(), 3u);
}

TEST_F(ImageTest, PasteImagePutsEachTexelOnItsPixel) {
    SetImageColorKey(0, 255, 0);
    gfxutil::Picture picture = Pattern(5, 4, Diagonal);
    LoadImage(Write("paste.bmp", picture, gfxutil::FileKind::kBmp).c_str(), 1);
    // Each diagonal texel was keyed to 0. Pasted with transparency it lets the red background
    // through; without it the texel is written as black.
    for (std::int32_t transparent : {0, 1}) {
        FillBackBuffer(0xFFFF0000u);
        PasteImage(1, 10, 7, transparent);
        int width = 0;
        auto pixels = BackBuffer(&width);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 5; ++c) {
                // The array runs row by row, so the picture's texel (c, r) belongs at (7 + r) *
                // width + 10 + c. A shift of half a pixel with filtering would mix neighbours and
                // fail the comparison.
                std::uint32_t shown = pixels[static_cast<std::size_t>((7 + r) * width + 10 + c)] & 0xFFFFFFu;
                std::uint32_t expected = c != r ? picture.argb[static_cast<std::size_t>(r * 5 + c)] & 0xFFFFFFu
                                         : transparent ? 0xFF0000u : 0u;
                EXPECT_EQ(shown, expected) << "transparent " << transparent << " at " << c << "," << r;
            }
        }
        // Pixel (10, 6) lies just above the picture, and (15, 7) just right of its fifth column.
        EXPECT_EQ(pixels[static_cast<std::size_t>(6 * width + 10)] & 0xFFFFFFu, 0xFF0000u);  // nothing outside
        EXPECT_EQ(pixels[static_cast<std::size_t>(7 * width + 15)] & 0xFFFFFFu, 0xFF0000u);
    }
}

TEST_F(ImageTest, SavedPngAndBmpReadBackIdentical) {
    gfxutil::Picture picture = Pattern(9, 6);
    LoadImage(Write("source.bmp", picture, gfxutil::FileKind::kBmp).c_str(), 1);
    // The extension chooses the format, in either case. All three files are lossless, so the
    // texels must come back equal.
    for (const char* name : {"saved.png", "saved.bmp", "SAVED.DIB"}) {
        std::string path = (folder / name).string();
        ClearError();
        SaveImage(path.c_str(), 1);
        ASSERT_EQ(LastError(), 0) << name;
        LoadImage(path.c_str(), 2, 1);
        EXPECT_EQ(Texels(2), Texels(1)) << name;
    }
    SaveImage((folder / "saved.dds").string().c_str(), 1, 6);
    LoadImage((folder / "saved.dds").string().c_str(), 3);
    EXPECT_EQ(Texels(3), Texels(1));
    // DXT5 is lossy, so only the format read from the file is checked and not the texels.
    SaveImage((folder / "dxt5.dds").string().c_str(), 1, 5);
    auto info = gfxutil::ReadPictureInfoFromFile((folder / "dxt5.dds").string());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format, static_cast<std::uint32_t>(gfx::kDxt5));
    ClearError();
    // Saving does not create folders; the missing one gives 500.
    SaveImage((folder / "no-such-folder" / "x.bmp").string().c_str(), 1);
    EXPECT_EQ(LastError(), 500);
}

// Images loaded from block-compressed files save as PNG, BMP and JPEG through their decoded
// texels; a lossless PNG holds exactly those texels.
TEST_F(ImageTest, CompressedImagesSaveAsOtherKinds) {
    gfxutil::Picture picture = Pattern(8, 8);
    for (std::uint32_t format : {static_cast<std::uint32_t>(gfx::kDxt1), static_cast<std::uint32_t>(gfx::kDxt5)}) {
        SCOPED_TRACE(format);
        std::string dds = Write("compressed.dds", picture, gfxutil::FileKind::kDds, format);
        LoadImage(dds.c_str(), 1);
        ASSERT_EQ(LastError(), 0);
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(gfxutil::ReadWholeFile(dds, &bytes));
        auto decoded = gfxutil::ReadPicture(bytes.data(), bytes.size(), dds);
        ASSERT_TRUE(decoded);
        for (const char* name : {"out.png", "out.bmp", "out.jpg"}) {
            std::string path = (folder / name).string();
            ClearError();
            SaveImage(path.c_str(), 1);
            EXPECT_EQ(LastError(), 0) << name;
        }
        ASSERT_TRUE(gfxutil::ReadWholeFile((folder / "out.png").string(), &bytes));
        auto png = gfxutil::ReadPicture(bytes.data(), bytes.size(), "out.png");
        ASSERT_TRUE(png);
        // Compared with the decoded DDS and not with picture, because block compression may
        // already have changed the colours. BMP and JPEG are only checked for saving without an
        // error.
        EXPECT_EQ(png->argb, decoded->argb);
        DeleteImage(1);
    }
}

// Uncompressed DDS files load in the exact-size mode as in the default one.
TEST_F(ImageTest, UncompressedDdsLoadsInEveryMode) {
    gfxutil::Picture picture = Pattern(6, 5);
    std::string dds = Write("plain.dds", picture, gfxutil::FileKind::kDds, gfx::kA8R8G8B8);
    for (std::int32_t mode : {0, 1}) {
        ClearError();
        LoadImage(dds.c_str(), 1, mode);
        EXPECT_EQ(LastError(), 0) << "mode " << mode;
        std::vector<std::uint32_t> texels = Texels(1);
        gfx::SurfaceDesc desc;
        ASSERT_NE(images::GetImageTexture(1), nullptr);
        images::GetImageTexture(1)->GetLevelDesc(0, &desc);  // exact-size textures may be larger
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 6; ++c) {
                // Rows are desc.width texels apart in the array, which may be more than the
                // picture's 6, so the two sides use different row lengths.
                EXPECT_EQ(texels[static_cast<std::size_t>(r) * desc.width + static_cast<std::size_t>(c)],
                          picture.argb[static_cast<std::size_t>(r * 6 + c)]) << "mode " << mode << " at " << c << "," << r;
            }
        }
    }
}

TEST_F(ImageTest, TexelAccessAndTranslucency) {
    gfxutil::Picture picture = Pattern(4, 3);
    // Index 5 in a picture 4 wide is row 1, column 1.
    picture.argb[5] = 0xFF000000u;  // black: keyed to transparent by default
    LoadImage(Write("pixels.bmp", picture, gfxutil::FileKind::kBmp).c_str(), 1);
    std::int32_t red = -1, green = -1, blue = -1;

    ::testing::internal::CaptureStderr();
    // Without LockImage both calls only print an error; the read leaves its outputs alone, which
    // is why red keeps its -1.
    WriteImagePixel(1, 0, 0, 1, 2, 3, 4);
    ReadImagePixel(1, 0, 0, &red, &green, &blue);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Runtime Error: Unable to modify texture data for image library as it isn't locked\n"
              "Runtime Error: Unable to get texture data for image library as it isn't locked\n");
    EXPECT_EQ(red, -1);

    LockImage(1);
    ::testing::internal::CaptureStderr();
    // Locks do not nest: the second call is refused, and the single UnlockImage below is enough.
    LockImage(1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Runtime Error: Failed to lock image for image library as it's already locked\n");
    // Row comes before column, then alpha, red, green and blue. 0x1FF is cut to 0xFF, and row 2,
    // column 3 is index 2 * 4 + 3 = 11, read below as 0x80FF2233.
    WriteImagePixel(1, 2, 3, 0x80, 0x1FF, 0x22, 0x33);  // low bytes only
    ReadImagePixel(1, 2, 3, &red, &green, &blue);
    EXPECT_EQ(red, 0xFF);
    EXPECT_EQ(green, 0x22);
    EXPECT_EQ(blue, 0x33);
    ReadImagePixel(1, 2, 3, nullptr, &green, nullptr);
    // Rows and columns outside the texture are ignored rather than written.
    for (auto [row, column] : {std::pair{3, 0}, {0, 4}, {-1, 0}, {0, -1}, {100000, 100000}}) {
        WriteImagePixel(1, row, column, 1, 1, 1, 1);
        // -7 is no colour value, so finding it again proves that nothing was read.
        red = -7;
        ReadImagePixel(1, row, column, &red, nullptr, nullptr);
        EXPECT_EQ(red, -7);
    }
    // Unlocked before Texels, which locks the same texture itself.
    UnlockImage(1);
    EXPECT_EQ(Texels(1)[11], 0x80FF2233u);

    SetImageTranslucency(1, 0x40);
    auto texels = Texels(1);
    EXPECT_EQ(texels[5], 0u);  // transparent texels stay so
    EXPECT_EQ(texels[0], 0x40000000u | (picture.argb[0] & 0xFFFFFFu));
    // The new alpha replaces the old one: 0x80 becomes 0x40 and is not scaled by it.
    EXPECT_EQ(texels[11], 0x40FF2233u);

    // Texel access is for 32-bit images only.
    std::vector<std::uint16_t> sixteen(4, 0x7C00);
    images::SetImageData(2, 2, 2, 16, reinterpret_cast<const std::uint8_t*>(sixteen.data()));
    LockImage(2);
    // This write is ignored for a 16-bit image, so the 8 bytes must still equal what went in.
    WriteImagePixel(2, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF);
    UnlockImage(2);
    std::uint8_t* buffer = nullptr;
    std::int32_t w = 0, h = 0, bits = 0;
    std::uint32_t size = 0;
    // The last argument 1 opens the access and hands out the pointer; the later call with 0 ends
    // it and sets the pointer to null.
    images::GetImageData(2, &w, &h, &bits, &buffer, &size, 1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::memcmp(buffer, sixteen.data(), 8), 0);
    images::GetImageData(2, nullptr, nullptr, nullptr, &buffer, nullptr, 0);
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(ImageTest, RawTexelDataInAndOut) {
    std::vector<std::uint32_t> texels = {0xFF010203u, 0x80040506u, 0x00000000u, 0xFFFFFFFFu, 0x11223344u, 0x55667788u};
    images::SetImageData(5, 3, 2, 32, reinterpret_cast<const std::uint8_t*>(texels.data()));
    EXPECT_EQ(GetImageWidth(5), 3);
    EXPECT_EQ(Texels(5), texels);
    std::uint8_t* buffer = nullptr;
    std::int32_t w = 0, h = 0, bits = 0;
    std::uint32_t size = 0;
    images::GetImageData(5, &w, &h, &bits, &buffer, &size, 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(bits, 32);
    ASSERT_EQ(size, 24u);
    EXPECT_EQ(std::memcmp(buffer, texels.data(), 24), 0);
    // Ends the access opened above before image 5 is made anew.
    images::GetImageData(5, nullptr, nullptr, nullptr, &buffer, nullptr, 0);
    // Another size re-makes the image; other depths have no texture format and are refused.
    images::SetImageData(5, 1, 1, 32, reinterpret_cast<const std::uint8_t*>(texels.data()));
    EXPECT_EQ(GetImageWidth(5), 1);
    images::SetImageData(6, 1, 1, 24, reinterpret_cast<const std::uint8_t*>(texels.data()));
    EXPECT_EQ(GetImageExist(6), 0);
}

TEST_F(ImageTest, GrabbingTheDrawingSurface) {
    SetImageColorKey(0, 255, 0);
    FillBackBuffer(0xFF102030u);
    auto* back = static_cast<gfx::Surface*>(record().backBuffer);
    // Right and bottom are exclusive, so this rectangle covers the one pixel (2, 2). In the 5-wide
    // grab below it is index 2 * 5 + 2 = 12.
    gfx::Rect green{2, 2, 3, 3};
    display::GetDisplayDevice()->ColorFill(back, &green, 0xFF00FF00u);
    int width = static_cast<int>(back->Desc().width), height = static_cast<int>(back->Desc().height);

    GrabImage(1, 0, 0, 5, 3, 1);  // keyed, exact size
    ASSERT_EQ(LastError(), 0);
    EXPECT_EQ(GetImageWidth(1), 5);
    auto texels = Texels(1);
    ASSERT_EQ(texels.size(), 15u);
    EXPECT_EQ(texels[0] & 0xFFFFFFu, 0x102030u);
    EXPECT_EQ(texels[12], 0u);  // (2, 2) was the key colour

    GrabImage(2, 0, 0, 5, 3);  // mode 0: keyed and stretched to a power-of-two texture
    gfx::SurfaceDesc desc;
    images::GetImageTexture(2)->GetLevelDesc(0, &desc);
    // 5 rounds up to 8 and 3 to 4; the image still reports the grabbed size, 5 x 3.
    EXPECT_EQ(desc.width, 8u);
    EXPECT_EQ(desc.height, 4u);
    EXPECT_EQ(GetImageWidth(2), 5);
    EXPECT_EQ(GetImageHeight(2), 3);

    // The far edges are exclusive, so width and height themselves are allowed: this takes the
    // bottom right 4 x 4 pixels.
    GrabImage(3, width - 4, height - 4, width, height, 3);
    EXPECT_EQ(LastError(), 0);
    struct Case {
        std::int32_t left, top, right, bottom, code;
    } cases[] = {{0, 0, width + 1, 4, 504}, {0, 0, 4, height + 1, 504}, {4, 0, 4, 4, 504}, {0, 5, 4, 4, 504}, {-1, 0, 4, 4, 504}};
    // One past the right edge, one past the bottom, zero width, bottom above top, and a negative
    // left: each is refused whole with 504 and not clipped.
    for (const Case& c : cases) {
        ClearError();
        GrabImage(4, c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(LastError(), c.code) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    }
    EXPECT_EQ(GetImageExist(4), 0);
}

TEST_F(ImageTest, SamplerSettings) {
    gfx::Device* device = display::GetDisplayDevice();
    auto filters = [&] {
        // 9 is none of the expected results, so a state that was not written would show.
        std::uint32_t mag = 9, min = 9, mip = 9;
        device->GetSamplerState(0, gfx::kSsMagFilter, &mag);
        device->GetSamplerState(0, gfx::kSsMinFilter, &min);
        device->GetSamplerState(0, gfx::kSsMipFilter, &mip);
        return std::array<std::uint32_t, 3>{mag, min, mip};
    };
    SetImageFiltering(1);
    EXPECT_EQ(filters(), (std::array<std::uint32_t, 3>{2, 2, 2}));
    SetImageFiltering(0);
    EXPECT_EQ(filters(), (std::array<std::uint32_t, 3>{0, 0, 0}));
    SetImageMipmapMode(1);
    EXPECT_EQ(filters(), (std::array<std::uint32_t, 3>{1, 1, 1}));
    // An unknown mode leaves the three filters as they were.
    SetImageMipmapMode(7);
    EXPECT_EQ(filters(), (std::array<std::uint32_t, 3>{1, 1, 1}));
    SetImageMipmapBias(-0.5f);
    std::uint32_t bias = 0;
    device->GetSamplerState(0, gfx::kSsMipMapLodBias, &bias);
    // The sampler state is a 32-bit integer that carries the float's bits: -0.5 is 0xBF000000.
    EXPECT_EQ(bias, 0xBF000000u);
    ::testing::internal::CaptureStderr();
    SetImageMemoryMode(3);
    SetImageMemoryMode(2);
    // Only the call with 3 complains; 2 is accepted and is what the state holds.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Runtime Error: Invalid memory mode specified\n");
    EXPECT_EQ(images::State().memoryMode, 2);
}

TEST_F(ImageTest, ObjectModuleHearsOfDeletedTextures) {
    void* library = dlopen(QUILLON_TEST_OUTSIDE_MODULE, RTLD_NOW);
    ASSERT_NE(library, nullptr);
    auto cleared = reinterpret_cast<void* (*)()>(dlsym(library, "TestClearedTexture"));
    LoadImage(Write("object.bmp", Pattern(2, 2), gfxutil::FileKind::kBmp).c_str(), 1);
    // Fetched before the deletion; afterwards the pointer is only compared, never followed.
    gfx::Texture* texture = images::GetImageTexture(1);
    record().objectLibrary = library;
    // Hands the changed record to the image module, before the deletion that the library should
    // hear of.
    images::PassCoreData(&record());
    DeleteImage(1);
    EXPECT_EQ(cleared(), texture);
    // The image module has to let go of the library before dlclose, or it could keep addresses
    // into code that is no longer mapped.
    record().objectLibrary = nullptr;
    images::PassCoreData(&record());
    dlclose(library);
}

TEST_F(ImageTest, DisplayResetEmptiesTheBankAndKeepsPasting) {
    std::string path = Write("reset.bmp", Pattern(3, 3), gfxutil::FileKind::kBmp);
    LoadImage(path.c_str(), 1);
    ChangeDisplayMode(320, 240, 32);
    EXPECT_EQ(GetImageExist(1), 0);
    LoadImage(path.c_str(), 1);
    FillBackBuffer(0xFFFF0000u);
    PasteImage(1, 0, 0);
    // Pixel (1, 1) of the 3-wide picture is index 1 * 3 + 1 = 4.
    EXPECT_EQ(Pixel(1, 1), Pattern(3, 3).argb[4] & 0xFFFFFFu);
}

TEST_F(ImageTest, IconFiles) {
    EXPECT_EQ(LoadIconFile((folder / "none.ico").string().c_str()), nullptr);
    gfxutil::Picture picture = Pattern(16, 16);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(gfxutil::EncodePicture(picture, gfxutil::FileKind::kPng, 0, &png));
    // An icon directory with one PNG entry.
    std::vector<std::uint8_t> file = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
    // Icon files store their numbers low byte first.
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(static_cast<std::uint32_t>(png.size()));
    // The picture's offset in the file: 6 bytes of header plus one 16-byte entry make 22.
    put32(22);
    file.insert(file.end(), png.begin(), png.end());
    std::string path = (folder / "app.ico").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    QuillonHandle icon = LoadIconFile(path.c_str());
    EXPECT_NE(icon, nullptr);
    FreeIconFile(icon);
}

}  // namespace
