// Draws the game's two pictures: "crater surface.bmp", a 640 x 480 cratered surface under a
// starry sky, and "crater hopper.bmp", a 64 x 48 landing craft on pure green (the colour the
// game makes see-through). Run from the game folder: draw-pictures [folder].
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gfxutil/pictures.h"

namespace gfxutil = quillon::platform::gfxutil;

namespace {

constexpr std::uint32_t kKeyGreen = 0xFF00FF00u;

std::uint32_t Rgb(int r, int g, int b) {
    auto c = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// A repeatable value in [0, 1) for a cell.
float Hash(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) / 65536.0f;
}

// Smooth value noise over cells of the given size.
float Noise(float x, float y, float cell, int seed) {
    float fx = x / cell, fy = y / cell;
    int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed), c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

struct Crater {
    float x, y, radius;
};

gfxutil::Picture Surface() {
    constexpr int kW = 640, kH = 480;
    gfxutil::Picture p{kW, kH, 20, std::vector<std::uint32_t>(kW * kH)};
    const Crater craters[] = {{90, 400, 46}, {250, 440, 30}, {470, 395, 58}, {590, 455, 26}, {360, 372, 18},
                              {160, 340, 14}, {540, 338, 16}, {40, 470, 20}, {300, 470, 12}, {420, 455, 10}};
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // The horizon rolls gently between lines 300 and 318.
            float horizon = 309 + 7 * std::sin(fx * 0.011f) + 3 * std::sin(fx * 0.037f + 1.3f);
            std::uint32_t colour;
            if (fy < horizon) {
                int glow = static_cast<int>(std::max(0.0f, fy - horizon + 60) * 0.35f);
                colour = Rgb(4 + glow / 2, 6 + glow / 2, 18 + glow);
                float star = Hash(x, y, 7);
                if (star > 0.9975f) colour = Rgb(235, 235, 245);
                else if (star > 0.994f) colour = Rgb(120, 122, 140);
                // A far planet low in the sky, lit from the left.
                float dx = fx - 520, dy = fy - 90, r = std::sqrt(dx * dx + dy * dy);
                if (r < 34) {
                    float light = std::clamp(0.35f - dx / 40.0f, 0.1f, 1.0f);
                    colour = Rgb(static_cast<int>(60 * light), static_cast<int>(110 * light), static_cast<int>(200 * light));
                }
            } else {
                // Regolith: grey with grain, lighter towards the viewer.
                float depth = (fy - horizon) / (kH - horizon);
                float grain = Noise(fx, fy, 3, 1) * 0.5f + Noise(fx, fy, 17, 2) * 0.5f;
                int shade = static_cast<int>(88 + 50 * depth + 40 * (grain - 0.5f));
                float lit = 0;
                for (const Crater& c : craters) {
                    // Craters are flattened by the low view; rims catch the light from the left.
                    float ex = (fx - c.x) / c.radius, ey = (fy - c.y) / (c.radius * 0.42f);
                    float d = std::sqrt(ex * ex + ey * ey);
                    if (d < 1.0f) lit += ex * 0.9f - 0.35f;
                    else if (d < 1.25f) lit += (1.25f - d) * 2.2f * (0.4f - ex * 0.5f);
                }
                shade += static_cast<int>(lit * 38);
                colour = Rgb(shade, shade - 2, shade - 6);
            }
            p.argb[static_cast<std::size_t>(y * kW + x)] = colour;
        }
    }
    return p;
}

gfxutil::Picture Craft() {
    constexpr int kW = 64, kH = 48;
    gfxutil::Picture p{kW, kH, 20, std::vector<std::uint32_t>(kW * kH, kKeyGreen)};
    auto put = [&](int x, int y, std::uint32_t c) {
        if (x >= 0 && y >= 0 && x < kW && y < kH) p.argb[static_cast<std::size_t>(y * kW + x)] = c;
    };
    auto line = [&](float x0, float y0, float x1, float y1, std::uint32_t c) {
        int steps = static_cast<int>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) * 2 + 1;
        for (int i = 0; i <= steps; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(steps);
            put(static_cast<int>(std::lround(x0 + (x1 - x0) * t)), static_cast<int>(std::lround(y0 + (y1 - y0) * t)), c);
        }
    };
    // Legs and feet first, so that the body covers their upper ends.
    const std::uint32_t strut = Rgb(150, 150, 160), foot = Rgb(210, 210, 220);
    for (float side : {-1.0f, 1.0f}) {
        line(32 + side * 12, 26, 32 + side * 27, 45, strut);
        line(32 + side * 12, 27, 32 + side * 27, 46, strut);
        line(32 + side * 6, 33, 32 + side * 27, 45, strut);
        for (int dx = -3; dx <= 3; ++dx) {
            put(32 + static_cast<int>(side * 27) + dx, 46, foot);
            put(32 + static_cast<int>(side * 27) + dx, 47, foot);
        }
    }
    // The descent stage: gold foil with a few creases.
    for (int y = 20; y <= 33; ++y) {
        int inset = y < 23 ? 23 - y : (y > 30 ? y - 30 : 0);
        for (int x = 16 + inset; x <= 47 - inset; ++x) {
            float crease = Noise(static_cast<float>(x), static_cast<float>(y), 3, 5);
            put(x, y, Rgb(200 + static_cast<int>(40 * crease), 140 + static_cast<int>(40 * crease), 30));
        }
    }
    // The engine bell under the stage.
    for (int y = 34; y <= 39; ++y) {
        int half = 2 + (y - 34) / 2;
        for (int x = 32 - half; x < 32 + half; ++x) put(x, y, Rgb(90, 90, 100));
    }
    // The crew cabin: a white dome with a dark blue window.
    for (int y = 2; y <= 19; ++y) {
        for (int x = 18; x <= 45; ++x) {
            float dx = (static_cast<float>(x) - 31.5f) / 13.5f, dy = (static_cast<float>(y) - 19.0f) / 17.0f;
            if (dx * dx + dy * dy <= 1.0f) put(x, y, Rgb(232 - static_cast<int>(30 * dx), 232 - static_cast<int>(30 * dx), 236));
        }
    }
    for (int y = 8; y <= 13; ++y) {
        for (int x = 25; x <= 31; ++x) put(x, y, Rgb(30, 70, 140 + (y - 8) * 12));
    }
    line(31.5f, 2, 31.5f, 0, strut);  // antenna
    return p;
}

bool Save(const std::string& path, const gfxutil::Picture& picture) {
    std::vector<std::uint8_t> bytes;
    if (!gfxutil::EncodePicture(picture, gfxutil::FileKind::kBmp, 20, &bytes)) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? std::string(argv[1]) + "/" : "";
    if (!Save(folder + "crater surface.bmp", Surface()) || !Save(folder + "crater hopper.bmp", Craft())) {
        std::fprintf(stderr, "could not write the pictures\n");
        return 1;
    }
    return 0;
}
