/*
 * Checks the engine's keyboard, pointer, clipboard and settings commands from the outside.
 * InputTest sends messages straight to the engine's window and reads the results back at once.
 * RealInputTest builds on it and drives a real X server with xdotool and xclip; those effects
 * arrive later, so its checks mostly poll through Eventually. SettingsTest stands apart from the
 * core fixture and points the settings store at a folder of its own through XDG_CONFIG_HOME.
 */
#include <SDL.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "core/core_fixture.h"
#include "support/eventually.h"
#include "platform/input/input.h"
#include "quillon/input.h"

namespace fs = std::filesystem;
using namespace quillon;

namespace {

using quillon::testing::Eventually;

// The result is the raw status of std::system: 0 means the shell ran and its command ended with 0,
// so callers that cannot go on without the command compare with 0.
int Shell(const std::string& command) { return std::system(command.c_str()); }

class InputTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A test below presses Escape and expects the app to keep running, so the key must not end
        // it.
        record().exitOnEscape = 0;
    }
};

TEST_F(InputTest, HeldCharacterIsEmptyOnceTheKeyIsReleased) {
    // The key messages carry the key's code 'A', the character message the typed 'a'. The held
    // character is the typed one, yet it is the release of the code that ends it.
    platform::SendMessage(record().window, platform::kMsgKeyDown, 'A', 0);
    platform::SendMessage(record().window, platform::kMsgChar, 'a', 0);
    // The caller owns the returned string and frees it, even when it is empty.
    char* held = GetHeldCharacter();
    EXPECT_STREQ(held, "a");
    std::free(held);
    platform::SendMessage(record().window, platform::kMsgKeyUp, 'A', 0);
    held = GetHeldCharacter();
    EXPECT_STREQ(held, "");
    std::free(held);
}

TEST_F(InputTest, TypedTextUntilCleared) {
    EXPECT_EQ(GetTypedText(), nullptr);  // nothing typed yet: no buffer
    // Backspace is stored as a character like the others and takes nothing away: four characters
    // go in and the same four come out.
    for (char c : std::string("hi\b!")) platform::SendMessage(record().window, platform::kMsgChar, static_cast<unsigned char>(c), 0);
    char* text = GetTypedText();
    EXPECT_STREQ(text, "hi\b!");
    std::free(text);
    ClearTypedText();
    // Clearing drops the old text but recording goes on, so only the x comes back.
    platform::SendMessage(record().window, platform::kMsgChar, 'x', 0);
    text = GetTypedText();
    EXPECT_STREQ(text, "x");
    std::free(text);
}

TEST_F(InputTest, PointerHidesAndShowsOneStepAtATime) {
    // Hiding twice is no deeper than hiding once: the flag stops at 0, and a single show brings
    // the pointer back.
    HidePointer();
    HidePointer();
    EXPECT_EQ(record().cursorShown, 0);
    // SDL_QUERY reads SDL's own cursor state without changing it, so the record's flag is compared
    // with what is really shown.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    ShowPointer();
    EXPECT_EQ(record().cursorShown, 1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("quillon-settings-" + std::to_string(getpid()));
        fs::remove_all(folder);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(folder);
    }
    fs::path folder;
};

TEST_F(SettingsTest, ValuesWrittenByOneProcessAreReadByTheNext) {
    // A child process does the writing, so the parent can get the values only from the store and
    // not from memory the two share.
    pid_t child = fork();
    if (child == 0) {
        WriteRegistryNumber("Software\\Crater Hopper", "Best Score", 4200);
        WriteRegistryText("Software\\Crater Hopper", "Pilot", "Ada\tLovelace\nthe second");
        // _exit skips the exit handlers and stdio buffers the child inherited, and keeps it from
        // running on into the parent's half of the test.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Zero means the child ended by itself with code 0; a signal or another code would make it
    // nonzero.
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ReadRegistryNumber("Software\\Crater Hopper", "Best Score"), 4200);
    char* pilot = ReadRegistryText("Software\\Crater Hopper", "Pilot");
    EXPECT_STREQ(pilot, "Ada\tLovelace\nthe second");
    std::free(pilot);
    EXPECT_EQ(ReadRegistryNumber("Software\\Crater Hopper", "Missing"), 0);
    // A text that was never written reads as an allocated empty string, and a missing number as 0.
    char* missing = ReadRegistryText("Software\\Other", "Pilot");
    EXPECT_STREQ(missing, "");
    std::free(missing);
    // A name of 255 characters is refused on both sides: the number written under it reads as 0,
    // and the text query answers null, unlike the empty string for a name that is merely absent.
    std::string longName(255, 'n');
    WriteRegistryNumber("Software\\Crater Hopper", longName.c_str(), 1);
    EXPECT_EQ(ReadRegistryNumber("Software\\Crater Hopper", longName.c_str()), 0);
    EXPECT_EQ(ReadRegistryText("Software\\Crater Hopper", longName.c_str()), nullptr);
    // Writing null replaces the earlier text with an empty one.
    WriteRegistryText("Software\\Crater Hopper", "Pilot", nullptr);
    pilot = ReadRegistryText("Software\\Crater Hopper", "Pilot");
    EXPECT_STREQ(pilot, "");
    std::free(pilot);
}

