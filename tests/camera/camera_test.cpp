// The camera commands, the frame's camera walk read back, cameras drawing into images, and the
// errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "camera/camera_module.h"
#include "core/core_fixture.h"
#include "display/display_state.h"
#include "images/image_module.h"
#include "quillon/camera.h"
#include "quillon/display.h"
#include "quillon/drawing.h"
#include "quillon/image.h"

namespace {

using namespace quillon;
namespace gfx = platform::gfx;

// Drives the camera commands and checks them in three places: the camera records, the matrices on
// the device, and the pixels of the back buffer or of images a camera draws into. The fixture
// brings the display to 640 x 480 before each of its tests, since the expected projections and
// pixel positions depend on that size. PresentFrame draws the cameras, so pixels are read only
// after it, except where a test steps through the camera walk itself. Making a camera makes it
// current, which is why tests select camera 0 again when they need it or are done.
class CameraTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        if (record().displayWidth != 640 || record().displayHeight != 480) ChangeDisplayMode(640, 480, 32);
    }
    camera::CameraRecord* Record(std::int32_t n) { return camera::GetCameraRecord(n); }
    std::int32_t Error() { return *record().errorHandler; }
    void ClearError() { *record().errorHandler = 0; }
    std::vector<std::uint32_t> Pixels(gfx::Surface* surface) {
        gfx::SurfaceDesc desc = surface->Desc();
        gfx::LockedRect locked;
        EXPECT_EQ(surface->Lock(&locked, nullptr, gfx::kLockReadOnly), gfx::kOk);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(desc.width) * desc.height);
        for (std::uint32_t y = 0; y < desc.height; ++y) {
            // Rows are copied one at a time because the surface's pitch may be larger than its
            // width in bytes. Four bytes per pixel are assumed.
            std::memcpy(&pixels[y * desc.width], static_cast<std::uint8_t*>(locked.bits) + y * static_cast<std::uint32_t>(locked.pitch),
                        desc.width * 4);
        }
        surface->Unlock();
        return pixels;
    }
    std::vector<std::uint32_t> ImagePixels(std::int32_t image) {
        gfx::Texture* texture = images::GetImageTexture(image);
        EXPECT_NE(texture, nullptr);
        if (texture == nullptr) return {};
        gfx::Surface* level = nullptr;
        texture->GetSurfaceLevel(0, &level);
        std::vector<std::uint32_t> pixels = Pixels(level);
        // The level came with a reference of its own, which is given back here; the texture itself
        // is not released.
        level->Release();
        return pixels;
    }
};

TEST_F(CameraTest, ANewCameraOnA640By480Display) {
    MakeCamera(1);
    camera::CameraRecord* r = Record(1);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->aspect, 1.3333f, 1e-4);
    std::uint32_t bits;
    // Comparing the bits pins the exact float, about 61.962 degrees. Half of that has a tangent of
    // about 0.6004, whose inverse is the 1.66553 expected in m[1][1]; divided by the aspect it
    // gives the 1.24914 in m[0][0].
    std::memcpy(&bits, &r->fieldOfView, 4);
    EXPECT_EQ(bits, 0x4277D93Au);
    EXPECT_EQ(r->nearRange, 1.0f);
    EXPECT_EQ(r->farRange, 3000.0f);
    EXPECT_NEAR(r->projection.m[0][0], 1.24914f, 1e-5);
    EXPECT_NEAR(r->projection.m[1][1], 1.66553f, 1e-5);
    EXPECT_EQ(r->backdropOn, 1);
    EXPECT_EQ(r->backdropColour, 0xFF008000u);
    EXPECT_EQ(record().currentCamera, 1u);  // the new camera becomes the current one
    DeleteCamera(1);
}

