// Stencil shadows and mirrors read back from the back buffer: a shadow darkens exactly the
// ground its caster hides from the light, overlapping shadows darken more with layers, and a
// mirror shows the reflected scene inside its outline only.
#include <algorithm>
#include <cmath>

#include "object_fixture.h"
#include "objects/render_manager.h"
#include "objects/shadow_mesh.h"
#include "quillon/light.h"

namespace {

using namespace quillon;
namespace gfx = platform::gfx;

constexpr std::uint32_t kBackdrop = 0x102030u;
constexpr std::uint32_t kGround = 0xC0C0C0u;

std::uint32_t Darkened(std::uint32_t colour, std::uint32_t shadow, int alpha) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        double c = (colour >> shift) & 0xFF, s = (shadow >> shift) & 0xFF, a = alpha / 255.0;
        out |= static_cast<std::uint32_t>(std::lround((1 - a) * c + a * s)) << shift;
    }
    return out;
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

class ShadowTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        AutoCamOff();
        PositionCamera(0, 20, -30);
        PointCamera(0, 0, 0);
        BackdropOn();
        ColorBackdrop(0xFF000000u | kBackdrop);
        // The ground: a wide unlit square lying flat at y = 0.
        Quad(1, 60, 60, 0xFF000000u | kGround);
        RotateObject(1, 90, 0, 0);
        SetObjectCull(1, 0);
        SetDirectionalLight(0, 0, -1, -1);  // towards the camera and down: shadows fall nearer
    }

    // A lit cube of the size at the place, casting a shadow.
    void Caster(std::int32_t object, float x, float y, float z) {
        MakeObjectCube(object, 4);
        PositionObject(object, x, y, z);
        SetObjectShadow(object, 1);
    }
};

TEST_F(ShadowTest, ACubeDarkensExactlyItsShadowOnTheGround) {
    Caster(2, 0, 4, 0);
    SetShadowColor(0x000080u, 1, 128);
    SetObjectShadow(2, 0);
    std::vector<std::uint32_t> lit = DrawFrame();
    SetObjectShadow(2, 1);
    std::vector<std::uint32_t> shadowed = DrawFrame();
    EXPECT_EQ(record().specialMode, 1u);
    const std::uint32_t dark = Darkened(kGround, 0x000080u, 128);
    // Every ground pixel is either untouched or darkened to the one mixed colour.
    int darkened = 0, other = 0;
    for (std::size_t i = 0; i < lit.size(); ++i) {
        if ((lit[i] & 0xFFFFFF) != kGround) continue;
        std::uint32_t now = shadowed[i] & 0xFFFFFF;
        if (now == kGround) continue;
        if (Near(now, dark, 1)) {
            ++darkened;
        } else {
            ++other;
        }
    }
    EXPECT_GT(darkened, 1000);
    EXPECT_EQ(other, 0);
    // The light runs along (0, -1, -1): the cube (x and z from -2 to 2, y from 2 to 6) shades
    // the ground where x lies within 2 of 0 and z from -8 to 0.
    struct Spot {
        float x, z;
        bool inShadow;
    };
    const Spot spots[] = {{0, -4, true},   {1.6f, -4, true},  {-1.6f, -4, true}, {0, -7.6f, true},
                          {2.5f, -4, false}, {-2.5f, -4, false}, {0, -8.5f, false}, {6, 6, false}};
    for (const Spot& s : spots) {
        std::uint32_t shown = PixelAt(shadowed, s.x, 0, s.z);
        EXPECT_TRUE(Near(shown, s.inShadow ? dark : kGround, 1)) << s.x << ", " << s.z << std::hex << " shows " << shown;
    }
    // No light that exists: no shadow.
    SetShadowLight(7);
    EXPECT_EQ(PixelAt(DrawFrame(), 0, 0, -4), kGround);
}

