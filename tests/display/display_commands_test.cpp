/*
 * Runs the display commands on a real SDL window while a made-up adapter supplies the description
 * and the mode list, so names and counts do not depend on the machine. The adapter is installed
 * before the core starts and removed after it has shut down. Effects are checked where they land:
 * in return values, the device, the window flags, the display state, or the text on stderr. Lists
 * are read from the shared record, where a new list replaces the one before.
 */
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core_fixture.h"
#include "display/display_state.h"
#include "quillon/display.h"

namespace {

using namespace quillon;
namespace gfx = platform::gfx;

class DisplayCommandsTest : public CoreTest {
protected:
    void SetUp() override {
        adapter.currentMode = {1280, 1024, 60, gfx::kX8R8G8B8};
        adapter.description = "Mesa test adapter";
        adapter.modes = {{640, 480, 60, gfx::kX8R8G8B8}, {640, 480, 60, gfx::kA8R8G8B8}, {800, 600, 60, gfx::kR5G6B5},
                         {320, 200, 60, gfx::kR5G6B5}};
        // The override receives a pointer to the member, not a copy made here, so the adapter must
        // stay alive and unchanged in place until the teardown has cleared the pointer.
        gfx::SetAdapterOverride(&adapter);
        CoreTest::SetUp();
    }
    void TearDown() override {
        CoreTest::TearDown();
        gfx::SetAdapterOverride(nullptr);
    }
    display::DisplayState& display() { return display::State(); }
    // The record's window handle serves as SDL's window id, so the flags are read from SDL itself
    // and not from the program's own bookkeeping.
    Uint32 WindowFlags() { return SDL_GetWindowFlags(SDL_GetWindowFromID(static_cast<Uint32>(record().window))); }
    gfx::AdapterOverride adapter;
};

TEST_F(DisplayCommandsTest, ModeQueries) {
    // Width, height and depth must all match a listed mode. X8R8G8B8 counts as 32 bits, so asking
    // for 24 fails, and 800 x 600 is listed only with 16.
    struct Case {
        int width, height, depth, listed;
    } cases[] = {{640, 480, 24, 0}, {640, 480, 32, 1}, {800, 600, 16, 1}, {800, 600, 32, 0}, {1024, 768, 32, 0}, {640, 480, 8, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsDisplayModeListed(c.width, c.height, c.depth), c.listed) << c.width << "x" << c.height << "x" << c.depth;
    }
    char name[32] = "";
    GetDisplayModeName(0, name, sizeof name);
    EXPECT_STREQ(name, "640 x 480 x 32");
    char small[6] = "";
    // Six bytes hold "320 x" and its terminator; the rest of the name is cut off. Index 2 is
    // already the 320 x 200 mode, because the two 640 x 480 formats share one index.
    GetDisplayModeName(2, small, sizeof small);  // never past the caller's buffer
    EXPECT_STREQ(small, "320 x");
    GetDisplayModeName(99, name, sizeof name);
    EXPECT_STREQ(name, "640 x 480 x 32");
    EXPECT_EQ(GetAdapterCount(), 1);
    char* adapterName = GetAdapterName();
    EXPECT_STREQ(adapterName, "Mesa test adapter");
    // The name is a heap block that belongs to the caller.
    std::free(adapterName);
    EXPECT_EQ(IsWindowed(), 1);
    EXPECT_EQ(IsHardwareDevice(), 1);
    EXPECT_EQ(GetDisplayWidth(), 640);
    EXPECT_EQ(GetDisplayDepth(), 32);
    EXPECT_EQ(GetDisplayModeCount(), 0);  // the last listed format has no modes
}

TEST_F(DisplayCommandsTest, ListDisplayModesKeepsOneEntryPerSizeAndDepth) {
    ListDisplayModes();
    // Four modes shrink to three: the two 640 x 480 entries differ only in pixel format and have
    // the same depth.
    ASSERT_EQ(record().resultListCount, 3);
    EXPECT_STREQ(record().resultList[0].text, "640x480x32");
    EXPECT_EQ(record().resultList[0].valueA, 640);
    EXPECT_EQ(record().resultList[0].valueC, 32);
    EXPECT_STREQ(record().resultList[1].text, "800x600x16");
    EXPECT_EQ(record().resultListFlags[0], 1);
    ListGraphicsCards();
    // The count falls from 3 to 1, so the card list has replaced the mode list instead of being
    // added to it.
    ASSERT_EQ(record().resultListCount, 1);
    EXPECT_STREQ(record().resultList[0].text, "Mesa test adapter");
}

TEST_F(DisplayCommandsTest, GammaRamps) {
    gfx::Device* device = display::GetDisplayDevice();
    gfx::GammaRamp ramp;
    // Entry i of a ramp is i times the level: 255 * 256 = 65280 for red, 255 * 255 = 65025 for
    // green and 255 * 1 = 255 for blue.
    SetGammaLevels(256, 255, 1);
    device->GetGammaRamp(&ramp);
    EXPECT_EQ(ramp.red[255], 65280);  // 256 i: the identity ramp
    EXPECT_EQ(ramp.red[1], 256);
    EXPECT_EQ(ramp.green[255], 65025);
    EXPECT_EQ(ramp.blue[255], 255);
    SetGammaLevels(512, 255, 255);
    device->GetGammaRamp(&ramp);
    // 255 * 512 = 130560, and taking away 65536 leaves 65024.
    EXPECT_EQ(ramp.red[255], static_cast<std::uint16_t>(255 * 512));  // wraps at 16 bits
    std::int32_t r = 0, g = 0, b = 0;
    GetGamma(&r, &g, &b);
    EXPECT_EQ(r, 512);
    ::testing::internal::CaptureStderr();
    // All three pointers are required; one null is enough to get the message.
    GetGamma(&r, nullptr, &b);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Runtime Error: Invalid pointers passed to GetGamma\n");
}

TEST_F(DisplayCommandsTest, BackBufferPixels) {
    // While nothing is open, pitch and pointer both answer -1, which is also how the test later
    // recognises that the pixels were closed.
    EXPECT_EQ(GetOpenedPixelsPitch(), -1);
    EXPECT_EQ(GetOpenedPixelsPointer(), -1);
    display::ClearDisplay(0, 0, 255);
    OpenBackBufferPixels();
    EXPECT_EQ(GetOpenedPixelsWidth(), 640);
    EXPECT_EQ(GetOpenedPixelsHeight(), 480);
    EXPECT_EQ(GetOpenedPixelsDepth(), 32);
    // A row may be padded beyond its 2560 bytes of pixels, so rows have to be stepped by the pitch
    // and not by the width.
    ASSERT_GE(GetOpenedPixelsPitch(), 640 * 4);
    auto* bits = reinterpret_cast<std::uint8_t*>(GetOpenedPixelsPointer());
    EXPECT_EQ(bits[0], 255);  // blue first
    // The offset skips 10 rows and then 5 pixels of 4 bytes; the bytes run blue, green, red, so 2
    // selects red.
    bits[GetOpenedPixelsPitch() * 10 + 4 * 5 + 2] = 0x80;  // red of pixel (5, 10)
    CloseBackBufferPixels();
    EXPECT_EQ(GetOpenedPixelsPitch(), -1);
    OpenBackBufferPixels();
    // The address is fetched again because the one from the first opening need not hold after the
    // close.
    bits = reinterpret_cast<std::uint8_t*>(GetOpenedPixelsPointer());
    EXPECT_EQ(bits[GetOpenedPixelsPitch() * 10 + 4 * 5 + 2], 0x80);
    // A mode change while open unlocks first.
    ChangeDisplayMode(640, 480, 32);
    EXPECT_EQ(GetOpenedPixelsPitch(), -1);
}

TEST_F(DisplayCommandsTest, RenderStateSwitches) {
    // Both calls hand their value to the device unchanged, so reading the states back must give 3
    // and 77.
    SetCullState(3);
    SetDeviceRenderState(200, 77);
    std::uint32_t value = 0;
    display::GetDisplayDevice()->GetRenderState(gfx::kRsCullMode, &value);
    EXPECT_EQ(value, 3u);
    display::GetDisplayDevice()->GetRenderState(200, &value);
    EXPECT_EQ(value, 77u);
}

TEST_F(DisplayCommandsTest, WindowStyles) {
    // Each row gives the three arguments, the style bits they should produce and whether the icon
    // stays. The third row is the one that passes 0 for the icon.
    struct Case {
        int style, caption, icon;
        std::uint32_t bits;
        bool iconKept;
    } cases[] = {{1, 0, 1, 0xCF0000u, true},
                 {2, 0, 1, 0x80CD0000u, true},
                 {3, 0, 0, 0x80CB0000u, false},
                 {4, 1, 1, 0x80CE0000u | 0xC00000u, true},
                 {5, 0, 1, 0x80000000u, true}};
    for (const Case& c : cases) {
        SetAppWindowStyle(c.style, c.caption, c.icon);
        EXPECT_EQ(display().windowStyle, c.bits) << c.style;
        EXPECT_EQ(display().icon, c.iconKept);
    }
    // Style 5 has only the popup bit 0x80000000 and no frame, so SDL must report a borderless
    // window. Style 1 brings the border back together with a frame that can be resized.
    SetAppWindowStyle(5, 0, 1);
    EXPECT_TRUE(WindowFlags() & SDL_WINDOW_BORDERLESS);
    SetAppWindowStyle(1, 0, 1);
    EXPECT_FALSE(WindowFlags() & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(WindowFlags() & SDL_WINDOW_RESIZABLE);
}

TEST_F(DisplayCommandsTest, WindowCommands) {
    // The process id makes the title unique, so the searches below cannot find the window of
    // another test run.
    std::string title = "Crater Test " + std::to_string(getpid());
    SetAppWindowTitle(title.c_str());
    EXPECT_EQ(platform::GetWindowTitle(record().window), title);
    EXPECT_EQ(FindTopWindow(title.c_str()), 1);
    EXPECT_EQ(FindTopWindow("No Window Has This Title"), 0);
    // Another program sees the title (once the desktop connection has sent it, which a busy
    // machine may take a moment to do).
    char seen[256] = "";
    // The first attempt does not wait; up to 29 more follow at 100 ms each, about three seconds in
    // all. Draining the messages in between lets the window's pending work go out.
    for (int attempt = 0; attempt < 30 && std::string(seen) != title + "\n"; ++attempt) {
        if (attempt > 0) {
            DrainMessages();
            usleep(100 * 1000);
        }
        // The anchors make the search match the whole title instead of a part of it.
        FILE* other = popen(("xdotool search --name '^" + title + "$' getwindowname").c_str(), "r");
        ASSERT_NE(other, nullptr);
        // Without output the buffer would keep its old content, so it is emptied. A line that was
        // read keeps its line break, hence the one added to the title in the comparisons.
        if (std::fgets(seen, sizeof seen, other) == nullptr) seen[0] = '\0';
        pclose(other);
    }
    EXPECT_EQ(std::string(seen), title + "\n");

    ResizeAppWindow(320, 240);
    int w = 0, h = 0;
    platform::GetClientSize(record().window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    HideAppWindow();
    EXPECT_TRUE(WindowFlags() & SDL_WINDOW_HIDDEN);
    ShowAppWindow();
    EXPECT_FALSE(WindowFlags() & SDL_WINDOW_HIDDEN);
    // These calls return nothing to compare, so the test shows only that they come back, even for
    // a title that no window has.
    BringAppWindowFront();
    SendAppWindowBack();
    BringWindowFrontByTitle(title.c_str());
    SendWindowBackByTitle("No Window Has This Title");

    record().activated = 1;
    // Reading the flag also clears it, so one activation is reported once.
    EXPECT_EQ(GetWindowActivated(), 1);
    EXPECT_EQ(GetWindowActivated(), 0);
}

TEST_F(DisplayCommandsTest, FramesPerSecondCountsBegunFrames) {
    SetFrameRateLimit(100);  // 9 ms apart
    std::uint32_t start = platform::MillisecondClock();
    std::int32_t fps = 0;
    // The loop runs for more than a second so that a full second of frames can be counted.
    while (platform::MillisecondClock() - start < 1300) {
        PresentFrameNoPump();
        fps = GetFramesPerSecond();
    }
    EXPECT_GT(fps, 20);
    // Frames 9 ms apart come to at most 1000 / 9, about 111 per second, and one more is allowed
    // for rounding. The lower bound is loose because a busy machine may be much slower.
    EXPECT_LE(fps, 112);
    SetFrameRateLimit(0);
}

TEST_F(DisplayCommandsTest, SwitchingBetweenWindowAndFullScreen) {
    // The window mode is 3 in full screen and 1 in a window. Coming back also restores the framed
    // style 0xCF0000, and a device must exist after both changes.
    SwitchToFullScreen();
    EXPECT_EQ(IsWindowed(), 0);
    EXPECT_EQ(record().windowMode, 3);
    SwitchToWindowed();
    EXPECT_EQ(IsWindowed(), 1);
    EXPECT_EQ(record().windowMode, 1);
    EXPECT_EQ(display().windowStyle, 0xCF0000u);
    EXPECT_NE(display::GetDisplayDevice(), nullptr);
}

TEST_F(DisplayCommandsTest, PresentRectangleList) {
    SetRectanglePresent(1);
    AddPresentRectangle(0, 0, 10, 10);
    AddPresentRectangle(20, 20, 30, 30);
    EXPECT_EQ(display().presentRectangles.size(), 2u);
    display::PresentDisplay();
    // Only the list is emptied here; the rectangle mode stays on, which is what makes the next
    // present one without any area.
    ClearPresentRectangles();
    display::PresentDisplay();  // an empty list presents nothing
    SetRectanglePresent(0);
    EXPECT_TRUE(display().presentRectangles.empty());
    ::testing::internal::CaptureStderr();
    // The call answers 1 even though all it does visibly is report that the mode is disabled.
    EXPECT_EQ(SetDisplayDebug(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Runtime Error: SetDisplayDebug mode disabled\n");
}

}  // namespace
