// The draw passes read back from the back buffer: ghost blends over a known backdrop, alpha
// tests, fog on ghosts, the far-to-near order of transparent objects and the water rule,
// screen-locked objects, point sizes, depth bias; and from the device's draw log: texture
// grouping and the batches of draws the device refuses whole.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <functional>

#include "object_fixture.h"
#include "camera/camera_module.h"
#include "objects/render_manager.h"
#include "platform/gfx/gfx_constants.h"
#include "platform/gfxutil/maths.h"
#include "quillon/image.h"
#include "quillon/light.h"

namespace {

using namespace quillon;
namespace gfx = platform::gfx;
namespace maths = platform::gfxutil;

// The three channels are unequal (48, 96, 144) and stay clear of 0 and 255, so a blend that loses
// or swaps a channel of the destination changes the result.
constexpr std::uint32_t kBackdrop = 0x306090u;

// Shift 16 gives red, 8 green, 0 blue and 24 alpha. The result is a signed int so that Near can
// subtract two channels and take the absolute value.
int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Whether two colours agree within the tolerance on each of red, green and blue.
::testing::AssertionResult Near(std::uint32_t shown, std::uint32_t expected, int tolerance) {
    // Shift 24 is left out: the top byte takes no part in the comparison, so an expected colour
    // may carry any alpha.
    for (int shift : {16, 8, 0}) {
        if (std::abs(Channel(shown, shift) - Channel(expected, shift)) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "shown 0x%06X, expected 0x%06X", shown & 0xFFFFFFu, expected & 0xFFFFFFu);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// Per channel, from 0..255 operands worked out as fractions.
template <typename Rule>
std::uint32_t Mix(std::uint32_t source, std::uint32_t destination, Rule rule) {
    std::uint32_t out = 0;
    // Alpha comes from the source alone. The destination's top byte is not read, which lets the
    // result of one Mix, whose top byte is 0, serve as the destination of the next.
    double alpha = Channel(source, 24) / 255.0;
    for (int shift : {16, 8, 0}) {
        double s = Channel(source, shift) / 255.0, d = Channel(destination, shift) / 255.0;
        // Additive rules can pass 1, so the value is limited to the range a colour channel can
        // hold before it is scaled back to 0..255.
        double v = std::clamp(rule(s, d, alpha), 0.0, 1.0);
        out |= static_cast<std::uint32_t>(std::lround(v * 255)) << shift;
    }
    return out;
}

// Ordinary alpha blending, nested by callers with the first layer drawn innermost. 0x80FF0000 over
// 0x306090 has alpha 128/255: red is 128 + 48 * 127/255 = 152, green 96 * 127/255 = 48 and blue
// 144 * 127/255 = 72, which gives 0x983048.
std::uint32_t Over(std::uint32_t source, std::uint32_t destination) {
    return Mix(source, destination, [](double s, double d, double a) { return s * a + d * (1 - a); });
}

// Fixture for the tests that read pixels or the draw log. It looks from the front at a known
// backdrop, and can start the engine again with a lower primitive limit; TearDown undoes the log
// and the adapter override, both of which hold pointers into the test.
class ObjectPassTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        Prepare();
    }
    void TearDown() override {
        // The log is a local vector of the test body and is gone by now, so its pointer must be
        // dropped before anything else here can draw.
        gfx::SetDrawLog(nullptr);
        ObjectTest::TearDown();
        // Cleared after the base teardown and while adapter_ still exists, so that the next test
        // starts on the real adapter.
        gfx::SetAdapterOverride(nullptr);
    }
    // Separate from SetUp because RestartWithDrawLimits has to set the camera and backdrop again
    // on the new engine.
    void Prepare() {
        LookFromFront();
        BackdropOn();
        ColorBackdrop(0xFF000000u | kBackdrop);
    }

    // Starts the engine again on an adapter whose caps are the real ones but for the draw
    // limits.
    void RestartWithDrawLimits(std::uint32_t maxPrimitives) {
        // The engine must be closed before the override is set and started afterwards, since the
        // device takes its caps at the start. Objects have to be built again by the caller. A
        // failed ASSERT in here leaves this function but not the test that called it.
        CloseEngineWindow();
        auto gfxInterface = gfx::Interface::Create();
        ASSERT_TRUE(gfxInterface);
        adapter_.currentMode = {640, 480, 60, gfx::kX8R8G8B8};
        adapter_.modes = {{640, 480, 60, gfx::kX8R8G8B8}};
        adapter_.description = "an adapter that draws few primitives at once";
        // The real caps are read first, through an interface made before the override is set, and
        // then the primitive limit alone is replaced. The other caps stay true to the adapter, so
        // frames from before and after the restart can be compared.
        gfxInterface->GetDeviceCaps(0, &adapter_.caps);
        adapter_.caps.maxPrimitiveCount = maxPrimitives;
        adapter_.replaceCaps = true;
        gfxInterface.reset();
        gfx::SetAdapterOverride(&adapter_);
        EngineStart();
        ASSERT_NE(record().window, 0u);
        // Confirms that the limit reached the device; without it, the expected batch sizes would
        // mean nothing.
        ASSERT_EQ(objects::State().device->GetDeviceCaps().maxPrimitiveCount, maxPrimitives);
        Prepare();
    }

    // Handed over by address, so it is a member and not a local: it has to outlive the restarted
    // engine, until TearDown clears the override.
    gfx::AdapterOverride adapter_;
};

// One plane is kept and its ghost mode switched in place, so each case also shows that nothing of
// the previous mode's blend remains. For mode 2 red is 192 * 192/255 + 48 = 193, for mode 5 it is
// 2 * 192 * 48/255 = 72.
TEST_F(ObjectPassTest, EveryGhostModeBlendsItsPairOverTheBackdrop) {
    const std::uint32_t source = 0x80C04020u;
    struct Case {
        int mode;
        double (*rule)(double s, double d, double a);
    };
    const Case cases[] = {
        {0, [](double s, double d, double) { return s + d * (1 - s); }},
        {1, [](double s, double d, double) { return d * s; }},
        {2, [](double s, double d, double) { return s * s + d; }},
        {3, [](double s, double d, double a) { return s * a + d * a; }},
        {4, [](double s, double d, double) { return s * s + d * d; }},
        {5, [](double s, double d, double) { return 2 * s * d; }},
        {9, [](double s, double d, double) { return s * s + d; }},  // out of range: mode 2
    };
    Plane(1, 10, source);
    for (const Case& c : cases) {
        GhostObjectOn(1, c.mode);
        std::uint32_t expected = Mix(source, kBackdrop, c.rule);
        EXPECT_TRUE(Near(At(DrawFrame(), 320, 240), expected, 1)) << "mode " << c.mode;
    }
    GhostObjectOff(1);
    // Tolerance 0: without a ghost mode the source colour is written as it is, although its alpha
    // is 0x80.
    EXPECT_TRUE(Near(At(DrawFrame(), 320, 240), source, 0)) << "ghost off";
    GhostObjectOn(1);
    // Called without a mode, GhostObjectOn picks mode 2.
    EXPECT_EQ(MeshOf(1).ghostMode, 2);
}

TEST_F(ObjectPassTest, AlphaTestsKeepWhatTheirTypePasses) {
    struct Case {
        int type;
        std::uint32_t alpha;
        bool kept;
    };
    // The two rows of type 4 stand on either side of its threshold. At alpha 207 red is 224 *
    // 207/255 + 48 * 48/255 = 191; at 206 the pixel is dropped and red stays at the backdrop's 48.
    const Case cases[] = {{1, 0, false}, {1, 1, true}, {4, 206, false}, {4, 207, true}, {6, 207, true}, {2, 0, false}};
    Plane(1, 10, 0);
    for (const Case& c : cases) {
        std::uint32_t colour = (c.alpha << 24) | 0xE0A040u;
        Recolour(1, colour);
        SetObjectTransparency(1, c.type);
        // A pixel that passes is still blended by its alpha, so the expected colour is a mix and
        // not the plane's own colour.
        std::uint32_t expected = c.kept ? Over(colour, kBackdrop) : kBackdrop;
        EXPECT_TRUE(Near(At(DrawFrame(), 320, 240), expected, 1)) << "type " << c.type << ", alpha " << c.alpha;
    }
}

TEST_F(ObjectPassTest, AFullyFoggedGhostAddsNothingWhileAnOpaqueObjectShowsTheFog) {
    FogOn();
    FogColor(200, 100, 50);
    FogDistance(1, 2);  // everything past two units is wholly fogged
    Plane(1, 10, 0xFFC0C0C0u, -8);
    Plane(2, 10, 0xFFC0C0C0u, 8);
    // Mode 2 adds the squared source to the backdrop, so full fog has to take the ghost to black.
    // Fading to the fog colour instead would add 200 * 200/255 = 157 to red.
    GhostObjectOn(2, 2);
    std::vector<std::uint32_t> pixels = DrawFrame();
    EXPECT_TRUE(Near(PixelAt(pixels, -8, 0, 0), 0xC86432u, 1)) << "the opaque object";
    EXPECT_TRUE(Near(PixelAt(pixels, 8, 0, 0), kBackdrop, 1)) << "the ghost";
    FogOff();
}

TEST_F(ObjectPassTest, TransparentObjectsBlendFarToNearWhateverTheirCreationOrder) {
    const std::uint32_t colours[] = {0x80FF0000u, 0x8000FF00u, 0x800000FFu};
    // Made nearest first.
    for (int i = 0; i < 3; ++i) {
        // The planes stand at z 0, 5 and 10 and grow with distance (10, 14, 18), so all three
        // cover the middle pixel.
        Plane(i + 1, 10 + 4.0f * static_cast<float>(i), colours[i], 0, 0, static_cast<float>(i) * 5);
        SetObjectTransparency(i + 1, 2);
    }
    // The farthest plane is innermost because it is drawn first. The right order gives about (134,
    // 76, 50), the reverse (38, 76, 146).
    std::uint32_t expected = Over(colours[0], Over(colours[1], Over(colours[2], kBackdrop)));
    std::uint32_t nearFirst = Over(colours[2], Over(colours[1], Over(colours[0], kBackdrop)));
    // Guards the test itself: the two orders must differ by more than the tolerance used below, or
    // a wrong order could pass.
    ASSERT_FALSE(Near(expected, nearFirst, 3));
    std::vector<std::uint32_t> pixels = DrawFrame();
    EXPECT_TRUE(Near(At(pixels, 320, 240), expected, 2));
    // Moved past each other, they are sorted again.
    PositionObject(1, 0, 0, 20);
    // Object 1 at z 20 is now the farthest, followed by object 3 at 10 and object 2 at 5.
    expected = Over(colours[1], Over(colours[2], Over(colours[0], kBackdrop)));
    EXPECT_TRUE(Near(At(DrawFrame(), 320, 240), expected, 2));
}

TEST_F(ObjectPassTest, WaterIsDrawnAfterWhatLiesBelowItAndBeforeTheRest) {
    // By distance alone the order would be water (z 10), dry (z 5), submerged (z 0). The water
    // rule asks for submerged, water, dry, so the two orders give different pixels. The water lies
    // at y 0; the submerged plane's top is -8 + 5 = -3 and the dry one's is 20.
    const std::uint32_t submergedColour = 0x80FF0000u, waterColour = 0x8000FF00u, dryColour = 0x800000FFu;
    // The water's level is its y; the submerged plane's top (y + half its height) lies below
    // it, the dry one's above. Depth writes are off, so the pixel shows the order alone.
    Plane(1, 40, waterColour, 0, 0, 10);
    SetObjectTransparency(1, 5);
    Plane(2, 10, submergedColour, 0, -8, 0);
    SetObjectTransparency(2, 2);
    Quad(3, 10, 40, dryColour, 0, 0, 5);
    SetObjectTransparency(3, 2);
    // The submerged plane is nearest yet drawn first. If it wrote depth, the other two would fail
    // the depth test behind it.
    for (int object = 1; object <= 3; ++object) SetObjectDepthWriteOff(object);
    std::vector<std::uint32_t> pixels = DrawFrame();
    std::uint32_t expected = Over(dryColour, Over(waterColour, Over(submergedColour, kBackdrop)));
    EXPECT_TRUE(Near(PixelAt(pixels, 0, -8, 0), expected, 2));
}

TEST_F(ObjectPassTest, AScreenLockedObjectStaysPutAndCoversNearerOnes) {
    Plane(1, 4, 0xFFFF8000u, 0, 0, 10);  // ten units in front of the eye, wherever it goes
    SetObjectScreenLock(1, 1);
    Plane(2, 6, 0xFF00FF00u, 0, 0, -25);  // five units from the camera: nearer than the locked one
    std::vector<std::uint32_t> before = DrawFrame();
    EXPECT_EQ(At(before, 320, 240), 0xFF8000u) << "the locked object covers the nearer one";
    // The camera both moves and turns, so an object placed in the world would shift on the screen.
    PositionCamera(3, 2, -40);
    RotateCamera(0, 10, 0);
    std::vector<std::uint32_t> after = DrawFrame();
    int same = 0, locked = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Takes the pixels that showed the locked object in the first frame and asks whether the
        // same ones show it in the second. The top byte is masked off because these are raw frame
        // pixels.
        if ((before[i] & 0xFFFFFF) != 0xFF8000u) continue;
        ++locked;
        same += (after[i] & 0xFFFFFF) == 0xFF8000u;
    }
    // Without a lower bound, an object that was not drawn at all would give 0 == 0 below and pass.
    EXPECT_GT(locked, 1000);
    EXPECT_EQ(same, locked);
}