TEST_F(ShadowTest, WithTwoLayersOverlappingShadowsDarkenMore) {
    Caster(2, 0, 4, 0);
    Caster(3, 3, 4, 0);  // its shadow: x from 1 to 5
    SetShadowColor(0x000000u, 2, 160);
    std::vector<std::uint32_t> pixels = DrawFrame();
    const std::uint32_t once = Darkened(kGround, 0, 80), twice = Darkened(once, 0, 80);
    EXPECT_TRUE(Near(PixelAt(pixels, -1, 0, -5), once, 1));
    EXPECT_TRUE(Near(PixelAt(pixels, 4, 0, -5), once, 1));
    EXPECT_TRUE(Near(PixelAt(pixels, 1.5f, 0, -5), twice, 2));
    EXPECT_TRUE(Near(PixelAt(pixels, 7, 0, -5), kGround, 0));
    // Layers below one count as one, alpha stops at 255.
    SetShadowColor(0x000000u, -3, 999);
    EXPECT_EQ(PixelAt(DrawFrame(), 1.5f, 0, -5), 0u);
}

TEST_F(ShadowTest, ShadowsOutliveADisplayModeChangeAndFollowAnimatedVertices) {
    Caster(2, 0, 4, 0);
    SetShadowColor(0x000000u, 1, 255);
    EXPECT_EQ(PixelAt(DrawFrame(), 0, 0, -4), 0u);
    ChangeDisplayMode(800, 600, 32);
    ChangeDisplayMode(640, 480, 32);
    AutoCamOff();
    PositionCamera(0, 20, -30);
    PointCamera(0, 0, 0);
    EXPECT_EQ(PixelAt(DrawFrame(), 0, 0, -4), 0u);
    // Moving the cube's vertices sideways moves its shadow with them.
    objects::Mesh& mesh = MeshOf(2);
    for (std::size_t v = 0; v < static_cast<std::size_t>(mesh.vertexCount); ++v) {
        objects::Vec3 p = VertexPart(mesh, v, 0);
        p.x += 10;
        objects::WriteVec3(&mesh.vertexData[v * mesh.vertexStride], p);
    }
    objects::MarkVerticesChanged(mesh);
    std::vector<std::uint32_t> pixels = DrawFrame();
    EXPECT_EQ(PixelAt(pixels, 10, 0, -4), 0u);
    EXPECT_EQ(PixelAt(pixels, 0, 0, -4), kGround);
}

TEST_F(ShadowTest, ShadowsStayWhenAMirrorIsInTheScene) {
    Caster(2, 0, 4, 0);
    SetShadowColor(0x000000u, 1, 255);
    Quad(3, 10, 10, 0xFF808080u, 0, 5, 20);
    SetObjectMirror(3, 1);
    std::vector<std::uint32_t> pixels = DrawFrame();
    EXPECT_EQ(record().specialMode, 2u);
    EXPECT_EQ(PixelAt(pixels, 0, 0, -4), 0u);
    EXPECT_EQ(PixelAt(pixels, 6, 0, -4), kGround);
}

TEST_F(ShadowTest, AnEyeInsideAShadowVolumeSeesTheSameShadow) {
    // Below the cube, inside the volume it casts away from the light, looking down the
    // shadow with the cube behind: the ground nearer than z = -8 is in shadow, the ground
    // further on is lit. The caster is out of view and still casts.
    Caster(2, 0, 4, 0);
    SetShadowColor(0x000000u, 1, 255);
    PositionCamera(0, 1, -3);
    PointCamera(0, 0, -7);
    std::vector<std::uint32_t> pixels = DrawFrame();
    EXPECT_EQ(PixelAt(pixels, 0, 0, -5), 0u);
    EXPECT_EQ(PixelAt(pixels, 0, 0, -9), kGround);
}

TEST_F(ShadowTest, ACastersFaceLitHeadOnIsNotDarkenedByItsOwnVolume) {
    // The light runs along the view: the face the camera sees is the one the light falls on.
    HideObject(1);
    LookFromFront();
    SetDirectionalLight(0, 0, 0, 1);
    Caster(2, 0, 0, 0);
    SetShadowColor(0x000000u, 1, 255);
    SetObjectShadow(2, 0);
    std::vector<std::uint32_t> plain = DrawFrame();
    SetObjectShadow(2, 1);
    std::vector<std::uint32_t> cast = DrawFrame();
    int darkened = 0;
    for (int row = 200; row < 280; ++row) {
        for (int column = 280; column < 360; ++column) darkened += At(cast, column, row) != At(plain, column, row);
    }
    EXPECT_NE(At(plain, 320, 240), kBackdrop);
    EXPECT_EQ(darkened, 0);
}

