/*
 * Checks that pictures survive the way from file to texture and back. The tests make small
 * pictures or build DDS bytes by hand, put them in a folder of their own, load them into managed
 * textures and compare the locked texels with the source pixels. Expected values come from the
 * generated pattern, from arithmetic on the channel masks or from ImageMagick's convert, which
 * must therefore be installed. Surfaces and textures are counted references, so a level obtained
 * from a texture is released separately from it.
 */
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "gfx_fixture.h"
#include "platform/gfx/device_state.h"
#include "platform/gfxutil/texture_files.h"

namespace gfxtest {
namespace {

namespace fs = std::filesystem;
using namespace quillon::platform::gfxutil;

// Gives each test an empty place for its files and the two helpers that cross between pictures and
// the device: Write goes from a picture to a file, Texels from a texture to pixels.
class TextureFilesTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's files.
        folder = fs::temp_directory_path() / ("quillon-textures-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        // Removes whatever the test wrote, so tests need not delete their own files, even when an
        // ASSERT ends them early.
        fs::remove_all(folder);
        DeviceTest::TearDown();
    }
    // Encodes the picture in memory, writes it under the folder and returns the full path for the
    // loaders. A failed encoding is recorded, but the test goes on with whatever bytes there are.
    std::string Write(const char* name, const Picture& picture, FileKind kind, std::uint32_t format) {
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(EncodePicture(picture, kind, format, &bytes));
        std::string path = (folder / name).string();
        // Binary mode keeps the bytes unchanged. The stream is a temporary, so it is flushed and
        // closed at the end of this statement, before a loader opens the path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Copies one level out as tightly packed rows. It assumes four bytes a texel, so it suits only
    // textures in a 32-bit format; the layout test converts other formats itself.
    static std::vector<std::uint32_t> Texels(Texture* texture, std::uint32_t level = 0) {
        SurfaceDesc desc;
        texture->GetLevelDesc(level, &desc);
        LockedRect locked;
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, kLockReadOnly), kOk);
        std::vector<std::uint32_t> texels(static_cast<std::size_t>(desc.width) * desc.height);
        for (std::uint32_t y = 0; y < desc.height; ++y) {
            // The pitch may be larger than the row, so rows are copied one at a time: a 6-texel
            // row takes 24 bytes, and any padding after it is left behind.
            std::memcpy(&texels[y * desc.width], static_cast<std::uint8_t*>(locked.bits) + y * locked.pitch, desc.width * 4);
        }
        texture->UnlockRect(level);
        return texels;
    }
    fs::path folder;
};

// Makes every third pixel pure green, to be the colour key, and the others distinct: with alpha
// 0xFF000000, pixel 1 is 0xFF030507 and pixel 2 is 0xFF060A0E. The product stays inside the 24
// colour bits up to i = 84, so larger pictures would spill into the alpha.
Picture Pattern(int w, int h, std::uint32_t alpha) {
    Picture p;
    p.width = w;
    p.height = h;
    for (int i = 0; i < w * h; ++i) {
        p.argb.push_back(i % 3 == 0 ? (alpha | 0x00FF00u) : (alpha | static_cast<std::uint32_t>(i * 0x030507)));
    }
    return p;
}

TEST_F(TextureFilesTest, ColourKeyTurnsPureGreenTransparent) {
    Picture picture = Pattern(6, 4, 0xFF000000u);
    std::string path = Write("keyed.bmp", picture, FileKind::kBmp, 22);
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(6, 4, 1, 0, kA8R8G8B8, kPoolManaged, &texture), kOk);
    Surface* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    // The key includes its alpha, so it matches the opaque green that Pattern makes.
    ASSERT_EQ(LoadSurfaceFromFile(level, nullptr, path, nullptr, kFilterPoint, 0xFF00FF00u), kOk);
    level->Release();
    auto texels = Texels(texture);
    for (std::size_t i = 0; i < texels.size(); ++i) {
        // A keyed texel becomes 0 in all four channels, not merely green with no alpha.
        EXPECT_EQ(texels[i], i % 3 == 0 ? 0u : picture.argb[i]) << i;
    }
    texture->Release();
}