TEST_F(ObjectPassTest, TopMostObjectsAreDrawnOverEverythingAfterADepthClear) {
    Plane(1, 4, 0xFFFF8000u, 0, 0, 10);
    SetObjectTopMost(1, 1);
    Plane(2, 8, 0xFF00FF00u, 0, 0, 0);  // nearer
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0xFF8000u);
    // With the same two planes and the flag taken off, depth decides again, so the first result
    // came from the flag and not from the drawing order.
    SetObjectTopMost(1, 0);
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0x00FF00u);
}

TEST_F(ObjectPassTest, CameraMasksAndExclusionLeaveObjectsOut) {
    Plane(1, 10, 0xFFFFFFFFu);
    // Bit n of the mask stands for camera n: 0xFFFFFFFE lacks bit 0, while the mask 1 used next
    // has nothing but bit 0.
    SetObjectCameraMask(1, 0xFFFFFFFEu);  // not camera 0
    EXPECT_EQ(At(DrawFrame(), 320, 240), kBackdrop);
    SetObjectCameraMask(1, 1);
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0xFFFFFFu);
    SetObjectExclude(1, 1);
    EXPECT_EQ(At(DrawFrame(), 320, 240), kBackdrop);
    SetObjectExclude(1, 0);
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0xFFFFFFu);
    // No object 99 exists in this test, so the call must report an error.
    SetObjectCameraMask(99, 1);
    EXPECT_EQ(Error(), 7008);
}

