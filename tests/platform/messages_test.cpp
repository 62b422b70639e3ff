/*
 * Exercises the window layer against a live X display. The fixture makes a window whose procedure
 * logs each message it gets and hands it on to the default procedure, then discards whatever
 * creation caused, so that a test's log starts empty. Tests either post, which queues a message
 * until it is peeked and dispatched, or send, which reaches the procedure directly, and then
 * compare the log. The tests without the fixture cover another client's window, key codes and
 * message boxes.
 */
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include "platform/window/window.h"

using namespace quillon::platform;

namespace {

// The window procedure is a plain function with no object to write to, so its log lives at file
// level and has to be cleared for each test.
std::vector<Message> seen;

// Logs before passing on, so a message that causes another is listed ahead of it: close comes
// before the destroy it leads to.
std::intptr_t Recorder(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    seen.push_back({window, message, wParam, lParam});
    return DefaultWindowProc(window, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(HasDisplay());
        ASSERT_TRUE(RegisterWindowClass("recorder", Recorder, nullptr));
        window = CreateWindow("recorder", "Recorder", kStyleOverlapped, 10, 10, 200, 100, 0);
        ASSERT_NE(window, 0u);
        Message m;
        // Pending messages are dropped undispatched. The log is cleared last, because making the
        // window may already have called the procedure.
        while (PeekMessage(&m)) {
        }
        seen.clear();
    }
    // Runs even when SetUp failed or the test destroyed the window itself, hence the check.
    // PeekMessage takes no window, so messages left in the queue would turn up in the next test.
    void TearDown() override {
        if (IsWindow(window)) DestroyWindow(window);
        Message m;
        while (PeekMessage(&m)) {
        }
    }
    WindowHandle window = 0;
};

TEST_F(WindowTest, PostedMessagesComeBackInOrderAndDispatchToTheProcedure) {
    PostMessage(window, kMsgKeyDown, kVkReturn, 0);
    PostMessage(window, kMsgUser + 1, 1, 2);
    PostQuitMessage(3);
    Message m;
    ASSERT_TRUE(PeekMessage(&m));
    EXPECT_EQ(m.message, kMsgKeyDown);
    // Has to come before the next peek: it puts the typed character ahead of the user message that
    // was queued earlier.
    TranslateMessage(m);
    DispatchMessage(m);
    ASSERT_TRUE(PeekMessage(&m));
    EXPECT_EQ(m.message, kMsgChar);  // the typed character comes straight after its key
    EXPECT_EQ(m.wParam, 13u);
    ASSERT_TRUE(PeekMessage(&m));
    EXPECT_EQ(m.message, kMsgUser + 1);
    ASSERT_TRUE(PeekMessage(&m));
    EXPECT_EQ(m.message, kMsgQuit);
    EXPECT_EQ(m.wParam, 3u);
    // Only the key press was dispatched; the other messages were taken from the queue and went no
    // further.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, kMsgKeyDown);
}

TEST_F(WindowTest, CloseDestroysThroughTheDefaultProcedure) {
    SendMessage(window, kMsgClose, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].message, kMsgDestroy);
    EXPECT_EQ(SendMessage(window, kMsgClose, 0, 0), 0);  // gone: nothing to call
}

TEST_F(WindowTest, SetTextChangesTheTitleAndLongTitlesAreKept) {
    std::string longTitle(5000, 'x');
    SetWindowText(window, longTitle);
    EXPECT_EQ(GetWindowTitle(window), longTitle);
    EXPECT_EQ(FindTopLevelWindow(longTitle), window);
}

TEST_F(WindowTest, SetWindowProcReplacesTheProcedure) {
    // Captures nothing, so it converts to the plain function pointer that a window procedure must
    // be.
    auto other = [](WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) -> std::intptr_t { return 5; };
    EXPECT_EQ(SetWindowProc(window, other), &Recorder);
    EXPECT_EQ(SendMessage(window, kMsgUser, 0, 0), 5);
}

TEST_F(WindowTest, UnknownClassesMakeNoWindow) {
    EXPECT_EQ(CreateWindow("no such class", "x", kStylePopup, 0, 0, 10, 10, 0), 0u);
}

TEST(ForeignWindows, AreFoundByTitleOnTheDesktop) {
    // A connection of the test's own makes the window belong to a different X client than the
    // window layer.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XStoreName(display, other, "Another Program");
    // Waits until the server has handled the requests; without it the search, on another
    // connection, could run before the window and its title exist.
    XSync(display, False);
    WindowHandle found = FindTopLevelWindow("Another Program");
    // The low 32 bits carry the X window id.
    EXPECT_EQ(found & 0xFFFFFFFFu, other);
    EXPECT_NE(found >> 32, 0u);  // marked as another program's window
    EXPECT_EQ(FindTopLevelWindow("Nobody Has This Title"), 0u);
    XDestroyWindow(display, other);
    XSync(display, False);
    // A window that closed under us: calls on it fail quietly instead of ending the process.
    EXPECT_EQ(FindChildWindow(found, "Anything"), 0u);
    RaiseWindow(found);
    LowerWindow(found);
    XCloseDisplay(display);
}

TEST(VirtualKeys, CommonKeysMapToTheirCodes) {
    // Zero is listed apart from one because its scancode follows nine's: counting on from 30 for
    // '1', 39 would give 0x3A instead of '0'. The last pair checks that scancode 0 maps to no key.
    struct Case {
        int scancode;
        std::uint32_t vk;
    } cases[] = {{4, 'A'}, {29, 'Z'}, {39, '0'}, {30, '1'}, {41, 0x1B}, {44, 0x20}, {40, 0x0D},
                 {82, 0x26}, {81, 0x28}, {80, 0x25}, {79, 0x27}, {58, 0x70}, {225, 0x10}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromScancode(c.scancode), c.vk) << c.scancode;
}

TEST(MessageBoxes, HeadlessBoxesGoToStandardError) {
    testing::internal::CaptureStderr();
    ShowMessageBox("text", "Caption", MessageIcon::kError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caption: text\n");
}

}  // namespace