// Without HOME or XDG_CONFIG_HOME the store is the user's own, from the password database,
// never a shared folder; a temporary planted where the store writes changes nothing.
TEST_F(SettingsTest, TheStoreStaysInTheUsersOwnFolder) {
    // HOME is copied before it is unset, since the pointer from getenv may not outlive the change.
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    std::string path = quillon::platform::input::StorePath();
    // HOME goes back before the assertions, because a failing ASSERT leaves the test at once and
    // later tests would run without it.
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(path, std::string(entry->pw_dir) + "/.config/quillon/settings");

    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    fs::create_directories(folder / "quillon");
    fs::path victim = folder / "victim";
    std::ofstream(victim) << "untouched";
    // A write that opened this name would follow the link and replace the victim's text, which the
    // last check would show.
    fs::create_symlink(victim, folder / "quillon" / "settings.tmp");  // the old fixed temporary
    WriteRegistryNumber("Software\\Crater Hopper", "Best Score", 7);
    EXPECT_EQ(ReadRegistryNumber("Software\\Crater Hopper", "Best Score"), 7);
    std::ifstream in(victim);
    // The extra parentheses keep the compiler from reading this as a function declaration.
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "untouched");
}

// Real input through the X server: these take the keyboard focus, so they run alone.
class RealInputTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        platform::ShowWindow(record().window);
        platform::SetFocusWindow(record().window);
        // The X server hands over the focus some time after the request, and xdotool's keys go to
        // the window that has it, so no test may start before this holds.
        ASSERT_TRUE(Eventually([&] { return platform::GetFocusWindow() == record().window; }));
        ASSERT_EQ(Shell("xdotool mousemove 300 300"), 0);
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(platform::input::GetWindowFrame(record().window, &x, &y, &w, &h));
        windowX = x;
        windowY = y;
    }
    void TearDown() override {
        // A failed ASSERT can leave keys or buttons down, and the X server keeps them so after the
        // test ends; they are let go here so the next test does not see them.
        Shell("xdotool keyup space Left Right Up Down Escape Return Shift_L Control_L 2>/dev/null");
        Shell("xdotool mouseup 1 2>/dev/null; xdotool mouseup 3 2>/dev/null");
        InputTest::TearDown();
    }
    int windowX = 0, windowY = 0;
};

TEST_F(RealInputTest, KeysHeldOnTheKeyboardOnScreen) {
    ASSERT_EQ(Shell("xdotool keydown space keydown Left"), 0);
    ASSERT_TRUE(Eventually([] { return IsSpaceHeld() == 1; }));
    EXPECT_EQ(IsLeftArrowHeld(), 1);  // read again after the first query cleared the state
    EXPECT_EQ(IsRightArrowHeld(), 0);
    Shell("xdotool keyup space keyup Left");
    // The loop below starts with no key down at all, which the first held key code of 0 confirms.
    ASSERT_TRUE(Eventually([] { return IsSpaceHeld() == 0 && GetFirstHeldKeyCode() == 0; }));

    // The left and right Shift share one query, as do the two Control keys, so either side alone
    // must turn it on.
    struct Case {
        const char* key;
        std::int32_t (*query)();
    } cases[] = {{"Up", IsUpArrowHeld},       {"Down", IsDownArrowHeld},   {"Right", IsRightArrowHeld},
                 {"Escape", IsEscapeHeld},    {"Return", IsReturnHeld},    {"Shift_L", IsShiftHeld},
                 {"Shift_R", IsShiftHeld},    {"Control_L", IsControlHeld}, {"Control_R", IsControlHeld}};
    for (const Case& c : cases) {
        Shell(std::string("xdotool keydown ") + c.key);
        EXPECT_TRUE(Eventually([&] { return c.query() == 1; })) << c.key;
        Shell(std::string("xdotool keyup ") + c.key);
        EXPECT_TRUE(Eventually([&] { return c.query() == 0; })) << c.key;
    }
    Shell("xdotool keydown Escape");
    // Escape has key code 1, the same number that IsKeyCodeHeld takes.
    EXPECT_TRUE(Eventually([] { return GetFirstHeldKeyCode() == 1; }));
    EXPECT_EQ(IsKeyCodeHeld(0x01), 1);
    EXPECT_TRUE(IsAppRunning());  // exitOnEscape is off
    Shell("xdotool keyup Escape");
}

