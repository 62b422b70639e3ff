// The shadow mesh of a caster: every triangle with vertices of its own carrying its face
// normal, and a degenerate quad along every edge between the two faces that share it. The
// volume program moves the vertices of faces turned away from the light away from it, which
// stretches those quads into the volume's sides. Edges with no partner face are closed by a
// quad to copies whose normal points the other way, so open meshes still cast closed volumes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon::objects {

struct ShadowVertex {
    float position[3];
    float normal[3];  // the face's
};

struct ShadowMesh {
    std::vector<ShadowVertex> vertices;
    std::vector<std::uint32_t> indices;  // a triangle list
};

// Builds the shadow mesh of a triangle list: positions are x, y, z floats each vertexStride
// bytes apart; without indices, vertices 3k to 3k + 2 make triangle k. Triangles with an index
// past the vertices, a position that is not finite or no area are left out. False, with an
// empty mesh, when no triangle is left.
bool BuildShadowMesh(const std::uint8_t* vertices, std::size_t vertexCount, std::size_t vertexStride,
                     const std::uint16_t* indices, std::size_t indexCount, ShadowMesh* out);

}  // namespace quillon::objects