TEST(ShadowMesh, ClosedMeshesPairEveryEdgeAndOpenOnesAreClosedAsAShell) {
    // A tetrahedron: 4 faces, 6 edges each shared by two faces.
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<std::uint8_t> vertices(sizeof corners);
    std::memcpy(vertices.data(), corners, sizeof corners);
    const std::uint16_t faces[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    auto indexed = [](const std::uint16_t* indices, std::size_t count) {
        platform::gfxutil::Primitives p;
        p.indices = indices;
        p.indexCount = count;
        p.vertexCount = 4;
        return p;
    };
    objects::ShadowMesh mesh;
    ASSERT_TRUE(objects::BuildShadowMesh(vertices.data(), 12, indexed(faces, 12), &mesh));
    EXPECT_EQ(mesh.vertices.size(), 12u);
    EXPECT_EQ(mesh.indices.size(), 12u + 6u * 6u);
    // One triangle alone: three open edges, closed by a copy facing the other way.
    ASSERT_TRUE(objects::BuildShadowMesh(vertices.data(), 12, indexed(faces, 3), &mesh));
    EXPECT_EQ(mesh.vertices.size(), 6u);
    EXPECT_EQ(mesh.indices.size(), 6u + 3u * 6u);
    EXPECT_EQ(mesh.vertices[3].normal[2], -mesh.vertices[0].normal[2]);
    // Faces with no area, indices past the vertices and positions that are not numbers cast
    // nothing.
    const std::uint16_t bad[] = {0, 0, 1, 0, 1, 9};
    EXPECT_FALSE(objects::BuildShadowMesh(vertices.data(), 12, indexed(bad, 6), &mesh));
    EXPECT_TRUE(mesh.vertices.empty() && mesh.indices.empty());
    const float nan = std::nanf("");
    std::memcpy(vertices.data(), &nan, 4);
    ASSERT_TRUE(objects::BuildShadowMesh(vertices.data(), 12, indexed(faces, 12), &mesh));
    EXPECT_EQ(mesh.vertices.size(), 3u * 1u + 3u) << "only the face without the broken corner, as a shell";
}

class MirrorTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        LookFromFront();
        BackdropOn();
        ColorBackdrop(0xFF000000u | kBackdrop);
        // The mirror: 20 x 20 at z = 10, facing the camera; no tint.
        Quad(1, 20, 20, 0xFF808080u, 0, 0, 10);
        SetObjectMirror(1, 1);
        SetMirrorColor(0);
    }
    // A flat square seen from both sides.
    void Marker(std::int32_t object, std::uint32_t argb, float x, float y, float z) {
        Quad(object, 3, 3, argb, x, y, z);
        SetObjectCull(object, 0);
    }
    // Whether a screen point lies inside the mirror's outline.
    bool InsideMirror(int column, int row) {
        auto [left, top] = ScreenOf(-10, 10, 10);
        auto [right, bottom] = ScreenOf(10, -10, 10);
        return column >= left && column <= right && row >= top && row <= bottom;
    }
};

TEST_F(MirrorTest, TheReflectionShowsInsideTheOutlineOnly) {
    Marker(2, 0xFFFF0000u, 5, 0, 0);    // in front of the mirror
    Marker(3, 0xFF00FF00u, -6, 14, 0);  // in front, but its reflection falls outside the outline
    std::vector<std::uint32_t> mirrored = DrawFrame();
    EXPECT_EQ(record().cameraPassCount, 2u);
    EXPECT_EQ(PixelAt(mirrored, 5, 0, 20), 0xFF0000u) << "the reflection, seen as lying behind the mirror";
    EXPECT_EQ(PixelAt(mirrored, 5, 0, 0), 0xFF0000u) << "the marker itself";
    EXPECT_EQ(PixelAt(mirrored, -5, 0, 20), kBackdrop) << "nothing reflected there";
    SetObjectMirror(1, 0);
    HideObject(1);
    std::vector<std::uint32_t> plain = DrawFrame();
    EXPECT_EQ(record().cameraPassCount, 1u);
    int outsideDifferences = 0, insideDifferences = 0;
    for (int row = 0; row < 480; ++row) {
        for (int column = 0; column < 640; ++column) {
            bool differs = At(mirrored, column, row) != At(plain, column, row);
            (InsideMirror(column, row) ? insideDifferences : outsideDifferences) += differs;
        }
    }
    EXPECT_EQ(outsideDifferences, 0);
    EXPECT_GT(insideDifferences, 100);
}