TEST_F(RealInputTest, AWindowWithoutTheFocusReadsEveryKeyAsReleasedOnScreen) {
    platform::RegisterWindowClass("other", platform::DefaultWindowProc, nullptr);
    platform::WindowHandle other = platform::CreateWindow("other", "other", platform::kStyleOverlapped, 700, 0, 100, 100, 0);
    platform::ShowWindow(other);
    platform::SetFocusWindow(other);
    ASSERT_TRUE(Eventually([&] { return platform::GetFocusWindow() == other; }));
    Shell("xdotool keydown space");
    // The expected result is that nothing changes, so there is nothing to poll for: the pause
    // gives the key press time to arrive, and the pump lets the engine handle it before the check.
    platform::SleepMilliseconds(100);
    PumpMessages();
    EXPECT_EQ(IsSpaceHeld(), 0);
    EXPECT_EQ(GetFirstHeldKeyCode(), 0);
    Shell("xdotool keyup space");
    platform::DestroyWindow(other);
}

TEST_F(RealInputTest, TypedTextArrivesOnScreen) {
    ClearTypedText();
    Shell("xdotool type --delay 20 'Hop 42'");
    // The characters come about 20 ms apart, so the text is fetched anew until it is whole. It may
    // still be null at first, which std::free accepts.
    EXPECT_TRUE(Eventually([] {
        char* text = GetTypedText();
        bool done = text && std::string(text) == "Hop 42";
        std::free(text);
        return done;
    }));
}

TEST_F(RealInputTest, MouseMovesAndButtonsOnScreen) {
    // xdotool works in screen coordinates and the engine in those of its window, so the window's
    // origin is added: origin + (100, 50) must read as (100, 50).
    int clientX = 0, clientY = 0;
    SDL_GetWindowPosition(SDL_GetWindowFromID(static_cast<Uint32>(record().window)), &clientX, &clientY);
    Shell("xdotool mousemove --sync " + std::to_string(clientX + 100) + " " + std::to_string(clientY + 50));
    EXPECT_TRUE(Eventually([] { return GetPointerX() == 100 && GetPointerY() == 50; }))
        << GetPointerX() << ", " << GetPointerY();
    // Discards the movement made so far, so that the sum below starts from nothing.
    TakePointerDeltaX();
    Shell("xdotool mousemove_relative --sync 10 0");
    std::int32_t moved = 0;
    EXPECT_TRUE(Eventually([&] {
        // Taking the delta also resets it, so a move that arrives in parts, say 4 and then 6, has
        // to be added up to reach 10.
        moved += TakePointerDeltaX();
        return moved == 10;
    })) << moved;
    EXPECT_EQ(TakePointerDeltaX(), 0);
    Shell("xdotool mousedown 1 mousedown 3");
    // Each button has a bit of its own: 1 and 2 together make 3.
    EXPECT_TRUE(Eventually([] { return GetMouseButtons() == 3; }));
    Shell("xdotool mouseup 1 mouseup 3");
    EXPECT_TRUE(Eventually([] { return GetMouseButtons() == 0; }));
    MovePointerTo(20, 30);
    // The record holds the new position at once, while the pointer queries are given time to
    // follow.
    EXPECT_EQ(record().mouseX, 20);
    EXPECT_TRUE(Eventually([] { return GetPointerX() == 20 && GetPointerY() == 30; }))
        << GetPointerX() << ", " << GetPointerY();
}

TEST_F(RealInputTest, ClipboardIsSharedWithOtherProgramsOnScreen) {
    ASSERT_EQ(CopyTextToClipboard("landed safely"), 1);
    // Another program asks for it; the engine answers while it pumps.
    FILE* other = popen("timeout 5 xclip -selection clipboard -o", "r");
    ASSERT_NE(other, nullptr);
    std::string read;
    char buffer[256];
    auto start = std::chrono::steady_clock::now();
    int fd = fileno(other);
    // xclip gets its text only while this thread pumps messages. A blocking read would stop the
    // pumping, and both sides would wait for each other.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        PumpMessages();
        // A positive count is text, 0 is the end of the output, and -1 mostly means nothing has
        // come yet, so the loop pumps again until its five seconds are up.
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) read.append(buffer, static_cast<std::size_t>(n));
        if (n == 0) break;
        platform::SleepMilliseconds(5);
    }
    pclose(other);
    EXPECT_EQ(read, "landed safely");

    // xclip stays behind to serve the text; its output must not hold the test's open.
    // xclip stays in the foreground (-quiet) so that its own id is the one to end.
    FILE* server = popen("printf 'from another program' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 & echo $!", "r");
    ASSERT_NE(server, nullptr);
    int xclip = 0;
    // The shell prints the id of the xclip it put in the background, which is needed to end it
    // later.
    ASSERT_EQ(std::fscanf(server, "%d", &xclip), 1);
    pclose(server);
    char* pasted = nullptr;
    EXPECT_TRUE(Eventually([&] {
        // Each try frees the text of the one before; the last text is freed after the loop.
        std::free(pasted);
        pasted = PasteTextFromClipboard();
        return pasted && std::string(pasted) == "from another program";
    }));
    std::free(pasted);
    kill(xclip, SIGTERM);
}

}  // namespace