TEST_F(CameraTest, OrientationCommands) {
    // With no rotation the camera looks along +z, so a quarter turn about y must bring the look
    // vector to +x.
    RotateCamera(0, 90, 0);
    EXPECT_NEAR(GetCameraLookX(), 1.0f, 1e-6);
    EXPECT_NEAR(GetCameraLookZ(), 0.0f, 1e-6);
    // A turn in free flight, then an Euler command: the angles are those from before the turn.
    RotateCamera(0, 0, 0);
    TurnCameraLeft(10);
    EXPECT_NEAR(GetCameraLookX(), -std::sin(10 * 0.017453292f), 1e-5);  // left is towards -x
    // The turn moved the look vector without going through the angles, so setting one angle must
    // drop the turn and look along +z again.
    RotateCameraY(0);
    EXPECT_NEAR(GetCameraAngleY(), 0.0f, 1e-5);
    EXPECT_NEAR(GetCameraLookZ(), 1.0f, 1e-6);
    // Pointing straight up looks along +y: pitch -90 brought into range.
    PositionCamera(0, 0, 0);
    PointCamera(0, 10, 0);
    EXPECT_NEAR(GetCameraAngleX(), 270.0f, 1e-3);
    EXPECT_NEAR(GetCameraLookY(), 1.0f, 1e-5);
    // Moving along the look vector.
    RotateCamera(0, 0, 0);
    MoveCamera(5);
    EXPECT_NEAR(GetCameraZ(), 5.0f, 1e-6);
    MoveCameraRight(2);
    EXPECT_NEAR(GetCameraX(), 2.0f, 1e-6);
    // The device holds the current camera's view.
    gfx::Matrix view;
    display::GetDisplayDevice()->GetTransform(gfx::kTransformView, &view);
    // The view matrix moves the world opposite to the camera and keeps that shift in its last row,
    // so a camera at z = 5 gives -5.
    EXPECT_NEAR(view.m[3][2], -5.0f, 1e-6);
    PositionCamera(0, 0, 0);
}

TEST_F(CameraTest, TheAutomaticCameraLooksAtANewObject) {
    camera::PlaceAutomaticCamera(0, 0, 0, 10);
    EXPECT_FLOAT_EQ(GetCameraX(), 0.0f);
    // For size 10 the camera stands half the size up and three times the size back.
    EXPECT_FLOAT_EQ(GetCameraY(), 5.0f);
    EXPECT_FLOAT_EQ(GetCameraZ(), -30.0f);
    // Looking at the origin: along (0, -5, 30) normalised.
    EXPECT_NEAR(GetCameraLookY(), -5 / std::sqrt(925.0), 1e-5);
    camera::PlaceAutomaticCamera(0, 0, 0, 0.5f);
    // Three times 0.5 would put the camera at -1.5, but a small object is still viewed from 2
    // units away.
    EXPECT_FLOAT_EQ(GetCameraZ(), -2.0f);
    AutoCamOff();
    camera::PlaceAutomaticCamera(0, 0, 0, 100);
    // With the automatic camera off, even a size of 100 leaves the camera where it was. It is
    // switched on again below so that the setting does not stay changed.
    EXPECT_FLOAT_EQ(GetCameraZ(), -2.0f);
    AutoCamOn();
}

TEST_F(CameraTest, ViewsAndTheirRefusals) {
    SetCameraView(10, 20, 110, 220);
    // The view is given as left, top, right and bottom, while the viewport keeps a size: 110 - 10
    // is 100 and 220 - 20 is 200. This is a copy, so the later check reads the record again.
    gfx::Viewport v = Record(0)->viewport;
    EXPECT_EQ(v.x, 10u);
    EXPECT_EQ(v.y, 20u);
    EXPECT_EQ(v.width, 100u);
    EXPECT_EQ(v.height, 200u);
    SetCameraView(50, 50, 40, 60);  // turned round: nothing changes
    EXPECT_EQ(Record(0)->viewport.width, 100u);
    SetCameraView(0, 0, 640, 480);
}

