/*
 * Feeds the main window with messages and SDL events and checks what they leave behind: typed
 * text, mouse and key state, the parent window, the cursor and the end of the loop. SendMessage
 * runs the window procedure at once, while events pushed into SDL's queue count only after
 * PumpMessages has translated them. Results are spread over two places, the public record and the
 * core's own state. PumpMessages answers 0 while the program should go on and 1 once it has ended.
 */
#include <SDL.h>

#include <cstring>

#include "core_fixture.h"

using namespace quillon;
using platform::SendMessage;

namespace {

TEST_F(CoreTest, TypedCharactersGrowTheEntryBufferOnTheThirtiethCharacter) {
    for (int i = 0; i < 29; ++i) SendMessage(record().window, platform::kMsgChar, 'a' + i % 26, 1);
    EXPECT_EQ(state().entryCapacity, 32u);
    SendMessage(record().window, platform::kMsgChar, 8, 1);  // control characters are stored too
    // The buffer doubles as soon as 30 characters are in it, so 32 bytes are never filled to the
    // last one and the terminator always has room.
    EXPECT_EQ(state().entryCapacity, 64u);
    EXPECT_EQ(state().entryLength, 30u);
    EXPECT_EQ(std::strlen(record().entryBuffer), 30u);
    EXPECT_EQ(record().entryBuffer[29], 8);
    EXPECT_EQ(state().lastChar, 8);

    // A reader that clears the text starts the buffer over.
    record().entryBuffer[0] = '\0';
    // entryLength still says 30 here. If the handler went by that count, 'z' would land behind the
    // terminator and the text would read as empty.
    SendMessage(record().window, platform::kMsgChar, 'z', 1);
    EXPECT_STREQ(record().entryBuffer, "z");
}

TEST_F(CoreTest, SetTextFromAnEditorSetsTheParentWindow) {
    // The prefix is matched in either case and needs at least one character after the bar. What
    // follows is read as a decimal number: garbage gives 0, and a value too large stops at
    // UINTPTR_MAX.
    struct Case {
        const char* text;
        QuillonWindow parent;
        bool titleChanges;
    } cases[] = {
        {"PARENT|1234", 1234, false},
        {"parent|42", 42, false},
        {"PARENT|", 0, true},             // seven characters: an ordinary title
        {"PARENT|x9!", 0, false},         // garbage gives no number
        {"PARENT|99999999999999999999999", UINTPTR_MAX, false},
        {"Parenthood", 0, true},
    };
    for (const Case& c : cases) {
        // The parent goes back to 0 for each case, because with a parent set even the "before"
        // title below would no longer reach the window.
        record().parentWindow = 0;
        platform::SetWindowText(record().window, "before");
        std::intptr_t result = platform::SetWindowText(record().window, c.text);
        EXPECT_EQ(record().parentWindow, c.parent) << c.text;
        EXPECT_EQ(platform::GetWindowTitle(record().window), c.titleChanges ? c.text : "before") << c.text;
        if (!c.titleChanges) EXPECT_EQ(result, 0) << c.text;
    }
    // Once embedded, set-text messages go to the editor (none here) and never change the title.
    record().parentWindow = 0;
    platform::SetWindowText(record().window, "before");
    record().parentWindow = 5;
    platform::SetWindowText(record().window, "after");
    EXPECT_EQ(platform::GetWindowTitle(record().window), "before");
}

TEST_F(CoreTest, MousePositionIsScaledFromTheClientArea) {
    platform::MoveWindow(record().window, 0, 0, 624, 442);
    int w = 0, h = 0;
    ASSERT_TRUE(platform::GetClientSize(record().window, &w, &h));
    ASSERT_EQ(w, 624);
    ASSERT_EQ(h, 442);
    // Positions are scaled to 640 by 480: 312 * 640 / 624 = 320 and 221 * 480 / 442 = 240.
    SendMessage(record().window, platform::kMsgMouseMove, 0, platform::MakeLParam(312, 221));
    EXPECT_EQ(record().mouseX, 320);
    EXPECT_EQ(record().mouseY, 240);
}

TEST_F(CoreTest, MouseButtonsSetAndClearTheirBits) {
    // A release without a press must leave 0, so the bit is cleared, not toggled or subtracted.
    SendMessage(record().window, platform::kMsgLeftButtonUp, 0, 0);
    EXPECT_EQ(record().mouseButtons, 0u);
    SendMessage(record().window, platform::kMsgRightButtonDown, 0, 0);
    SendMessage(record().window, platform::kMsgLeftButtonDown, 0, 0);
    // The left button is bit 1 and the right button bit 2, which makes 3 with both down; releasing
    // the right one leaves 1.
    EXPECT_EQ(record().mouseButtons, 3u);
    SendMessage(record().window, platform::kMsgRightButtonUp, 0, 0);
    EXPECT_EQ(record().mouseButtons, 1u);
}

TEST_F(CoreTest, EscapeEndsTheLoopOnlyWhileExitOnEscapeIsSet) {
    std::int32_t escapeCell = 0;
    state().escapeCell = &escapeCell;
    record().exitOnEscape = 0;
    SendMessage(record().window, platform::kMsgKeyDown, platform::kVkEscape, 0);
    EXPECT_EQ(state().heldKey, platform::kVkEscape);
    // The key is recorded and the cell set whatever exitOnEscape says; the flag decides only
    // whether the loop ends.
    EXPECT_EQ(escapeCell, 1);
    EXPECT_TRUE(IsAppRunning());
    EXPECT_EQ(PumpMessages(), 0);

    SendMessage(record().window, platform::kMsgKeyUp, platform::kVkEscape, 0);
    EXPECT_EQ(state().heldKey, 0);
    record().exitOnEscape = 1;
    SendMessage(record().window, platform::kMsgKeyDown, platform::kVkEscape, 0);
    EXPECT_FALSE(IsAppRunning());
    EXPECT_EQ(PumpMessages(), 1);
    state().escapeCell = nullptr;
}

// Queues a key event for one window. The scancode and the key symbol are both filled in, as a real
// event carries both. A failed assertion here leaves only this helper, not the calling test.
void PushKey(Uint32 windowId, SDL_Scancode code, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = windowId;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST_F(CoreTest, DesktopKeyEventsBecomeKeyAndCharacterMessages) {
    // The window handle has the same value as SDL's window id, which is how an event finds its
    // window.
    Uint32 id = static_cast<Uint32>(record().window);
    PushKey(id, SDL_SCANCODE_UP, true);
    EXPECT_EQ(PumpMessages(), 0);
    // 0x26 is the virtual key code of the up arrow, and 0x0D below is that of Return.
    EXPECT_EQ(state().heldKey, 0x26);
    PushKey(id, SDL_SCANCODE_UP, false);
    PushKey(id, SDL_SCANCODE_RETURN, true);
    // Two events are waiting, the release and the new press; one pump handles both in order.
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(state().heldKey, 0x0D);
    EXPECT_EQ(state().lastChar, 13);  // translated into a character message

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = id;
    std::strcpy(text.text.text, "h\xC3\xA9\xE2\x82\xAC");  // h, e acute, euro sign
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    // Return left its character 13 in the buffer, so the text is emptied before the next input.
    record().entryBuffer[0] = '\0';
    PumpMessages();
    // Six bytes of UTF-8 become three characters of one byte each: C3 A9 turns into E9, and E2 82
    // AC into 80.
    EXPECT_STREQ(record().entryBuffer, "h\xE9\x80");  // code page 1252
}

TEST_F(CoreTest, ClosingTheWindowEndsTheLoopButKeepsTheWindow) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = static_cast<Uint32>(record().window);
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    // IsAppRunning does not pump, so the queued close has no effect until the next line.
    EXPECT_TRUE(IsAppRunning());
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_FALSE(IsAppRunning());
    EXPECT_FALSE(IsAppRunning());  // stays ended
    // The close request must not destroy the window, since code that runs after the loop may still
    // use the handle.
    EXPECT_TRUE(platform::IsWindow(record().window));
    EXPECT_EQ(PumpMessages(), 1);
}

TEST_F(CoreTest, ActivationIsRecorded) {
    record().activated = 0;  // the display module reads and clears it
    SendMessage(record().window, platform::kMsgActivate, platform::kInactive, 0);
    EXPECT_EQ(record().activated, 0);
    SendMessage(record().window, platform::kMsgActivate, platform::kClickActive, 0);
    EXPECT_EQ(record().activated, 1);
}

TEST_F(CoreTest, CursorIndexOutsideTheTableKeepsTheCursor) {
    record().setCursor(0);
    void* arrow = state().currentCursor;
    EXPECT_NE(arrow, nullptr);  // the system arrow stands in for a missing "arrow.cur"
    record().setCursor(32);
    EXPECT_EQ(state().currentCursor, arrow);
    record().setCursor(1);
    EXPECT_EQ(state().currentCursor, state().waitCursor);
    // Unlike 32, which is rejected, 5 is a valid index, so its empty entry is applied and replaces
    // the wait cursor.
    record().setCursor(5);  // no "pointer5.cur": a null entry
    EXPECT_EQ(state().currentCursor, nullptr);
}

}  // namespace
