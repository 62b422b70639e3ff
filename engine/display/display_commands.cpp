// The display commands games call: modes, queries, gamma, back-buffer pixels, render-state
// switches, present rectangles and the application window.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/new_text.h"
#include "core/core_internal.h"
#include "display_state.h"
#include "platform/window/window.h"
#include "quillon/display.h"

namespace quillon::display {
namespace {

using core::NewText;

using namespace platform::gfx;

// Carries out the display commands a program calls: it sets modes, answers queries, opens
// back-buffer pixels and manages the window. The commands share the one DisplayState from State()
// and the core record it points to, and mode changes are passed on to the device code. Window
// commands store the new style, position, size or show state first and then let Apply push it to
// the platform. Pixel access has an order of its own: open, read the pointer and pitch, then
// close.
constexpr std::uint32_t kPopup = 0x80000000u, kCaption = 0xC00000u, kOverlappedWindow = 0xCF0000u;

QuillonWindow Window() { return State().core ? State().core->window : 0; }

// Applies the window state; showOnly applies just the show command.
void Apply(bool showOnly) {
    DisplayState& s = State();
    // An embedded window belongs to its parent's layout, so neither its style, its position nor
    // its show state is touched here.
    if (s.core == nullptr || s.core->parentWindow != 0) return;
    QuillonWindow window = s.core->window;
    if (!showOnly) {
        if (!s.windowTitle.empty()) platform::SetWindowText(window, s.windowTitle);
        platform::SetWindowStyle(window, s.windowStyle);
        // Our windows are sized by their client area; the frame is the desktop's own.
        platform::MoveWindow(window, s.core->windowX, s.core->windowY, s.windowSizeX, s.windowSizeY);
        platform::ShowWindow(window);
        platform::SetWindowIconShown(window, s.icon);
    }
    // Comes last so that the stored show state has the final word: after HideAppWindow, a move
    // calls ShowWindow above, and this command then applies the hidden state again.
    platform::ApplyShowCommand(window, s.showState);
}

// Without a device the value is dropped, not remembered for a later one.
void SetState(std::uint32_t renderState, std::uint32_t value) {
    if (Device* d = GetDisplayDevice()) d->SetRenderState(renderState, value);
}

}  // namespace
}  // namespace quillon::display

using namespace quillon;
using namespace quillon::display;
using namespace quillon::platform::gfx;

// The final true asks the device code to tell the modules to drop their device resources before
// the change and to rebuild them after it. The wrappers below do the same and fill in fixed
// arguments; the 0x40 they pass is also what a vertex processing value of 0 is turned into.
std::int32_t ChangeDisplayModeFull(std::int32_t width, std::int32_t height, std::int32_t depth, std::int32_t windowed,
                                   std::int32_t vertexProcessing, std::int32_t lockable) {
    return display::ChangeDisplayModeFull(width, height, depth, windowed, vertexProcessing, lockable, true) ? 1 : 0;
}

std::int32_t ChangeDisplayModeWindowed(std::int32_t width, std::int32_t height, std::int32_t depth, std::int32_t windowed) {
    return display::ChangeDisplayModeFull(width, height, depth, windowed, 0x40, 0, true) ? 1 : 0;
}

std::int32_t ChangeDisplayModeWithProcessing(std::int32_t width, std::int32_t height, std::int32_t depth,
                                             std::int32_t windowed, std::int32_t vertexProcessing) {
    return display::ChangeDisplayModeFull(width, height, depth, windowed, vertexProcessing, 0, true) ? 1 : 0;
}

std::int32_t ChangeDisplayModeFullScreen(std::int32_t width, std::int32_t height, std::int32_t depth) {
    return display::ChangeDisplayModeFull(width, height, depth, 0, 0x40, 0, true) ? 1 : 0;
}

std::int32_t ChangeDisplayMode16(std::int32_t width, std::int32_t height) {
    return display::ChangeDisplayModeFull(width, height, 16, 0, 0x40, 0, true) ? 1 : 0;
}

