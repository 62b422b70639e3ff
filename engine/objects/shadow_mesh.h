// The shadow mesh of a caster: every triangle with vertices of its own carrying its face
// normal, and a degenerate quad along every edge between the two faces that share it. The
// volume program moves the vertices of faces turned away from the light away from it, which
// stretches those quads into the volume's sides. Edges with no partner face are closed by a
// quad to copies whose normal points the other way, so open meshes still cast closed volumes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfxutil/mesh_geometry.h"

namespace quillon::objects {

struct ShadowVertex {
    float position[3];
    float normal[3];  // the face's
};

struct ShadowMesh {
    std::vector<ShadowVertex> vertices;
    std::vector<std::uint32_t> indices;  // a triangle list
};

// Builds the shadow mesh of a mesh's triangles (lists, strips and fans, indexed or not):
// positions are x, y, z floats each vertexStride bytes apart, primitives.vertexCount of them.
// Triangles with a vertex past those, a position that is not finite or no area are left out.
// False, with an empty mesh, when no triangle is left.
bool BuildShadowMesh(const std::uint8_t* vertices, std::size_t vertexStride, const platform::gfxutil::Primitives& primitives,
                     ShadowMesh* out);

}  // namespace quillon::objects