TEST_F(TextureFilesTest, PngKeepsItsAlphaAndGreen) {
    Picture picture = Pattern(5, 5, 0x80000000u);
    std::string path = Write("alpha.png", picture, FileKind::kPng, 21);
    Texture* texture = nullptr;
    PictureInfo info;
    // A key of 0 means that no colour is keyed, so the green pixels must come through. Zero levels
    // asks for the full chain.
    ASSERT_EQ(CreateTextureFromFile(device, path, kDefaultSize, kDefaultSize, 0, 0, kFileFormat, kPoolManaged,
                                    kDefaultFilter, kDefaultFilter, 0, &info, &texture), kOk);
    EXPECT_EQ(info.width, 5);
    // Halving and rounding down gives 5, 2, 1.
    EXPECT_EQ(texture->LevelCount(), 3u);
    // Comparing whole vectors also checks the size: 25 texels, so the 5 x 5 picture was not
    // stretched to a power of two.
    EXPECT_EQ(Texels(texture), picture.argb);
    texture->Release();
}

// Point filtering from 2 x 2 to 8 x 8 turns each source pixel into a 4 x 4 block.
TEST_F(TextureFilesTest, StretchingAndSubRectangles) {
    Picture picture = Pattern(2, 2, 0xFF000000u);
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, kA8R8G8B8, kPoolManaged, &texture), kOk);
    Surface* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    ASSERT_EQ(LoadSurfaceFromPicture(level, nullptr, picture, nullptr, kFilterPoint, 0), kOk);
    auto texels = Texels(texture);
    EXPECT_EQ(texels[0], picture.argb[0]);
    // Texel (3, 3) is the last of the first block and (4, 4) the first of the block from source
    // pixel 3, so the two checks pin the boundary.
    EXPECT_EQ(texels[3 * 8 + 3], picture.argb[0]);
    EXPECT_EQ(texels[4 * 8 + 4], picture.argb[3]);
    Rect corner{0, 0, 2, 2};
    ASSERT_EQ(LoadSurfaceFromPicture(level, &corner, Pattern(2, 2, 0xFF000000u), nullptr, kFilterPoint, 0), kOk);
    // Right and bottom are exclusive, so 9 reaches one texel past the 8 x 8 level. Such a
    // rectangle is refused, not clipped.
    Rect outside{7, 7, 9, 9};
    EXPECT_EQ(LoadSurfaceFromPicture(level, &outside, picture, nullptr, kFilterPoint, 0), kInvalidCall);
    ASSERT_EQ(LoadSurfaceFromPicture(level, nullptr, picture, nullptr, kDefaultFilter, 0), kOk);  // smoothed
    level->Release();
    texture->Release();
}

TEST_F(TextureFilesTest, SavedFilesReadBackIdentical) {
    // Opaque, since the comparison below covers alpha for both file kinds.
    Picture picture = Pattern(7, 3, 0xFF000000u);
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(7, 3, 1, 0, kA8R8G8B8, kPoolManaged, &texture), kOk);
    Surface* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    LoadSurfaceFromPicture(level, nullptr, picture, nullptr, kFilterPoint, 0);
    for (auto [name, kind] : {std::pair{"saved.png", FileKind::kPng}, std::pair{"saved.bmp", FileKind::kBmp}}) {
        std::string path = (folder / name).string();
        ASSERT_EQ(SaveSurfaceToFile(path, kind, 0, level, nullptr), kOk);
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(ReadWholeFile(path, &bytes));
        auto back = ReadPicture(bytes.data(), bytes.size(), name);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->argb, picture.argb) << name;
    }
    // Columns 1 to 3 and rows 1 to 2, which is why the saved width is 3.
    Rect part{1, 1, 4, 3};
    std::string dds = (folder / "part.dds").string();
    // The format asked for here must come back twice: from the file's header, and as the format of
    // a texture loaded with kFileFormat.
    ASSERT_EQ(SaveSurfaceToFile(dds, FileKind::kDds, 0x31545844u, level, &part), kOk);
    auto info = ReadPictureInfoFromFile(dds);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 3);
    EXPECT_EQ(info->format, 0x31545844u);
    Texture* loaded = nullptr;
    ASSERT_EQ(CreateTextureFromFile(device, dds, kDefaultSize, kDefaultSize, 0, 0, kFileFormat, kPoolManaged,
                                    kDefaultFilter, kDefaultFilter, 0, nullptr, &loaded), kOk);
    SurfaceDesc desc;
    loaded->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.format, 0x31545844u);  // the file's own format
    loaded->Release();
    level->Release();
    texture->Release();
}