TEST_F(MirrorTest, WithClipOnWhatLiesBehindTheMirrorIsNotReflected) {
    Marker(2, 0xFF00FF00u, -5, 4, 18);  // behind the mirror: its reflection would lie in front
    std::vector<std::uint32_t> pixels = DrawFrame();
    EXPECT_EQ(PixelAt(pixels, -5, 4, 2), 0x00FF00u) << "without the clip";
    EXPECT_EQ(PixelAt(pixels, -5, 4, 18), kBackdrop) << "what the mirror hides is not seen through it";
    SetMirrorClip(1);
    pixels = DrawFrame();
    EXPECT_EQ(PixelAt(pixels, -5, 4, 2), kBackdrop);
    EXPECT_EQ(PixelAt(pixels, -5, 4, 18), kBackdrop);
}

// Overlays are drawn over the mirror, not under the reflection.
TEST_F(MirrorTest, ScreenLockedAndTopMostObjectsStayOverTheReflection) {
    struct Case {
        const char* name;
        void (*route)(std::int32_t);
        float z;
    };
    const Case cases[] = {
        {"screen-locked", [](std::int32_t n) { SetObjectScreenLock(n, 1); }, 10},
        {"top-most, behind the mirror", [](std::int32_t n) { SetObjectTopMost(n, 1); }, 15},
    };
    std::int32_t object = 2;
    for (const Case& c : cases) {
        Marker(object, 0xFFFF0000u, 0, 0, c.z);
        c.route(object);
        std::vector<std::uint32_t> pixels = DrawFrame();
        EXPECT_EQ(record().cameraPassCount, 2u);
        EXPECT_EQ(At(pixels, 320, 240), 0xFF0000u) << c.name;
        EXPECT_EQ(At(pixels, 320, 140), kBackdrop) << c.name << ": the mirror around it still reflects";
        DeleteObject(object++);
    }
}

// In the reflection, what lies nearer the mirror is nearer the eye.
TEST_F(MirrorTest, TransparentObjectsInTheReflectionAreSortedFromTheReflectedEye) {
    auto over = [](std::uint32_t source, std::uint32_t destination) {
        std::uint32_t out = 0;
        double a = (source >> 24) / 255.0;
        for (int shift : {16, 8, 0}) {
            double v = ((source >> shift) & 0xFF) * a + ((destination >> shift) & 0xFF) * (1 - a);
            out |= static_cast<std::uint32_t>(std::lround(v)) << shift;
        }
        return out;
    };
    const std::uint32_t nearEye = 0x80FF0000u, nearMirror = 0x800000FFu;
    Marker(2, nearEye, 6, 0, 0);
    Marker(3, nearMirror, 6, 0, 5);
    SetObjectTransparency(2, 2);
    SetObjectTransparency(3, 2);
    // A point where both reflections show and neither object itself does.
    std::uint32_t shown = PixelAt(DrawFrame(), 5.5f, 0, 20);
    std::uint32_t right = over(nearMirror, over(nearEye, kBackdrop)), wrong = over(nearEye, over(nearMirror, kBackdrop));
    ASSERT_FALSE(Near(right, wrong, 3));
    EXPECT_TRUE(Near(shown, right, 2)) << std::hex << shown << " expected " << right;
}

TEST_F(MirrorTest, TheMirrorColourIsLaidOverTheReflection) {
    SetMirrorColor(0x80FFFFFFu);
    std::vector<std::uint32_t> pixels = DrawFrame();
    std::uint32_t expected = 0;
    for (int shift : {16, 8, 0}) {
        double b = (kBackdrop >> shift) & 0xFF, a = 128 / 255.0;
        expected |= static_cast<std::uint32_t>(std::lround(255 * a + b * (1 - a))) << shift;
    }
    EXPECT_TRUE(Near(At(pixels, 320, 240), expected, 1));
}

}  // namespace
