/*
 * Starts an engine for each image test, keeps a temporary folder for picture files, and turns the
 * engine's results into plain arrays of ARGB values. Tests encode a picture with Write, load it
 * through the engine's commands, and compare what Texels reads from a texture, or BackBuffer from
 * the drawing surface, with the picture they began with. Both readers give up their lock before
 * they return. Pattern makes the known pictures.
 */
#include "image_fixture.h"

#include <unistd.h>

#include <cstring>
#include <fstream>

#include "display/display_state.h"
#include "images/image_module.h"

using namespace quillon;
namespace gfx = platform::gfx;
namespace gfxutil = platform::gfxutil;

void ImageTest::SetUp() {
    CoreTest::SetUp();
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    folder = std::filesystem::temp_directory_path() / ("quillon-images-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
}

void ImageTest::TearDown() {
    std::filesystem::remove_all(folder);
    CoreTest::TearDown();
}

std::string ImageTest::Write(const std::string& name, const gfxutil::Picture& picture, gfxutil::FileKind kind,
                             std::uint32_t format) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(gfxutil::EncodePicture(picture, kind, format, &bytes));
    std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<std::uint32_t> ImageTest::Texels(std::int32_t image) {
    gfx::Texture* texture = images::GetImageTexture(image);
    if (texture == nullptr) return {};
    gfx::SurfaceDesc desc;
    texture->GetLevelDesc(0, &desc);
    gfx::LockedRect locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, gfx::kLockReadOnly), gfx::kOk);
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(desc.width) * desc.height);
    for (std::uint32_t y = 0; y < desc.height; ++y) {
        // pitch is the distance in bytes between rows of the locked memory and may exceed width *
        // 4, so rows are copied one at a time and come out packed.
        std::memcpy(&texels[y * desc.width], static_cast<std::uint8_t*>(locked.bits) + y * static_cast<std::uint32_t>(locked.pitch), desc.width * 4);
    }
    texture->UnlockRect(0);
    return texels;
}

std::vector<std::uint32_t> ImageTest::BackBuffer(int* width) {
    auto* back = static_cast<gfx::Surface*>(record().backBuffer);
    gfx::SurfaceDesc desc = back->Desc();
    gfx::LockedRect locked;
    EXPECT_EQ(back->Lock(&locked, nullptr, gfx::kLockReadOnly), gfx::kOk);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(desc.width) * desc.height);
    for (std::uint32_t y = 0; y < desc.height; ++y) {
        std::memcpy(&pixels[y * desc.width], static_cast<std::uint8_t*>(locked.bits) + y * static_cast<std::uint32_t>(locked.pitch), desc.width * 4);
    }
    back->Unlock();
    if (width) *width = static_cast<int>(desc.width);
    return pixels;
}

std::uint32_t ImageTest::Pixel(int x, int y) {
    int width = 0;
    auto pixels = BackBuffer(&width);
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] & 0x00FFFFFFu;
}

void ImageTest::FillBackBuffer(std::uint32_t colour) {
    auto* back = static_cast<gfx::Surface*>(record().backBuffer);
    display::GetDisplayDevice()->ColorFill(back, nullptr, colour);
}

gfxutil::Picture Pattern(int w, int h, bool (*key)(int c, int r)) {
    gfxutil::Picture p;
    p.width = w;
    p.height = h;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            bool green = key && key(c, r);
            // Texel (2, 1) gives red 2 * 37 + 11 = 85 and green 53 + 7 = 60, so 0xFF553C40. Blue
            // keeps its 0x40 outside the keyed texels, so none of those is black or pure green.
            p.argb.push_back(green ? 0xFF00FF00u : 0xFF000000u | static_cast<std::uint32_t>((c * 37 + 11) << 16 | (r * 53 + 7) << 8 | 0x40));
        }
    }
    return p;
}
