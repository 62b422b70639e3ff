/*
 * Runs display set-up against a made-up graphics adapter and checks what comes out: the shared
 * display state, the core record, the raised error codes, and the pixels that reach the window.
 * Most tests change one input, call ChangeDisplayModeFull again and then read display() and
 * record(), which that call rewrites. The adapter must be in place before the core starts, because
 * start-up already builds the mode list and the first device from it. The embedding test near the
 * end swaps the window under the display, so it tears the display down and rebuilds it before the
 * fixture's own shutdown runs.
 */
#include "core/core_fixture.h"
#include "display/display_state.h"
#include "support/foreign_window.h"
#include "support/window_capture.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace quillon;
namespace gfx = platform::gfx;

using quillon::testing::CaptureWindow;

class DisplayTest : public CoreTest {
protected:
    // The override goes in before CoreTest::SetUp, since the core's start-up already creates the
    // display; installed later, the first device and mode list would come from the real adapter.
    void SetUp() override {
        adapter.currentMode = {1280, 1024, 60, gfx::kX8R8G8B8};
        adapter.description = "Mesa test adapter";
        // The list is uneven on purpose for the tests below: two 640 x 480 entries differ in
        // refresh rate alone, 800 x 600 exists in both formats, and 640 x 480 has no 16-bit entry.
        adapter.modes = {{640, 480, 60, gfx::kX8R8G8B8}, {640, 480, 75, gfx::kX8R8G8B8}, {800, 600, 60, gfx::kX8R8G8B8},
                         {800, 600, 60, gfx::kR5G6B5}, {1024, 768, 60, gfx::kR5G6B5}};
        gfx::SetAdapterOverride(&adapter);
        CoreTest::SetUp();
    }
    void TearDown() override {
        // The core shuts down while the override is still set. The override holds a pointer to a
        // member of this fixture, so it is cleared before the fixture goes.
        CoreTest::TearDown();
        gfx::SetAdapterOverride(nullptr);
    }
    display::DisplayState& display() { return display::State(); }
    // Installed by address, so a test can change its fields after start-up and the next set-up
    // sees them, as the device creation test does.
    gfx::AdapterOverride adapter;
};

TEST_F(DisplayTest, StartUpSetsUpTheWindowedDisplay) {
    ASSERT_NE(display::GetDisplayDevice(), nullptr);
    EXPECT_EQ(record().present[kFlagDisplay], 1);
    EXPECT_EQ(display().width, 640);
    EXPECT_EQ(display().windowed, 1);
    EXPECT_EQ(display().depth, 32);
    EXPECT_EQ(record().displayDepth, 32);
    EXPECT_NE(record().backBuffer, nullptr);
    EXPECT_EQ(record().renderTarget, record().backBuffer);
    EXPECT_NE(record().depthSurface, nullptr);
    EXPECT_EQ(display().depthFormat, static_cast<std::uint32_t>(gfx::kD24S8));
    EXPECT_EQ(display().presentParams->swapEffect, 3u);
    EXPECT_EQ(*record().errorHandler, 0);
}

TEST_F(DisplayTest, ModeListKeepsTheLastOfARunOfRefreshRates) {
    // The five adapter modes become four: 640 x 480 at 60 and 75 Hz merge into the 75 Hz entry.
    // Index 1 is then 800 x 600 in 32 bits and index 2 the same size in 16 bits.
    const auto& modes = display().adapters[0].modes;
    ASSERT_EQ(modes.size(), 4u);
    EXPECT_EQ(modes[0].width, 640u);
    EXPECT_EQ(modes[0].refreshRate, 75u);
    EXPECT_EQ(modes[1].width, 800u);
    EXPECT_EQ(modes[2].format, static_cast<std::uint32_t>(gfx::kR5G6B5));
}

