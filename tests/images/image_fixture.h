// A started engine with a folder for picture files, and ways to look at texels and at the
// back buffer's pixels.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/core_fixture.h"
#include "platform/gfxutil/pictures.h"

class ImageTest : public CoreTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a picture file of the kind into the folder and answers its path.
    std::string Write(const std::string& name, const quillon::platform::gfxutil::Picture& picture,
                      quillon::platform::gfxutil::FileKind kind, std::uint32_t format = 0);
    // The top level of an image's texture as ARGB rows.
    std::vector<std::uint32_t> Texels(std::int32_t image);
    // The back buffer's pixels as ARGB rows, with its width.
    std::vector<std::uint32_t> BackBuffer(int* width = nullptr);
    std::uint32_t Pixel(int x, int y);
    void FillBackBuffer(std::uint32_t colour);
    // The engine's runtime error cell.
    std::int32_t LastError() { return *record().errorHandler; }
    void ClearError() { *record().errorHandler = 0; }
    std::filesystem::path folder;
};

// A w x h picture whose texel (c, r) has a colour of its own; pure green where key(c, r).
quillon::platform::gfxutil::Picture Pattern(int w, int h, bool (*key)(int c, int r) = nullptr);