TEST_F(CameraTest, FollowingByHalvesOrAtOnce) {
    PositionCamera(0, 0, 0);
    RotateCamera(0, 0, 0);
    // The ideal place for a target at (0, 0, 100), angle 0, distance 10, height 4: (0, 4, 90).
    SetCameraToFollow(0, 0, 100, 0, 10, 4, 1);
    EXPECT_NEAR(GetCameraZ(), 90.0f, 1e-4);
    EXPECT_NEAR(GetCameraY(), 4.0f, 1e-5);
    PositionCamera(0, 0, 0);
    SetCameraToFollow(0, 0, 100, 0, 10, 4, 2);
    // A smoothing value of 2 covers half of what remains: 0 to 45, then 45 plus half of the other
    // 45, which is 67.5.
    EXPECT_NEAR(GetCameraZ(), 45.0f, 1e-4);
    SetCameraToFollow(0, 0, 100, 0, 10, 4, 2);
    EXPECT_NEAR(GetCameraZ(), 67.5f, 1e-4);
    PositionCamera(0, 0, 0);
    SetCameraToFollow(0, 0, 100, 0, 10, 4, 0.25f);  // below 1: taken as 1, never past the ideal
    // Dividing by 0.25 would move four times the distance, to 360, far beyond the target.
    EXPECT_NEAR(GetCameraZ(), 90.0f, 1e-4);
    PositionCamera(0, 0, 0);
}

TEST_F(CameraTest, Errors) {
    // The calls take no captures, so each lambda converts to a plain function pointer. The text
    // names the failing case in the output.
    struct Case {
        const char* what;
        void (*call)();
        std::int32_t code;
    } cases[] = {
        {"a camera above the range", [] { PositionCamera(22000001, 0, 0, 0); }, 7201},
        {"making one twice", [] { MakeCamera(3); MakeCamera(3); }, 7202},
        {"a missing camera", [] { RotateCameraX(4, 10.0f); }, 7203},
        {"making camera 0", [] { MakeCamera(0); }, 7205},
        {"deleting camera 0", [] { DeleteCamera(0); }, 7205},
        {"an image number of 0", [] { SetCameraToImage(0, 0, 64, 64); }, 501},
        {"an image of no width", [] { SetCameraToImage(0, 7, 0, 64); }, 500},
    };
    for (const Case& c : cases) {
        // The error value is cleared for each case, so a code left by the case before cannot pass
        // for this one.
        ClearError();
        c.call();
        EXPECT_EQ(Error(), c.code) << c.what;
    }
    EXPECT_EQ(images::ImageExists(7), 0);  // the failed image changed nothing
    // The case that makes camera 3 twice succeeds the first time, so the camera is still there and
    // is removed here.
    DeleteCamera(3);
    SetCurrentCamera(0);
}

TEST_F(CameraTest, ACameraDrawsItsViewOnly) {
    MakeCamera(1);
    SetCameraView(1, 0, 0, 160, 120);
    SetCurrentCamera(0);
    PresentFrame();
    auto* back = static_cast<gfx::Surface*>(record().backBuffer);
    // Green is a new camera's default backdrop colour. All 160 x 120 pixels of the view must have
    // it and none beyond, which also means that camera 0 may not paint green over the rest.
    std::vector<std::uint32_t> pixels = Pixels(back);
    int width = static_cast<int>(back->Desc().width);
    int green = 0, outside = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < width; ++x) {
            bool inside = x < 160 && y < 120;
            bool isGreen = pixels[static_cast<std::size_t>(y * width + x)] == 0xFF008000u;
            green += inside && isGreen;
            outside += !inside && isGreen;
        }
    }
    EXPECT_EQ(green, 160 * 120);
    EXPECT_EQ(outside, 0);
    DeleteCamera(1);
}

TEST_F(CameraTest, ScreenCamerasFollowADisplayModeChange) {
    MakeCamera(1);
    SetCameraView(1, 10, 20, 110, 120);
    ChangeDisplayMode(800, 450, 32);
    camera::CameraRecord* zero = Record(0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->viewport.width, 800u);
    EXPECT_EQ(zero->viewport.height, 450u);
    EXPECT_NEAR(zero->aspect, 800.0f / 450.0f, 1e-6);
    // The vertical scale follows the field of view and the horizontal one is that divided by the
    // aspect, so their ratio must match the new 450 to 800.
    EXPECT_NEAR(zero->projection.m[0][0], zero->projection.m[1][1] * 450.0f / 800.0f, 1e-5);
    EXPECT_EQ(Record(1)->viewport.x, 10u);  // a view of its own stays where the game put it
    EXPECT_EQ(Record(1)->viewport.width, 100u);
    EXPECT_EQ(Record(1)->fullViewport.width, 800u);
    // The backdrop now reaches the whole display.
    SetCurrentCamera(0);
    DeleteCamera(1);
    BackdropOn(0);
    PresentFrame();
    auto* back = static_cast<gfx::Surface*>(record().backBuffer);
    std::vector<std::uint32_t> pixels = Pixels(back);
    // The point (790, 440) lies beyond the old width of 640, so it has the backdrop's colour only
    // if the view grew. Alpha is forced on both sides and so does not count.
    EXPECT_EQ(pixels[static_cast<std::size_t>(440 * back->Desc().width + 790)] | 0xFF000000u, Record(0)->backdropColour | 0xFF000000u);
    ChangeDisplayMode(640, 480, 32);
}