// Every row breaks one check. The same message can carry different codes: depth 24 gives 1514 and
// depth 8 gives 1502, while an unsupported 2000 x 2000 gives 1505 in 16 bits and 1507 in 32 bits.
TEST_F(DisplayTest, SetUpChecksRaiseTheirErrors) {
    struct Case {
        int width, height, depth, windowed, processing, lockable;
        std::int32_t code;
        const char* message;
    } cases[] = {
        {0, 480, 32, 1, 0, 1, 1501, "Invalid display resolution"},
        {640, 480, 24, 1, 0, 1, 1514, "Invalid bit depth specified"},
        {640, 480, 8, 1, 0, 1, 1502, "Invalid bit depth specified"},
        {640, 480, 32, 2, 0, 1, 1503, "Invalid display mode specified"},
        {2000, 2000, 16, 1, 0, 1, 1505, "Display mode not supported"},
        {2000, 2000, 32, 1, 0, 1, 1507, "Display mode not supported"},
        {640, 480, 32, 1, 3, 1, 1508, "Unknown vertex processing mode"},
        {640, 480, 32, 1, 0, 2, 1509, "Invalid lockable flag"},
    };
    for (const Case& c : cases) {
        *record().errorHandler = 0;
        ::testing::internal::CaptureStderr();
        // The error cell is zeroed before each call, so a case that raises nothing cannot pass on
        // the code left by the one before it.
        EXPECT_FALSE(display::ChangeDisplayModeFull(c.width, c.height, c.depth, c.windowed, c.processing, c.lockable, true));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string("Runtime Error: ") + c.message + "\n");
        EXPECT_EQ(*record().errorHandler, c.code) << c.message;
    }
}

TEST_F(DisplayTest, MissingModeUsesTheNextLargerOneAndPresentsTheRequestedPartOnScreen) {
    // No 16-bit 640 x 480 mode exists, so set-up takes 16-bit 800 x 600. The padding is the
    // surplus: 800 - 640 = 160 and 600 - 480 = 120.
    ASSERT_TRUE(display::ChangeDisplayModeFull(640, 480, 16, 1, 0, 1, true));
    EXPECT_EQ(display().padX, 160);
    EXPECT_EQ(display().padY, 120);
    EXPECT_EQ(display().width, 800);
    gfx::Device* device = display::GetDisplayDevice();
    EXPECT_EQ(device->Parameters().backBufferWidth, 800u);
    int w = 0, h = 0;
    // The window keeps the requested size although the back buffer is larger; a window of 800 x
    // 600 would show the padding.
    platform::GetClientSize(record().window, &w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    // Red outside the requested 640 x 480, green inside: only green reaches the window.
    device->Clear(0, nullptr, gfx::kClearTarget, 0xFFFF0000, 1.0f, 0);
    gfx::Rect used{0, 0, 640, 480};
    device->Clear(1, &used, gfx::kClearTarget, 0xFF00FF00, 1.0f, 0);
    display::PresentDisplay();
    auto shown = CaptureWindow(record().window, 640, 480);
    ASSERT_EQ(shown.size(), 640u * 480u);
    // ASSERT stops at the first wrong pixel, where EXPECT could report up to 307200 failures.
    for (std::uint32_t p : shown) ASSERT_EQ(p, 0x00FF00u);
}

TEST_F(DisplayTest, PresentRectanglesLeaveTheRestOfTheWindowOnScreen) {
    gfx::Device* device = display::GetDisplayDevice();
    device->Clear(0, nullptr, gfx::kClearTarget, 0xFF0000FF, 1.0f, 0);
    display().rectanglePresent = true;
    display().presentRectangles = {{0, 0, 640, 480}};
    // The first present fills the whole window with blue. The buffer then turns yellow, but the
    // second present copies just the 10 x 10 corner, so (5, 5) is yellow and (20, 20) still blue.
    display::PresentDisplay();
    device->Clear(0, nullptr, gfx::kClearTarget, 0xFFFFFF00, 1.0f, 0);
    display().presentRectangles = {{0, 0, 10, 10}};
    display::PresentDisplay();
    auto shown = CaptureWindow(record().window, 640, 480);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[5 * 640 + 5], 0xFFFF00u);
    EXPECT_EQ(shown[20 * 640 + 20], 0x0000FFu);
    display().rectanglePresent = false;
}

