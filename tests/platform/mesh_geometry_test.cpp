// The triangles of a mesh as it draws them: lists, strips and fans, with and without indices,
// each wound as a list's would be, over the draw's count clamped to what the mesh holds.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/gfxutil/mesh_geometry.h"
#include "platform/gfxutil/mesh_rays.h"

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

// Positions as vertex bytes, three floats each.
std::vector<std::uint8_t> Bytes(const std::vector<Vector3>& positions) {
    std::vector<std::uint8_t> bytes(positions.size() * 12);
    std::memcpy(bytes.data(), positions.data(), bytes.size());
    return bytes;
}

TEST(MeshRays, SegmentsMeetTheNearestTriangleFromEitherSide) {
    // A cube of 10 at the origin: 8 corners, 12 triangles.
    std::vector<Vector3> corners;
    for (int i = 0; i < 8; ++i) corners.push_back({i & 1 ? 5.0f : -5.0f, i & 2 ? 5.0f : -5.0f, i & 4 ? 5.0f : -5.0f});
    const std::uint16_t faces[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                   2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    std::vector<std::uint8_t> bytes = Bytes(corners);
    Primitives cube = Plain(Primitives::kList, 8);
    cube.indices = faces;
    cube.indexCount = 36;
    struct Case {
        Vector3 from, to;
        float expected;  // distance along the segment, -1 for a miss
    } cases[] = {
        {{0, 0, -20}, {0, 0, 20}, 15},
        {{0, 0, -20}, {0, 0, -6}, -1},
        {{0, 0, 0}, {0, 0, 20}, 5},  // from inside, out through the back of a face
        {{0, 0, 20}, {0, 0, -20}, 15},
        {{7, 0, -20}, {7, 0, 20}, -1},
        {{0, 0, -20}, {0, 0, -20}, -1},  // no length
        {{std::nanf(""), 0, -20}, {0, 0, 20}, -1},
        {{0, 0, -20}, {0, std::numeric_limits<float>::infinity(), 20}, -1},
    };
    for (const Case& c : cases) {
        float along = -1;
        bool met = SegmentMeetsMesh(c.from, c.to, bytes.data(), bytes.size(), 12, 0, cube, &along);
        EXPECT_EQ(met, c.expected >= 0) << c.from.z << " to " << c.to.z;
        if (met) {
            Vector3 d = Subtract(c.to, c.from);
            EXPECT_NEAR(along * std::sqrt(Dot(d, d)), c.expected, 1e-4f);
        }
    }
    // Indices past the vertices, a two-vertex strip, a bad stride: nothing is read, nothing met.
    const std::uint16_t past[] = {0, 2, 9, 1, 2, 3};
    Primitives broken = cube;
    broken.indices = past;
    broken.indexCount = 6;
    float along = 0;
    // (0, 2, 9) is skipped unread; (1, 2, 3) is the front face's other half, met on its edge.
    EXPECT_TRUE(SegmentMeetsMesh({0, 0, -20}, {0, 0, 20}, bytes.data(), bytes.size(), 12, 0, broken, &along));
    EXPECT_NEAR(along * 40, 15.0f, 1e-4f);
    EXPECT_FALSE(SegmentMeetsMesh({0, 0, -20}, {0, 0, 20}, bytes.data(), 24, 12, 0, Plain(Primitives::kStrip, 2), &along));
    EXPECT_FALSE(SegmentMeetsMesh({0, 0, -20}, {0, 0, 20}, bytes.data(), bytes.size(), 8, 0, cube, &along));
}

TEST(MeshRays, EveryRayThroughAStripSphereMeetsIt) {
    // A sphere of diameter 10 as one indexed strip of 12 rows and 12 columns, as the engine
    // makes its sphere: rays slipped through two triangles in three when strips were lists.
    const int rows = 12, columns = 12;
    std::vector<Vector3> positions;
    for (int i = 0; i <= rows; ++i) {
        for (int j = 0; j <= columns; ++j) {
            float phi = static_cast<float>(i) * 3.14159265f / rows, theta = static_cast<float>(j) * 2 * 3.14159265f / columns;
            positions.push_back({5 * std::sin(theta) * std::sin(phi), 5 * std::cos(phi), 5 * std::cos(theta) * std::sin(phi)});
        }
    }
    std::vector<std::uint16_t> indices;
    for (int v = 0; v < rows * (columns + 1); ++v) {
        indices.push_back(static_cast<std::uint16_t>(v));
        indices.push_back(static_cast<std::uint16_t>(v + columns + 1));
    }
    Primitives sphere = Plain(Primitives::kStrip, positions.size());
    sphere.indices = indices.data();
    sphere.indexCount = indices.size();
    std::vector<std::uint8_t> bytes = Bytes(positions);
    for (int x = -4; x <= 4; ++x) {
        for (int y = -4; y <= 4; ++y) {
            if (x * x + y * y > 16) continue;
            float along = 0;
            Vector3 from{static_cast<float>(x), static_cast<float>(y), -20}, to{static_cast<float>(x), static_cast<float>(y), 20};
            ASSERT_TRUE(SegmentMeetsMesh(from, to, bytes.data(), bytes.size(), 12, 0, sphere, &along)) << x << ", " << y;
            float surface = -std::sqrt(25.0f - static_cast<float>(x * x + y * y));
            EXPECT_NEAR(-20 + along * 40, surface, 0.5f) << x << ", " << y;
        }
    }
}

}  // namespace
