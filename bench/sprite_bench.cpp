// N moving, alpha-blended 32 x 32 sprites through SetSprite and PresentFrame, against the
// same quads drawn straight through the engine's device, on one window in one run.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "display/display_state.h"
#include "images/image_module.h"
#include "quillon.h"

using namespace quillon;
namespace gfx = platform::gfx;

namespace {

constexpr int kWidth = 800, kHeight = 450, kWarmUp = 30, kFrames = 300;

struct Mover {
    float x, y, dx, dy;
};

std::vector<Mover> MakeMovers(int n) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> px(0, kWidth - 32), py(0, kHeight - 32), v(-2, 2);
    std::vector<Mover> movers(static_cast<std::size_t>(n));
    for (Mover& m : movers) m = {px(random), py(random), v(random), v(random)};
    return movers;
}

void Move(std::vector<Mover>& movers) {
    for (Mover& m : movers) {
        m.x += m.dx;
        m.y += m.dy;
        if (m.x < 0 || m.x > kWidth - 32) m.dx = -m.dx;
        if (m.y < 0 || m.y > kHeight - 32) m.dy = -m.dy;
    }
}

// A disc of translucent colour on transparent texels.
void MakeBall(std::int32_t image) {
    std::vector<std::uint32_t> argb(32 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            int dx = x - 16, dy = y - 16;
            std::uint32_t alpha = dx * dx + dy * dy < 256 ? 200u : 0u;
            argb[static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)] =
                (alpha << 24) | (static_cast<std::uint32_t>(x * 8) << 16) | (static_cast<std::uint32_t>(y * 8) << 8) | 0x80;
        }
    }
    images::SetImageData(image, 32, 32, 32, reinterpret_cast<const std::uint8_t*>(argb.data()));
}

template <typename Frame>
double MillisecondsPerFrame(Frame frame) {
    for (int i = 0; i < kWarmUp; ++i) frame();
    glFinish();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) frame();
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

double SpritePath(int n) {
    std::vector<Mover> movers = MakeMovers(n);
    double ms = MillisecondsPerFrame([&] {
        Move(movers);
        for (int i = 0; i < n; ++i) {
            const Mover& m = movers[static_cast<std::size_t>(i)];
            SetSprite(i + 1, static_cast<std::int32_t>(m.x), static_cast<std::int32_t>(m.y), 1);
        }
        PresentFrame();
    });
    for (int i = 0; i < n; ++i) DeleteSprite(i + 1);
    return ms;
}

struct Vertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};

double DevicePath(int n) {
    gfx::Device* device = display::GetDisplayDevice();
    std::vector<Mover> movers = MakeMovers(n);
    return MillisecondsPerFrame([&] {
        Move(movers);
        device->Clear(0, nullptr, gfx::kClearTarget, 0xFF000080u, 1.0f, 0);
        device->SetTexture(0, images::GetImageTexture(1));
        device->SetFVF(0x144);
        device->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
        device->SetRenderState(gfx::kRsSrcBlend, 5);
        device->SetRenderState(gfx::kRsDestBlend, 6);
        device->SetRenderState(gfx::kRsLighting, 0);
        device->SetRenderState(gfx::kRsZEnable, 0);
        device->SetRenderState(gfx::kRsCullMode, 1);
        for (const Mover& m : movers) {
            float x = static_cast<float>(static_cast<int>(m.x)), y = static_cast<float>(static_cast<int>(m.y));
            Vertex quad[4] = {{x - 0.5f, y - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                              {x + 31.5f, y - 0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                              {x - 0.5f, y + 31.5f, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                              {x + 31.5f, y + 31.5f, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
            device->DrawPrimitiveUP(gfx::kTriangleStrip, 2, quad, sizeof(Vertex));
        }
        device->EndScene();
        device->Present(nullptr, nullptr, 0);
        device->BeginScene();
        PumpMessages();
    });
}

}  // namespace

int main() {
    EngineStart();
    ChangeDisplayMode(kWidth, kHeight, 32);
    if (display::GetDisplayDevice() == nullptr) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    SetFrameRateLimit(0);
    MakeBall(1);
    std::printf("%8s %12s %12s %8s\n", "N", "sprites ms", "device ms", "ratio");
    bool within = true;
    std::vector<int> counts = {1000, 2000, 5000};
    if (const char* only = std::getenv("BENCH_N")) counts = {std::atoi(only)};
    for (int n : counts) {
        // Alternate the two paths so that the machine's noise hits both alike; take medians.
        std::vector<double> sprites, device;
        for (int run = 0; run < 3; ++run) {
            sprites.push_back(SpritePath(n));
            device.push_back(DevicePath(n));
        }
        std::sort(sprites.begin(), sprites.end());
        std::sort(device.begin(), device.end());
        double ratio = sprites[1] / device[1];
        within = within && ratio <= 1.15;
        std::printf("%8d %12.3f %12.3f %8.3f\n", n, sprites[1], device[1], ratio);
    }
    std::printf("sprites within 15%% of the device path at every N: %s\n", within ? "yes" : "no");
    ShutdownEngine();
    return 0;
}