TEST(DisplayViews, UncoveredPartsOfTheScreen) {
    gfx::Rect screen{0, 0, 100, 100};
    // Right and bottom edges are exclusive. Overlapping parts would be counted twice, so the total
    // also shows up parts that overlap.
    auto area = [](const std::vector<gfx::Rect>& parts) {
        int total = 0;
        for (const auto& r : parts) total += (r.right - r.left) * (r.bottom - r.top);
        return total;
    };
    EXPECT_EQ(area(display::UncoveredParts(screen, {{10, 10, 20, 20}})), 100 * 100 - 100);
    EXPECT_EQ(display::UncoveredParts(screen, {{10, 10, 20, 20}}).size(), 4u);
    // The first view covers the left half, 50 x 100, which leaves 5000. The second lies wholly
    // inside it and must not be subtracted again.
    EXPECT_EQ(area(display::UncoveredParts(screen, {{0, 0, 50, 100}, {10, 10, 20, 20}})), 5000);  // nested view ignored
    EXPECT_TRUE(display::UncoveredParts(screen, {{-5, -5, 200, 200}}).empty());
    EXPECT_EQ(area(display::UncoveredParts(screen, {{200, 200, 300, 300}})), 10000);  // off screen
}

TEST_F(DisplayTest, EmbedMeIsSentOnlyOnALaterSetUpWithAParent) {
    // Static because the window procedure is a lambda without captures, which can reach no
    // ordinary local. The assignment below starts the count afresh if the test is repeated in one
    // process.
    static int embedMessages = 0;
    embedMessages = 0;
    auto editor = [](std::uintptr_t w, std::uint32_t message, std::uintptr_t wp, std::intptr_t lp) -> std::intptr_t {
        if (message == platform::kMsgSetText && std::string(reinterpret_cast<const char*>(lp)) == "EMBEDME") ++embedMessages;
        return platform::DefaultWindowProc(w, message, wp, lp);
    };
    platform::RegisterWindowClass("editor", editor, nullptr);
    platform::WindowHandle parent = platform::CreateWindow("editor", "Editor", platform::kStylePopup, 0, 0, 10, 10, 0);
    ASSERT_NE(parent, 0u);
    // Makes the next mode change count as the first set-up, which sends no message even with a
    // parent. The second sends one, and the third, with the parent cleared, sends none.
    display().setUpOnce = false;
    record().parentWindow = parent;
    ASSERT_TRUE(display::ChangeDisplayModeFull(640, 480, 32, 1, 0, 1, true));
    EXPECT_EQ(embedMessages, 0);
    ASSERT_TRUE(display::ChangeDisplayModeFull(640, 480, 32, 1, 0, 1, true));
    EXPECT_EQ(embedMessages, 1);
    record().parentWindow = 0;
    ASSERT_TRUE(display::ChangeDisplayModeFull(640, 480, 32, 1, 0, 1, true));
    EXPECT_EQ(embedMessages, 1);
    platform::DestroyWindow(parent);
}

TEST_F(DisplayTest, DeviceCreationFailuresGiveTheirCodes) {
    struct Case {
        gfx::Result error;
        std::int32_t code;
    } cases[] = {{gfx::kInvalidCall, 1511}, {gfx::kNotAvailable, 1512}, {gfx::kOutOfVideoMemory, 1513}};
    for (const Case& c : cases) {
        adapter.failDeviceCreation = true;
        adapter.deviceCreationError = c.error;
        *record().errorHandler = 0;
        ::testing::internal::CaptureStderr();
        // Two messages appear, one from device creation and one from the set-up around it, but the
        // error cell keeps the specific code. No device is left, so the next case starts without
        // one.
        EXPECT_FALSE(display::ChangeDisplayModeFull(640, 480, 32, 1, 0, 1, true));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Runtime Error: Unable to create device\nRuntime Error: Unable to setup 3D device\n");
        EXPECT_EQ(*record().errorHandler, c.code);
        EXPECT_EQ(display::GetDisplayDevice(), nullptr);
    }
    adapter.failDeviceCreation = false;
    EXPECT_TRUE(display::ChangeDisplayModeFull(640, 480, 32, 1, 2, 1, true));
    EXPECT_EQ(display::GetDisplayDevice()->Behaviour() & 0x20u, 0x20u);  // software vertex processing asked for
    EXPECT_NE(record().backBuffer, nullptr);  // acquired again by the rebuild
}