TEST_F(ObjectPassTest, APointOfSizeZeroIsHalfAUnitAtOneUnitAndShrinksWithDistance) {
    const float distances[] = {10, 20};
    for (float d : distances) {
        ColouredVertices(1, gfx::kPointList, {{0, 0, 0, 0xFFFFFFFFu}}, 1);
        // The camera stands at z -30, so z = d - 30 puts the point d units in front of it.
        PositionObject(1, 0, 0, d - 30);
        std::vector<std::uint32_t> pixels = DrawFrame();
        int width = 0;
        // The point sits in the middle of the view, so the white pixels on row 240 measure its
        // width.
        for (int x = 0; x < 640; ++x) width += At(pixels, x, 240) == 0xFFFFFFu;
        // The width falls in proportion to distance: 240 / (1.414 * 10) gives 17 pixels at 10
        // units, and 8 at 20.
        long expected = std::lround(480 * 0.5 / (std::sqrt(2.0) * d));
        EXPECT_NEAR(width, expected, 1) << "at " << d;
        DeleteObject(1);
    }
}

TEST_F(ObjectPassTest, ADepthBiasedCoplanarPlaneLosesTheDepthTestSolidOrWireframe) {
    Plane(1, 10, 0xFFFF0000u);
    Plane(2, 6, 0xFF00FF00u);  // drawn after the first, at the same depth, its edges inside it
    // The depth test lets equal depths pass, so the later plane shows. That is the state the bias
    // has to overturn.
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0x00FF00u) << "without a bias the later one wins";
    SetObjectDepthBias(2, 0, 0.0001f);
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0xFF0000u);
    SetObjectWireframe(2, 1);
    std::vector<std::uint32_t> pixels = DrawFrame();
    // Edges cover few pixels, so green is counted over the whole frame and not at one point.
    int green = 0;
    for (std::uint32_t p : pixels) green += (p & 0xFFFFFF) == 0x00FF00u;
    EXPECT_EQ(green, 0) << "no edge of the biased wireframe shows";
    // The counterpart of the zero above: the same wireframe without its bias must show, which
    // proves that the bias hid it and not a failure to draw lines.
    SetObjectDepthBiasOff(2);
    pixels = DrawFrame();
    green = 0;
    for (std::uint32_t p : pixels) green += (p & 0xFFFFFF) == 0x00FF00u;
    EXPECT_GT(green, 0) << "without the bias its edges show";
}