TEST_F(CameraTest, CamerasDrawIntoImages) {
    MakeCamera(1);
    ColorBackdrop(1, 0xFF3060A0u);
    for (std::int32_t type : {0, 2}) {
        std::int32_t image = 5 + type;
        // Types 0 and 2 get images 5 and 7, so neither pass can read the other's picture.
        SetCameraToImage(1, image, 64, 32, type);
        ASSERT_EQ(Error(), 0);
        PresentFrame();
        std::vector<std::uint32_t> texels = ImagePixels(image);
        ASSERT_EQ(texels.size(), 64u * 32u);
        EXPECT_EQ(texels[0] | 0xFF000000u, 0xFF3060A0u) << "type " << type;
        EXPECT_EQ(texels[64 * 32 - 1] | 0xFF000000u, 0xFF3060A0u) << "type " << type;
        // Pasted, the image shows the camera's picture.
        PasteImage(image, 300, 300, 0);
        auto* back = static_cast<gfx::Surface*>(record().backBuffer);
        std::vector<std::uint32_t> shown = Pixels(back);
        // The 64 x 32 picture pasted at (300, 300) reaches (363, 331), so (330, 310) is well
        // inside it.
        EXPECT_EQ(shown[static_cast<std::size_t>(310 * back->Desc().width + 330)] | 0xFF000000u, 0xFF3060A0u) << "type " << type;
        // A fresh camera starts the next pass without the image target this one set.
        DeleteCamera(1);
        MakeCamera(1);
        ColorBackdrop(1, 0xFF3060A0u);
    }
    // Type 1: the lockable image holds the frame before, with opaque black keyed out.
    SetCameraToImage(1, 9, 16, 16, 1);
    PresentFrame();
    // The image lags by one frame, so a second frame is needed before it holds the colour set
    // above. The change to black further down needs two for the same reason.
    PresentFrame();
    std::vector<std::uint32_t> copy = ImagePixels(9);
    ASSERT_EQ(copy.size(), 256u);
    EXPECT_EQ(copy[0], 0xFF3060A0u);
    PasteImage(9, 300, 300, 0);
    auto* back = static_cast<gfx::Surface*>(record().backBuffer);
    EXPECT_EQ(Pixels(back)[static_cast<std::size_t>(305 * back->Desc().width + 305)] | 0xFF000000u, 0xFF3060A0u);
    ColorBackdrop(1, 0xFF000000u);
    PresentFrame();
    PresentFrame();
    // Alpha counts here: opaque black must come out as fully clear, where the blue above kept its
    // alpha of 0xFF.
    EXPECT_EQ(ImagePixels(9)[0], 0x00000000u);
    DeleteCamera(1);
    SetCurrentCamera(0);
}

TEST(CameraWithoutClipPlanes, SetCameraClipLeavesClippingOff) {
    gfx::AdapterOverride adapter;
    adapter.currentMode = {640, 480, 60, gfx::kX8R8G8B8};
    adapter.modes = {{640, 480, 60, gfx::kX8R8G8B8}};
    adapter.description = "an adapter without clip planes";
    auto gfxInterface = gfx::Interface::Create();
    ASSERT_TRUE(gfxInterface);
    // The real capabilities are read before the override is in place, so that only the number of
    // clip planes differs.
    gfxInterface->GetDeviceCaps(0, &adapter.caps);
    adapter.caps.maxUserClipPlanes = 0;
    adapter.replaceCaps = true;
    // The override has to be set before the engine starts. It is passed by address, so it is also
    // taken away at the end, before the local goes out of scope.
    gfx::SetAdapterOverride(&adapter);
    EngineStart();
    SetCameraClip(1, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(camera::GetCameraRecord(0)->clipMode, 0);
    // The handle is fetched while the core record can still be read, and the window is destroyed
    // only after the engine has shut down.
    platform::WindowHandle window = GetCoreRecord()->window;
    ShutdownEngine();
    platform::DestroyWindow(window);
    gfx::SetAdapterOverride(nullptr);
}

}  // namespace

