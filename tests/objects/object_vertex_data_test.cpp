// Vertex data editing: parts read and written where each format or declaration keeps them,
// indices kept to 16 bits and to the mesh's own vertices, meshes appended and cut as indexed
// lists, and a lock that lets go when its mesh goes.
#include <cstring>

#include "object_fixture.h"
#include "quillon/memblock.h"

namespace {

using namespace quillon;
namespace gfx = platform::gfx;

class VertexDataTest : public ObjectTest {
protected:
    void TearDown() override {
        UnlockVertexData();
        ObjectTest::TearDown();
    }
    // A mesh-bank mesh from a block: `count` vertices of `floats` values each, value i of vertex
    // v being v * 100 + i.
    void BlockMesh(std::int32_t mesh, std::uint32_t fvf, int floats, int count) {
        CreateBlock(1, 12 + count * floats * 4);
        PokeBlockDword(1, 0, fvf);
        PokeBlockDword(1, 4, static_cast<std::uint32_t>(floats * 4));
        PokeBlockDword(1, 8, static_cast<std::uint32_t>(count));
        for (int v = 0; v < count; ++v) {
            for (int i = 0; i < floats; ++i) PokeBlockFloat(1, 12 + (v * floats + i) * 4, static_cast<float>(v * 100 + i));
        }
        BlockToMesh(mesh, 1);
        FreeBlock(1);
        ASSERT_EQ(Error(), 0);
    }
};

TEST_F(VertexDataTest, PartsAreReadAndWrittenWhereTheFormatKeepsThem) {
    // Format 274: position, normal, one set of two values; a stride of 8 values.
    BlockMesh(1, 274, 8, 3);
    LockVertexDataForMesh(1);
    EXPECT_EQ(GetVertexDataPositionY(1), 101.0f);
    EXPECT_EQ(GetVertexDataNormalsZ(2), 205.0f);
    EXPECT_EQ(GetVertexDataU(2), 206.0f);
    EXPECT_EQ(GetVertexDataV(2, 0), 207.0f);
    SetVertexDataPosition(0, 1, 2, 3);
    SetVertexDataNormals(0, 0, 1, 0);
    SetVertexDataUV(0, 0.25f, 0.75f);
    EXPECT_EQ(GetVertexDataPositionZ(0), 3.0f);
    EXPECT_EQ(GetVertexDataNormalsY(0), 1.0f);
    EXPECT_EQ(GetVertexDataV(0), 0.75f);
    // Parts the format lacks, vertices past the last, and no lock at all.
    SetVertexDataDiffuse(0, 0xFF00FF00u);
    EXPECT_EQ(GetVertexDataDiffuse(0), 0u);
    EXPECT_EQ(GetVertexDataU(0, 1), 0.0f);
    SetVertexDataPosition(3, 9, 9, 9);
    EXPECT_EQ(GetVertexDataPositionX(3), 0.0f);
    EXPECT_EQ(GetVertexDataPositionX(-1), 0.0f);
    UnlockVertexData();
    EXPECT_EQ(GetVertexDataPositionZ(0), 0.0f);

    // Pre-transformed positions, a point size, a diffuse colour, and a first set of one value:
    // its v goes nowhere, so the second set's u is kept.
    const std::uint32_t format = 0x004 | 0x020 | 0x040 | (2u << 8) | (3u << 16);
    BlockMesh(2, format, 9, 2);
    LockVertexDataForMesh(2);
    SetVertexDataPosition(1, 5, 6, 7);
    SetVertexDataSize(1, 4);
    SetVertexDataDiffuse(1, 0x80402010u);
    SetVertexDataUV(1, 0, 0.5f, 0.9f);
    EXPECT_EQ(GetVertexDataPositionX(1), 5.0f);
    EXPECT_EQ(GetVertexDataU(1), 0.5f);
    EXPECT_EQ(GetVertexDataV(1), 0.0f);
    EXPECT_EQ(GetVertexDataU(1, 1), 107.0f);
    EXPECT_EQ(GetVertexDataDiffuse(1), 0x80402010u);
    const objects::Mesh& mesh = *objects::State().meshBank.Find(2);
    float size = 0;
    std::memcpy(&size, &mesh.vertexData[36 + 16], 4);
    EXPECT_EQ(size, 4.0f);
}

TEST_F(VertexDataTest, AMeshLaidOutByADeclarationIsWrittenThroughIt) {
    MakeObjectCube(1, 2);
    objects::Mesh& mesh = MeshOf(1);
    gfx::FvfParts parts = gfx::DescribeFvf(mesh.fvf);
    ASSERT_GE(parts.normal, 0);
    // The same vertices described by elements: position, normal, coordinates.
    const gfx::VertexElement elements[] = {{0, 0, gfx::kDeclFloat3, 0, gfx::kUsagePosition, 0},
                                           {0, static_cast<std::uint16_t>(parts.normal), gfx::kDeclFloat3, 0, gfx::kUsageNormal, 0},
                                           {0, static_cast<std::uint16_t>(parts.texCoord0), gfx::kDeclFloat2, 0, gfx::kUsageTexCoord, 0},
                                           gfx::kDeclarationEnd};
    std::memcpy(mesh.declaration.data(), elements, sizeof elements);
    mesh.fvf = 0;
    LockVertexDataForLimb(1, 0);
    SetVertexDataNormals(2, 0.5f, 0.25f, 0.125f);
    SetVertexDataUV(2, 0.75f, 0.5f);
    EXPECT_EQ(GetVertexDataNormalsY(2), 0.25f);
    EXPECT_EQ(GetVertexDataU(2), 0.75f);
    float normal[3];
    std::memcpy(normal, &mesh.vertexData[2 * mesh.vertexStride + static_cast<std::size_t>(parts.normal)], 12);
    EXPECT_EQ(normal[2], 0.125f);
}

TEST_F(VertexDataTest, AppendingAndCuttingKeepIndexedListsAndTheirIndicesRight) {
    MakeObjectCube(1, 2);  // 24 vertices, 36 indices
    ASSERT_EQ(MeshOf(1).indexData.size(), 36u);
    BlockMesh(5, MeshOf(1).fvf, static_cast<int>(MeshOf(1).vertexStride / 4), 6);  // two triangles, no indices
    LockVertexDataForLimb(1, 0);
    AddMeshToVertexData(5);
    const objects::Mesh& mesh = MeshOf(1);
    EXPECT_EQ(mesh.vertexCount, 30);
    EXPECT_EQ(mesh.indexData.size(), 42u);
    EXPECT_EQ(mesh.drawPrimitiveCount, 14);
    for (int i = 36; i < 42; ++i) EXPECT_EQ(GetIndexData(i), 24 + (i - 36)) << i;
    EXPECT_EQ(GetVertexDataPositionX(29), 500.0f);

    // Cutting vertices 4 to 7: indices of 8 and above come down by 4, those between stay.
    std::vector<std::int32_t> before;
    for (int i = 0; i < 42; ++i) before.push_back(GetIndexData(i));
    DeleteMeshFromVertexData(4, 8, 0, 0);
    EXPECT_EQ(mesh.vertexCount, 26);
    for (int i = 0; i < 42; ++i) {
        std::int32_t expected = before[static_cast<std::size_t>(i)] >= 8 ? before[static_cast<std::size_t>(i)] - 4 : before[static_cast<std::size_t>(i)];
        EXPECT_EQ(GetIndexData(i), expected) << i;
    }
    // Ranges that do not fit are refused.
    for (auto [first, end, firstIndex, endIndex] : {std::tuple{5, 4, 0, 0}, std::tuple{0, 27, 0, 0}, std::tuple{0, 1, 3, 2},
                                                    std::tuple{0, 1, 0, 43}, std::tuple{-1, 1, 0, 0}}) {
        DeleteMeshFromVertexData(first, end, firstIndex, endIndex);
        EXPECT_EQ(mesh.vertexCount, 26);
        EXPECT_EQ(mesh.indexData.size(), 42u);
    }
    UnlockVertexData();

    // An unindexed mesh keeps the triangles its vertices make.
    LockVertexDataForMesh(5);
    DeleteMeshFromVertexData(0, 3, 0, 0);
    EXPECT_EQ(objects::State().meshBank.Find(5)->drawPrimitiveCount, 1);
    UnlockVertexData();
    // More than 16-bit indices reach is refused.
    BlockMesh(6, MeshOf(1).fvf, static_cast<int>(MeshOf(1).vertexStride / 4), 65520);
    LockVertexDataForLimb(1, 0);
    AddMeshToVertexData(6);
    EXPECT_EQ(MeshOf(1).vertexCount, 26);
}

TEST_F(VertexDataTest, IndicesStayWithinSixteenBitsAndTheMeshsOwnVertices) {
    LookFromFront();
    BackdropOn();
    ColorBackdrop(0xFF000000u);
    MakeObjectCube(1, 10);
    SetObjectLight(1, 0);
    std::uint32_t drawn = At(DrawFrame(), 320, 240);
    ASSERT_NE(drawn, 0u);
    LockVertexDataForLimb(1, 0);
    std::int32_t first = GetIndexData(0);
    SetIndexData(0, 70000);
    EXPECT_EQ(GetIndexData(0), first);
    SetIndexData(0, 24);  // past the cube's own vertices: the mesh is left out until mended
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0u);
    SetIndexData(0, first);
    EXPECT_EQ(At(DrawFrame(), 320, 240), drawn);

    // Edits survive a display change; a lock lets go of a mesh that is deleted.
    SetVertexDataPosition(0, 0, 0, 0);
    for (int v = 0; v < 24; ++v) SetVertexDataPosition(v, 0, 0, 0);
    UnlockVertexData();
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0u);
    ChangeDisplayMode(800, 600, 32);
    ChangeDisplayMode(640, 480, 32);
    LookFromFront();
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0u);
    LockVertexDataForLimb(1, 0, 2);
    EXPECT_EQ(GetVertexDataPositionX(3), 0.0f);
    DeleteObject(1);
    EXPECT_EQ(GetVertexDataPositionX(3), 0.0f);
    SetVertexDataPosition(3, 1, 1, 1);
    UnlockVertexData();
}

}  // namespace