// Unlike the wrappers above, this keeps the present windowed or full-screen state and reports no
// result.
void ChangeDisplayMode(std::int32_t width, std::int32_t height, std::int32_t depth) {
    display::ChangeDisplayMode(width, height, depth);
}

void SwitchToWindowed() {
    DisplayState& s = State();
    if (s.core == nullptr) return;
    // The flag must change before the call, because ChangeDisplayMode builds the device from the
    // stored windowed value. A display that is already windowed keeps its device and only has its
    // window restyled.
    if (s.windowed == 0) {
        s.windowed = 1;
        display::ChangeDisplayMode(s.core->displayWidth, s.core->displayHeight, s.core->displayDepth);
    }
    s.core->windowMode = 1;
    s.windowSizeX = s.core->displayWidth;
    s.windowSizeY = s.core->displayHeight;
    s.frameX = s.borderX;
    s.frameY = s.borderY;
    s.showState = 10;
    s.windowStyle = kOverlappedWindow;
    Apply(false);
}

void SwitchToFullScreen() {
    DisplayState& s = State();
    if (s.core == nullptr) return;
    s.windowStyle = kPopup | 0x80000u | 0x20000u;  // pop-up with system menu and minimise box
    int w = 0, h = 0;
    // The window takes the whole screen even when the display mode is smaller, since the size
    // comes from the screen and not from the core record.
    platform::GetScreenSize(&w, &h);
    s.windowSizeX = w;
    s.windowSizeY = h;
    s.frameX = s.frameY = 0;
    s.icon = true;
    s.showState = 10;
    Apply(false);
    if (s.windowed == 1) {
        // Both values are set before the mode change that reads them: windowed selects a
        // full-screen device, and window mode 3 makes the window fit the mode's own size.
        s.core->windowMode = 3;
        s.windowed = 0;
        display::ChangeDisplayMode(s.core->displayWidth, s.core->displayHeight, s.core->displayDepth);
    }
}

// Looks for an exact size in the current adapter's list. A depth of 16 or 32 stands for a group of
// three formats, and other depths are answered with 0 without a search.
std::int32_t IsDisplayModeListed(std::int32_t width, std::int32_t height, std::int32_t depth) {
    DisplayState& s = State();
    if (s.adapters.empty() || (depth != 16 && depth != 32)) return 0;
    for (const DisplayMode& m : s.adapters[static_cast<std::size_t>(s.currentAdapter)].modes) {
        bool depthMatches = depth == 16 ? (m.format == kR5G6B5 || m.format == kX1R5G5B5 || m.format == kA1R5G5B5)
                                        : (m.format == kX8R8G8B8 || m.format == kA8R8G8B8 || m.format == kR8G8B8);
        if (static_cast<std::int32_t>(m.width) == width && static_cast<std::int32_t>(m.height) == height && depthMatches) {
            return 1;
        }
    }
    return 0;
}

std::int32_t GetDisplayModeCount() {
    DisplayState& s = State();
    return s.d3d ? static_cast<std::int32_t>(s.d3d->GetAdapterModeCount(0, s.lastEnumeratedFormat)) : 0;
}

// Writes text such as "800 x 600 x 32", cut to the capacity and terminated. With a bad index or no
// adapters the buffer is left as it was, so the caller should fill it beforehand.
void GetDisplayModeName(std::int32_t index, char* buffer, std::size_t capacity) {
    DisplayState& s = State();
    if (buffer == nullptr || capacity == 0 || s.adapters.empty()) return;
    const auto& modes = s.adapters[static_cast<std::size_t>(s.currentAdapter)].modes;
    if (index < 0 || static_cast<std::size_t>(index) >= modes.size()) return;
    const DisplayMode& m = modes[static_cast<std::size_t>(index)];
    long bits = m.format >= 20 && m.format <= 22 ? 32 : 16;
    std::snprintf(buffer, capacity, "%ld x %ld x %ld", static_cast<long>(m.width), static_cast<long>(m.height), bits);
}

