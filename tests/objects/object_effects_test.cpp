// The built-in effects read back from the back buffer: a flat normal map lit head-on gives
// what the device's own lighting gives, a sideways one leaves the ambient alone; the cartoon
// ramp and outline and the rainbow picture are looked up where the light and the eye say.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "object_fixture.h"
#include "objects/special_effects.h"
#include "quillon/image.h"
#include "quillon/light.h"

namespace {

using namespace quillon;
namespace gfx = platform::gfx;

class EffectTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        LookFromFront();
        BackdropOn();
        ColorBackdrop(0xFF000000u);
        SetDirectionalLight(0, 0, 0, 1);  // straight into the screen: head-on to a plane facing the camera
        MakeObjectPlane(1, 10, 10);  // made turned about y to face the camera
    }
    std::int32_t Picture(std::int32_t image, std::vector<std::uint32_t> texels) {
        int width = static_cast<int>(texels.size());
        LoadImage(WritePicture("picture" + std::to_string(image) + ".bmp", width, 1, std::move(texels)).c_str(), image);
        return image;
    }
    void PointFiltered() {
        SetObjectFilter(1, 0, 0);
        SetObjectFilter(1, 1, 0);
    }
};

TEST_F(EffectTest, AFlatNormalMapLitHeadOnEqualsTheLitTextureAndASidewaysOneOnlyTheAmbient) {
    ColorLight(0, 128, 128, 128);
    SetAmbientLight(20);
    TextureObject(1, Picture(1, {0xFFC08040u, 0xFFC08040u}));
    std::uint32_t lit = At(DrawFrame(), 320, 240);
    std::uint32_t ambient = 0;
    objects::State().device->GetRenderState(gfx::kRsAmbient, &ambient);
    ASSERT_NE(lit, 0u);
    SetObjectBumpMap(1, Picture(2, {0xFF8080FFu, 0xFF8080FFu}));
    EXPECT_EQ(MeshOf(1).fvf & gfx::kFvfNormal, static_cast<std::uint32_t>(gfx::kFvfNormal));
    EXPECT_TRUE(ColoursNear(At(DrawFrame(), 320, 240), lit, 1)) << std::hex << At(DrawFrame(), 320, 240) << " vs " << lit;
    // A normal map pointing along the surface: no light reaches it but the ambient.
    SetObjectBumpMap(1, Picture(3, {0xFFFF8080u, 0xFFFF8080u}));
    std::uint32_t expected = 0;
    for (int shift : {16, 8, 0}) {
        double base = (0xC08040u >> shift) & 0xFF, level = ((ambient >> shift) & 0xFF) / 255.0;
        expected |= static_cast<std::uint32_t>(std::lround(base * level)) << shift;
    }
    EXPECT_TRUE(ColoursNear(At(DrawFrame(), 320, 240), expected, 2)) << std::hex << At(DrawFrame(), 320, 240) << " vs " << expected;
    // Programs are made again on a new device (where images are loaded again).
    ChangeDisplayMode(800, 600, 32);
    ChangeDisplayMode(640, 480, 32);
    LookFromFront();
    TextureObject(1, 0, Picture(1, {0xFFC08040u, 0xFFC08040u}));
    TextureObject(1, 1, Picture(3, {0xFFFF8080u, 0xFFFF8080u}));
    EXPECT_TRUE(ColoursNear(At(DrawFrame(), 320, 240), expected, 2)) << std::hex << At(DrawFrame(), 320, 240) << " vs " << expected;
}

// Sphere and cylinder are triangle strips (the sphere's indexed): their tangent frames come
// from their own triangles, running round them with u, square to the normal.
TEST_F(EffectTest, StripsGetTangentFramesFromTheirOwnTrianglesAndAFlatMapLightsThemAsTheDeviceDoes) {
    ColorLight(0, 128, 128, 128);
    SetAmbientLight(20);
    DeleteObject(1);
    MakeObjectSphere(1, 10, 16, 16);
    MakeObjectCylinder(2, 8);
    PositionObject(2, 30, 0, 0);  // out of view: its vertices are what is checked
    for (std::int32_t n : {1, 2}) TextureObject(n, Picture(10, {0xFFC08040u, 0xFFC08040u}));
    std::uint32_t lit = At(DrawFrame(), 320, 240);
    ASSERT_NE(lit, 0u);
    for (std::int32_t n : {1, 2}) {
        ASSERT_NE(MeshOf(n).primitiveType, gfx::kTriangleList) << n;
        SetObjectBumpMap(n, Picture(11, {0xFF8080FFu, 0xFF8080FFu}));
        const objects::Mesh& mesh = MeshOf(n);
        gfx::FvfParts parts = gfx::DescribeFvf(mesh.fvf);
        std::size_t checked = 0;
        for (std::size_t v = 0; v < mesh.vertexData.size() / mesh.vertexStride; ++v) {
            const std::uint8_t* at = &mesh.vertexData[v * mesh.vertexStride];
            float normal[3], tangent[3];
            std::memcpy(normal, at + parts.normal, 12);
            std::memcpy(tangent, at + parts.texCoord[1], 12);
            float length = std::sqrt(tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2]);
            EXPECT_NEAR(length, 1.0f, 1e-3f) << n << ": vertex " << v;
            EXPECT_NEAR(normal[0] * tangent[0] + normal[1] * tangent[1] + normal[2] * tangent[2], 0.0f, 1e-3f) << n << ": vertex " << v;
            // Round the shape, not up it (a seam's vertices, which have faces on one side only,
            // lean by up to half a face's turn); only at the poles has the normal no way round.
            if (std::fabs(normal[1]) < 0.9f) {
                EXPECT_LT(std::fabs(tangent[1]), 0.2f) << n << ": vertex " << v;
                ++checked;
            }
        }
        EXPECT_GT(checked, 20u) << n;
    }
    // Head-on at the sphere's middle, the flat map gives what the device's lighting gives.
    EXPECT_TRUE(ColoursNear(At(DrawFrame(), 320, 240), lit, 2)) << std::hex << At(DrawFrame(), 320, 240) << " vs " << lit;
}

TEST_F(EffectTest, TheCartoonRampFollowsTheLightAndTheOutlineTheEye) {
    SetObjectCartoon(1, Picture(1, {0xFF204080u, 0xFFC08040u}), Picture(2, {0xFF000000u, 0xFFFFFFFFu}));
    PointFiltered();
    EXPECT_EQ(MeshOf(1).fvf, 82u);
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0xC08040u) << "facing the light and the eye";
    SetDirectionalLight(0, 1, 0, 0);  // along the surface
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0x204080u);
    RotateObject(1, 0, 180 + 80, 0);  // nearly edge-on to the eye: the outline's dark side
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0u);
}

TEST_F(EffectTest, TheRainbowPictureIsLookedUpByHowDirectlyThePlaneFacesTheEye) {
    SetObjectRainbow(1, Picture(1, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}));
    PointFiltered();
    EXPECT_EQ(MeshOf(1).fvf, 18u);
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0xFFFFFFu) << "facing the eye";
    RotateObject(1, 0, 180 + 68, 0);  // N.V about 0.375: the second of four texels
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0x00FF00u);
}

}  // namespace
