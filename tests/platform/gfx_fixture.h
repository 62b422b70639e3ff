// A window and a device on it for read-back tests of the graphics layer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/gfx/gfx.h"

namespace gfxtest {

using namespace quillon::platform;
using namespace quillon::platform::gfx;

struct ScreenVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};
constexpr std::uint32_t kScreenVertexFormat = 0x144;

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The back buffer's pixel at (x, y) as 0xAARRGGBB.
    std::uint32_t Pixel(int x, int y);
    std::vector<std::uint32_t> BackBufferPixels();
    // A quad of pre-transformed vertices covering pixels x .. x + w - 1, y .. y + h - 1.
    void DrawQuad(float x, float y, float w, float h, std::uint32_t colour, float z = 0.5f);
    Texture* MakeTexture(int w, int h, const std::vector<std::uint32_t>& argb, std::uint32_t usage = 0);
    // A perspective projection for the back buffer's shape: near 1, far 100, a field of view of
    // one radian.
    Matrix Perspective() const;
    // Whether two colours' red, green and blue differ by at most the tolerance each.
    static bool ColoursNear(std::uint32_t a, std::uint32_t b, int tolerance);

    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    WindowHandle window = 0;
    std::unique_ptr<Interface> gfx;
    Device* device = nullptr;
};

}  // namespace gfxtest