TEST_F(ObjectPassTest, ObjectsSharingATextureAreDrawnOneAfterTheOther) {
    LoadImage(WritePicture("a.bmp", 1, 1, {0xFFFF0000u}).c_str(), 1);
    LoadImage(WritePicture("b.bmp", 1, 1, {0xFF0000FFu}).c_str(), 2);
    // The images alternate, so drawing in creation order would change texture four times. Grouping
    // brings that down to one change.
    const int images[] = {1, 2, 1, 2, 1};
    for (int i = 0; i < 5; ++i) {
        MakeObjectCube(i + 1, 2);
        PositionObject(i + 1, static_cast<float>(i * 3 - 6), 0, 0);
        TextureObject(i + 1, images[i]);
    }
    std::vector<gfx::DrawLogEntry> log;
    gfx::SetDrawLog(&log);
    DrawFrame();
    gfx::SetDrawLog(nullptr);
    std::vector<const gfx::Texture*> order;
    for (const gfx::DrawLogEntry& entry : log) {
        // Counts indexed draws, which the cubes use; any other draw in the frame would disturb the
        // order.
        if (entry.indexed) order.push_back(entry.texture0);
    }
    ASSERT_EQ(order.size(), 5u);
    int changes = 0;
    for (std::size_t i = 1; i < order.size(); ++i) changes += order[i] != order[i - 1];
    // Which group comes first is left open, since grouping does not depend on it.
    EXPECT_EQ(changes, 1) << "two groups, each drawn together";
}

