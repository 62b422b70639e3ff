#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "gfx_fixture.h"
#include "platform/gfxutil/texture_files.h"

namespace gfxtest {
namespace {

namespace fs = std::filesystem;
using namespace quillon::platform::gfxutil;

class TextureFilesTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        folder = fs::temp_directory_path() / ("quillon-textures-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        fs::remove_all(folder);
        DeviceTest::TearDown();
    }
    std::string Write(const char* name, const Picture& picture, FileKind kind, std::uint32_t format) {
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(EncodePicture(picture, kind, format, &bytes));
        std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static std::vector<std::uint32_t> Texels(Texture* texture, std::uint32_t level = 0) {
        SurfaceDesc desc;
        texture->GetLevelDesc(level, &desc);
        LockedRect locked;
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, kLockReadOnly), kOk);
        std::vector<std::uint32_t> texels(static_cast<std::size_t>(desc.width) * desc.height);
        for (std::uint32_t y = 0; y < desc.height; ++y) {
            std::memcpy(&texels[y * desc.width], static_cast<std::uint8_t*>(locked.bits) + y * locked.pitch, desc.width * 4);
        }
        texture->UnlockRect(level);
        return texels;
    }
    fs::path folder;
};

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
    ASSERT_EQ(LoadSurfaceFromFile(level, nullptr, path, nullptr, kFilterPoint, 0xFF00FF00u), kOk);
    level->Release();
    auto texels = Texels(texture);
    for (std::size_t i = 0; i < texels.size(); ++i) {
        EXPECT_EQ(texels[i], i % 3 == 0 ? 0u : picture.argb[i]) << i;
    }
    texture->Release();
}

TEST_F(TextureFilesTest, PngKeepsItsAlphaAndGreen) {
    Picture picture = Pattern(5, 5, 0x80000000u);
    std::string path = Write("alpha.png", picture, FileKind::kPng, 21);
    Texture* texture = nullptr;
    PictureInfo info;
    ASSERT_EQ(CreateTextureFromFile(device, path, kDefaultSize, kDefaultSize, 0, 0, kFileFormat, kPoolManaged,
                                    kDefaultFilter, kDefaultFilter, 0, &info, &texture), kOk);
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(texture->LevelCount(), 3u);
    EXPECT_EQ(Texels(texture), picture.argb);
    texture->Release();
}

TEST_F(TextureFilesTest, StretchingAndSubRectangles) {
    Picture picture = Pattern(2, 2, 0xFF000000u);
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, kA8R8G8B8, kPoolManaged, &texture), kOk);
    Surface* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    ASSERT_EQ(LoadSurfaceFromPicture(level, nullptr, picture, nullptr, kFilterPoint, 0), kOk);
    auto texels = Texels(texture);
    EXPECT_EQ(texels[0], picture.argb[0]);
    EXPECT_EQ(texels[3 * 8 + 3], picture.argb[0]);
    EXPECT_EQ(texels[4 * 8 + 4], picture.argb[3]);
    Rect corner{0, 0, 2, 2};
    ASSERT_EQ(LoadSurfaceFromPicture(level, &corner, Pattern(2, 2, 0xFF000000u), nullptr, kFilterPoint, 0), kOk);
    Rect outside{7, 7, 9, 9};
    EXPECT_EQ(LoadSurfaceFromPicture(level, &outside, picture, nullptr, kFilterPoint, 0), kInvalidCall);
    ASSERT_EQ(LoadSurfaceFromPicture(level, nullptr, picture, nullptr, kDefaultFilter, 0), kOk);  // smoothed
    level->Release();
    texture->Release();
}

TEST_F(TextureFilesTest, SavedFilesReadBackIdentical) {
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
    Rect part{1, 1, 4, 3};
    std::string dds = (folder / "part.dds").string();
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
    auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(&file[at], &v, 4); };
    put(0, 0x20534444u);
    put(4, 124);
    put(8, 0x100F);
    put(12, 4);
    put(16, 4);
    put(76, 32);
    put(80, 0x41);
    put(88, 32);
    put(92, 0x00FF0000u);
    put(96, 0x0000FF00u);
    put(100, 0x000000FFu);
    put(104, 0xFF000000u);
    put(108, 0x1008);
    put(112, 0xFE00);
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
    ASSERT_EQ(CubeTexture::GetCubeMapSurface(cube, 5, 0, &face), kOk);
    LockedRect locked;
    face->Lock(&locked, nullptr, kLockReadOnly);
    EXPECT_EQ(*static_cast<std::uint32_t*>(locked.bits), 0xFF0000F5u);
    face->Unlock();
    face->Release();
    cube->Release();
    EXPECT_NE(CreateCubeTextureFromFile(device, (folder / "missing.dds").string(), 0, kPoolManaged, &cube), kOk);
}

}  // namespace
}  // namespace gfxtest
