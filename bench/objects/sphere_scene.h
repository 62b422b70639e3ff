// The scene every 3D entry draws: N textured 12 x 12 spheres of diameter 2 on a grid, each
// turning about y at its own phase, lit by one white directional light and a quarter of white
// ambient, seen from in front through the same camera (a 61.96 degree vertical field of view
// on 800 x 450, depth 1 to 3000), 600 timed frames after 30 of warm-up.
// The sorted variant ("sorted" before N): four checkers in turn, every fourth sphere 50 %
// transparent, and every sphere moving to and fro in depth, so that the transparent ones are
// sorted again every frame.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../scene.h"

namespace bench {

constexpr float kFieldOfView = 1.0814241f;  // radians, the engine camera's default
constexpr float kNear = 1.0f, kFar = 3000.0f;
constexpr float kAspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
constexpr float kSpacing = 2.5f;
constexpr float kLightDirection[3] = {0.1f, -0.7f, 0.2f};
constexpr float kAmbient = 0.25f;
constexpr int kTextureSize = 64;

struct SpherePlace {
    float x, y, phase;  // phase in degrees
};

inline int GridColumns(int n) { return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n) * kAspect))); }

inline std::vector<SpherePlace> SpherePlaces(int n) {
    int columns = GridColumns(n), rows = (n + columns - 1) / columns;
    std::vector<SpherePlace> places;
    for (int i = 0; i < n; ++i) {
        float x = (static_cast<float>(i % columns) - static_cast<float>(columns - 1) / 2) * kSpacing;
        float y = (static_cast<float>(rows - 1) / 2 - static_cast<float>(i / columns)) * kSpacing;
        places.push_back({x, y, static_cast<float>((i * 37) % 360)});
    }
    return places;
}

// How far back the camera stands for the grid to fill the width.
inline float CameraDistance(int n) {
    float halfWidth = static_cast<float>(GridColumns(n)) * kSpacing / 2;
    return halfWidth / (std::tan(kFieldOfView / 2) * kAspect) + 1.0f;
}

// The sphere's angle about y in frame f, degrees.
inline float SphereAngle(const SpherePlace& place, int frame) { return std::fmod(place.phase + static_cast<float>(frame), 360.0f); }

constexpr int kSortedTextures = 4;
constexpr int kTransparentEvery = 4;  // sphere i is transparent when i % 4 == 3
constexpr std::uint8_t kTransparentAlpha = 128;

// A checker of two colours in 8 x 8 squares, ARGB rows; variant 0 is the plain scene's.
inline std::vector<std::uint32_t> Checker(int variant = 0) {
    static const std::uint32_t kLight[kSortedTextures] = {0xFFE0A040u, 0xFF60E080u, 0xFFE06090u, 0xFFF0F0F0u};
    static const std::uint32_t kDark[kSortedTextures] = {0xFF3060C0u, 0xFF803020u, 0xFF204040u, 0xFF6040A0u};
    std::vector<std::uint32_t> argb(kTextureSize * kTextureSize);
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x)
            argb[static_cast<std::size_t>(y * kTextureSize + x)] = ((x / 8 + y / 8) % 2) ? kLight[variant] : kDark[variant];
    return argb;
}

// Whether the first argument asks for the sorted variant; the N after it.
inline bool SortedArgument(int* argc, char*** argv) {
    if (*argc > 1 && std::string((*argv)[1]) == "sorted") {
        --*argc;
        ++*argv;
        return true;
    }
    return false;
}

inline bool Transparent(int sphere) { return sphere % kTransparentEvery == kTransparentEvery - 1; }

// The sphere's depth in frame f of the sorted variant: to and fro over six units.
inline float SortedDepth(const SpherePlace& place, int frame) {
    return 3.0f * std::sin((place.phase + static_cast<float>(frame) * 3.0f) * 0.0174533f);
}

struct SphereVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// The engine's 12 x 12 sphere, vertex for vertex: rings from the top, a triangle strip of
// 312 indices.
inline void SphereMesh(std::vector<SphereVertex>* vertices, std::vector<std::uint16_t>* indices) {
    const int rows = 12, columns = 12;
    const float pi = 3.14159265f, r = 1.0f;
    for (int i = 0; i <= rows; ++i) {
        float phi = static_cast<float>(i) * pi / rows;
        for (int j = 0; j <= columns; ++j) {
            float theta = static_cast<float>(j) * 2 * pi / columns;
            float dx = std::sin(theta) * std::sin(phi), dy = std::cos(phi), dz = std::cos(theta) * std::sin(phi);
            float length = std::sqrt(dx * dx + dy * dy + dz * dz);
            vertices->push_back({dx * r, dy * r, dz * r, dx / length, dy / length, dz / length,
                                 1.0f - static_cast<float>(j) / columns, static_cast<float>(i) / rows});
        }
    }
    for (int k = 0; k < rows * (columns + 1); ++k) {
        indices->push_back(static_cast<std::uint16_t>(k));
        indices->push_back(static_cast<std::uint16_t>(k + columns + 1));
    }
}

}  // namespace bench