TEST_F(ObjectPassTest, ADrawTheDeviceRefusesWholeIsDrawnInBatchesWithTheSamePixels) {
    // 30000 triangles without indices: a grid of 150 x 100 cells, each two triangles in a
    // colour of its own.
    auto build = [&]() {
        std::vector<ColouredVertex> vertices;
        auto put = [&](float x, float y, std::uint32_t colour) { vertices.push_back({x, y, 0, colour}); };
        for (int row = 0; row < 100; ++row) {
            for (int column = 0; column < 150; ++column) {
                float x = -15 + column * 0.2f, y = 10 - row * 0.2f;
                // The product wraps at 32 bits and the shift by 8 leaves 24, so the top byte stays
                // 0xFF. Cell 0 is black and cell 1 is 0xFF9E3779; neighbours differ strongly, so a
                // lost or misplaced triangle shows.
                std::uint32_t colour = 0xFF000000u | static_cast<std::uint32_t>((row * 150 + column) * 2654435761u >> 8);
                // Clockwise on the screen: the faces the default culling keeps.
                put(x, y, colour), put(x + 0.2f, y, colour), put(x, y - 0.2f, colour);
                put(x + 0.2f, y, colour), put(x + 0.2f, y - 0.2f, colour), put(x, y - 0.2f, colour);
            }
        }
        ColouredVertices(1, gfx::kTriangleList, vertices, 30000);
    };
    build();
    std::vector<std::uint32_t> whole = DrawFrame();
    RestartWithDrawLimits(21845);
    // The restart began a new engine, so the same geometry is made again for the second frame.
    build();
    std::vector<gfx::DrawLogEntry> log;
    gfx::SetDrawLog(&log);
    std::vector<std::uint32_t> batched = DrawFrame();
    gfx::SetDrawLog(nullptr);
    std::vector<std::uint32_t> counts;
    for (const gfx::DrawLogEntry& entry : log) {
        if (entry.type == gfx::kTriangleList && !entry.indexed) counts.push_back(entry.primitiveCount);
    }
    // The first batch is filled to the limit and the second takes the rest: 30000 - 21845 = 8155.
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{21845, 8155}));
    EXPECT_TRUE(whole == batched) << "the batches draw the pixels of one draw";
}

