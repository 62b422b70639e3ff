// The application window: creation with the engine's start-up, and shutdown.
#include <cstdio>
#include <cstdlib>

#include "core_internal.h"
#include "platform/window/window.h"

namespace quillon::core {
namespace {

using namespace platform;

constexpr int kCursorSize = 32;

// The arrow and wait cursors fall back on the system's own when their files do not load; the
// numbered pointers have no fallback.
void LoadCursors() {
    CoreState& s = State();
    s.arrowCursor = LoadCursorFile("arrow.cur", kCursorSize);
    if (s.arrowCursor == nullptr) s.arrowCursor = LoadSystemCursor(SystemCursor::kArrow);
    s.waitCursor = LoadCursorFile("hourglass.cur", kCursorSize);
    if (s.waitCursor == nullptr) s.waitCursor = LoadSystemCursor(SystemCursor::kWait);
    for (int i = 2; i <= 31; ++i) {
        char name[32];
        // The number in the file name is the index SetCursorService takes: pointer2.cur goes to
        // slot 0 and pointer31.cur to slot 29.
        std::snprintf(name, sizeof name, "pointer%d.cur", i);
        s.pointerCursors[i - 2] = LoadCursorFile(name, kCursorSize);
    }
}

// Runs before each load and again at shutdown, so every field is nulled to keep a destroyed cursor
// from being used or destroyed again.
void FreeCursors() {
    CoreState& s = State();
    DestroyCursor(s.arrowCursor);
    DestroyCursor(s.waitCursor);
    for (void*& cursor : s.pointerCursors) {
        DestroyCursor(cursor);
        cursor = nullptr;
    }
    s.arrowCursor = s.waitCursor = s.currentCursor = nullptr;
}

// Only mode 1 gets a caption and a sizing border; modes 0, 2, 3 and 4 are bare popups.
std::uint32_t StyleForMode(int mode) {
    switch (mode) {
        case 0:
        case 2:
        case 3:
        case 4: return kStylePopup;
        case 1: return kStyleOverlapped | kStyleCaption | kStyleSizing;
        default: return kStyleOverlapped;
    }
}

}  // namespace

// Index 5 selects slot 3, loaded from pointer5.cur. An index above 31 leaves the choice alone and
// sets the current cursor again.
void SetCursorService(std::uint32_t index) {
    CoreState& s = State();
    if (index == 0) s.currentCursor = s.arrowCursor;
    else if (index == 1) s.currentCursor = s.waitCursor;
    else if (index <= 31) s.currentCursor = s.pointerCursors[index - 2];
    SetCursor(s.currentCursor);
}

}  // namespace quillon::core

using namespace quillon;
using namespace quillon::platform;

