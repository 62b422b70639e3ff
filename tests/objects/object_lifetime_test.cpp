// What objects hold of other resources and of the device across their lives: textures by image
// number through display resets and deletions, pool ranges given back and taken again, indices
// changed in place, and deletion with instances and glue followers.
#include "objects/buffer_pools.h"
#include "images/image_module.h"
#include "object_fixture.h"
#include "quillon/image.h"
#include "quillon/light.h"

namespace {

using namespace quillon;
using objects::FreeRanges;

constexpr std::uint32_t kBackdrop = 0x000080u;

class ObjectLifetimeTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        BackdropOn();
        ColorBackdrop(0xFF000000u | kBackdrop);
    }
    std::string Solid(const std::string& name, std::uint32_t argb) {
        return WritePicture(name, 2, 2, std::vector<std::uint32_t>(4, argb));
    }
};

TEST(FreeRangesTest, TakesFirstFitAndMergesWhatComesBack) {
    FreeRanges ranges(100);
    std::uint32_t a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(ranges.Take(30, &a));
    ASSERT_TRUE(ranges.Take(30, &b));
    ASSERT_TRUE(ranges.Take(30, &c));
    EXPECT_EQ(std::vector<std::uint32_t>({a, b, c}), std::vector<std::uint32_t>({0, 30, 60}));
    EXPECT_FALSE(ranges.Take(11, &d));  // 10 left at the end
    ranges.Give(b, 30);
    EXPECT_TRUE(ranges.Take(20, &d));  // first fit: the hole in the middle
    EXPECT_EQ(d, 30u);
    ranges.Give(d, 20);
    // Given back in any order, neighbours merge into one range again.
    ranges.Give(c, 30);
    ranges.Give(a, 30);
    EXPECT_EQ(ranges.RangeCount(), 1u);
    EXPECT_EQ(ranges.FreeCount(), 100u);
    EXPECT_TRUE(ranges.Take(100, &d));
    EXPECT_EQ(d, 0u);
}

TEST_F(ObjectLifetimeTest, SubsetTexturesComeBackWhenTheGameLoadsItsImagesAgainAfterAModeChange) {
    LoadImage(Solid("red.bmp", 0xFFC00000u).c_str(), 1);
    LoadImage(Solid("green.bmp", 0xFF00C000u).c_str(), 2);
    Quad(1, 20, 20, 0xFFFFFFFFu);
    TextureObject(1, 1);
    objects::Mesh& mesh = MeshOf(1);
    // Two materials: the first triangle (upper left) shows image 1, the second image 2.
    mesh.subsets.resize(2);
    mesh.subsets[0].startIndex = 0;
    mesh.subsets[1].startIndex = 3;
    for (int i = 0; i < 2; ++i) {
        mesh.subsets[static_cast<std::size_t>(i)].primitiveCount = 1;
        mesh.subsets[static_cast<std::size_t>(i)].image = i + 1;
        mesh.subsets[static_cast<std::size_t>(i)].material = objects::DefaultMaterial();
    }
    mesh.useSubsets = 1;
    LookFromFront();
    std::vector<std::uint32_t> pixels = DrawFrame();
    EXPECT_EQ(PixelAt(pixels, -5, 5, 0), 0xC00000u);
    EXPECT_EQ(PixelAt(pixels, 5, -5, 0), 0x00C000u);
    // The reset empties the image bank; the game loads other pictures under the same numbers.
    ChangeDisplayMode(800, 600, 32);
    ChangeDisplayMode(640, 480, 32);
    LookFromFront();
    EXPECT_EQ(images::ImageExists(1), 0);
    LoadImage(Solid("blue.bmp", 0xFF0000C0u).c_str(), 1);
    LoadImage(Solid("yellow.bmp", 0xFFC0C000u).c_str(), 2);
    pixels = DrawFrame();
    EXPECT_EQ(PixelAt(pixels, -5, 5, 0), 0x0000C0u);
    EXPECT_EQ(PixelAt(pixels, 5, -5, 0), 0xC0C000u);
    // Deleting an image takes it off the subsets as well as the stages.
    DeleteImage(2);
    EXPECT_EQ(MeshOf(1).subsets[1].image, 0);
    EXPECT_EQ(MeshOf(1).subsets[0].image, 1);
}

TEST_F(ObjectLifetimeTest, PoolsHoldNoMoreThanTheirLiveMeshesWhileObjectsComeAndGoAroundASurvivor) {
    LookFromFront();
    auto make = [](std::int32_t n, int round) {
        // Sizes vary by round, so that places given back are taken by meshes of other sizes.
        MakeObjectSphere(n, 1, 8 + (n + round) % 7, 8 + (n + 2 * round) % 5);
        PositionObject(n, static_cast<float>(n % 10) * 2 - 9, static_cast<float>(n / 10) * 2 - 5, 0);
    };
    for (std::int32_t n = 1; n <= 50; ++n) make(n, 0);
    DrawFrame();
    objects::PoolFigures first = objects::PoolUsage();
    ASSERT_GT(first.vertexCapacity, 0u);
    for (int round = 1; round <= 60; ++round) {
        for (std::int32_t n = 2; n <= 50; ++n) DeleteObject(n);
        for (std::int32_t n = 2; n <= 50; ++n) make(n, round);
        PresentFrame();
    }
    objects::PoolFigures after = objects::PoolUsage();
    EXPECT_EQ(after.vertexPools, first.vertexPools);
    EXPECT_EQ(after.indexPools, first.indexPools);
    EXPECT_EQ(after.vertexCapacity, first.vertexCapacity);
    // What is not free is what the fifty live meshes hold.
    std::uint64_t liveVertices = 0, liveIndices = 0;
    for (std::int32_t n = 1; n <= 50; ++n) {
        liveVertices += MeshOf(n).vertexData.size() / MeshOf(n).vertexStride;
        liveIndices += MeshOf(n).indexData.size();
    }
    EXPECT_EQ(after.vertexCapacity - after.vertexFree, liveVertices);
    EXPECT_EQ(after.indexCapacity - after.indexFree, liveIndices);
    // Every sphere still draws from its own place.
    std::vector<std::uint32_t> pixels = DrawFrame();
    for (std::int32_t n : {1, 2, 25, 50}) {
        EXPECT_NE(PixelAt(pixels, GetObjectX(n), GetObjectY(n), GetObjectZ(n)), kBackdrop) << "sphere " << n;
    }
}