TEST_F(ObjectPassTest, ASplitStripKeepsItsWindingAndLosesNoTriangle) {
    // A strip of 21850 triangles: a band of columns, each column two triangles.
    constexpr int kTriangles = 21850;
    auto build = [&]() {
        std::vector<ColouredVertex> vertices;
        for (int v = 0; v < kTriangles + 2; ++v) {
            // Vertices come in pairs that share an x, the even one at the bottom and the odd one
            // at the top. v / 2 runs from 0 to 10925, which takes x from -12 to 12.
            float x = -12 + static_cast<float>(v / 2) * (24.0f / (kTriangles / 2));
            vertices.push_back({x, v % 2 == 0 ? -5.0f : 5.0f, 0, 0xFFFFFFFFu});
        }
        ColouredVertices(1, gfx::kTriangleStrip, vertices, kTriangles);
    };
    build();
    std::vector<std::uint32_t> whole = DrawFrame();
    int covered = 0;
    for (std::uint32_t p : whole) covered += (p & 0xFFFFFF) == 0xFFFFFFu;
    // If the strip were culled, both frames would hold the bare backdrop and the comparison at the
    // end would pass for nothing.
    ASSERT_GT(covered, 10000) << "the strip faces the camera";
    RestartWithDrawLimits(21845);
    build();
    std::vector<gfx::DrawLogEntry> log;
    gfx::SetDrawLog(&log);
    std::vector<std::uint32_t> batched = DrawFrame();
    gfx::SetDrawLog(nullptr);
    std::vector<std::uint32_t> counts;
    for (const gfx::DrawLogEntry& entry : log) {
        if (entry.type == gfx::kTriangleStrip) counts.push_back(entry.primitiveCount);
    }
    // Triangles in a strip alternate in winding, so a later batch must begin at an even triangle.
    // The limit of 21845 is therefore cut to 21844, leaving 6; starting at triangle 21845 would
    // turn the second batch's faces away and culling would remove them.
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{21844, 6}));
    EXPECT_TRUE(whole == batched);
}

}  // namespace

