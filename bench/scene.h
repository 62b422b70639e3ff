// The scene every 2D benchmark draws: N 32 x 32 sprites of one translucent disc, moving from
// the same seeded start and bouncing off the edges of an 800 x 450 window.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

constexpr int kWidth = 800, kHeight = 450, kWarmUp = 30, kFrames = 600;

struct Mover {
    float x, y, dx, dy;
};

inline std::vector<Mover> MakeMovers(int n) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> px(0, kWidth - 32), py(0, kHeight - 32), v(-2, 2);
    std::vector<Mover> movers(static_cast<std::size_t>(n));
    for (Mover& m : movers) m = {px(random), py(random), v(random), v(random)};
    return movers;
}

inline void Move(std::vector<Mover>& movers) {
    for (Mover& m : movers) {
        m.x += m.dx;
        m.y += m.dy;
        if (m.x < 0 || m.x > kWidth - 32) m.dx = -m.dx;
        if (m.y < 0 || m.y > kHeight - 32) m.dy = -m.dy;
    }
}

// A disc of translucent colour on transparent texels, ARGB rows.
inline std::vector<std::uint32_t> Disc() {
    std::vector<std::uint32_t> argb(32 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            int dx = x - 16, dy = y - 16;
            std::uint32_t alpha = dx * dx + dy * dy < 256 ? 200u : 0u;
            argb[static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)] =
                (alpha << 24) | (static_cast<std::uint32_t>(x * 8) << 16) | (static_cast<std::uint32_t>(y * 8) << 8) | 0x80;
        }
    }
    return argb;
}

// Runs the warm-up frames, then times kFrames frames up to the end of their drawing work,
// which `finish` waits for.
template <typename Frame, typename Finish>
double MillisecondsPerFrame(Frame frame, Finish finish) {
    for (int i = 0; i < kWarmUp; ++i) frame();
    finish();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) frame();
    finish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

}  // namespace bench
