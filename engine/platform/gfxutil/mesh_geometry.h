// What effects ask of a mesh's vertices: smooth normals, tangents and binormals worked out from
// the triangles, and vertices copied from one flexible vertex format into another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "maths.h"

namespace quillon::platform::gfxutil {

// A mesh's primitives as it draws them: the primitive type (the device's numbers), its indices
// (none: the vertices in order), how many vertices it holds, and how many primitives a draw
// asks for (clamped to what the indices or vertices hold).
struct Primitives {
    std::uint32_t type = 4;  // triangle list
    const std::uint16_t* indices = nullptr;
    std::size_t indexCount = 0;
    std::size_t vertexCount = 0;
    std::size_t primitiveCount = static_cast<std::size_t>(-1);  // all there are

    std::size_t Corners() const { return indices ? indexCount : vertexCount; }
    std::size_t Corner(std::size_t i) const { return indices ? indices[i] : i; }
    // Triangles in a list, strip or fan; points and lines have none.
    std::size_t TriangleCount() const {
        std::size_t corners = Corners();
        std::size_t held = type == kList ? corners / 3 : (type == kStrip || type == kFan) && corners >= 3 ? corners - 2 : 0;
        return held < primitiveCount ? held : primitiveCount;
    }

    static constexpr std::uint32_t kList = 4, kStrip = 5, kFan = 6;
};

// Calls visit(a, b, c) with the vertex numbers of every triangle, each wound as a list's would
// be (a strip's odd triangles are turned back). Numbers may lie past the vertices: the caller
// checks them against what it reads.
template <typename Visit>
void ForEachTriangle(const Primitives& p, Visit visit) {
    std::size_t triangles = p.TriangleCount();
    for (std::size_t t = 0; t < triangles; ++t) {
        std::size_t a, b, c;
        if (p.type == Primitives::kList) {
            a = 3 * t, b = 3 * t + 1, c = 3 * t + 2;
        } else if (p.type == Primitives::kStrip) {
            a = t % 2 ? t + 1 : t, b = t % 2 ? t : t + 1, c = t + 2;
        } else {
            a = 0, b = t + 1, c = t + 2;
        }
        visit(p.Corner(a), p.Corner(b), p.Corner(c));
    }
}

// Each vertex's normal: the sum of the area-weighted normals of the faces around it,
// normalised (0, 1, 0 for a vertex no face with area touches). Triangles naming a vertex past
// the list are skipped.
std::vector<Vector3> SmoothNormals(const std::vector<Vector3>& positions, const Primitives& triangles);

// Each vertex's tangent (along u) and binormal (along v) from the texture coordinates,
// made square to its normal; a vertex whose faces give none gets any pair square to it.
void TangentFrames(const std::vector<Vector3>& positions, const std::vector<Vector3>& normals,
                   const std::vector<Vector2>& coordinates, const Primitives& triangles, std::vector<Vector3>* tangents,
                   std::vector<Vector3>* binormals);

// Copies count vertices from one format to another: position, normal, diffuse colour and the
// coordinate sets both have; parts only the target has are zero (a diffuse colour white).
// False when either format has no position.
bool ConvertVertices(const std::uint8_t* from, std::uint32_t fromFormat, std::uint8_t* to, std::uint32_t toFormat,
                     std::size_t count);

}  // namespace quillon::platform::gfxutil
