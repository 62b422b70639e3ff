// The text console: printing, scrolling, the memory surface before a display, and line input
// fed by typed characters (in-process, and from real key presses on screen).
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <thread>

#include "images/image_fixture.h"
#include "quillon/console.h"
#include "quillon/drawing.h"
#include "quillon/text.h"
#include "support/window_capture.h"

namespace {

using namespace quillon;

class ConsoleTest : public ImageTest {
protected:
    std::vector<std::uint32_t> Rows(int top, int count) {
        int width = 0;
        auto pixels = BackBuffer(&width);
        return {pixels.begin() + top * width, pixels.begin() + (top + count) * width};
    }
};

TEST_F(ConsoleTest, PrintingPastTheBottomScrollsByTheOverflow) {
    ClearScreen(0xFF000000u);
    const int h = GetTextHeight("line");
    ASSERT_GT(h, 0);
    for (int i = 0; i < 40; ++i) PrintText(("line " + std::to_string(i)).c_str(), 1);
    const int limit = 480;
    EXPECT_EQ(record().cursorY, limit - h);
    EXPECT_EQ(record().cursorX, 0);
    // The last line now sits just above the cursor, as if drawn there.
    auto shown = Rows(limit - 2 * h, h);
    EXPECT_EQ(Rows(limit - h, h), std::vector<std::uint32_t>(shown.size(), 0xFF000000u)) << "the cursor's line is erased";
    ClearScreen(0xFF000000u);
    DrawText(0, limit - 2 * h, "line 39");
    EXPECT_EQ(Rows(limit - 2 * h, h), shown);

    // Without a new line the cursor moves along; an empty text with one moves down a line.
    SetTextCursor(0, 0);
    PrintText("ab", 0);
    EXPECT_EQ(record().cursorX, GetTextWidth("ab"));
    PrintText("", 1);
    EXPECT_EQ(record().cursorY, GetTextHeight(" "));
    PrintInteger(-9000000000LL, 0);
    PrintFloat(0.5f, 1);
    PrintNewLine();
    EXPECT_EQ(record().cursorY, 3 * GetTextHeight(" "));
}

TEST_F(ConsoleTest, MemorySurfaceBeforeTheDisplay) {
    state().displayReady = false;
    core::ConsoleCreateSurface();
    ASSERT_TRUE(core::ConsoleSurfaceExists());
    SetTextCursor(0, 0);
    PrintText("memory", 1);
    const auto& pixels = core::ConsolePixels();
    int lit = 0;
    for (std::uint32_t p : pixels) lit += (p & 0xFFFFFFu) != 0;
    EXPECT_GT(lit, 10);
    int line = record().cursorY;
    EXPECT_GT(line, 0);
    for (int i = 0; i < 100; ++i) PrintText("scroll", 1);
    EXPECT_EQ(record().cursorY, record().windowHeight - line);
    core::ConsoleClearSurface();
    lit = 0;
    for (std::uint32_t p : core::ConsolePixels()) lit += (p & 0xFFFFFFu) != 0;
    EXPECT_EQ(lit, 0);
    core::ConsoleFreeSurface();
    EXPECT_FALSE(core::ConsoleSurfaceExists());
    state().displayReady = true;
}

// Types the characters into the window's message queue during the line input.
std::string pending;
void TypePending() {
    if (pending.empty()) return;
    platform::PostMessage(core::Record().window, platform::kMsgChar, static_cast<unsigned char>(pending[0]), 1);
    pending.erase(0, 1);
}

TEST_F(ConsoleTest, LineInputTakesTypedCharacters) {
    core::Modules().soundPerPass = TypePending;
    record().exitOnEscape = 0;
    struct Case {
        std::string typed, line;
    } cases[] = {{"ab\bc\r", "ac"}, {"\r", ""}, {"x\b\b\by\r", "y"}, {"esc\x1B", "esc"}};
    for (const Case& c : cases) {
        pending = c.typed;
        SetTextCursor(0, 0);
        char* line = InputText();
        EXPECT_STREQ(line, c.line.c_str());
        std::free(line);
        EXPECT_EQ(record().cursorX, 0);
        EXPECT_EQ(record().cursorY, GetTextHeight(" "));
    }
    pending = "\r";
    EXPECT_EQ(InputInteger(), 0);
    pending = "-12\r";
    EXPECT_EQ(InputInteger(), -12);
    pending = "2.5\r";
    EXPECT_DOUBLE_EQ(InputFloat(), 2.5);
    core::Modules().soundPerPass = nullptr;
}

TEST_F(ConsoleTest, OnScreenTypedLineShowsNoTraceOfTheErasedCharacter) {
    ClearScreen(0xFF000000u);
    SetFrameRateLimit(0);
    PresentFrame();
    platform::WindowHandle window = record().window;
    // Real key presses from another program while the line input runs; without a window
    // manager the keyboard follows the pointer, so it goes over our window first.
    // Should the typing fail or hang, a quit (SDL's queue takes events from any thread) ends
    // the line input, so the test fails instead of waiting for ever.
    int typing = -1;
    std::thread typist([&typing] {
        typing = std::system(("timeout 20 sh -c 'sleep 0.3; w=$(xdotool search --pid " + std::to_string(getpid()) +
                             " | head -n 1); [ -n \"$w\" ] && xdotool mousemove --window $w 100 100 && "
                             "xdotool windowfocus --sync $w && xdotool key --delay 80 a b BackSpace c Return'").c_str());
        if (typing != 0) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    SetTextCursor(20, 40);
    char* line = InputText();
    typist.join();
    ASSERT_EQ(typing, 0) << "xdotool could not type into the window";
    EXPECT_STREQ(line, "ac");
    std::free(line);
    PresentFrame();
    auto typed = quillon::testing::CaptureWindow(window, 640, 480);
    // The same line drawn on a clean screen looks the same.
    ClearScreen(0xFF000000u);
    DrawText(20, 40, "ac");
    PresentFrame();
    auto clean = quillon::testing::CaptureWindow(window, 640, 480);
    ASSERT_EQ(typed.size(), clean.size());
    EXPECT_EQ(typed, clean);
}

}  // namespace
