// Sprite commands read back from the drawing surface: scale, rotation, mirror and flip,
// alpha, animated strips on a driven clock, collisions, and the errors the commands raise.
#include "images/image_fixture.h"
#include "images/image_module.h"
#include "platform/window/window.h"
#include "quillon/drawing.h"
#include "quillon/image.h"
#include "quillon/sprite.h"
#include "sprites/sprite_module.h"

namespace {

using namespace quillon;
namespace gfxutil = platform::gfxutil;

std::uint32_t now = 0;
std::uint32_t DrivenClock() { return now; }

class SpriteCommandsTest : public ImageTest {
protected:
    void TearDown() override {
        platform::SetMillisecondClockSource(nullptr);
        ImageTest::TearDown();
    }
    void Flat(std::int32_t image, std::uint32_t colour, int w, int h) {
        std::vector<std::uint32_t> texels(static_cast<std::size_t>(w * h), colour);
        images::SetImageData(image, w, h, 32, reinterpret_cast<const std::uint8_t*>(texels.data()));
    }
    void Draw() {
        FillBackBuffer(0xFF000000u);
        sprites::DrawSprites();
    }
    // The bounding box and count of the pixels that are not black.
    struct Lit {
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
    };
    Lit LitPixels() {
        int width = 0;
        auto pixels = BackBuffer(&width);
        Lit lit;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            if ((pixels[i] & 0xFFFFFFu) == 0) continue;
            int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
            lit.left = std::min(lit.left, x);
            lit.top = std::min(lit.top, y);
            lit.right = std::max(lit.right, x + 1);
            lit.bottom = std::max(lit.bottom, y + 1);
            ++lit.count;
        }
        return lit;
    }
    // A 4 x 2 strip of 8 x 8 cells, each of its own colour.
    static std::uint32_t CellColour(int column, int row) { return 0xFF000000u | static_cast<std::uint32_t>((column + 1) * 50 << 16 | (row + 1) * 100 << 8 | 40); }
    std::string Strip() {
        gfxutil::Picture p{32, 16, 20, {}};
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) p.argb.push_back(CellColour(x / 8, y / 8));
        }
        return Write("strip.bmp", p, gfxutil::FileKind::kBmp);
    }
};

TEST_F(SpriteCommandsTest, ScaleRotationMirrorFlipAndAlpha) {
    Flat(1, 0xFFFFFFFFu, 64, 32);
    SetSprite(1, 100, 100, 1);
    SetSpriteOffset(1, 10, 10);
    SetSpriteScale(1, 50.0f);
    Draw();
    Lit lit = LitPixels();
    EXPECT_EQ(lit.left, 95);
    EXPECT_EQ(lit.top, 95);
    EXPECT_EQ(lit.right, 95 + 32);
    EXPECT_EQ(lit.bottom, 95 + 16);
    EXPECT_EQ(lit.count, 32 * 16);
    EXPECT_EQ(GetSpriteWidth(1), 32);
    EXPECT_EQ(GetSpriteScaleX(1), 50);

    // A quarter turn is clockwise about the hot spot: the sprite now hangs down and to the left
    // (the half-pixel offset of its corners turns with it, one column to the right).
    SetSpriteScale(1, 100);
    SetSpriteOffset(1, 0, 0);
    SetSpriteAngle(1, 90.0f);
    Draw();
    lit = LitPixels();
    EXPECT_EQ(lit.left, 100 - 31);
    EXPECT_EQ(lit.right, 101);
    EXPECT_EQ(lit.count, 32 * 64);
    EXPECT_EQ(lit.top, 100);
    EXPECT_EQ(lit.bottom, 164);

    // Mirror and flip exchange the texture coordinates.
    SetSpriteAngle(1, 0);
    MirrorSprite(1);
    sprites::SpriteRecord& s = *sprites::State().bank.Find(1);
    EXPECT_EQ(s.vertices[0].u, 1.0f);
    EXPECT_EQ(s.vertices[1].u, 0.0f);
    FlipSprite(1);
    EXPECT_EQ(s.vertices[0].v, 1.0f);
    EXPECT_EQ(s.vertices[2].v, 0.0f);
    EXPECT_EQ(GetSpriteMirrored(1), 1);
    EXPECT_EQ(GetSpriteFlipped(1), 1);

    // Alpha 128 blends at half.
    SetSpriteAlpha(1, 128);
    SetSpriteDiffuse(1, 255, 255, 0);
    Draw();
    EXPECT_NEAR(static_cast<int>((Pixel(110, 110) >> 16) & 0xFF), 128, 1);
    EXPECT_EQ(Pixel(110, 110) & 0xFF, 0u);  // the tint took the blue away
}