std::int32_t GetAdapterCount() { return static_cast<std::int32_t>(State().adapters.size()); }
char* GetAdapterName() { return NewText(State().adapterName); }
std::int32_t IsWindowed() { return State().windowed == 1 ? 1 : 0; }
// Answers 1 as soon as a device exists, whichever vertex processing it was created with.
std::int32_t IsHardwareDevice() { return GetDisplayDevice() ? 1 : 0; }
std::int32_t GetDisplayWidth() { return State().core ? State().core->displayWidth : 0; }
std::int32_t GetDisplayHeight() { return State().core ? State().core->displayHeight : 0; }
std::int32_t GetDisplayDepth() { return State().depth; }

std::int32_t GetFramesPerSecond() {
    DisplayState& s = State();
    // BeginDisplayScene sets frameStarted, so several calls within one frame count it once. Frames
    // in which this is not called are not counted at all.
    if (s.frameStarted) {
        double now = static_cast<double>(platform::HighResolutionCounter()) /
                     static_cast<double>(platform::HighResolutionFrequency());
        ++s.fpsFrames;
        // The rate is renewed after more than a second: 90 frames over 1.5 seconds give 60.
        // Between renewals the previous rate is returned, with its fraction cut off.
        if (now - s.fpsTime > 1.0) {
            s.fps = static_cast<float>(s.fpsFrames / (now - s.fpsTime));
            s.fpsTime = now;
            s.fpsFrames = 0;
        }
        s.frameStarted = false;
    }
    return static_cast<std::int32_t>(s.fps);
}

// Reading clears the flag, so one activation is reported once and a second caller would miss it.
std::int32_t GetWindowActivated() {
    CoreRecord* core = State().core;
    if (core == nullptr) return 0;
    std::int32_t activated = core->activated ? 1 : 0;
    core->activated = 0;
    return activated;
}

void ListDisplayModes() {
    DisplayState& s = State();
    CoreRecord* core = s.core;
    if (core == nullptr || s.adapters.empty()) return;
    std::vector<DisplayMode> modes = s.adapters[static_cast<std::size_t>(s.currentAdapter)].modes;
    // Duplicates are marked and skipped later instead of erased, which keeps the indexes of both
    // loops valid. Modes match on size and bits per pixel, so two 32-bit formats at 800 by 600
    // give one line.
    std::vector<bool> blank(modes.size(), false);
    for (std::size_t i = 0; i < modes.size(); ++i) {
        for (std::size_t j = i + 1; j < modes.size(); ++j) {
            if (modes[i].width == modes[j].width && modes[i].height == modes[j].height &&
                FormatBitsPerPixel(modes[i].format) == FormatBitsPerPixel(modes[j].format)) {
                blank[i] = true;  // the later one stays
            }
        }
    }
    core->resultListCount = 0;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        int bits = FormatBitsPerPixel(modes[i].format);
        if (blank[i] || bits < 16) continue;
        ResultListEntry* entry = core::ResultListEntryAt(core->resultListCount);
        // The list has no further entry to give. The count then covers just the entries already
        // filled, so readers do not run past them.
        if (entry == nullptr) break;
        char text[64];
        std::snprintf(text, sizeof text, "%dx%dx%d", static_cast<int>(modes[i].width), static_cast<int>(modes[i].height), bits);
        core::SetResultListText(*entry, text);
        entry->valueA = static_cast<std::int32_t>(modes[i].width);
        entry->valueB = static_cast<std::int32_t>(modes[i].height);
        entry->valueC = bits;
        ++core->resultListCount;
    }
    core->resultListFlags[0] = core->resultListCount > 0 ? 1 : 0;
    // Set to 1 here, where the entries carry width, height and depth as numbers; ListGraphicsCards
    // fills in text alone and sets it to 0.
    core->resultListFlags[1] = 1;
    core->resultListFlags[2] = 1;
}

void ListGraphicsCards() {
    DisplayState& s = State();
    CoreRecord* core = s.core;
    if (core == nullptr) return;
    core->resultListCount = 0;
    for (const Adapter& adapter : s.adapters) {
        ResultListEntry* entry = core::ResultListEntryAt(core->resultListCount);
        if (entry == nullptr) break;
        core::SetResultListText(*entry, adapter.name.c_str());
        ++core->resultListCount;
    }
    core->resultListFlags[0] = core->resultListCount > 0 ? 1 : 0;
    core->resultListFlags[1] = 0;
    core->resultListFlags[2] = 1;
}