TEST_F(DisplayTest, AdaptersOfOneMakerGetMultisampling) {
    struct Case {
        const char* name;
        std::uint32_t samples, swapEffect;
    } cases[] = {{"NVIDIA GeForce", 2, 1}, {"NVIDIA", 0, 3}, {"nvidia GeForce", 0, 3}, {"Mesa", 0, 3}};
    for (const Case& c : cases) {
        // Set-up reads the name from the display state, so changing it here is enough. The match
        // is case-sensitive, and the maker's bare name without a model does not qualify.
        display().adapterName = c.name;
        ASSERT_TRUE(display::ChangeDisplayModeFull(640, 480, 32, 1, 0, 1, true));
        EXPECT_EQ(display().presentParams->multiSampleType, c.samples) << c.name;
        EXPECT_EQ(display().presentParams->swapEffect, c.swapEffect) << c.name;
    }
}

TEST_F(DisplayTest, ClearDisplayColours) {
    struct Case {
        int r, g, b;
        std::uint32_t argb;
    } cases[] = {{0, 0, 0, 0xFF000000}, {255, 128, 1, 0xFFFF8001}, {256 + 3, -1, 512, 0xFF03FF00}};
    // Channels keep their low eight bits: 259 becomes 3, -1 becomes 255 and 512 becomes 0, with
    // alpha forced to 255.
    for (const Case& c : cases) {
        display::ClearDisplay(c.r, c.g, c.b);
        auto* back = static_cast<gfx::Surface*>(record().backBuffer);
        gfx::LockedRect locked;
        ASSERT_EQ(back->Lock(&locked, nullptr, gfx::kLockReadOnly), gfx::kOk);
        std::uint32_t corner = *static_cast<std::uint32_t*>(locked.bits);
        back->Unlock();
        EXPECT_EQ(corner, c.argb);
    }
}

}  // namespace

namespace {

TEST_F(DisplayTest, EmbeddingSettingsRenderIntoAnotherProgramsChildWindow) {
    // The process id in the title keeps test runs side by side from finding each other's windows.
    quillon::testing::ForeignWindows host("Host Editor " + std::to_string(getpid()), "Viewport");
    ASSERT_TRUE(host.ok()) << host.failure();
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("quillon-embed-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The stream is a temporary, so the settings are flushed and closed at the end of this
    // statement, before PassCoreData reads them.
    std::ofstream(folder / "game.ini") << "[External]\nMain Window=Host Editor " << getpid() << "\nChild Window=Viewport\n";
    std::string program = (folder / "game.exe").string();
    QuillonWindow own = record().window;
    // Points into the local string, so it is cleared again after the call. Only the folder matters
    // here: game.exe itself is not created.
    record().programFileName = program.data();
    display::PassCoreData(&record(), 0);
    record().programFileName = nullptr;
    fs::remove_all(folder);

    EXPECT_TRUE(display().hideOwnWindow);
    EXPECT_NE(record().window, own);
    EXPECT_EQ(display().deviceWindow, record().window);
    EXPECT_EQ(display().ownWindow, own);
    ASSERT_TRUE(display::ChangeDisplayModeFull(640, 480, 32, 1, 0, 1, true));
    display::ClearDisplay(0, 255, 0);
    display::EndDisplayScene();
    display::PresentDisplay();
    display::BeginDisplayScene();
    // Tear down the device before the other program's window goes.
    platform::WindowHandle adopted = record().window;
    // The order matters: modules release their device resources, the display goes, the record gets
    // its own window back, and then the adopted window is destroyed. The display is rebuilt below
    // so that the fixture's shutdown finds a working one.
    display::RefreshD3DBroadcast(0);  // the modules let go of the device first
    display::Destructor();
    record().window = own;
    platform::DestroyWindow(adopted);
    ASSERT_TRUE(display::Constructor());
    display::PassCoreData(&record(), 0);
    display::OverrideHWND(own);
    ASSERT_TRUE(display::ChangeDisplayModeFull(640, 480, 32, 1, 0, 1, true));
    display::PassCoreData(&record(), 1);
}

TEST_F(DisplayTest, WithoutSettingsTheOwnWindowIsKept) {
    QuillonWindow own = record().window;
    std::string program = "/nonexistent/game.exe";
    record().programFileName = program.data();
    display::PassCoreData(&record(), 0);
    record().programFileName = nullptr;
    EXPECT_EQ(record().window, own);
    EXPECT_FALSE(display().hideOwnWindow);
}

}  // namespace
