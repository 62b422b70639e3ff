// The triangles of a mesh as it draws them: lists, strips and fans, with and without indices,
// each wound as a list's would be, over the draw's count clamped to what the mesh holds.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/gfxutil/mesh_geometry.h"

namespace {

using namespace quillon::platform::gfxutil;
using Triangle = std::array<std::size_t, 3>;

std::vector<Triangle> Walk(const Primitives& p) {
    std::vector<Triangle> out;
    ForEachTriangle(p, [&](std::size_t a, std::size_t b, std::size_t c) { out.push_back({a, b, c}); });
    EXPECT_EQ(out.size(), p.TriangleCount());
    return out;
}

Primitives Plain(std::uint32_t type, std::size_t vertices, std::size_t drawn = static_cast<std::size_t>(-1)) {
    Primitives p;
    p.type = type;
    p.vertexCount = vertices;
    p.primitiveCount = drawn;
    return p;
}

TEST(MeshGeometry, EveryPrimitiveTypeWalksItsTrianglesWithOneWinding) {
    EXPECT_EQ(Walk(Plain(Primitives::kList, 7)), (std::vector<Triangle>{{0, 1, 2}, {3, 4, 5}}));
    EXPECT_EQ(Walk(Plain(Primitives::kStrip, 5)), (std::vector<Triangle>{{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}));
    EXPECT_EQ(Walk(Plain(Primitives::kFan, 5)), (std::vector<Triangle>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));
    // The draw's count, clamped to what is there; points and lines have no triangles.
    EXPECT_EQ(Walk(Plain(Primitives::kStrip, 5, 1)), (std::vector<Triangle>{{0, 1, 2}}));
    EXPECT_EQ(Walk(Plain(Primitives::kFan, 4, 99)).size(), 2u);
    EXPECT_TRUE(Walk(Plain(Primitives::kStrip, 2)).empty());
    for (std::uint32_t type : {1u, 2u, 3u}) EXPECT_TRUE(Walk(Plain(type, 9)).empty()) << type;

    const std::uint16_t indices[] = {4, 3, 2, 1, 0};
    Primitives strip = Plain(Primitives::kStrip, 5);
    strip.indices = indices;
    strip.indexCount = 5;
    EXPECT_EQ(Walk(strip), (std::vector<Triangle>{{4, 3, 2}, {2, 3, 1}, {2, 1, 0}}));
}

TEST(MeshGeometry, AStripsNormalsAndTangentsComeFromItsOwnTriangles) {
    // A flat strip in the x-y plane facing -z, its coordinates running along x and y.
    std::vector<Vector3> positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    std::vector<Vector2> uv = {{0, 1}, {0, 0}, {0.5f, 1}, {0.5f, 0}, {1, 1}, {1, 0}};
    Primitives strip = Plain(Primitives::kStrip, positions.size());
    std::vector<Vector3> normals = SmoothNormals(positions, strip), tangents, binormals;
    for (const Vector3& n : normals) {
        EXPECT_NEAR(n.z, -1.0f, 1e-5f);
    }
    TangentFrames(positions, normals, uv, strip, &tangents, &binormals);
    for (std::size_t v = 0; v < positions.size(); ++v) {
        EXPECT_NEAR(tangents[v].x, 1.0f, 1e-5f) << v;
        EXPECT_NEAR(binormals[v].y, -1.0f, 1e-5f) << v;
    }
}

}  // namespace