// Builds a straight ramp for each colour and remembers the levels for GetGamma, even when there is
// no device to receive them. Level 255 ends at 255 * 255 = 65025 and level 128 at 32640. Level 258
// would reach 65790, which wraps to 254.
void SetGammaLevels(std::int32_t red, std::int32_t green, std::int32_t blue) {
    DisplayState& s = State();
    s.gammaRed = red;
    s.gammaGreen = green;
    s.gammaBlue = blue;
    GammaRamp ramp;
    for (int i = 0; i < 256; ++i) {
        // 16-bit arithmetic, wrapping, as the ramp's entries are.
        ramp.red[i] = static_cast<std::uint16_t>(i * red);
        ramp.green[i] = static_cast<std::uint16_t>(i * green);
        ramp.blue[i] = static_cast<std::uint16_t>(i * blue);
    }
    if (Device* d = GetDisplayDevice()) d->SetGammaRamp(ramp);
}

void GetGamma(std::int32_t* red, std::int32_t* green, std::int32_t* blue) {
    DisplayState& s = State();
    // The message does not end the call: the pointers that are not null are still filled in.
    if (red == nullptr || green == nullptr || blue == nullptr) ShowRuntimeErrorMessage("Invalid pointers passed to GetGamma");
    if (red) *red = s.gammaRed;
    if (green) *green = s.gammaGreen;
    if (blue) *blue = s.gammaBlue;
}

// Locks the back buffer and keeps both the lock and the surface reference in the state until
// CloseBackBufferPixels. A second open while one is held does nothing. If the lock fails, the
// reference is given back at once and the getters go on answering -1.
void OpenBackBufferPixels() {
    DisplayState& s = State();
    Device* d = GetDisplayDevice();
    if (s.lockedSurface != nullptr || d == nullptr) return;
    Surface* back = nullptr;
    if (Failed(d->GetBackBuffer(0, 0, 0, &back))) return;
    LockedRect locked;
    if (Failed(back->Lock(&locked, nullptr, kLockNoSysLock))) {
        back->Release();
        return;
    }
    SurfaceDesc desc = back->Desc();
    s.lockedSurface = back;
    s.lockedBits = locked.bits;
    s.lockedPitch = locked.pitch;
    s.lockedWidth = static_cast<std::int32_t>(desc.width);
    s.lockedHeight = static_cast<std::int32_t>(desc.height);
    s.lockedDepth = FormatBitsPerPixel(desc.format);
}

void CloseBackBufferPixels() {
    DisplayState& s = State();
    if (s.lockedSurface == nullptr) return;
    // The lock must end before the reference goes, because the surface may not outlive its
    // release.
    s.lockedSurface->Unlock();
    s.lockedSurface->Release();
    s.lockedSurface = nullptr;
    s.lockedBits = nullptr;
    s.lockedPitch = s.lockedWidth = s.lockedHeight = s.lockedDepth = 0;
}

// The address holds only until the pixels are closed or the device's surfaces are released. Step
// from row to row by the pitch, which can be larger than the width times the bytes per pixel.
std::intptr_t GetOpenedPixelsPointer() {
    return State().lockedSurface ? reinterpret_cast<std::intptr_t>(State().lockedBits) : -1;
}
std::int32_t GetOpenedPixelsPitch() { return State().lockedSurface ? State().lockedPitch : -1; }
std::int32_t GetOpenedPixelsWidth() { return State().lockedSurface ? State().lockedWidth : -1; }
std::int32_t GetOpenedPixelsHeight() { return State().lockedSurface ? State().lockedHeight : -1; }
std::int32_t GetOpenedPixelsDepth() { return State().lockedSurface ? State().lockedDepth : -1; }