// Brings the engine up in a fixed order: window, display, display mode, services, modules, first
// showing. Returns 0 when done, or 1 when the display cannot be constructed or an error is already
// recorded.
int CreateAppWindow(int mode, int width, int height, int depth, QuillonHandle instance, const char* title) {
    CoreRecord& r = core::Record();
    core::CoreState& s = core::State();
    core::ModuleTable& t = core::Modules();

    s.screenWidth = s.screenHeight = 0;
    GetScreenSize(&s.screenWidth, &s.screenHeight);
    r.windowWidth = width;
    r.windowHeight = height;
    r.windowX = r.windowY = 0;
    // These keep the requested size even where the window is enlarged below.
    r.displayWidth = width;
    r.displayHeight = height;
    r.displayDepth = depth;
    // Mode 0 goes through the whole start-up but leaves the window unshown.
    bool show = mode != 0;

    // Only without a display library does the mode override the requested size. Mode 2 takes the
    // work area, or keeps the request if that cannot be read; modes other than 0, 1 and 2 take the
    // whole screen.
    if (r.displayLibrary == nullptr) {
        if (mode == 2) {
            int w = 0, h = 0;
            if (GetWorkAreaSize(&w, &h)) {
                r.windowWidth = w;
                r.windowHeight = h;
            }
        } else if (mode != 0 && mode != 1) {
            r.windowWidth = s.screenWidth;
            r.windowHeight = s.screenHeight;
        }
    }

    s.appIcon = LoadProgramIcon(instance, 101);
    core::FreeCursors();
    core::LoadCursors();

    std::string windowTitle = title != nullptr ? title : "Quillon Application";
    std::string className = windowTitle + "12345";
    // A window supplied from outside already has its class, so registration is needed only when
    // one is created below.
    if (r.window == 0) RegisterWindowClass(className, core::MainWindowProc, s.appIcon);
    s.currentCursor = s.arrowCursor;
    SetCursor(s.currentCursor);

    if (mode == 1) {
        // Centres the window: 640 wide on a screen of 1920 gives x = 640. A window larger than the
        // screen gets a negative position.
        r.windowX = (s.screenWidth - r.windowWidth) / 2;
        r.windowY = (s.screenHeight - r.windowHeight) / 2;
    }
    r.instance = instance;

    if (r.window != 0) {
        SetWindowProc(r.window, core::MainWindowProc);  // a window supplied from outside
    } else {
        r.window = CreateWindow(className, windowTitle, core::StyleForMode(mode), r.windowX, r.windowY, r.windowWidth,
                                r.windowHeight, 0);
    }

    if (t.displayConstruct) {
        if (!t.displayConstruct()) return 1;
        r.present[kFlagDisplay] = 1;
        if (t.displayPassCoreData) t.displayPassCoreData(&r, 0);
        // The display reports into the shared error cell, which is read after the mode change to
        // decide whether start-up goes on.
        if (t.displaySetErrorHandler) t.displaySetErrorHandler(core::ErrorCell());
        s.displayReady = true;
    }
    if (s.displayReady && t.displayOverrideWindow) t.displayOverrideWindow(r.window);

    r.windowMode = mode;
    if (s.displayReady) {
        if (t.displayChangeModeFull) {
            // Only mode 3 counts as full screen here; mode 2, though it may fill the work area,
            // still passes a depth of 0.
            bool fullScreen = mode == 3;
            t.displayChangeModeFull(r.windowWidth, r.windowHeight, fullScreen ? r.displayDepth : 0,
                                    fullScreen ? 0 : 1, 0, 1);
        }
    } else if (t.consoleCreateSurface) {
        t.consoleCreateSurface();
    }

    // Stops before any other module is constructed if the display start left an error.
    if (core::ErrorCell() != nullptr && *core::ErrorCell() > 0) return 1;

    core::FillCoreServices();
    core::ConstructModules(instance);

    if (show) {
        if (r.parentWindow != 0) {
            if (s.displayReady && t.displayClear) t.displayClear(255, 255, 255);
            // Inside a parent the window is put at its corner at 640 by 480, whatever size was
            // asked for.
            MoveWindow(r.window, 0, 0, 640, 480);
        } else if (s.displayReady) {
            if (t.displayClear) t.displayClear(0, 0, 0);
        } else if (t.consoleClearSurface) {
            t.consoleClearSurface();
        }
        ShowWindow(r.window);
    }

    s.drawingEnabled = true;
    if (s.displayReady && t.consoleSelectFont) t.consoleSelectFont("Fixedsys");

    // Start-up pump, so that the window is mapped and painted before the game begins.
    std::uint32_t start = MillisecondClock();
    // Lasts at least 100 milliseconds; idle steps run with or without a display, frame syncs only
    // with one.
    while (MillisecondClock() - start < 100) {
        if (s.displayReady) core::FrameSync();
        IdleStep();
    }
    return 0;
}

// Takes the modules down in three stages. The display goes back to windowed mode, or the console
// surface is freed, after stage 2 and before stage 3.
int ShutdownEngine() {
    CoreRecord& r = core::Record();
    core::CoreState& s = core::State();
    core::ModuleTable& t = core::Modules();

    core::FreeResultList();
    core::DestroyModules(1);
    core::DestroyModules(2);
    if (s.displayReady) {
        if (t.displayReturnToWindowed) t.displayReturnToWindowed();
    } else if (t.consoleFreeSurface) {
        t.consoleFreeSurface();
    }
    core::DestroyModules(3);

    std::free(r.entryBuffer);
    r.entryBuffer = nullptr;
    // The length and capacity fall with the buffer, so no later code measures by memory already
    // freed.
    s.entryLength = s.entryCapacity = 0;
    std::free(r.views);
    r.views = nullptr;
    r.viewCount = 0;

    MinimiseWindow(r.window);
    // A zero handle is what makes CreateAppWindow register a class and create a window of its own.
    r.window = 0;
    core::FreeCursors();
    s.appIcon = nullptr;
    return 0;
}