namespace {

// The field order must match the vertex format DrawQuad sets, a position and then a diffuse
// colour, because the struct's size is passed as the stride.
struct ColourVertex {
    float x, y, z;
    std::uint32_t colour;
};

class CameraDrawingTest : public CameraTest {
protected:
    // Draws a quad between heights y0 and y1 at depth z through the device, as an object pass
    // does for the camera being drawn: culling reversed for a mirror camera.
    void DrawQuad(std::int32_t camera, float y0, float y1, float z) {
        gfx::Device* d = display::GetDisplayDevice();
        // Without lighting the red of the vertices reaches the screen unchanged, which RedRows
        // relies on.
        d->SetRenderState(gfx::kRsLighting, 0);
        bool mirror = camera::GetCameraRecord(camera)->reverseCulling;
        d->SetRenderState(gfx::kRsCullMode, mirror ? gfx::kCullClockwise : gfx::kCullCounterClockwise);
        d->SetFVF(gfx::kFvfXyz | gfx::kFvfDiffuse);
        d->SetTransform(gfx::kTransformWorld, gfx::Matrix{});
        // Clockwise as seen from in front (from -z): the front face.
        ColourVertex quad[4] = {{-3, y1, z, 0xFFFF0000}, {3, y1, z, 0xFFFF0000}, {-3, y0, z, 0xFFFF0000}, {3, y0, z, 0xFFFF0000}};
        // Four vertices in a strip make two triangles. A failed assertion returns from this helper
        // only, and the calling test goes on.
        ASSERT_EQ(d->DrawPrimitiveUP(gfx::kTriangleStrip, 2, quad, sizeof(ColourVertex)), gfx::kOk);
        d->SetRenderState(gfx::kRsCullMode, gfx::kCullCounterClockwise);
    }
    // Rows of the back buffer's column x that are red.
    std::vector<int> RedRows(int x) {
        auto* back = static_cast<gfx::Surface*>(record().backBuffer);
        std::vector<std::uint32_t> pixels = Pixels(back);
        int width = static_cast<int>(back->Desc().width), height = static_cast<int>(back->Desc().height);
        std::vector<int> rows;
        for (int y = 0; y < height; ++y) {
            if ((pixels[static_cast<std::size_t>(y * width + x)] & 0xFFFFFF) == 0xFF0000) rows.push_back(y);
        }
        return rows;
    }
};

TEST_F(CameraDrawingTest, AMirrorCameraShowsTheSceneReflectedWithItsFrontFaces) {
    MakeCamera(1);
    PositionCamera(1, 0, 0, -10);
    for (std::int32_t mode : {1, 2}) {
        SetCameraClip(1, mode, 0, 0, 0, 0, 1, 0);  // the plane y = 0
        camera::BeginCameraWalk(0);
        // The first step must return 0 with camera 1 chosen, so that the quad is drawn under that
        // camera's view and clip settings. The second, expected to return 1, comes before the back
        // buffer is read.
        ASSERT_EQ(camera::NextCamera(1), 0);
        ASSERT_EQ(camera::CameraIndex(), 1);
        DrawQuad(1, 2, 6, 0);  // above the plane
        EXPECT_EQ(camera::NextCamera(1), 1);
        std::vector<int> rows = RedRows(320);
        ASSERT_FALSE(rows.empty()) << "mode " << mode;
        if (mode == 1) {
            // Seen from 10 units away, heights 2 to 6 fall on about rows 160 up to 0, with the
            // horizon at row 240. Reflected, they fall on about 320 to 480.
            EXPECT_LT(rows.back(), 240) << "above the horizon";
        } else {
            EXPECT_GT(rows.front(), 240) << "reflected below the horizon";
        }
    }
    DeleteCamera(1);
    SetCurrentCamera(0);
}

TEST_F(CameraDrawingTest, CamerasAndTheirImagesOutliveADisplayModeChange) {
    MakeCamera(1);
    PositionCamera(1, 1, 2, 3);
    ColorBackdrop(1, 0xFF102030u);
    SetCameraToImage(1, 12, 32, 32, 2);
    // Asking for the size already in use still goes through a mode change, which cameras and their
    // images must survive.
    ChangeDisplayMode(640, 480, 32);
    ASSERT_NE(camera::GetCameraRecord(1), nullptr);
    EXPECT_EQ(GetCameraY(1), 2.0f);
    PresentFrame();
    std::vector<std::uint32_t> texels = ImagePixels(12);
    ASSERT_FALSE(texels.empty());
    EXPECT_EQ(texels[5] | 0xFF000000u, 0xFF102030u);
    DeleteCamera(1);
    SetCurrentCamera(0);
}

TEST_F(CameraDrawingTest, AnImageDeletedUnderATypeOneCameraLeavesTheCameraDrawingIntoItsOwnCopy) {
    MakeCamera(1);
    ColorBackdrop(1, 0xFF3060A0u);
    SetCameraToImage(1, 16, 16, 16, 1);
    PresentFrame();
    gfx::Texture* copy = camera::GetCameraRecord(1)->copyTexture;
    ASSERT_NE(copy, nullptr);
    DeleteImage(16);
    EXPECT_EQ(images::ImageExists(16), 0);
    // The camera still holds the texture it copies each frame into (a freed one would be
    // written here; the sanitizer build reports it).
    PresentFrame();
    PresentFrame();
    // The pointer must be the very same one, which shows that the camera kept its texture and did
    // not make another.
    ASSERT_EQ(camera::GetCameraRecord(1)->copyTexture, copy);
    gfx::LockedRect locked;
    // The texture is locked directly because image 16 no longer exists for ImagePixels to find.
    ASSERT_EQ(copy->LockRect(0, &locked, nullptr, gfx::kLockReadOnly), gfx::kOk);
    std::uint32_t first;
    std::memcpy(&first, locked.bits, 4);
    copy->UnlockRect(0);
    EXPECT_EQ(first, 0xFF3060A0u);
    DeleteCamera(1);
    SetCurrentCamera(0);
}

TEST_F(CameraDrawingTest, ATypeOneImageHasEveryLevelOfTheFrame) {
    MakeCamera(1);
    ColorBackdrop(1, 0xFF40C020u);
    SetCameraToImage(1, 14, 32, 32, 1);
    PresentFrame();
    gfx::Texture* rendered = camera::GetCameraRecord(1)->renderTexture;
    ASSERT_NE(rendered, nullptr);
    ASSERT_GT(rendered->LevelCount(), 3u);
    gfx::Surface* level = nullptr;
    // Sides halve at each level, 32, 16, 8, 4. The backdrop colour there shows that the smaller
    // levels are filled from the frame too.
    rendered->GetSurfaceLevel(3, &level);  // 4 x 4
    std::vector<std::uint32_t> small = Pixels(level);
    level->Release();
    EXPECT_EQ(small[0] | 0xFF000000u, 0xFF40C020u);
    // The depth-stencil format the images use: the colour codes of the list are refused.
    gfx::Interface* d3d = display::GetDisplayInterface();
    EXPECT_TRUE(gfx::Failed(d3d->CheckDeviceFormat(0, gfx::kX8R8G8B8, gfx::kUsageDepthStencil, gfx::kResourceSurface, gfx::kA8R8G8B8)));
    EXPECT_EQ(camera::State().depthStencil->Desc().format, static_cast<std::uint32_t>(gfx::kD24S8));
    // A larger image in one side only makes the shared surface cover both.
    MakeCamera(2);
    SetCameraToImage(2, 15, 16, 64, 0);
    // Each side is the larger of the two images' sides: 32 against 16, and 32 against 64.
    EXPECT_EQ(camera::State().depthWidth, 32u);
    EXPECT_EQ(camera::State().depthHeight, 64u);
    DeleteCamera(2);
    DeleteCamera(1);
    SetCurrentCamera(0);
}

}  // namespace
