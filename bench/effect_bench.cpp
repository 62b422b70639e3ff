// A thousand textured cubes a frame drawn by the device's own stages and then by one effect
// file doing the same (world-view-projection in the vertex shader, the texel in the pixel
// shader), in one run, alternated: the effect path's cost beside the fixed-function path.
// FRAMES sets the frames timed per round.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "quillon.h"

namespace {

// Measures what an effect costs beside the fixed-function stages on the same thousand cubes.
// GameMain writes the effect source and a small picture to temporary files, loads both, lays out
// the cubes and then alternates: SetEffect switches every cube, MillisecondsPerFrame times the
// result. Each round is printed, and the lowest time of each path gives the closing figure.
const int kFrames = std::getenv("FRAMES") ? std::atoi(std::getenv("FRAMES")) : 200;
constexpr int kObjects = 1000, kWarmUp = 20, kRounds = 3;

// The position stands on the left of mul and so acts as a row vector. The pixel shader returns the
// bare texel, which matches the fixed path with object lighting switched off.
const char* const kEffect = R"(float4x4 WorldViewProjection : WorldViewProjection;
sampler2D Skin;
struct Out { float4 position : POSITION; float2 uv : TEXCOORD0; };
Out VS(float4 position : POSITION, float2 uv : TEXCOORD0) {
    Out o; o.position = mul(position, WorldViewProjection); o.uv = uv; return o;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(Skin, uv); }
technique Textured { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)";

double MillisecondsPerFrame() {
    // These untimed frames absorb the cost of the switch SetEffect has just made.
    for (int frame = 0; frame < kWarmUp; ++frame) PresentFrame();
    auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kFrames; ++frame) {
        // Turning the cubes is inside the timing for both paths, so it adds to both figures and
        // softens the percentage between them.
        for (int n = 1; n <= kObjects; ++n) TurnObjectLeft(n, 0.5f);
        PresentFrame();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

// An 8 x 8 picture of coloured squares, as a 32-bit BMP.
void WritePicture(const std::string& path) {
    const int size = 8;
    // 14 bytes of file header, 40 of picture header, then 8 x 8 pixels of four bytes: 310 in all.
    // Header fields not set below stay zero.
    std::string bytes(54 + size * size * 4, '\0');
    auto put = [&](int at, std::uint32_t value, int width) {
        // Writes the low byte first, as BMP requires, whatever the machine's own order.
        for (int i = 0; i < width; ++i) bytes[static_cast<std::size_t>(at + i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(0, 'B' | ('M' << 8), 2);
    put(2, static_cast<std::uint32_t>(bytes.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, size, 4);
    put(22, size, 4);
    put(26, 1, 2);
    put(28, 32, 2);
    // From i = 17 the product spills past 24 bits into the alpha byte, but the OR holds alpha at
    // 255.
    for (int i = 0; i < size * size; ++i) put(54 + i * 4, 0xFF000000u | static_cast<std::uint32_t>(i * 0x0F1B2D), 4);
    std::ofstream(path, std::ios::binary) << bytes;
}

void SetEffect(int effect) {
    for (int n = 1; n <= kObjects; ++n) SetObjectEffect(n, effect);
}

}  // namespace

void GameMain() {
    SetFrameRateLimit(0);
    ChangeDisplayMode(800, 600, 32);
    std::string folder = "/tmp/quillon-effect-bench-" + std::to_string(::getpid());
    std::string fx = folder + ".fx", picture = folder + ".bmp";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(fx) << kEffect;
    WritePicture(picture);
    LoadImage(picture.c_str(), 1);
    AutoCamOff();
    PositionCamera(0, 0, -60);
    for (int n = 1; n <= kObjects; ++n) {
        MakeObjectCube(n, 1.2f);
        // 40 columns and 25 rows, two units apart: object 1 is at (-39, -24), object 41 at (-39,
        // -22) and object 1000 at (39, 24).
        PositionObject(n, static_cast<float>((n - 1) % 40) * 2 - 39, static_cast<float>((n - 1) / 40) * 2 - 24, 0);
        TextureObject(n, 1);
        SetObjectLight(n, 0);
    }
    LoadEffect(fx.c_str(), 1);
    if (!GetEffectExist(1)) {
        char* why = GetEffectErrorText();
        std::printf("the effect did not load: %s\n", why);
        std::free(why);
        return;
    }
    double fixedBest = 1e9, effectBest = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        SetEffect(0);
        double fixed = MillisecondsPerFrame();
        SetEffect(1);
        double effect = MillisecondsPerFrame();
        std::printf("round %d: fixed function %.2f ms a frame, effect %.2f ms a frame (%+.0f %%)\n", round + 1, fixed, effect,
                    (effect / fixed - 1) * 100);
        // Interference can only lengthen a run, so the lowest time is the closest to the real
        // cost.
        fixedBest = std::min(fixedBest, fixed);
        effectBest = std::min(effectBest, effect);
    }
    std::printf("%d textured cubes, best of %d rounds of %d frames: fixed function %.2f ms, effect %.2f ms (%+.0f %%)\n",
                kObjects, kRounds, kFrames, fixedBest, effectBest, (effectBest / fixedBest - 1) * 100);
    std::remove(fx.c_str());
    std::remove(picture.c_str());
}