TEST_F(TextureFilesTest, CubeTexturesFromDds) {
    // Six 4 x 4 A8R8G8B8 faces, face f filled with 0xFF0000f0 + f.
    std::vector<std::uint8_t> file(128, 0);
    // Offsets count from the start of the file, so the 4-byte magic and the 124-byte header fill
    // the 128 bytes. Copying with memcpy avoids writing through a misaligned pointer.
    auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(&file[at], &v, 4); };
    put(0, 0x20534444u);
    put(4, 124);
    put(8, 0x100F);
    put(12, 4);
    put(16, 4);
    put(76, 32);
    // The same flags as kRgba in the layout test below: colour and alpha given by the four masks
    // that follow the bit count.
    put(80, 0x41);
    put(88, 32);
    put(92, 0x00FF0000u);
    put(96, 0x0000FF00u);
    put(100, 0x000000FFu);
    put(104, 0xFF000000u);
    put(108, 0x1008);
    // Marks a cube map (0x200) with its six faces present (0x400 to 0x8000).
    put(112, 0xFE00);
    // Faces follow one another with one level each, 64 bytes a face, so the file comes to 128 + 6
    // x 64 = 512 bytes.
    for (std::uint32_t face = 0; face < 6; ++face) {
        for (int i = 0; i < 16; ++i) {
            std::uint32_t v = 0xFF0000F0u + face;
            file.insert(file.end(), reinterpret_cast<std::uint8_t*>(&v), reinterpret_cast<std::uint8_t*>(&v) + 4);
        }
    }
    std::string path = (folder / "sky.dds").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    Texture* cube = nullptr;
    ASSERT_EQ(CreateCubeTextureFromFile(device, path, kDefaultSize, kPoolManaged, &cube), kOk);
    Surface* face = nullptr;
    // The last face is the telling one: a wrong face size or order would put other data here than
    // 0xFF0000F0 + 5.
    ASSERT_EQ(CubeTexture::GetCubeMapSurface(cube, 5, 0, &face), kOk);
    LockedRect locked;
    face->Lock(&locked, nullptr, kLockReadOnly);
    EXPECT_EQ(*static_cast<std::uint32_t*>(locked.bits), 0xFF0000F5u);
    face->Unlock();
    face->Release();
    cube->Release();
    // A missing file has to come back as an error code.
    EXPECT_NE(CreateCubeTextureFromFile(device, (folder / "missing.dds").string(), 0, kPoolManaged, &cube), kOk);
}

// An uncompressed DDS file of any layout: 4 x 2 pixels and its mip chain (2 x 1, 1 x 1); the
// top level holds the given pixels (each bits / 8 bytes, little-endian), the others noise.
std::vector<std::uint8_t> UncompressedDds(std::uint32_t flags, std::uint32_t bits, const std::uint32_t masks[4],
                                          const std::vector<std::uint32_t>& top) {
    std::vector<std::uint8_t> out;
    // Appends a word low byte first, whatever the host's byte order. After the magic, 31 such
    // words make up the 124-byte header, so none may be added or dropped.
    auto put = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    out = {'D', 'D', 'S', ' '};
    put(124);
    put(0x1007 | 0x8 | 0x20000);  // caps, height, width, pixel format, pitch, mip count
    // Height comes before width.
    put(2);
    put(4);
    // Bytes in a top-level row: 12 for 24 bits a pixel, 4 for 8.
    put(4 * bits / 8);
    put(0);
    put(3);
    for (int i = 0; i < 11; ++i) put(0);
    put(32);
    put(flags);
    put(0);
    put(bits);
    for (int i = 0; i < 4; ++i) put(masks[i]);
    put(0x401008);  // texture, mip map, complex
    for (int i = 0; i < 4; ++i) put(0);
    for (std::uint32_t pixel : top) {
        // Only the low bits / 8 bytes are kept, so the same 32-bit noise values serve the 8-, 16-
        // and 24-bit layouts.
        for (std::uint32_t k = 0; k < bits / 8; ++k) out.push_back(static_cast<std::uint8_t>(pixel >> (8 * k)));
    }
    // The two smaller levels hold 2 + 1 = 3 pixels. Their bytes run 11, 48, 85 and so on,
    // unrelated to the top level.
    for (std::uint32_t k = 0; k < 3 * bits / 8; ++k) out.push_back(static_cast<std::uint8_t>(k * 37 + 11));
    return out;
}

