// Meshes through blocks: a block's triangle becomes a mesh an object is made from, and an
// indexed mesh comes out as a plain triangle list.
#include <cstring>

#include "block_fixture.h"
#include "objects/object_fixture.h"

namespace {

using namespace quillon;

// Meshes are converted to blocks and back, and the blocks are read field by field and byte by
// byte. Both tests rest on one layout: three 32-bit fields holding vertex format, vertex size and
// vertex count, then the vertices from byte 12. The first test goes from block to mesh to block,
// the second from a cube to a block. The second ends with calls that must fail and leave that
// block as it was.
class MeshBlockTest : public ObjectTest {};

constexpr std::uint32_t kPositionNormalTexture = 274;  // 32-byte vertices

TEST_F(MeshBlockTest, ATriangleMakesAMeshAndComesBackTheSame) {
    MakeBlockWith(1, 12 + 3 * 32, {kPositionNormalTexture, 32, 3});
    const float vertices[3][8] = {{-1, -1, 0, 0, 0, -1, 0, 1}, {0, 1, 0, 0, 0, -1, 0.5f, 0}, {1, -1, 0, 0, 0, -1, 1, 1}};
    for (int v = 0; v < 3; ++v) {
        // Float i of vertex v lies at 12 + 32v + 4i: the last one, v = 2 and i = 7, starts at 104
        // and ends the 108-byte block.
        for (int i = 0; i < 8; ++i) PokeBlockFloat(1, 12 + v * 32 + i * 4, vertices[v][i]);
    }
    BlockToMesh(1, 1);
    ASSERT_EQ(Error(), 0);
    const objects::Mesh* mesh = objects::State().meshBank.Find(1);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->drawPrimitiveCount, 1);
    EXPECT_EQ(mesh->indexCount, 0);
    MakeObjectFromMesh(1, 1, 0);
    EXPECT_EQ(Error(), 0);
    EXPECT_EQ(GetObjectExist(1), 1);

    // A second block takes the result, so the comparison is with the untouched input.
    MeshToBlock(2, 1);
    ASSERT_EQ(Error(), 0);
    EXPECT_EQ(BlockBytes(2), BlockBytes(1));
}

TEST_F(MeshBlockTest, AnIndexedMeshComesOutAsATriangleList) {
    MakeObjectCube(1, 10);
    objects::Mesh& cube = MeshOf(1);
    ASSERT_EQ(cube.indexData.size(), 36u);
    objects::StoreMesh(3, objects::CopyMesh(cube));
    MeshToBlock(1, 3);
    ASSERT_EQ(Error(), 0);
    EXPECT_EQ(PeekBlockDword(1, 0), cube.fvf);
    EXPECT_EQ(PeekBlockDword(1, 4), cube.vertexStride);
    ASSERT_EQ(PeekBlockDword(1, 8), 36u);
    ASSERT_EQ(GetBlockSize(1), static_cast<std::int32_t>(12 + 36 * cube.vertexStride));
    // Vertex 3k + j is the cube's vertex at index 3k + j: triangle k.
    std::vector<std::uint8_t> bytes = BlockBytes(1);
    for (std::size_t i = 0; i < 36; ++i) {
        ASSERT_EQ(std::memcmp(&bytes[12 + i * cube.vertexStride], &cube.vertexData[cube.indexData[i] * cube.vertexStride],
                              cube.vertexStride),
                  0)
            << i;
    }
    const float first[3][3] = {{-5, 5, -5}, {5, 5, -5}, {5, -5, -5}};
    for (int v = 0; v < 3; ++v) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(PeekBlockFloat(1, 12 + v * static_cast<int>(cube.vertexStride) + 4 * i), first[v][i]);
    }

    // The checks, in their order.
    struct Case {
        const char* what;
        void (*command)();
        std::int32_t error;
    };
    // The first row pairs a bad block number with mesh 0 and expects the block's error, so the
    // target is checked before the source. The fourth row shows the same for BlockToMesh.
    const Case cases[] = {
        {"block 258", [] { MeshToBlock(258, 0); }, 5101},
        {"mesh 0", [] { MeshToBlock(1, 0); }, 7001},
        {"no mesh 4", [] { MeshToBlock(1, 4); }, 7003},
        {"mesh 22000000", [] { BlockToMesh(22000000, 258); }, 7001},
        {"an unused block", [] { BlockToMesh(4, 9); }, 5103},
    };
    for (const Case& c : cases) {
        // An error left by the row before must not pass for this one's.
        ClearError();
        c.command();
        EXPECT_EQ(Error(), c.error) << c.what;
    }
    EXPECT_EQ(PeekBlockDword(1, 8), 36u);  // left as it was
}

}  // namespace