namespace {

using namespace quillon;
namespace gfx = platform::gfx;

// Fixture for tests of what gets drawn and where. Unlike ObjectPassTest it does not turn the
// backdrop on, as most tests here count draw calls; the follower test, which reads the background,
// turns it on itself.
class ObjectCullTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        LookFromFront();
    }
};

TEST_F(ObjectCullTest, ObjectsOutsideTheViewAreLeftOutByTheirScaledSphere) {
    MakeObjectSphere(1, 2);
    PositionObject(1, 40, 0, 0);  // well to the right of the view
    PresentFrame();
    EXPECT_EQ(record().drawCallCount, 0u);
    // Scale is in percent: 2 units times 30 is 60 across, so a radius of 30 around x 40 reaches in
    // to x 10.
    ScaleObject(1, 3000, 3000, 3000);  // now sixty units across: it reaches into the view
    PresentFrame();
    EXPECT_EQ(record().drawCallCount, 1u);
}

// Geometry that leaves the rest pose's sphere keeps the object drawn: bounds follow limbs,
// offsets and vertices.
TEST_F(ObjectCullTest, BoundsFollowLimbOffsetsAndMovedVertices) {
    struct Case {
        const char* name;
        // A std::function and not a plain function pointer, because the lambdas capture the
        // fixture.
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a limb offset 40 units from a root out of view",
         [this] {
             MakeObjectCube(1, 2);
             ASSERT_TRUE(ImportMeshOf(1, 1));
             AddLimb(1, 1, 1);
             OffsetLimb(1, 1, 40, 0, 0);
             // The root leaves the view at x -40 while the limb, offset by 40, lands at x 0.
             // Bounds taken from the root alone would cull the object.
             PositionObject(1, -40, 0, 0);
         }},
        {"vertices moved 40 units after the object was made",
         [this] {
             Quad(1, 2, 2, 0xFFFFFFFFu, -40, 0, 0);
             objects::Mesh& mesh = MeshOf(1);
             for (std::size_t v = 0; v < 4; ++v) {
                 objects::Vec3 p = VertexPart(mesh, v, 0);
                 // Vertices lie 16 apart in vertexData with the position first, so this rewrites
                 // the position and leaves the rest of the vertex alone.
                 objects::WriteVec3(&mesh.vertexData[v * 16], {p.x + 40, p.y, p.z});
             }
             // The data was written directly, so the mesh has to be told that its vertices
             // changed.
             objects::MarkVerticesChanged(mesh);
         }},
    };
    for (const Case& c : cases) {
        c.make();
        PresentFrame();
        EXPECT_GE(record().drawCallCount, 1u) << c.name;
        // At -80 the limb and the moved vertices both come to x -40, outside the view. This shows
        // that the bounds moved and did not merely grow.
        PositionObject(1, -80, 0, 0);  // now all of it is out of view
        PresentFrame();
        EXPECT_EQ(record().drawCallCount, 0u) << c.name;
        DeleteObject(1);
    }
}