void SetDitherState(std::int32_t on) { SetState(kRsDitherEnable, static_cast<std::uint32_t>(on)); }
void SetShadeState(std::int32_t mode) { SetState(kRsShadeMode, static_cast<std::uint32_t>(mode)); }
void SetLightingState(std::int32_t on) { SetState(kRsLighting, static_cast<std::uint32_t>(on)); }
void SetCullState(std::int32_t mode) { SetState(kRsCullMode, static_cast<std::uint32_t>(mode)); }
void SetSpecularState(std::int32_t on) { SetState(kRsSpecularEnable, static_cast<std::uint32_t>(on)); }
void SetDeviceRenderState(std::int32_t renderState, std::int32_t value) {
    SetState(static_cast<std::uint32_t>(renderState), static_cast<std::uint32_t>(value));
}

// While this is on, PresentDisplay shows the listed rectangles and ignores views and video. An
// empty list then presents nothing, and clearing the list does not turn the switch off.
void SetRectanglePresent(std::int32_t on) { State().rectanglePresent = on != 0; }
// Coordinates are in display pixels; PresentDisplay scales them to the window's client area.
void AddPresentRectangle(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    State().presentRectangles.push_back({left, top, right, bottom});
}
void ClearPresentRectangles() { State().presentRectangles.clear(); }

std::int32_t SetDisplayDebug() {
    ShowRuntimeErrorMessage("SetDisplayDebug mode disabled");
    return 1;
}

void SetAppWindowTitle(const char* title) {
    DisplayState& s = State();
    s.windowTitle = title ? title : "";
    platform::SetWindowText(s.deviceWindow ? s.deviceWindow : Window(), s.windowTitle);
}

void SetAppWindowStyle(std::int32_t style, std::int32_t caption, std::int32_t icon) {
    DisplayState& s = State();
    if (style == 1) {
        s.windowStyle = kOverlappedWindow;
        s.frameX = s.borderX;
        s.frameY = s.borderY;
    } else {
        s.frameX = s.frameY = 0;
        s.windowStyle = kPopup;
        if (style == 2) s.windowStyle = 0x80CD0000u;
        if (style == 3) s.windowStyle = 0x80CB0000u;
        if (style == 4) s.windowStyle = 0x80CE0000u;
    }
    // Styles 1 to 4 already contain the kCaption bits, so the OR changes just the plain pop-up.
    // The frame values are replaced in every case: a border of 16 gives 14.
    if (caption == 1) {
        s.windowStyle |= kCaption;
        s.frameX = s.borderX - 2;
        s.frameY = s.borderY - 2;
    }
    s.icon = icon == 1;
    Apply(false);
}

// The position is stored in the core record, so a later style or size change places the window at
// the same spot.
void MoveAppWindow(std::int32_t x, std::int32_t y) {
    if (State().core == nullptr) return;
    State().core->windowX = x;
    State().core->windowY = y;
    Apply(false);
}

// Changes the window and not the display mode; PresentDisplay works out its scale from the client
// area when it next presents parts.
void ResizeAppWindow(std::int32_t width, std::int32_t height) {
    State().windowSizeX = width;
    State().windowSizeY = height;
    Apply(false);
}

void HideAppWindow() {
    State().showState = 0;
    Apply(true);
}
void ShowAppWindow() {
    State().showState = 5;
    Apply(true);
}
void MinimiseAppWindow() {
    State().showState = 6;
    Apply(true);
}
void MaximiseAppWindow() {
    State().showState = 3;
    Apply(true);
}
void RestoreAppWindow() {
    State().showState = 1;
    Apply(true);
}

std::int32_t FindTopWindow(const char* title) {
    return title && platform::FindTopLevelWindow(title) != 0 ? 1 : 0;
}

void SendAppWindowBack() { platform::LowerWindow(State().deviceWindow ? State().deviceWindow : Window()); }
void BringAppWindowFront() { platform::RaiseWindow(State().deviceWindow ? State().deviceWindow : Window()); }

// A null title and a title that matches no window both leave handle 0, and nothing is raised.
void BringWindowFrontByTitle(const char* title) {
    if (platform::WindowHandle w = title ? platform::FindTopLevelWindow(title) : 0) platform::RaiseWindow(w);
}

void SendWindowBackByTitle(const char* title) {
    if (platform::WindowHandle w = title ? platform::FindTopLevelWindow(title) : 0) platform::LowerWindow(w);
}
