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
#include "scene.h"

using namespace quillon;
namespace gfx = platform::gfx;

namespace {

using namespace bench;

// Times the same moving scene twice, once through the engine's sprite commands and once as quads
// sent directly to its device, and prints the ratio of the medians. Both paths start from the same
// seeded movers, use image 1 and end their timing with this glFinish, so queued drawing is counted
// in both. The window, the device check and the image must be in place before either path runs.
// The verdict is printed but doesn't change the exit code.
void FinishGl() { glFinish(); }

void MakeBall(std::int32_t image) {
    std::vector<std::uint32_t> argb = Disc();
    images::SetImageData(image, 32, 32, 32, reinterpret_cast<const std::uint8_t*>(argb.data()));
}

// Sets sprites 1 to n again each frame under the same numbers and lets PresentFrame draw them.
// MakeBall(1) must have run, since each sprite shows image 1.
double SpritePath(int n) {
    std::vector<Mover> movers = MakeMovers(n);
    double ms = MillisecondsPerFrame([&] {
        Move(movers);
        for (int i = 0; i < n; ++i) {
            const Mover& m = movers[static_cast<std::size_t>(i)];
            SetSprite(i + 1, static_cast<std::int32_t>(m.x), static_cast<std::int32_t>(m.y), 1);
        }
        PresentFrame();
    }, FinishGl);
    // Clears the sprites away after the timing has ended, so the device path and the next count
    // start without them.
    for (int i = 0; i < n; ++i) DeleteSprite(i + 1);
    return ms;
}

// The device reads this memory directly, with sizeof(Vertex) as the stride. Field order and types
// have to agree with the format given to SetFVF, so change the two together.
struct Vertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};

// Draws each mover with a call of its own and no sprite bookkeeping, as the baseline for
// SpritePath. The device must not be null; main checks that first.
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
            // Corners run top left, top right, bottom left, bottom right, which a strip turns into
            // two triangles. At x = 100 the quad spans 99.5 to 131.5, still 32 pixels wide.
            Vertex quad[4] = {{x - 0.5f, y - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                              {x + 31.5f, y - 0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                              {x - 0.5f, y + 31.5f, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                              {x + 31.5f, y + 31.5f, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
            device->DrawPrimitiveUP(gfx::kTriangleStrip, 2, quad, sizeof(Vertex));
        }
        // Each frame draws into a scene that is already open, closes it to present, and opens the
        // next one for the following frame.
        device->EndScene();
        device->Present(nullptr, nullptr, 0);
        device->BeginScene();
        PumpMessages();
    }, FinishGl);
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
    // BENCH_N replaces the whole list with one count.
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
        // Index 1 of three sorted times is the median. Medians of 2.2 and 2.0 ms give 1.10 and
        // pass; 2.4 and 2.0 give 1.20 and fail, and one failing count keeps the verdict at no.
        double ratio = sprites[1] / device[1];
        within = within && ratio <= 1.15;
        std::printf("%8d %12.3f %12.3f %8.3f\n", n, sprites[1], device[1], ratio);
    }
    std::printf("sprites within 15%% of the device path at every N: %s\n", within ? "yes" : "no");
    ShutdownEngine();
    return 0;
}