// A follower of an animated limb is drawn where the limb is drawn in the same frame, and a
// query between frames answers the same place.
TEST_F(ObjectCullTest, AFollowerIsDrawnWhereItsAnimatedTargetIsInTheSameFrame) {
    BackdropOn();
    ColorBackdrop(0xFF000080u);
    auto arm = std::make_unique<objects::Object>();
    arm->rootFrame = std::make_unique<objects::Frame>();
    arm->rootFrame->child = std::make_unique<objects::Frame>();
    // The track below carries the same name, which ties it to this frame. As the root's child the
    // frame is limb 1, the one the cube is glued to.
    arm->rootFrame->child->name = "arm";
    arm->animationSet = std::make_unique<objects::AnimationSet>();
    arm->animationSet->length = 10;
    auto track = std::make_unique<objects::Track>();
    track->name = "arm";
    // The third member is the change per frame: (12 - -8) / 10 = 2 units in x.
    track->positionKeys = {{0, {-8, 0, 0}, {2, 0, 0}}, {10, {12, 0, 0}, {0, 0, 0}}};
    arm->animationSet->tracks = std::move(track);
    LoadObject(WriteObjectFile("arm.qob", *arm).c_str(), 1);
    ASSERT_EQ(Error(), 0);
    MakeObjectCube(2, 1);
    SetObjectLight(2, 0);
    GlueObjectToLimb(2, 1, 1);
    PlayObject(1);
    for (int frame = 1; frame <= 4; ++frame) {
        std::vector<std::uint32_t> pixels = DrawFrame();
        // The nth drawn frame shows animation frame n, so x runs -6, -4, -2, 0. A follower one
        // frame late would be at x - 2, where the backdrop is expected; the cube is one unit wide
        // and cannot cover both places.
        float x = -8 + 2.0f * static_cast<float>(frame);
        EXPECT_EQ(PixelAt(pixels, x, 0, 0), 0xFFFFFFu) << "frame " << frame;
        EXPECT_EQ(PixelAt(pixels, x - 2, 0, 0), 0x000080u) << "frame " << frame;
        EXPECT_FLOAT_EQ(GetObjectX(2), x) << "frame " << frame;
    }
}

TEST_F(ObjectCullTest, FollowersOfADeletedGlueTargetStayWhereItHeldThem) {
    MakeObjectCube(1, 2);
    PositionObject(1, 5, 6, 7);
    MakeObjectCube(2, 1);
    GlueObjectToLimb(2, 1, 0);
    PresentFrame();
    // Read while the target still exists, as the reference for the place after its deletion.
    float x = GetObjectX(2), y = GetObjectY(2), z = GetObjectZ(2);
    DeleteObject(1);
    EXPECT_EQ(Object(2).glued, 0);
    EXPECT_FLOAT_EQ(GetObjectX(2), x);
    EXPECT_FLOAT_EQ(GetObjectY(2), y);
    EXPECT_FLOAT_EQ(GetObjectZ(2), z);
    MakeObjectCube(1, 2);  // a new object under the old number does not take the follower
    PositionObject(1, -5, 0, 0);
    PresentFrame();
    EXPECT_FLOAT_EQ(GetObjectX(2), x);
}

TEST_F(ObjectCullTest, SphereMappedCoordinatesFollowTheCameraSpaceNormal) {
    // Nine texels; a plane facing the camera looks up the middle one.
    std::vector<std::uint32_t> texels;
    // Red and blue both hold i * 28, at most 224, so no channel spills into the next and the
    // colour seen tells which texel was picked.
    for (std::uint32_t i = 0; i < 9; ++i) texels.push_back(0xFF000000u | (i * 0x1C0000u) | (i * 0x1Cu));
    LoadImage(WritePicture("nine.bmp", 3, 3, texels).c_str(), 1);
    MakeObjectPlane(1, 10, 10);
    SetObjectLight(1, 0);
    TextureObject(1, 1);
    // Filter 0 keeps neighbouring texels from being mixed, and the light is off, so a texel's
    // colour reaches the screen unchanged.
    SetObjectFilter(1, 0);
    MeshOf(1).textures[0].coordMode = 1;
    EXPECT_EQ(At(DrawFrame(), 320, 240), texels[4] & 0xFFFFFFu);
    // Turned about y, the normal leans sideways in camera space: another column, same row.
    RotateObject(1, 0, 180 + 40, 0);
    std::uint32_t turned = At(DrawFrame(), 320, 240);
    // Texels 3, 4 and 5 form the middle row. Either side is accepted, since the check is that the
    // column changes and the row does not.
    EXPECT_TRUE(turned == (texels[3] & 0xFFFFFFu) || turned == (texels[5] & 0xFFFFFFu)) << std::hex << turned;
}

}  // namespace
