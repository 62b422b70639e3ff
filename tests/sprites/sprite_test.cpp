// The sprite bank: placement, the draw order, the backdrop between frames, and drawing
// through the frame sync.
#include <cmath>

#include "images/image_fixture.h"
#include "images/image_module.h"
#include "quillon/image.h"
#include "quillon/sprite.h"
#include "sprites/sprite_module.h"
#include "support/window_capture.h"

namespace {

using namespace quillon;
namespace gfxutil = platform::gfxutil;

class SpriteTest : public ImageTest {
protected:
    // A flat-coloured image of w x h.
    void Flat(std::int32_t image, std::uint32_t colour, int w = 4, int h = 4) {
        std::vector<std::uint32_t> texels(static_cast<std::size_t>(w * h), colour);
        images::SetImageData(image, w, h, 32, reinterpret_cast<const std::uint8_t*>(texels.data()));
    }
    sprites::SpriteRecord& Sprite(std::int32_t number) { return *sprites::State().bank.Find(number); }
    void SetPriority(std::int32_t number, std::int32_t priority) {
        Sprite(number).priority = priority;
        sprites::State().highestPriority = std::max(sprites::State().highestPriority, priority);
    }
    // The frame sync's drawing of the sprites, onto a known background.
    void DrawOver(std::uint32_t background) {
        FillBackBuffer(background);
        sprites::DrawSprites();
    }
};

TEST_F(SpriteTest, PlacementWithHotSpotScaleSizeAndAngle) {
    Flat(1, 0xFFFFFFFFu, 64, 32);
    SetSprite(1, 100, 100, 1);
    auto corners = [&] {
        std::vector<std::pair<float, float>> out;
        for (const auto& v : Sprite(1).vertices) out.emplace_back(v.x, v.y);
        return out;
    };
    using Corners = std::vector<std::pair<float, float>>;
    EXPECT_EQ(corners(), (Corners{{99.5f, 99.5f}, {163.5f, 99.5f}, {99.5f, 131.5f}, {163.5f, 131.5f}}));
    sprites::SpriteRecord& s = Sprite(1);
    s.hotSpotX = s.hotSpotY = 10;
    s.xScale = s.yScale = 0.5f;
    sprites::PlaceVertices(s, 100, 100);
    EXPECT_EQ(corners(), (Corners{{94.5f, 94.5f}, {126.5f, 94.5f}, {94.5f, 110.5f}, {126.5f, 110.5f}}));
    s.sizeWidth = 20;
    s.sizeHeight = 8;  // an explicit size does not scale the hot spot
    sprites::PlaceVertices(s, 100, 100);
    EXPECT_EQ(corners(), (Corners{{89.5f, 89.5f}, {109.5f, 89.5f}, {89.5f, 97.5f}, {109.5f, 97.5f}}));
    // A quarter turn is clockwise about the hot spot: the top-left corner goes to the top-right.
    s.sizeWidth = s.sizeHeight = 0;
    s.xScale = s.yScale = 1;
    s.hotSpotX = s.hotSpotY = 0;
    s.angle = 90;
    sprites::PlaceVertices(s, 100, 100);
    EXPECT_NEAR(s.vertices[1].x, 100.5f, 1e-4);   // (63.5, -0.5) -> (0.5, 63.5)
    EXPECT_NEAR(s.vertices[1].y, 163.5f, 1e-4);
    EXPECT_NEAR(s.vertices[2].x, 68.5f, 1e-4);    // (-0.5, 31.5) -> (-31.5, -0.5)
    EXPECT_NEAR(s.vertices[2].y, 99.5f, 1e-4);
    // Half and three quarter turns: (x, y) -> (-x, -y) and (y, -x).
    s.angle = 180;
    sprites::PlaceVertices(s, 100, 100);
    EXPECT_NEAR(s.vertices[3].x, 36.5f, 1e-4);   // (63.5, 31.5) -> (-63.5, -31.5)
    EXPECT_NEAR(s.vertices[3].y, 68.5f, 1e-4);
    EXPECT_NEAR(s.vertices[0].x, 100.5f, 1e-4);  // (-0.5, -0.5) -> (0.5, 0.5)
    EXPECT_NEAR(s.vertices[0].y, 100.5f, 1e-4);
    s.angle = 270;
    sprites::PlaceVertices(s, 100, 100);
    EXPECT_NEAR(s.vertices[1].x, 99.5f, 1e-4);   // (63.5, -0.5) -> (-0.5, -63.5)
    EXPECT_NEAR(s.vertices[1].y, 36.5f, 1e-4);
    EXPECT_NEAR(s.vertices[2].x, 131.5f, 1e-4);  // (-0.5, 31.5) -> (31.5, 0.5)
    EXPECT_NEAR(s.vertices[2].y, 100.5f, 1e-4);
    // Not a whole degree: computed rather than looked up. The corner (63.5, 31.5) turned by
    // 30.5 degrees, worked out in double precision elsewhere.
    s.angle = 30.5f;
    sprites::PlaceVertices(s, 0, 0);
    EXPECT_NEAR(s.vertices[3].x, 38.725993f, 1e-3);
    EXPECT_NEAR(s.vertices[3].y, 59.370005f, 1e-3);
    // Mirroring and flipping swap the texture coordinates.
    s.mirrored = s.flipped = true;
    sprites::PlaceTextureCoordinates(s);
    EXPECT_EQ(s.vertices[0].u, 1.0f);
    EXPECT_EQ(s.vertices[1].u, 0.0f);
    EXPECT_EQ(s.vertices[0].v, 1.0f);
    EXPECT_EQ(s.vertices[3].v, 0.0f);
}

TEST_F(SpriteTest, DrawOrderFollowsPriorityThenCreation) {
    Flat(1, 0xFFFF0000u);
    Flat(2, 0xFF00FF00u);
    Flat(3, 0xFF0000FFu);
    SetSprite(1, 10, 10, 1);
    SetSprite(2, 10, 10, 2);  // made later: on top at equal priority
    DrawOver(0xFF000000u);
    EXPECT_EQ(Pixel(11, 11), 0x00FF00u);
    SetSprite(1, 10, 10, 1);
    DeleteSprite(1);
    SetSprite(1, 10, 10, 1);  // re-made: now last
    DrawOver(0xFF000000u);
    EXPECT_EQ(Pixel(11, 11), 0xFF0000u);
    SetPriority(2, 5);
    SetSprite(3, 10, 10, 3);
    SetPriority(3, 2);  // made last, drawn before the priority-5 sprite
    DrawOver(0xFF000000u);
    EXPECT_EQ(Pixel(11, 11), 0x00FF00u);
    SetPriority(2, -1);  // never drawn
    DrawOver(0xFF000000u);
    EXPECT_EQ(Pixel(11, 11), 0x0000FFu);
    EXPECT_TRUE(Sprite(2).visible);
}

TEST_F(SpriteTest, ManySpritesAreAllDrawnInTheFirstFrame) {
    Flat(1, 0xFFFFFFFFu, 2, 2);
    for (int i = 0; i < 150; ++i) SetSprite(i + 1, (i % 30) * 4, (i / 30) * 4, 1);
    DrawOver(0xFF000000u);
    int width = 0;
    auto pixels = BackBuffer(&width);
    int drawn = 0;
    for (int i = 0; i < 150; ++i) {
        drawn += (pixels[static_cast<std::size_t>((i / 30) * 4 * width + (i % 30) * 4)] & 0xFFFFFFu) == 0xFFFFFFu;
    }
    EXPECT_EQ(drawn, 150);
}

TEST_F(SpriteTest, TransparencyAndDeletedImages) {
    SetImageColorKey(0, 255, 0);
    LoadImage(Write("craft.bmp", Pattern(4, 4, [](int c, int) { return c == 0; }), gfxutil::FileKind::kBmp).c_str(), 1);
    SetSprite(1, 20, 20, 1);
    DrawOver(0xFF808080u);
    EXPECT_EQ(Pixel(20, 21), 0x808080u);  // keyed texels let the background through
    EXPECT_EQ(Pixel(21, 21), Pattern(4, 4).argb[5] & 0xFFFFFFu);
    SetSpriteMode(1, 2, 0);
    DrawOver(0xFF808080u);
    EXPECT_EQ(Pixel(20, 21), 0u);  // drawn without blending: keyed texels are black
    // A sprite whose image is gone draws an untextured quad of its tint.
    DeleteImage(1);
    DrawOver(0xFF808080u);
    EXPECT_EQ(Pixel(20, 21), 0xFFFFFFu);
    EXPECT_EQ(Pixel(23, 23), 0xFFFFFFu);
}

TEST_F(SpriteTest, CommandErrorsLeaveTheBankAlone) {
    Flat(1, 0xFFFFFFFFu);
    struct Case {
        void (*command)();
        std::int32_t code;
    } cases[] = {
        {[] { SetSprite(0, 0, 0, 1); }, 301},       {[] { SetSprite(22000001, 0, 0, 1); }, 301},
        {[] { SetSprite(1, 0, 0, 0); }, 501},       {[] { SetSprite(1, 0, 0, 7); }, 501},
        {[] { DeleteSprite(0); }, 301},             {[] { DeleteSprite(5); }, 302},
        {[] { SetSpriteMode(1, 3, 0); }, 303},      {[] { SetSpriteMode(1, -1, 0); }, 303},
        {[] { SetSpriteMode(1, 0, 2); }, 304},      {[] { SetSpriteMode(-3, 0, 0); }, 301},
    };
    for (const Case& c : cases) {
        ClearError();
        c.command();
        EXPECT_EQ(LastError(), c.code);
        EXPECT_TRUE(sprites::State().bank.Empty());
    }
    // A failed creation does not start the per-frame clearing either.
    EXPECT_EQ(sprites::State().backdropMode, 0);
}

TEST_F(SpriteTest, BackdropModes) {
    sprites::SpriteState& s = sprites::State();
    Flat(1, 0xFFFFFFFFu);
    FillBackBuffer(0xFF112233u);
    sprites::RestoreBackdrop();
    EXPECT_EQ(Pixel(0, 0), 0x112233u);  // no sprites yet: the screen is left alone
    SetSprite(1, 0, 0, 1);
    EXPECT_EQ(s.backdropMode, 2);
    sprites::RestoreBackdrop();
    EXPECT_EQ(Pixel(0, 0), 0x000080u);  // cleared to the backdrop colour
    DeleteSprite(1);
    EXPECT_EQ(s.backdropMode, 0);
    FillBackBuffer(0xFF112233u);
    sprites::RestoreBackdrop();
    EXPECT_EQ(Pixel(0, 0), 0x112233u);  // the last sprite gone: no more clearing
    SetSprite(1, 0, 0, 1);
    EXPECT_EQ(s.backdropMode, 0);  // and a new sprite does not bring it back

    // Mode 1 puts back what the screen showed before the sprites were drawn.
    SetSpriteMode(1, 1, 1);
    FillBackBuffer(0xFF445566u);
    sprites::SaveBackdrop();
    sprites::DrawSprites();
    EXPECT_EQ(Pixel(1, 1), 0xFFFFFFu);
    sprites::RestoreBackdrop();
    EXPECT_EQ(Pixel(1, 1), 0x445566u);
}

TEST_F(SpriteTest, SpriteModeBeforeTheFirstSpriteKeepsItsChoice) {
    SetSpriteMode(3, 0, 1);
    EXPECT_EQ(sprites::State().backdropMode, 0);
    Flat(1, 0xFFFFFFFFu);
    SetSprite(1, 0, 0, 1);
    EXPECT_EQ(sprites::State().backdropMode, 0);
    EXPECT_EQ(Sprite(3).image, -1);
}

TEST_F(SpriteTest, ImagesReloadedUnderASpriteAreTakenUp) {
    Flat(1, 0xFFFF0000u, 4, 4);
    SetSprite(1, 0, 0, 1);
    Flat(1, 0xFF0000FFu, 8, 2);  // re-made at another size
    EXPECT_EQ(Sprite(1).width, 8);
    EXPECT_EQ(Sprite(1).texture, images::GetImageTexture(1));
    SetSprite(1, 0, 0, 1);
    DrawOver(0xFF000000u);
    EXPECT_EQ(Pixel(7, 1), 0x0000FFu);
    EXPECT_EQ(Pixel(1, 3), 0u);
    // An animated sprite moves but keeps the image its frames come from.
    Flat(2, 0xFF00FF00u);
    Sprite(1).animated = 1;
    SetSprite(1, 5, 6, 2);
    EXPECT_EQ(Sprite(1).image, 1);
    EXPECT_EQ(Sprite(1).vertices[0].x, 4.5f);
}

TEST_F(SpriteTest, OnScreenFrameSyncDrawsSpritesOverThePastedBackground) {
    SetImageColorKey(0, 255, 0);
    Flat(1, 0xFF203040u, 640, 480);
    LoadImage(Write("craft.bmp", Pattern(8, 8, [](int c, int r) { return c < 2 && r < 2; }), gfxutil::FileKind::kBmp).c_str(), 2);
    SetFrameRateLimit(0);
    for (int frame = 0; frame < 3; ++frame) {
        PasteImage(1, 0, 0);
        SetSprite(2, 100, 50, 2);
        PresentFrame();
    }
    auto shown = quillon::testing::CaptureWindow(record().window, 640, 480);
    ASSERT_FALSE(shown.empty());
    auto at = [&](int x, int y) { return shown[static_cast<std::size_t>(y * 640 + x)] & 0xFFFFFFu; };
    EXPECT_EQ(at(5, 5), 0x203040u);
    EXPECT_EQ(at(100, 50), 0x203040u);  // keyed corner
    EXPECT_EQ(at(105, 55), Pattern(8, 8).argb[5 * 8 + 5] & 0xFFFFFFu);
}

}  // namespace
