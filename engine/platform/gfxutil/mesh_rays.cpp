/*
 * Finds where a line segment meets a triangle, or the nearest such point over a whole mesh held as
 * raw vertex bytes. The mesh search checks its input, takes vertex numbers from ForEachTriangle,
 * reads the corners by stride and offset, and keeps the smallest fraction the triangle test
 * reports. Nothing is kept between calls, and the result is written only on a hit.
 */
#include "mesh_rays.h"

#include <cmath>
#include <cstring>

namespace quillon::platform::gfxutil {
namespace {

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Möller and Trumbore's test, without culling either side.
bool SegmentMeetsTriangle(const Vector3& from, const Vector3& to, const Vector3& a, const Vector3& b, const Vector3& c,
                          float* along) {
    Vector3 direction = Subtract(to, from);
    Vector3 e1 = Subtract(b, a), e2 = Subtract(c, a);
    Vector3 p = Cross(direction, e2);
    float determinant = Dot(e1, p);
    // Near zero the segment runs parallel to the triangle's plane, or the triangle has no area.
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12f) return false;
    float inverse = 1.0f / determinant;
    Vector3 s = Subtract(from, a);
    float u = Dot(s, p) * inverse;
    // The negated form also rejects NaN, which fails both comparisons.
    if (!(u >= 0.0f && u <= 1.0f)) return false;
    Vector3 q = Cross(s, e1);
    float v = Dot(direction, q) * inverse;
    if (!(v >= 0.0f && u + v <= 1.0f)) return false;
    // From (0.25, 0.25, 1) to (0.25, 0.25, -1) through the triangle (0, 0, 0), (1, 0, 0), (0, 1,
    // 0), the determinant is 2, u and v are 0.25 and t is 0.5.
    float t = Dot(e2, q) * inverse;
    if (!(t >= 0.0f && t <= 1.0f)) return false;
    *along = t;
    return true;
}

bool SegmentMeetsMesh(const Vector3& from, const Vector3& to, const std::uint8_t* vertices, std::size_t bytes,
                      std::size_t stride, std::size_t positionOffset, const Primitives& primitives, float* along) {
    if (!Finite(from) || !Finite(to) || vertices == nullptr || stride == 0 || positionOffset + 12 > stride) return false;
    Vector3 direction = Subtract(to, from);
    if (!(Dot(direction, direction) > 0.0f)) return false;  // a zero-length segment meets nothing
    // Rounds down, so an incomplete vertex at the end is not read.
    std::size_t count = bytes / stride;
    auto position = [&](std::size_t v) {
        Vector3 p;
        std::memcpy(&p, vertices + v * stride + positionOffset, 12);
        return p;
    };
    bool met = false;
    // Larger than any fraction the triangle test accepts, so the first hit replaces it.
    float nearest = 2.0f;
    ForEachTriangle(primitives, [&](std::size_t a, std::size_t b, std::size_t c) {
        if (a >= count || b >= count || c >= count) return;
        float t = 0;
        if (SegmentMeetsTriangle(from, to, position(a), position(b), position(c), &t) && t < nearest) {
            nearest = t;
            met = true;
        }
    });
    if (met) *along = nearest;
    return met;
}

}  // namespace quillon::platform::gfxutil
