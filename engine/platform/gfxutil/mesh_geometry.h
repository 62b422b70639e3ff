// What effects ask of a mesh's vertices: smooth normals, tangents and binormals worked out from
// the triangles, and vertices copied from one flexible vertex format into another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "maths.h"

namespace quillon::platform::gfxutil {

// A triangle list's corners: the indices, or 0 to n - 1 when there are none.
struct TriangleList {
    const std::uint16_t* indices = nullptr;
    std::size_t indexCount = 0;
    std::size_t vertexCount = 0;
    std::size_t Corners() const { return indices ? indexCount : vertexCount; }
    std::size_t Corner(std::size_t i) const { return indices ? indices[i] : i; }
};

// Each vertex's normal: the sum of the area-weighted normals of the faces around it,
// normalised (0, 1, 0 for a vertex no face with area touches). Triangles naming a vertex past
// the list are skipped.
std::vector<Vector3> SmoothNormals(const std::vector<Vector3>& positions, const TriangleList& triangles);

// Each vertex's tangent (along u) and binormal (along v) from the texture coordinates,
// made square to its normal; a vertex whose faces give none gets any pair square to it.
void TangentFrames(const std::vector<Vector3>& positions, const std::vector<Vector3>& normals,
                   const std::vector<Vector2>& coordinates, const TriangleList& triangles, std::vector<Vector3>* tangents,
                   std::vector<Vector3>* binormals);

// Copies count vertices from one format to another: position, normal, diffuse colour and the
// coordinate sets both have; parts only the target has are zero (a diffuse colour white).
// False when either format has no position.
bool ConvertVertices(const std::uint8_t* from, std::uint32_t fromFormat, std::uint8_t* to, std::uint32_t toFormat,
                     std::size_t count);

}  // namespace quillon::platform::gfxutil
