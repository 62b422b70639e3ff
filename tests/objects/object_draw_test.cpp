// The plain draw read back from the back buffer: exact coverage, textures under point
// filtering, lighting against the platform's formula, hidden limbs and instances, and objects
// that outlive a display-mode change.
#include <algorithm>
#include <cmath>

#include "object_fixture.h"
#include "objects/buffer_pools.h"
#include "objects/mesh_exchange.h"
#include "platform/gfx/gfx_constants.h"
#include "quillon/image.h"
#include "quillon/light.h"

namespace {

using namespace quillon;
namespace gfx = platform::gfx;

constexpr std::uint32_t kBackdrop = 0x102030u;

class ObjectDrawTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        LookFromFront();
        BackdropOn();
        ColorBackdrop(0xFF000000u | kBackdrop);
    }

    // The smallest rectangle holding every pixel of the colour, and how many there are.
    struct Coverage {
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
    };
    Coverage Cover(const std::vector<std::uint32_t>& pixels, std::uint32_t colour) {
        Coverage c;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (At(pixels, x, y) != colour) continue;
                c.left = std::min(c.left, x);
                c.right = std::max(c.right, x);
                c.top = std::min(c.top, y);
                c.bottom = std::max(c.bottom, y);
                ++c.count;
            }
        }
        return c;
    }

    void ExpectCubeCoverage(const char* when) {
        Coverage c = Cover(DrawFrame(), 0xFFFFFFu);
        EXPECT_EQ(c.left, 241) << when;
        EXPECT_EQ(c.right, 399) << when;
        EXPECT_EQ(c.top, 161) << when;
        EXPECT_EQ(c.bottom, 319) << when;
        EXPECT_EQ(c.count, 159 * 159) << when;
    }

};

TEST_F(ObjectDrawTest, AnUnlitCubeCoversItsExactPixelsAndOutlivesADisplayModeChange) {
    MakeObjectCube(1, 10);
    SetObjectLight(1, 0);
    ExpectCubeCoverage("first frame");
    ExpectCubeCoverage("second frame, buffers reused");
    ChangeDisplayMode(800, 600, 32);
    ChangeDisplayMode(640, 480, 32);
    LookFromFront();
    ExpectCubeCoverage("after a display-mode change");
}

TEST_F(ObjectDrawTest, ATwoByTwoPictureShowsFourExactQuarters) {
    const std::vector<std::uint32_t> texels{0xFFC02010u, 0xFF20C010u, 0xFF1020C0u, 0xFFC0C020u};
    LoadImage(WritePicture("quarters.bmp", 2, 2, texels).c_str(), 1);
    ASSERT_EQ(Error(), 0);
    MakeObjectCube(1, 10);
    SetObjectLight(1, 0);
    TextureObject(1, 1);
    SetObjectFilter(1, 0);  // point
    std::vector<std::uint32_t> pixels = DrawFrame();
    // Every pixel of each quarter, leaving out the one row and column on the seams.
    for (int quarter = 0; quarter < 4; ++quarter) {
        int left = quarter % 2 ? 321 : 241, top = quarter / 2 ? 241 : 161;
        int wrong = 0;
        for (int y = top; y < top + 79; ++y)
            for (int x = left; x < left + 79; ++x) wrong += At(pixels, x, y) != (texels[static_cast<std::size_t>(quarter)] & 0xFFFFFFu);
        EXPECT_EQ(wrong, 0) << "quarter " << quarter;
    }
    // Deleting the image takes it off the object: the cube is white again.
    DeleteImage(1);
    EXPECT_EQ(MeshOf(1).textures[0].image, 0);
    EXPECT_EQ(At(DrawFrame(), 300, 200), 0xFFFFFFu);
}

TEST_F(ObjectDrawTest, LitFacesFollowTheLightingFormula) {
    MakeObjectCube(1, 10);
    RotateObject(1, -45, 0, 0);  // the top face tilts towards the camera, the front face away from the light
    std::vector<std::uint32_t> pixels = DrawFrame();
    std::uint32_t ambient = 0;
    objects::State().device->GetRenderState(gfx::kRsAmbient, &ambient);
    gfx::Light light;
    objects::State().device->GetLight(0, &light);
    float length = std::sqrt(light.direction.x * light.direction.x + light.direction.y * light.direction.y +
                             light.direction.z * light.direction.z);
    auto expected = [&](float nx, float ny, float nz) {
        float diffuse = std::max(0.0f, -(nx * light.direction.x + ny * light.direction.y + nz * light.direction.z) / length);
        std::uint32_t argb = 0;
        for (int shift : {16, 8, 0}) {
            float level = static_cast<float>((ambient >> shift) & 0xFF) / 255.0f + diffuse;
            argb |= static_cast<std::uint32_t>(std::lround(std::clamp(level, 0.0f, 1.0f) * 255)) << shift;
        }
        return argb;
    };
    const float h = std::sqrt(0.5f);
    struct Face {
        const char* name;
        int x, y;
        std::uint32_t colour;
    };
    const Face faces[] = {{"top", 320, 215, expected(0, h, -h)}, {"front", 320, 265, expected(0, -h, -h)}};
    for (const Face& face : faces) {
        std::uint32_t shown = At(pixels, face.x, face.y);
        for (int shift : {16, 8, 0}) {
            int difference = static_cast<int>((shown >> shift) & 0xFF) - static_cast<int>((face.colour >> shift) & 0xFF);
            EXPECT_LE(std::abs(difference), 2) << face.name << std::hex << " shown " << shown << " expected " << face.colour;
        }
    }
    EXPECT_NE(At(pixels, 320, 215), At(pixels, 320, 265));
}

