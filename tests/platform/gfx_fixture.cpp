/*
 * Opens a window and a device with a depth buffer for a test, fills it with pre-transformed quads
 * and textures, and reads the result back by locking the back buffer. The drawing and reading
 * helpers all work on the device that SetUp leaves behind, and TearDown drops the device, then the
 * interface, then the window. Pixel copies the whole frame for a single value, so a test that
 * looks at many pixels should keep one copy from BackBufferPixels.
 */
#include "gfx_fixture.h"

#include <cmath>
#include <cstdlib>

namespace gfxtest {

// A failed ASSERT ends SetUp at that point and leaves the later members empty, which is why
// TearDown tests the device for null.
void DeviceTest::SetUp() {
    ASSERT_TRUE(HasDisplay());
    RegisterWindowClass("gfx test", DefaultWindowProc, nullptr);
    window = CreateWindow("gfx test", "gfx test", kStyleOverlapped, 0, 0, kWidth, kHeight, 0);
    ASSERT_NE(window, 0u);
    gfx = Interface::Create();
    ASSERT_TRUE(gfx) << "OpenGL 3.3 is needed";
    PresentParameters p;
    p.backBufferWidth = kWidth;
    p.backBufferHeight = kHeight;
    p.backBufferFormat = kX8R8G8B8;
    p.backBufferCount = 1;
    p.swapEffect = 3;
    p.windowed = 1;
    p.enableAutoDepthStencil = 1;
    p.autoDepthStencilFormat = kD24S8;
    p.flags = 1;
    p.presentationInterval = 0x80000000u;
    ASSERT_EQ(gfx->CreateDevice(0, window, kCreateHardwareVertexProcessing, &p, &device), kOk);
    device->SetRenderState(kRsLighting, 0);
    device->Clear(0, nullptr, kClearZBuffer | kClearStencil, 0, 1.0f, 0);
    device->SetFVF(kScreenVertexFormat);
}

void DeviceTest::TearDown() {
    if (device) device->Release();
    gfx.reset();
    DestroyWindow(window);
}

std::vector<std::uint32_t> DeviceTest::BackBufferPixels() {
    Surface* back = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, 0, &back), kOk);
    LockedRect locked;
    EXPECT_EQ(back->Lock(&locked, nullptr, kLockReadOnly), kOk);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        // Copied row by row because the surface's pitch may exceed 64 x 4 bytes, while the vector
        // is packed.
        std::memcpy(&pixels[static_cast<std::size_t>(y) * kWidth], static_cast<std::uint8_t*>(locked.bits) + y * locked.pitch,
                    kWidth * 4);
    }
    back->Unlock();
    back->Release();
    return pixels;
}

std::uint32_t DeviceTest::Pixel(int x, int y) { return BackBufferPixels()[static_cast<std::size_t>(y) * kWidth + x]; }

void DeviceTest::DrawQuad(float x, float y, float w, float h, std::uint32_t colour, float z) {
    ScreenVertex quad[4] = {{x - 0.5f, y - 0.5f, z, 1, colour, 0, 0},
                            {x + w - 0.5f, y - 0.5f, z, 1, colour, 1, 0},
                            {x - 0.5f, y + h - 0.5f, z, 1, colour, 0, 1},
                            {x + w - 0.5f, y + h - 0.5f, z, 1, colour, 1, 1}};
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_EQ(device->DrawPrimitiveUP(kTriangleStrip, 2, quad, sizeof(ScreenVertex)), kOk);
}

Texture* DeviceTest::MakeTexture(int w, int h, const std::vector<std::uint32_t>& argb, std::uint32_t usage) {
    Texture* texture = nullptr;
    // Any usage flag puts the texture in the default pool and returns it unfilled, with argb
    // ignored. Otherwise argb must hold at least w x h values.
    EXPECT_EQ(device->CreateTexture(w, h, 1, usage, kA8R8G8B8, usage ? kPoolDefault : kPoolManaged, &texture), kOk);
    if (usage) return texture;
    LockedRect locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), kOk);
    for (int y = 0; y < h; ++y) {
        std::memcpy(static_cast<std::uint8_t*>(locked.bits) + y * locked.pitch, &argb[static_cast<std::size_t>(y) * w], w * 4);
    }
    texture->UnlockRect(0);
    return texture;
}

Matrix DeviceTest::Perspective() const {
    Matrix m;
    float n = 1, f = 100, h = 1.0f / std::tan(0.5f);
    m.m[0][0] = h * kHeight / kWidth;
    m.m[1][1] = h;
    // Maps depth 1 to 0 and depth 100 to 1 after the division by w, which is z through m[2][3]:
    // (100 x 100 - 100) / 99 / 100 = 1.
    m.m[2][2] = f / (f - n);
    m.m[2][3] = 1;
    m.m[3][2] = -n * f / (f - n);
    m.m[3][3] = 0;
    return m;
}

bool DeviceTest::ColoursNear(std::uint32_t a, std::uint32_t b, int tolerance) {
    // Shifts 0, 8 and 16 cover blue, green and red; alpha is left out.
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > tolerance) return false;
    }
    return true;
}

}  // namespace gfxtest