TEST_F(ObjectLifetimeTest, IndicesChangedInPlaceOrInCountReachTheDevice) {
    LookFromFront();
    Quad(1, 20, 20, 0xFFFFFFFFu);
    std::vector<std::uint32_t> pixels = DrawFrame();
    ASSERT_EQ(PixelAt(pixels, 5, -5, 0), 0xFFFFFFu);
    objects::Mesh& mesh = MeshOf(1);
    // The same count: the second triangle repeats the first.
    mesh.indexData = {0, 1, 2, 0, 1, 2};
    objects::MarkIndicesChanged(mesh);
    pixels = DrawFrame();
    EXPECT_EQ(PixelAt(pixels, -5, 5, 0), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(pixels, 5, -5, 0), kBackdrop);
    // Another count: one triangle, the lower right one.
    mesh.indexData = {1, 3, 2};
    mesh.indexCount = 3;
    mesh.drawPrimitiveCount = 1;
    pixels = DrawFrame();
    EXPECT_EQ(PixelAt(pixels, -5, 5, 0), kBackdrop);
    EXPECT_EQ(PixelAt(pixels, 5, -5, 0), 0xFFFFFFu);
}

TEST_F(ObjectLifetimeTest, DeletingTakesInstancesAndLeavesFollowersWhereTheyWere) {
    LookFromFront();
    MakeObjectCube(1, 2);
    MakeObjectCube(2, 2);
    PositionObject(2, 10, 0, 0);
    InstanceObject(3, 1);
    InstanceObject(4, 1);
    MakeObjectCube(5, 1);
    GlueObjectToLimb(5, 2, 0);
    PositionObject(5, 0, 3, 0);  // relative to its target
    MakeObjectCube(6, 1);
    GlueObjectToLimb(6, 2, 0);
    GlueObjectToLimb(6, 1, 0);  // glued again elsewhere: no longer 2's follower
    PresentFrame();
    DeleteObject(4);
    EXPECT_EQ(GetObjectExist(4), 0);
    DeleteObject(1);
    EXPECT_EQ(GetObjectExist(3), 0);
    EXPECT_EQ(GetObjectX(6), 0);  // its target went: it stays where it was held
    DeleteObject(2);
    EXPECT_EQ(GetObjectX(5), 10);
    EXPECT_EQ(GetObjectY(5), 3);
    // A number made again before the next frame is drawn once, in its new place in the order.
    MakeObjectCube(1, 2);
    DeleteObject(1);
    MakeObjectCube(1, 2);
    PresentFrame();
    const auto& order = objects::State().creationOrder;
    EXPECT_EQ(std::count(order.begin(), order.end(), 1), 1);
    EXPECT_EQ(std::count(order.begin(), order.end(), 0), 0);
    EXPECT_EQ(order.back(), 1);
}

TEST_F(ObjectLifetimeTest, AGamesLightZeroAndFogOutliveADisplayModeChange) {
    SetDirectionalLight(0, 0.5f, -0.5f, 0.25f);
    FogOn();
    ChangeDisplayMode(800, 600, 32);
    platform::gfx::Light light;
    ASSERT_EQ(objects::State().device->GetLight(0, &light), platform::gfx::kOk);
    EXPECT_EQ(light.type, platform::gfx::kLightDirectional);
    EXPECT_FLOAT_EQ(light.direction.x, 0.5f);
    EXPECT_FLOAT_EQ(light.direction.y, -0.5f);
    EXPECT_FLOAT_EQ(light.direction.z, 0.25f);
    std::uint32_t fog = 0;
    objects::State().device->GetRenderState(platform::gfx::kRsFogEnable, &fog);
    EXPECT_EQ(fog, 1u);
    // Whatever order modules hear of a reset in, the object module leaves the lights alone.
    objects::RefreshD3D(0);
    objects::RefreshD3D(1);
    ASSERT_EQ(objects::State().device->GetLight(0, &light), platform::gfx::kOk);
    EXPECT_FLOAT_EQ(light.direction.x, 0.5f);
    objects::State().device->GetRenderState(platform::gfx::kRsFogEnable, &fog);
    EXPECT_EQ(fog, 1u);
    FogOff();
}

TEST_F(ObjectLifetimeTest, ModelTexturesTakeTheHighestFreeNumberBelowZero) {
    std::string a = Solid("a.bmp", 0xFF102030u), b = Solid("b.bmp", 0xFF203040u), c = Solid("c.bmp", 0xFF304050u);
    EXPECT_EQ(images::LoadImageByName(a.c_str()), -1);
    EXPECT_EQ(images::LoadImageByName(b.c_str()), -2);
    images::DeleteImageRecord(-1);
    EXPECT_EQ(images::LoadImageByName(c.c_str()), -1);
    EXPECT_EQ(images::LoadImageByName(Solid("d.bmp", 0xFF405060u).c_str()), -3);
}

}  // namespace
