/*
 * Swaps the core's module hooks for recorders and checks what a frame sync calls, in which order
 * and how often. The hooks append letters to a shared string or count presents, so a whole frame
 * reads as text such as hSEB0123P, with the digits coming from a small camera walk. The hooks
 * capture nothing, which is why their state sits at namespace scope and is cleared before each
 * test.
 */
#include "core_fixture.h"

using namespace quillon;

namespace {

// Hooks that record what the frame sync called.
std::string calls;
int presents = 0;
int camera = 0;
constexpr int kCameras = 4;

class FrameSyncTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        calls.clear();
        presents = 0;
        core::ModuleTable& t = core::Modules();
        t.displayPresent = [] { ++presents; };
        t.displayEndScene = [] { calls += "E"; };
        t.displayBeginScene = [] { calls += "B"; };
        t.spritesDraw = [] { calls += "S"; };
        t.objectsPostFrame = [] { calls += "P"; };
        t.soundPerPass = [] { calls += "h"; };
        t.cameraBeginWalk = [](int) { camera = 0; };
        t.cameraIndex = [] { return camera; };
        // A nonzero answer ends the walk. Starting from 0, the calls answer 0, 0, 0 and then 1
        // when camera reaches 4, so cameras 0 to 3 each get a pass.
        t.cameraNext = [](int) { return ++camera >= kCameras ? 1 : 0; };
        t.cameraPass = [] { calls += static_cast<char>('0' + camera); };
        SetFrameRateLimit(0);
    }
    void TearDown() override {
        // The table is emptied before it is refilled so that no recorder stays behind, and this
        // happens before the base teardown, which then shuts down with the built modules.
        core::Modules() = core::ModuleTable{};
        core::FillModuleTable(core::Modules());
        CoreTest::TearDown();
    }
};

TEST_F(FrameSyncTest, DefaultOrderPresentsThenWalksTheCameras) {
    // The very first sync has no finished frame to present, so it is run once and its record
    // thrown away.
    PresentFrameNoPump();
    calls.clear();
    presents = 0;
    PresentFrameNoPump();
    EXPECT_EQ(calls, "hSEB0123P");
    EXPECT_EQ(presents, 1);
}

TEST_F(FrameSyncTest, RateSixtySpacesFrameStartsBy15Milliseconds) {
    SetFrameRateLimit(60);
    // The intervals fit 900 divided by the rate in whole milliseconds: 900 / 60 = 15, 900 / 30 =
    // 30, and 900 / 1000 = 0, which means no waiting.
    EXPECT_EQ(core::Frame().frameInterval, 15u);
    PresentFrame();
    std::uint32_t first = core::Frame().lastFrameTime;
    PresentFrame();
    EXPECT_GE(core::Frame().lastFrameTime - first, 15u);
    SetFrameRateLimit(30);
    EXPECT_EQ(core::Frame().frameInterval, 30u);
    SetFrameRateLimit(1000);  // above 900: no limit
    EXPECT_EQ(core::Frame().frameInterval, 0u);
}

TEST_F(FrameSyncTest, NegativeRateDropsEarlyFrames) {
    SetFrameRateLimit(-20);
    PresentFrame();
    calls.clear();
    int before = presents;
    PresentFrame();  // within 20 ms: dropped
    EXPECT_EQ(presents, before);
    EXPECT_EQ(calls, "h");  // the per-pass hooks still run once, after the pump
}

TEST_F(FrameSyncTest, NoLimitDoesNotWait) {
    SetFrameRateLimit(1000);
    core::Frame().sceneOpen = false;  // as before the very first frame sync
    std::uint32_t start = platform::MillisecondClock();
    for (int i = 0; i < 20; ++i) PresentFrameNoPump();
    EXPECT_LT(platform::MillisecondClock() - start, 1000u);
    EXPECT_EQ(presents, 19);  // the very first sync presents nothing
}

TEST_F(FrameSyncTest, CameraMaskWithoutTheMainViewPresentsNothing) {
    PresentFrameNoPump();
    calls.clear();
    presents = 0;
    // Bits 0 and 2 are cleared, which switches off the main view and camera 2.
    SetCameraMask(0xFFFFFFFFu & ~1u & ~4u);
    PresentFrameNoPump();
    EXPECT_EQ(calls, "h13");  // cameras 1 and 3; no sprites, present or post-frame hooks
    EXPECT_EQ(presents, 0);
}

TEST_F(FrameSyncTest, ManualPresentSkipsTheFirstPresent) {
    PresentFrameNoPump();
    presents = 0;
    EnableManualPresent();
    PresentFrame();
    EXPECT_EQ(presents, 0);
    PresentFrame();
    EXPECT_EQ(presents, 1);
    DisableManualPresent();
}

TEST_F(FrameSyncTest, SpritesUnderSceneDrawAfterTheNewSceneBegins) {
    PresentFrameNoPump();
    calls.clear();
    SpritesUnderScene();
    PresentAfterCameras();
    PresentFrameNoPump();
    // With the present after the cameras, S comes first because the scene it draws into was begun
    // at the end of the previous frame. With the present before them, S follows the B of the same
    // frame.
    EXPECT_EQ(calls, "hS0123EBP");
    PresentBeforeCameras();
    calls.clear();
    PresentFrameNoPump();
    EXPECT_EQ(calls, "hEBS0123P");
    SpritesOverScene();
}

}  // namespace
