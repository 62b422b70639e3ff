// Crater Hopper's routines in-process: where the craft starts, that the loop draws it, and
// that the clean-up deletes what the set-up made.
#include <unistd.h>

#include <filesystem>

#include "images/image_fixture.h"
#include "images/image_module.h"
#include "sprites/sprite_module.h"

void GameMain();

namespace {

using namespace quillon;
namespace gfxutil = platform::gfxutil;

struct Pass {
    bool craftShown;
    float craftX, craftY;
    std::int32_t error;
};
std::vector<Pass> passes;

// Runs at the start of each frame; ends the game after a few.
void WatchFrame() {
    sprites::SpriteRecord* craft = sprites::State().bank.Find(2);
    passes.push_back({craft != nullptr, craft ? craft->x : 0, craft ? craft->y : 0, *core::Record().errorHandler});
    if (passes.size() == 5) core::State().quit = true;
}

class CraterHopperTest : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        passes.clear();
        core::Modules().inputFrame = WatchFrame;
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        ImageTest::TearDown();
    }
    void Pictures(int craftWidth, bool background = true) {
        if (background) Write("crater surface.bmp", Pattern(640, 480), gfxutil::FileKind::kBmp);
        if (craftWidth > 0) Write("crater hopper.bmp", Pattern(craftWidth, 48), gfxutil::FileKind::kBmp);
    }
    std::filesystem::path previous;
};

TEST_F(CraterHopperTest, CraftStartsCentredOnTheGroundLineAndIsCleanedUp) {
    for (auto [width, x] : {std::pair{64, 288}, {100, 270}, {101, 270}}) {
        Pictures(width);
        passes.clear();
        core::State().quit = false;
        GameMain();
        ASSERT_EQ(passes.size(), 5u);
        // The first frame starts before the first pass has placed the craft.
        EXPECT_TRUE(passes[1].craftShown);
        EXPECT_EQ(passes[4].craftX, static_cast<float>(x)) << width;
        EXPECT_EQ(passes[4].craftY, 320.0f);  // no keys held: it neither rises nor sinks
        EXPECT_EQ(passes[4].error, 0);
        // The clean-up deleted both images and the sprite, each without an error.
        EXPECT_EQ(images::State().bank.Count(), 0u);
        EXPECT_TRUE(sprites::State().bank.Empty());
        EXPECT_EQ(LastError(), 0);
    }
}

TEST_F(CraterHopperTest, MissingPicturesLeaveTheLoopRunning) {
    Pictures(0);
    GameMain();
    ASSERT_EQ(passes.size(), 5u);
    EXPECT_FALSE(passes[4].craftShown);
    EXPECT_EQ(passes[4].error, 501);  // the sprite finds no texture, every pass
    EXPECT_EQ(LastError(), 302);      // the clean-up last deletes a sprite that was never made

    std::filesystem::remove(folder / "crater surface.bmp");
    Pictures(64, false);
    passes.clear();
    core::State().quit = false;
    GameMain();
    ASSERT_EQ(passes.size(), 5u);
    EXPECT_TRUE(passes[4].craftShown);
    EXPECT_EQ(passes[4].error, 502);  // nothing to paste, every pass
}

}  // namespace
