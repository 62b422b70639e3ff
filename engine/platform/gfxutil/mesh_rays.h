// Segments against a mesh's triangles, as collision and picking ask: the nearest point along the
// segment where it meets a triangle from either side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "maths.h"
#include "mesh_geometry.h"

namespace quillon::platform::gfxutil {

// Where along the segment from `from` to `to` it meets the triangle (0 at from, 1 at to), met
// from either side; false when it misses, runs in its plane, or anything is not finite.
bool SegmentMeetsTriangle(const Vector3& from, const Vector3& to, const Vector3& a, const Vector3& b, const Vector3& c,
                          float* along);

// The nearest meeting of the segment with the mesh's triangles, as a fraction of the segment.
// Positions are three floats at positionOffset in each vertex of `stride` bytes, `bytes` of
// vertex data in all; triangles naming a vertex past the data are skipped. False for a
// zero-length segment or when it meets nothing.
bool SegmentMeetsMesh(const Vector3& from, const Vector3& to, const std::uint8_t* vertices, std::size_t bytes,
                      std::size_t stride, std::size_t positionOffset, const Primitives& primitives, float* along);

}  // namespace quillon::platform::gfxutil