TEST_F(SpriteCommandsTest, MovingAlongTheAngleAndPasting) {
    Flat(1, 0xFFFFFFFFu, 4, 4);
    SetSprite(1, 50, 50, 1);
    MoveSprite(1, 10);
    EXPECT_EQ(GetSpriteX(1), 50);
    EXPECT_EQ(GetSpriteY(1), 40);
    SetSpriteAngle(1, 90);
    MoveSprite(1, 10);
    EXPECT_EQ(GetSpriteX(1), 60);
    EXPECT_EQ(GetSpriteY(1), 40);

    SetSpriteAngle(1, 0);
    HideSprite(1);
    FillBackBuffer(0xFF000000u);
    PasteSprite(1, 200, 200);  // drawn now, hidden or not, and the sprite stays where it was
    EXPECT_NE(Pixel(201, 201), 0u);
    EXPECT_EQ(Pixel(204, 201), 0u);
    EXPECT_EQ(GetSpriteX(1), 60);
    EXPECT_EQ(GetSpriteVisible(1), 0);
    ShowAllSprites();
    EXPECT_EQ(GetSpriteVisible(1), 1);
}

TEST_F(SpriteCommandsTest, AnimatedStripFramesAndPlaying) {
    CreateAnimatedSprite(1, Strip().c_str(), 4, 2, 5);
    ASSERT_EQ(LastError(), 0);
    EXPECT_EQ(GetSpriteWidth(1), 8);
    SetSprite(1, 20, 20, 5);
    SetSpriteFrame(1, 6);  // 0-based 5: column 1 of row 1
    Draw();
    EXPECT_EQ(Pixel(23, 23), CellColour(1, 1) & 0xFFFFFFu);
    EXPECT_EQ(LitPixels().count, 64);
    SetSpriteFrame(1, 9);  // beyond the strip: ignored
    EXPECT_EQ(GetSpriteFrame(1), 6);

    // Playing 1 to 4 with a delay of 100 ms, the clock stepped by 16 ms a call.
    platform::SetMillisecondClockSource(DrivenClock);
    SetSpriteFrame(1, 1);
    std::vector<std::int32_t> shown;
    for (int call = 0; call < 30; ++call) {
        now = 1000 + static_cast<std::uint32_t>(call) * 16;
        PlaySprite(1, 1, 4, 100);
        shown.push_back(GetSpriteFrame(1));
    }
    std::vector<std::int32_t> expected;
    for (int call = 0; call < 30; ++call) expected.push_back(call < 8 ? 1 : call < 15 ? 2 : call < 22 ? 3 : call < 29 ? 4 : 1);
    EXPECT_EQ(shown, expected);
    Draw();
    EXPECT_EQ(Pixel(23, 23), CellColour(0, 0) & 0xFFFFFFu);

    // Across the clock's wrap-around the steps keep their pace.
    sprites::State().bank.Find(1)->lastStepTime = 0xFFFFFFF0u;
    now = 0xFFFFFFF0u + 50;  // wrapped, 50 ms later: not yet
    PlaySprite(1, 1, 4, 100);
    EXPECT_EQ(GetSpriteFrame(1), 1);
    now = 0xFFFFFFF0u + 101;
    PlaySprite(1, 1, 4, 100);
    EXPECT_EQ(GetSpriteFrame(1), 2);
}