TEST_F(ObjectDrawTest, HiddenLimbsVanishAndInstancesHideTheirOwn) {
    MakeObjectCube(1, 4);
    ASSERT_TRUE(ImportMeshOf(1, 1));
    AddLimb(1, 1, 1);
    SetObjectLight(1, 0);
    OffsetLimb(1, 1, 0, 6, 0);
    PositionObject(1, -8, 0, 0);
    InstanceObject(2, 1);
    PositionObject(2, 8, 0, 0);
    ASSERT_EQ(Error(), 0);
    // Points on the front faces (z = -2, 28 units from the camera).
    auto column = [](float x) { return static_cast<int>(std::lround(320 + x / 28 * 1.24914f * 320)); };
    auto row = [](float y) { return static_cast<int>(std::lround(240 - y / 28 * 1.66553f * 240)); };
    struct Spot {
        float x, y;
    };
    const Spot sourceBody{-8, 0}, sourceLimb{-8, 6}, instanceBody{8, 0}, instanceLimb{8, 6};
    auto shows = [&](const std::vector<std::uint32_t>& pixels, Spot s) { return At(pixels, column(s.x), row(s.y)) == 0xFFFFFFu; };

    std::vector<std::uint32_t> pixels = DrawFrame();
    for (Spot s : {sourceBody, sourceLimb, instanceBody, instanceLimb}) EXPECT_TRUE(shows(pixels, s)) << s.x << ", " << s.y;
    HideLimb(2, 1);
    pixels = DrawFrame();
    EXPECT_TRUE(shows(pixels, sourceLimb));
    EXPECT_FALSE(shows(pixels, instanceLimb));
    EXPECT_TRUE(shows(pixels, instanceBody));
    HideLimb(1, 1);
    ShowLimb(2, 1);
    pixels = DrawFrame();
    EXPECT_FALSE(shows(pixels, sourceLimb));  // the mesh itself is hidden, for its instances too
    EXPECT_TRUE(shows(pixels, sourceBody));
    HideObject(2);
    EXPECT_FALSE(shows(DrawFrame(), instanceBody));
    EXPECT_EQ(record().drawCallCount, 1u);
}

TEST_F(ObjectDrawTest, MeshesShareThePoolsAndChangedVerticesAreCopiedAgain) {
    MakeObjectCube(1, 4);
    MakeObjectCube(2, 4);
    SetObjectLight(1, 0);
    SetObjectLight(2, 0);
    PositionObject(1, -8, 0, 0);
    PositionObject(2, 8, 0, 0);
    std::vector<std::uint32_t> pixels = DrawFrame();
    const objects::MeshDrawRecord* first = MeshOf(1).draw.get();
    const objects::MeshDrawRecord* second = MeshOf(2).draw.get();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->vertexPool, second->vertexPool);
    EXPECT_EQ(first->indexPool, second->indexPool);
    EXPECT_EQ(second->firstVertex, first->firstVertex + 24);
    EXPECT_EQ(second->firstIndex, first->firstIndex + 36);
    // Both drawn from the one buffer, each from its own place in it.
    EXPECT_EQ(At(pixels, 205, 240), 0xFFFFFFu);
    EXPECT_EQ(At(pixels, 434, 240), 0xFFFFFFu);
    EXPECT_NE(At(pixels, 434, 160), 0xFFFFFFu);
    // The second cube's vertices moved up by 6: the pool gets them again.
    objects::Mesh& mesh = MeshOf(2);
    for (std::size_t v = 0; v < 24; ++v) {
        objects::Vec3 p = VertexPart(mesh, v, 0);
        objects::WriteVec3(&mesh.vertexData[v * mesh.vertexStride], {p.x, p.y + 6, p.z});
    }
    objects::MarkVerticesChanged(mesh);
    pixels = DrawFrame();
    EXPECT_NE(At(pixels, 434, 240), 0xFFFFFFu);
    EXPECT_EQ(At(pixels, 434, 155), 0xFFFFFFu);
    EXPECT_EQ(At(pixels, 205, 240), 0xFFFFFFu);
    // A cube made after the pools reached the device goes in after the others: its indices
    // and vertices are sent on their own.
    MakeObjectCube(3, 4);
    SetObjectLight(3, 0);
    PositionObject(3, 0, -6, 0);
    pixels = DrawFrame();
    EXPECT_EQ(MeshOf(3).draw->firstIndex, second->firstIndex + 36);
    EXPECT_EQ(At(pixels, 320, 326), 0xFFFFFFu);
    EXPECT_EQ(At(pixels, 205, 240), 0xFFFFFFu);
    DeleteObject(3);
    // When every mesh of a pool has gone, the whole pool is free again.
    objects::VertexPool* pool = first->vertexPool;
    DeleteObject(1);
    DeleteObject(2);
    EXPECT_EQ(pool->free.FreeCount(), pool->capacity);
    EXPECT_EQ(pool->free.RangeCount(), 1u);
}

}  // namespace