// Every layout a DDS header's bit masks can describe loads, in the file's own format where
// the device has one and as A8R8G8B8 when asked (exact-size loads), with its texels as
// ImageMagick decodes them (within 1: it truncates 5- and 6-bit channels where we round) or,
// for the layouts ImageMagick does not read, as worked out by hand from the masks.
TEST_F(TextureFilesTest, EveryUncompressedDdsLayoutLoads) {
    constexpr std::uint32_t kRgb = 0x40, kRgba = 0x41, kLum = 0x20000, kLumA = 0x20001, kAlpha = 0x2;
    // One row of the table. The masks stand in the order red, green, blue, alpha, and a zero mask
    // means that the channel is absent.
    struct Layout {
        const char* name;
        std::uint32_t flags, bits, masks[4];
        std::vector<std::uint32_t> pixels;    // the top level's eight pixels
        std::vector<std::uint32_t> expected;  // ARGB; empty: ask ImageMagick
    };
    std::vector<std::uint32_t> noise;
    // Fixed arithmetic and not a random source, so a failure repeats exactly.
    for (std::uint32_t i = 0; i < 8; ++i) noise.push_back(0x9E3779B9u * (i + 1) ^ 0x5A5A1234u);
    auto repeat = [](std::vector<std::uint32_t> four) {
        four.insert(four.end(), four.begin(), four.end());
        return four;
    };
    // Hand-worked channels scale to 0..255 and round: in x1r5g5b5, blue 16 of 31 is 131.6, so
    // 0x84; in a2b10g10r10, alpha 1 of 3 is 0x55 and red 512 of 1023 is 0x80. Absent alpha reads
    // as 0xFF, absent colour as 0, and luminance fills red, green and blue alike.
    const Layout layouts[] = {
        {"r8g8b8", kRgb, 24, {0xFF0000, 0xFF00, 0xFF, 0}, noise, {}},
        {"a8r8g8b8", kRgba, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, noise, {}},
        {"r5g6b5", kRgb, 16, {0xF800, 0x07E0, 0x001F, 0}, noise, {}},
        {"a1r5g5b5", kRgba, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, noise, {}},
        {"a4r4g4b4", kRgba, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, noise, {}},
        {"l8", kLum, 8, {0xFF, 0, 0, 0}, noise, {}},
        {"x1r5g5b5", kRgb, 16, {0x7C00, 0x03E0, 0x001F, 0}, repeat({0x7FFF, 0x0010, 0x8000, 0x03E0}),
         repeat({0xFFFFFFFF, 0xFF000084, 0xFF000000, 0xFF00FF00})},
        {"x4r4g4b4", kRgb, 16, {0x0F00, 0x00F0, 0x000F, 0}, repeat({0x0F00, 0xF0A5, 0x0000, 0x000F}),
         repeat({0xFFFF0000, 0xFF00AA55, 0xFF000000, 0xFF0000FF})},
        {"a8l8", kLumA, 16, {0x00FF, 0, 0, 0xFF00}, repeat({0x80FF, 0xFF40, 0x0000, 0x7F01}),
         repeat({0x80FFFFFF, 0xFF404040, 0x00000000, 0x7F010101})},
        {"a4l4", kLumA, 8, {0x0F, 0, 0, 0xF0}, repeat({0xF5, 0x3F, 0x00, 0xFF}),
         repeat({0xFF555555, 0x33FFFFFF, 0x00000000, 0xFFFFFFFF})},
        {"a8", kAlpha, 8, {0, 0, 0, 0xFF}, repeat({0x7F, 0xFF, 0x00, 0x01}),
         repeat({0x7F000000, 0xFF000000, 0x00000000, 0x01000000})},
        {"l16", kLum, 16, {0xFFFF, 0, 0, 0}, repeat({0xFFFF, 0x8000, 0x0000, 0x0101}),
         repeat({0xFFFFFFFF, 0xFF808080, 0xFF000000, 0xFF010101})},
        {"a8b8g8r8", kRgba, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, repeat({0x80112233, 0xFF0000FF, 0, 0x01FF0000}),
         repeat({0x80332211, 0xFFFF0000, 0x00000000, 0x010000FF})},
        {"a2b10g10r10", kRgba, 32, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
         repeat({0xC00003FF, 0x40000200, 0x3FF00000, 0x800FFC00}),
         repeat({0xFFFF0000, 0x55800000, 0x000000FF, 0xAA00FF00})},
        {"b8g8r8", kRgb, 24, {0xFF, 0xFF00, 0xFF0000, 0}, repeat({0x332211, 0xFF, 0xFF00, 0xFF0000}),
         repeat({0xFF112233, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF})},
        {"r3g3b2", kRgb, 8, {0xE0, 0x1C, 0x03, 0}, repeat({0xE3, 0x1C, 0x00, 0x01}),
         repeat({0xFFFF00FF, 0xFF00FF00, 0xFF000000, 0xFF000055})},
    };
    for (const Layout& layout : layouts) {
        // Names the layout in every failure below, as the checks themselves do not.
        SCOPED_TRACE(layout.name);
        std::vector<std::uint8_t> bytes = UncompressedDds(layout.flags, layout.bits, layout.masks, layout.pixels);
        std::string path = (folder / (std::string(layout.name) + ".dds")).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::vector<std::uint32_t> expected = layout.expected;
        bool byImageMagick = expected.empty();
        if (byImageMagick) {
            std::string raw = path + ".rgba";
            // Writes plain red, green, blue, alpha bytes with no header. The quotes keep the shell
            // from splitting the path.
            ASSERT_EQ(std::system(("convert '" + path + "' -depth 8 'rgba:" + raw + "'").c_str()), 0);
            std::ifstream in(raw, std::ios::binary);
            std::vector<std::uint8_t> rgba((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Eight pixels of four bytes. There may be more output than that, and only the first
            // 32 bytes are used.
            ASSERT_GE(rgba.size(), 32u);
            for (std::size_t i = 0; i < 8; ++i) {
                expected.push_back(static_cast<std::uint32_t>(rgba[i * 4 + 3]) << 24 | rgba[i * 4] << 16 | rgba[i * 4 + 1] << 8 |
                                   rgba[i * 4 + 2]);
            }
        }
        // Compares channel by channel, as a difference of 1 in a low channel could otherwise carry
        // into the next. Hand-worked values must match exactly.
        auto near = [&](std::uint32_t got, std::uint32_t want) {
            for (int shift = 0; shift < 32; shift += 8) {
                int d = static_cast<int>((got >> shift) & 255) - static_cast<int>((want >> shift) & 255);
                if (std::abs(d) > (byImageMagick ? 1 : 0)) return false;
            }
            return true;
        };
        // The decoded picture is checked against the expected values here, then becomes the
        // reference for both device loads, which must equal it exactly.
        auto picture = ReadPicture(bytes.data(), bytes.size(), path);
        ASSERT_TRUE(picture.has_value());
        for (std::size_t i = 0; i < 8; ++i) EXPECT_PRED2(near, picture->argb[i], expected[i]) << "texel " << i;

        // The file's own format (or the nearest), every level.
        Texture* texture = nullptr;
        ASSERT_EQ(CreateTextureFromBytes(device, bytes, path, kDefaultSize, kDefaultSize, 0, 0, kFileFormat, kPoolManaged,
                                         kDefaultFilter, kDefaultFilter, 0, nullptr, &texture), kOk);
        SurfaceDesc desc;
        // The device may have chosen another format than the file's, so the texels are read by the
        // format it reports.
        texture->GetLevelDesc(0, &desc);
        LockedRect locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, kLockReadOnly), kOk);
        for (std::uint32_t y = 0; y < 2; ++y) {
            std::uint32_t row[4];
            // Converts one row to blue, green, red, alpha bytes, which on a little-endian machine
            // read as the ARGB words of the picture.
            ToBgra8(desc.format, static_cast<const std::uint8_t*>(locked.bits) + y * locked.pitch,
                    reinterpret_cast<std::uint8_t*>(row), 4);
            for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(row[x], picture->argb[y * 4 + x]) << "own format " << desc.format;
        }
        texture->UnlockRect(0);
        // Released before the second load stores a new texture in the same pointer.
        texture->Release();

        // Asked for in A8R8G8B8, one level.
        ASSERT_EQ(CreateTextureFromBytes(device, bytes, path, kDefaultSize, kDefaultSize, 1, 0, kA8R8G8B8, kPoolManaged,
                                         kFilterPoint, kFilterPoint, 0, nullptr, &texture), kOk);
        EXPECT_EQ(Texels(texture), picture->argb);
        texture->Release();
    }
}

}  // namespace
}  // namespace gfxtest