TEST_F(SpriteCommandsTest, Collisions) {
    Flat(1, 0xFFFFFFFFu, 10, 10);
    SetSprite(1, 0, 0, 1);
    SetSprite(2, 10, 0, 1);  // touching edges
    SetSprite(3, 100, 100, 1);
    EXPECT_EQ(GetSpriteCollision(1, 2), 1);
    EXPECT_EQ(GetSpriteCollision(1, 3), 0);
    EXPECT_EQ(GetSpriteCollision(1, 0), 2);  // never itself
    EXPECT_EQ(GetSpriteCollision(3, 0), 0);
    SetSprite(2, 11, 0, 1);
    EXPECT_EQ(GetSpriteCollision(1, 2), 0);
    HideSprite(2);  // visibility does not matter
    SetSprite(2, 5, 5, 1);
    EXPECT_EQ(GetSpriteCollision(1, 2), 1);
    SetSpriteMode(4, 2, 1);  // no image: never collides
    EXPECT_EQ(GetSpriteCollision(4, 0), 0);

    EXPECT_EQ(GetSpriteHit(1, 0), 2);
    EXPECT_EQ(GetSpriteHit(1, 0), 0);  // the same contact is reported once
    SetSprite(2, 50, 50, 1);
    EXPECT_EQ(GetSpriteHit(1, 0), 0);
    SetSprite(2, 5, 5, 1);
    EXPECT_EQ(GetSpriteHit(1, 0), 2);
}

TEST_F(SpriteCommandsTest, ErrorsLeaveTheSpriteAlone) {
    Flat(1, 0xFFFFFFFFu, 10, 10);
    SetSprite(1, 0, 0, 1);
    SetSprite(2, 0, 0, 1);
    struct Case {
        void (*command)();
        std::int32_t code;
    } cases[] = {
        {[] { SetSpriteSize(1, -1, 5); }, 312},          {[] { SetSpriteScale(1, 250001); }, 311},
        {[] { SetSpriteScale(1, -1.0f); }, 311},         {[] { SetSpriteStretch(1, 10, 300000); }, 311},
        {[] { SetSpriteAlpha(1, 256); }, 314},           {[] { SetSpriteAlpha(1, -1); }, 314},
        {[] { SetSpriteDiffuse(1, 0, 256, 0); }, 315},   {[] { SetSpriteTextureCoord(1, 4, 0, 0); }, 317},
        {[] { CloneSprite(1, 2); }, 321},                {[] { CloneSprite(1, 0); }, 301},
        {[] { PlaySprite(1, 0, 4, 10); }, 501},          {[] { PlaySprite(1, 1, 4, -1); }, 316},
        {[] { SetSpriteImage(1, 0); }, 501},             {[] { SetSpriteFrame(1, -5); }, 501},
        {[] { HideSprite(9); }, 302},                    {[] { SetSpriteAngle(0, 1); }, 301},
        {[] { CreateAnimatedSprite(2, "x.bmp", 1, 1, 3); }, 321},
        {[] { CreateAnimatedSprite(5, "x.bmp", 0, 1, 3); }, 318},
        {[] { CreateAnimatedSprite(5, "x.bmp", 1, 0, 3); }, 319},
        {[] { CreateAnimatedSprite(5, "x.bmp", 1, 1, -1); }, 320},
        {[] { CreateAnimatedSprite(5, "missing.bmp", 1, 1, 3); }, 300},
    };
    for (const Case& c : cases) {
        ClearError();
        c.command();
        EXPECT_EQ(LastError(), c.code);
    }
    EXPECT_EQ(GetSpriteAlpha(1), 255);
    EXPECT_EQ(GetSpriteWidth(1), 10);
    EXPECT_EQ(GetSpriteExist(5), 0);
    ClearError();
    EXPECT_EQ(GetSpriteX(7), -1);
    EXPECT_EQ(LastError(), 302);
    EXPECT_EQ(GetSpriteExist(0), 0);

    CloneSprite(1, 3);
    EXPECT_EQ(GetSpriteImage(3), 1);
    EXPECT_EQ(sprites::State().bank.Count(), 3u);
    SetSpriteSize(3, 0, 0);  // accepted: nothing visible
    EXPECT_EQ(GetSpriteWidth(3), 0);
}

}  // namespace
