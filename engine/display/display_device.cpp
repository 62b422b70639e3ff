// The display device: adapters and modes, mode set-up with its checks, device creation, the
// per-frame steps, presentation and the refresh of every module's device resources.
#include <algorithm>
#include <cstring>

#include "core/core_internal.h"
#include "display_state.h"
#include "platform/window/window.h"

namespace quillon::display {
namespace {

using namespace platform::gfx;

// Owns the display device and the state shared by the display commands. Constructor creates the
// interface and scans the adapters, PassCoreData connects the core record, and
// ChangeDisplayModeFull checks a request and leads through Setup to CreateDisplayDevice. From then
// on a frame runs between BeginDisplayScene and EndDisplayScene and is shown by PresentDisplay. A
// device replacement is bracketed by RefreshD3DBroadcast, with 0 to let go of surfaces and module
// resources and 1 to take them up again. The core record holds surface references of its own,
// which must be released before the device goes.
DisplayState state;

// The two halves are independent: a null message stores just the code, and code 0 just shows the
// message. Without a cell from SetErrorHandler the code is lost.
void Fail(const char* message, std::int32_t code) {
    if (message) ShowRuntimeErrorMessage(message);
    if (code && state.errorCell) *state.errorCell = code;
}

// The 28 depth-stencil formats tried, best first.
constexpr std::uint32_t kDepthCandidates[] = {75, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 40, 41,
                                              50, 51, 52, 60, 61, 62, 63, 64, 70, 71, 73, 80, 77, 79};

// The six formats whose modes are listed, in order.
constexpr std::uint32_t kListedFormats[] = {kX8R8G8B8, kA8R8G8B8, kX1R5G5B5, kA1R5G5B5, kR5G6B5, kA2R10G10B10};

// Takes the first candidate that the adapter supports as a depth surface and that also works with
// the back-buffer format. When none fits, depthFormat keeps its old value, so a caller that must
// notice failure sets it to 0 first.
void ChooseDepthFormat() {
    for (std::uint32_t candidate : kDepthCandidates) {
        if (state.d3d->CheckDeviceFormat(0, state.backBufferFormat, kUsageDepthStencil, kResourceSurface, candidate) == kOk &&
            state.d3d->CheckDepthStencilMatch(0, state.backBufferFormat, state.backBufferFormat, candidate) == kOk) {
            state.depthFormat = candidate;
            return;
        }
    }
}

void AcquireSurfaces() {
    if (state.core == nullptr || state.device == nullptr) return;
    // Surfaces held from an earlier acquire are let go, so that acquiring twice holds one each.
    for (void** held : {&state.core->backBuffer, &state.core->depthSurface}) {
        if (*held) static_cast<Surface*>(*held)->Release();
        *held = nullptr;
    }
    Surface* back = nullptr;
    Surface* depth = nullptr;
    // Both getters add a reference, and the core record becomes its owner until ReleaseSurfaces.
    state.device->GetRenderTarget(0, &back);
    state.device->GetDepthStencilSurface(&depth);
    state.core->backBuffer = back;
    state.core->depthSurface = depth;
    if (back) state.device->SetRenderTarget(0, back);
    state.device->SetDepthStencilSurface(depth);
    // A second name for the back buffer without a reference of its own, which is why
    // ReleaseSurfaces clears it and does not release it.
    state.core->renderTarget = back;
    state.core->currentSurface = 0;
}

// Lets go of the surfaces the display holds, and first ends a pixel lock left open by
// OpenBackBufferPixels. It has to run before the device is reset or released, since a reset fails
// while back-buffer references are held. The pointers are cleared, so calling it twice does no
// harm.
void ReleaseSurfaces() {
    if (state.lockedSurface) {
        state.lockedSurface->Unlock();
        state.lockedSurface->Release();
        state.lockedSurface = nullptr;
        state.lockedBits = nullptr;
        state.lockedPitch = state.lockedWidth = state.lockedHeight = state.lockedDepth = 0;
    }
    if (state.core == nullptr) return;
    for (void** surface : {&state.core->backBuffer, &state.core->depthSurface}) {
        if (*surface) static_cast<Surface*>(*surface)->Release();
        *surface = nullptr;
    }
    state.core->renderTarget = nullptr;
}

bool CreateDisplayDevice() {
    // The old device is taken down from the inside out: the scene, then the surfaces, then the
    // device itself.
    if (state.device) {
        if (state.sceneOpen) state.device->EndScene();
        state.sceneOpen = false;
        ReleaseSurfaces();
        state.device->Release();
        state.device = nullptr;
    }
    state.presentParams->deviceWindow = state.deviceWindow;
    if (state.core) state.core->softwareFallback = 0;
    Result r = state.d3d->CreateDevice(0, state.deviceWindow, state.behaviour, state.presentParams.get(), &state.device);
    if (Failed(r)) {
        // A second attempt with software vertex processing covers adapters that refuse the
        // requested behaviour. softwareFallback records that it was needed.
        r = state.d3d->CreateDevice(0, state.deviceWindow, kCreateSoftwareVertexProcessing, state.presentParams.get(),
                                    &state.device);
        if (!Failed(r) && state.core) state.core->softwareFallback = 1;
    }
    if (Failed(r)) {
        // Three known failures get codes of their own. Others give 0, so the message appears but
        // the error cell keeps its value.
        std::int32_t code = r == kInvalidCall ? 1511 : r == kNotAvailable ? 1512 : r == kOutOfVideoMemory ? 1513 : 0;
        Fail("Unable to create device", code);
        state.device = nullptr;
        return false;
    }
    if (state.hideOwnWindow && state.core) state.core->window = state.deviceWindow;
    Device* d = state.device;
    // A new device starts from its default states, so the engine's own defaults are set again
    // after each creation. The ambient value 0xFF323232 is a dark grey with 50 in each colour.
    d->SetSamplerState(0, kSsMagFilter, kTexfLinear);
    d->SetSamplerState(0, kSsMinFilter, kTexfLinear);
    d->SetSamplerState(0, kSsMipFilter, kTexfLinear);
    d->SetRenderState(kRsDitherEnable, 1);
    d->SetRenderState(kRsZEnable, 1);
    d->SetRenderState(kRsShadeMode, kShadeGouraud);
    d->SetRenderState(kRsSpecularEnable, 0);
    d->SetRenderState(kRsLighting, 1);
    d->SetRenderState(kRsCullMode, kCullNone);
    d->SetRenderState(kRsAmbient, 0xFF323232u);
    if (state.core == nullptr || state.core->parentWindow == 0) ClearDisplay(0, 0, 0);
    return true;
}

// Looks for another program's window to draw into, named in a settings file beside the program:
// "game.exe" leads to "game.ini". A step that fails returns before the state changes, so the
// engine's own window stays in use. On success the adopted child becomes both the core window and
// the device window, and hideOwnWindow keeps OverrideHWND from replacing it.
void ReadEmbeddingSettings() {
    const char* program = state.core->programFileName;
    // The last four characters are replaced, so the name must be longer than an extension such as
    // ".exe".
    if (program == nullptr || std::strlen(program) <= 4) return;
    std::string ini(program);
    ini.replace(ini.size() - 4, 4, ".ini");
    std::string mainWindow = platform::ReadIniString(ini, "External", "Main Window").value_or("").substr(0, 260);
    std::string childWindow = platform::ReadIniString(ini, "External", "Child Window").value_or("").substr(0, 260);
    if (mainWindow.empty()) return;
    platform::WindowHandle parent = platform::FindTopLevelWindow(mainWindow);
    if (parent == 0) return;
    platform::WindowHandle child = platform::FindChildWindow(parent, childWindow);
    if (child == 0) return;
    platform::WindowHandle adopted = platform::AdoptForeignWindow(child);
    if (adopted == 0) return;
    state.core->window = adopted;
    state.deviceWindow = adopted;
    state.hideOwnWindow = true;
}

// Sizes the window after a mode change according to windowMode: 1 takes the display size, 2 the
// desktop's work area, 3 the device's own size and 4 the whole screen. Other values leave the size
// alone. An embedded window is sized just for mode 3.
void FitApplicationWindow() {
    CoreRecord* core = state.core;
    if (core == nullptr) return;
    QuillonWindow window = core->window;
    int mode = core->windowMode;
    if (core->parentWindow != 0 && mode != 3) {
        state.firstSizing = false;
        return;
    }
    if (mode == 1) {
        int clientWidth = 0, clientHeight = 0;
        platform::GetClientSize(window, &clientWidth, &clientHeight);
        // Measured before the resize below, which would make the client area match the display and
        // hide the difference. A display width of 800 over a client width of 784 gives a border of
        // 16.
        if (state.firstSizing) {
            state.borderX = core->displayWidth - clientWidth;
            state.borderY = core->displayHeight - clientHeight;
        }
        // Our windows are sized by their client area, so the border is not added again.
        platform::ResizeWindow(window, core->displayWidth, core->displayHeight);
        platform::ShowWindow(window);
    } else if (mode == 2) {
        int w = 0, h = 0;
        if (platform::GetWorkAreaSize(&w, &h)) platform::ResizeWindow(window, w, h);
        state.borderX = state.borderY = 0;
    } else if (mode == 3) {
        platform::ResizeWindow(window, state.width, state.height);
        state.borderX = state.borderY = 0;
    } else {
        int w = 0, h = 0;
        if (mode == 4 && platform::GetScreenSize(&w, &h)) platform::ResizeWindow(window, w, h);
        state.borderX = state.borderY = 0;
    }
    state.firstSizing = false;
}

// Each edge is scaled and cut to a whole number by itself, so two rectangles that share an edge
// still share it afterwards: 101 at a scale of 1.5 gives 151 for both.
Rect Scaled(const Rect& r, float sx, float sy) {
    return {static_cast<std::int32_t>(static_cast<float>(r.left) * sx), static_cast<std::int32_t>(static_cast<float>(r.top) * sy),
            static_cast<std::int32_t>(static_cast<float>(r.right) * sx), static_cast<std::int32_t>(static_cast<float>(r.bottom) * sy)};
}

void LostDeviceCheck() {
    Result level = state.device->TestCooperativeLevel();
    // A lost device cannot be restored yet, so this is just noted. Once it reports that it can be
    // reset, the mode is set again at the current size, which builds a new device.
    if (level == kDeviceLost) {
        state.deviceLost = true;
    } else if (level == kDeviceNotReset && state.core) {
        ChangeDisplayMode(state.core->displayWidth, state.core->displayHeight, state.core->displayDepth);
    }
}

}  // namespace

DisplayState& State() { return state; }

// The pointer is lent without a reference and goes stale when a mode change replaces the device,
// so fetch it again instead of keeping it.
Device* GetDisplayDevice() { return state.device; }
Interface* GetDisplayInterface() { return state.d3d.get(); }

bool Constructor() {
    if (state.device) state.device->Release();
    // Starting from a fresh state also drops the core record and the error cell, so
    // SetErrorHandler and PassCoreData have to be called after this.
    state = DisplayState{};
    state.d3d = Interface::Create();
    if (!state.d3d) {
        Fail("Unable to create Direct3D interface", 0);
        return false;
    }
    // The list gets its length before FindHardWareInfo, which fills existing entries and adds
    // none.
    state.adapters.resize(state.d3d->AdapterCount());
    state.deviceWindow = platform::GetFocusWindow();
    state.gammaRed = state.gammaGreen = state.gammaBlue = 255;
    FindHardWareInfo();
    state.currentAdapter = 0;
    state.adapterName = state.adapters.empty() ? std::string() : state.adapters[0].name;
    state.windowTitle.clear();
    state.firstSizing = true;
    // The mode found at start-up is kept, because Setup takes its format for windowed back
    // buffers.
    state.desktopMode = state.adapters.empty() ? DisplayMode{} : state.adapters[0].currentMode;
    state.windowStyle = 0xCF0000u;
    platform::SetScreenSaverEnabled(false);
    return true;
}

// Reads the mode, capabilities, name and mode list of each adapter. A failed query is reported and
// the scan goes on, so one bad adapter does not hide the others.
void FindHardWareInfo() {
    if (!state.d3d) {
        Fail("Invalid D3D device for FindHardWareInfo", 0);
        return;
    }
    for (std::uint32_t a = 0; a < state.adapters.size(); ++a) {
        Adapter& adapter = state.adapters[a];
        if (Failed(state.d3d->GetAdapterDisplayMode(a, &adapter.currentMode))) Fail("Failed to get adapter display mode", 0);
        if (Failed(state.d3d->GetDeviceCaps(a, &adapter.caps))) Fail("Failed to get device caps", 0);
        if (Failed(state.d3d->GetAdapterIdentifier(a, &adapter.identifier))) Fail("Failed to get adapter identifier", 0);
        adapter.name = adapter.identifier.description.substr(0, 255);
        adapter.modes.clear();
        for (std::uint32_t format : kListedFormats) {
            std::uint32_t count = state.d3d->GetAdapterModeCount(a, format);
            state.lastEnumeratedFormat = format;
            for (std::uint32_t i = 0; i < count; ++i) {
                DisplayMode mode;
                if (Failed(state.d3d->EnumAdapterModes(a, format, i, &mode))) {
                    Fail("Failed to enumerate adapter display modes", 0);
                    continue;
                }
                // A run of refresh rates of one size and depth keeps one entry: the last one.
                if (!adapter.modes.empty()) {
                    const DisplayMode& last = adapter.modes.back();
                    // The comparison is with the last entry alone, so equal modes that are not
                    // neighbours both stay, and ListDisplayModes filters those out. For 800 by 600
                    // in 32 bits at 60 and then 75 Hz, the 75 Hz entry remains.
                    if (last.width == mode.width && last.height == mode.height &&
                        FormatBitsPerPixel(last.format) == FormatBitsPerPixel(mode.format)) {
                        adapter.modes.back() = mode;
                        continue;
                    }
                }
                adapter.modes.push_back(mode);
            }
        }
    }
}

// The pointer itself is kept and later written through, so the integer must live as long as the
// display code can report errors.
void SetErrorHandler(void* cell) { state.errorCell = static_cast<std::int32_t*>(cell); }

// Called in two stages. Mode 0 comes before the device exists and needs a valid record: it takes
// over the window and sizes. Other modes expect the device and share its surfaces with the core
// record.
void PassCoreData(void* record, int mode) {
    state.core = static_cast<CoreRecord*>(record);
    if (mode == 0) {
        // Saved before the embedding settings can replace the core window, so that
        // BeginDisplayScene still knows which window to hide.
        state.ownWindow = state.core->window;
        state.windowSizeX = state.core->displayWidth;
        state.windowSizeY = state.core->displayHeight;
        ReadEmbeddingSettings();
        return;
    }
    ClearDisplay(0, 0, 0);
    AcquireSurfaces();
}

void OverrideHWND(QuillonWindow window) {
    if (window == 0) Fail("Invalid window handle passed to OverrideHWND", 0);
    // A window found through the embedding settings keeps the device.
    if (state.hideOwnWindow) return;
    // This takes effect at the next device creation, which copies deviceWindow into the present
    // parameters.
    state.deviceWindow = window;
    state.hwndOverridden = true;
}

// Checks a mode request, builds the device for it and starts the first scene. The checks come
// before the device is touched, so a refused mode leaves the present one running. Each refusal has
// its own error code, with 24 bits kept apart from other bad depths.
bool ChangeDisplayModeFull(int width, int height, int depth, int windowed, int vertexProcessing, int lockable,
                           bool rebuildModules) {
    if (width < 1 || height < 1) {
        Fail("Invalid display resolution", 1501);
        return false;
    }
    // Depth 0 means the first adapter's current depth, or 32 when no adapter is known.
    if (depth == 0) {
        depth = state.adapters.empty() ? 32 : FormatBitsPerPixel(state.adapters[0].currentMode.format);
        if (state.core) state.core->displayDepth = depth;
    }
    if (depth == 24) {
        Fail("Invalid bit depth specified", 1514);
        return false;
    }
    if (depth != 16 && depth != 32) {
        Fail("Invalid bit depth specified", 1502);
        return false;
    }
    if (windowed > 1 || windowed < 0) {
        Fail("Invalid display mode specified", 1503);
        return false;
    }
    const std::vector<DisplayMode>& modes = state.adapters[static_cast<std::size_t>(state.currentAdapter)].modes;
    auto exact = std::find_if(modes.begin(), modes.end(), [&](const DisplayMode& m) {
        return static_cast<int>(m.width) == width && static_cast<int>(m.height) == height && FormatBitsPerPixel(m.format) == depth;
    });
    if (exact != modes.end()) {
        state.padX = state.padY = 0;
    } else {
        // With no exact match, the first mode larger in both directions is used and the surplus
        // kept as padding. A request for 700 by 500 that lands on 800 by 600 gives padX 100 and
        // padY 100. Both comparisons are strict, so 800 by 500 would not accept 800 by 600.
        auto larger = std::find_if(modes.begin(), modes.end(), [&](const DisplayMode& m) {
            return static_cast<int>(m.width) > width && static_cast<int>(m.height) > height && FormatBitsPerPixel(m.format) == depth;
        });
        if (larger == modes.end()) {
            Fail("Display mode not supported", depth == 16 ? 1505 : 1507);
            return false;
        }
        state.padX = static_cast<int>(larger->width) - width;
        state.padY = static_cast<int>(larger->height) - height;
        width = static_cast<int>(larger->width);
        height = static_cast<int>(larger->height);
    }
    if (vertexProcessing != 0x40 && vertexProcessing != 0x20 && (vertexProcessing < 0 || vertexProcessing > 2)) {
        Fail("Unknown vertex processing mode", 1508);
        return false;
    }
    // The short values become device flags: 0 turns into 0x40, and 1 or 2 into 0x20. The full
    // flags pass through unchanged.
    if (vertexProcessing == 0) vertexProcessing = 0x40;
    if (vertexProcessing == 1 || vertexProcessing == 2) vertexProcessing = 0x20;
    if (lockable > 1 || lockable < 0) {
        Fail("Invalid lockable flag", 1509);
        return false;
    }
    state.presentParams.reset();
    state.width = width;
    state.height = height;
    state.depth = depth;
    state.windowed = windowed;
    state.behaviour = static_cast<std::uint32_t>(vertexProcessing) | kCreateMultithreaded;
    state.lockable = lockable != 0;
    // The modules' resources belong to the device about to be replaced.
    if (rebuildModules) RefreshD3DBroadcast(0);
    if (!Setup()) {
        Fail("Unable to setup 3D device", 0);
        return false;
    }
    FitApplicationWindow();
    BeginDisplayScene();
    // The parent is told from the second successful set-up onwards; the first just sets the flag.
    if (state.setUpOnce && state.core && state.core->parentWindow != 0) {
        platform::SetWindowText(state.core->parentWindow, "EMBEDME");
    }
    state.setUpOnce = true;
    if (rebuildModules) {
        if (state.core) {
            // The core record gets the size that was asked for, not the padded one: 800 - 100
            // gives 700. It is written before the broadcast, so modules that rebuild see the new
            // size.
            state.core->displayWidth = state.width - state.padX;
            state.core->displayHeight = state.height - state.padY;
            state.core->displayDepth = state.depth;
        }
        RefreshD3DBroadcast(1);
    }
    return true;
}

// Changes size and depth but keeps the windowed state, and sends the release and rebuild
// broadcasts around the change itself. windowWidth and windowHeight follow the display here, and
// the mouse position is scaled by them.
void ChangeDisplayMode(int width, int height, int depth) {
    RefreshD3DBroadcast(0);
    if (depth == 0 && !state.adapters.empty()) depth = FormatBitsPerPixel(state.adapters[0].currentMode.format);
    if (state.core) {
        state.core->windowWidth = state.core->displayWidth = width;
        state.core->windowHeight = state.core->displayHeight = height;
        state.core->displayDepth = depth;
    }
    if (ChangeDisplayModeFull(width, height, depth, state.windowed, 0x40, 1)) {
        RefreshD3DBroadcast(1);
        if (state.core == nullptr || state.core->parentWindow == 0) ClearDisplay(0, 0, 0);
    }
}

// Fills new present parameters from the stored mode and creates the device. ChangeDisplayModeFull
// has already checked the values, so here just the formats are chosen.
bool Setup() {
    if (!state.d3d) {
        Fail("Invalid D3D pointer for Setup ( )", 1510);
        return false;
    }
    state.presentParams = std::make_unique<PresentParameters>();
    PresentParameters& p = *state.presentParams;
    p.backBufferWidth = static_cast<std::uint32_t>(state.width);
    p.backBufferHeight = static_cast<std::uint32_t>(state.height);
    p.backBufferCount = 1;
    p.swapEffect = 3;
    p.enableAutoDepthStencil = 1;
    p.flags = state.lockable ? 1 : 0;
    p.multiSampleType = 0;
    p.fullScreenRefreshRate = 0;
    if (state.windowed == 0) {
        state.backBufferFormat = kR8G8B8;
        // There is no early exit, so the last listed format of this size and depth wins over
        // earlier ones.
        for (const DisplayMode& m : state.adapters[static_cast<std::size_t>(state.currentAdapter)].modes) {
            if (static_cast<int>(m.width) == state.width && static_cast<int>(m.height) == state.height &&
                FormatBitsPerPixel(m.format) == state.depth) {
                state.backBufferFormat = m.format;
            }
        }
        ChooseDepthFormat();
        p.windowed = 0;
    } else {
        state.backBufferFormat = state.desktopMode.format;
        p.windowed = 1;
        // The old format is put aside and 0 set in its place, because 0 afterwards is the sign
        // that no candidate fitted. In that case the old one returns and set-up goes on.
        std::uint32_t before = state.depthFormat;
        state.depthFormat = 0;
        ChooseDepthFormat();
        if (state.depthFormat == 0) {
            state.depthFormat = before;
            Fail("Failed to find valid stencil buffer", 0);
        }
        // Drivers of this maker get 2-sample antialiasing in a window.
        const std::string& name = state.adapterName;
        if (name.size() > 6 && name.compare(0, 6, "NVIDIA") == 0) {
            // These replace the defaults given above, so the block must stay after them and before
            // the device is created.
            p.swapEffect = 1;
            p.flags = 2;
            p.multiSampleType = 2;
            p.multiSampleQuality = 0;
        }
    }
    p.backBufferFormat = state.backBufferFormat;
    p.autoDepthStencilFormat = state.depthFormat;
    p.presentationInterval = 1;
    if (!CreateDisplayDevice()) return false;
    if (state.device == nullptr) {
        Fail(nullptr, 1511);
        return false;
    }
    return true;
}

// Colour values are cut to their low eight bits, so 256 counts as 0. Red 255, green 128 and blue 0
// give 0xFFFF8000.
void ClearDisplay(int red, int green, int blue) {
    if (state.device == nullptr) return;
    std::uint32_t colour = 0xFF000000u + static_cast<std::uint32_t>(red & 255) * 65536u +
                           static_cast<std::uint32_t>(green & 255) * 256u + static_cast<std::uint32_t>(blue & 255);
    std::uint32_t flags = kClearTarget;
    // Asking to clear a depth buffer that does not exist would make the whole clear fail, so the
    // flags are added when one is present. Depth is set to 1.0, the far end.
    if (state.depthBuffer && state.presentParams && state.presentParams->enableAutoDepthStencil) {
        flags |= kClearZBuffer | kClearStencil;
    }
    state.device->Clear(0, nullptr, flags, colour, 1.0f, 0);
}

void EndDisplayScene() {
    // sceneOpen keeps the calls in pairs, so ending twice or after a failed begin does not reach
    // the device.
    if (state.device && state.sceneOpen) state.device->EndScene();
    state.sceneOpen = false;
}

void BeginDisplayScene() {
    // Marks a new frame for GetFramesPerSecond, which clears the mark after counting it.
    state.frameStarted = true;
    if (state.hideOwnWindow) platform::HideWindow(state.ownWindow);
    if (state.device && state.device->BeginScene() == kOk) state.sceneOpen = true;
}

// Cuts each view out of the screen and returns the rectangles that are left, which do not overlap.
// Views may overlap or reach past the screen. The result is empty when they cover it all, and the
// whole screen when there are none.
std::vector<Rect> UncoveredParts(const Rect& screen, const std::vector<Rect>& views) {
    auto inside = [](const Rect& a, const Rect& b) {
        return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
    };
    std::vector<Rect> regions{screen};
    for (std::size_t i = 0; i < views.size(); ++i) {
        const Rect& v = views[i];
        bool nested = false;
        for (std::size_t j = 0; j < views.size() && !nested; ++j) {
            // A view inside another adds nothing and is skipped. Of two equal views each lies
            // inside the other, so the index decides: the first is kept and the later one skipped,
            // instead of both vanishing.
            nested = j != i && inside(v, views[j]) && !(inside(views[j], v) && j > i);
        }
        if (nested) continue;
        std::vector<Rect> next;
        for (const Rect& r : regions) {
            Rect cut{std::max(r.left, v.left), std::max(r.top, v.top), std::min(r.right, v.right), std::min(r.bottom, v.bottom)};
            if (cut.left >= cut.right || cut.top >= cut.bottom) {
                next.push_back(r);
                continue;
            }
            // The strips above and below take the full width, and those at the sides just the
            // height of the cut, so no pixel is listed twice. Cutting {100, 100, 300, 200} from
            // 640 by 480 leaves {0, 0, 640, 100}, {0, 200, 640, 480}, {0, 100, 100, 200} and {300,
            // 100, 640, 200}. Strips without area are dropped.
            Rect strips[4] = {{r.left, r.top, r.right, cut.top},
                              {r.left, cut.bottom, r.right, r.bottom},
                              {r.left, cut.top, cut.left, cut.bottom},
                              {cut.right, cut.top, r.right, cut.bottom}};
            for (const Rect& strip : strips) {
                if (strip.left < strip.right && strip.top < strip.bottom) next.push_back(strip);
            }
        }
        regions = std::move(next);
    }
    std::vector<Rect> kept;
    for (const Rect& r : regions) {
        Rect c{std::max(r.left, screen.left), std::max(r.top, screen.top), std::min(r.right, screen.right),
               std::min(r.bottom, screen.bottom)};
        if (c.left < c.right && c.top < c.bottom) kept.push_back(c);
    }
    return kept;
}

// Shows the finished frame, choosing the first case that applies: listed rectangles, the area
// around the views, the area around a video, a padded mode, and finally the plain full present. In
// the first three, nothing is presented when no part is left.
void PresentDisplay() {
    if (state.device == nullptr || state.core == nullptr) return;
    CoreRecord& core = *state.core;
    int clientWidth = 0, clientHeight = 0;
    platform::GetClientSize(core.window, &clientWidth, &clientHeight);
    if (core.displayWidth <= 0 || core.displayHeight <= 0) return;
    float sx = static_cast<float>(clientWidth) / static_cast<float>(core.displayWidth);
    float sy = static_cast<float>(clientHeight) / static_cast<float>(core.displayHeight);
    Rect screen{0, 0, core.displayWidth, core.displayHeight};
    std::vector<Device::PresentPart> parts;
    auto addParts = [&](const std::vector<Rect>& rects) {
        // The source stays in display pixels and the target is scaled to the client area: with a
        // display 640 wide in a client area 1280 wide, x = 100 goes to 200.
        for (const Rect& r : rects) parts.push_back({r, Scaled(r, sx, sy)});
    };
    Result result = kOk;
    if (state.rectanglePresent) {
        addParts(state.presentRectangles);
        if (!parts.empty()) result = state.device->PresentParts(parts);
    } else if (core.viewCount > 0 && core.views != nullptr) {
        std::vector<Rect> views;
        for (std::uint32_t i = 0; i < core.viewCount; ++i) {
            // Views lie one after another as four integers each: left, top, right and bottom.
            const std::int32_t* v = core.views + i * 4;
            views.push_back({v[0], v[1], v[2], v[3]});
        }
        addParts(UncoveredParts(screen, views));
        if (!parts.empty()) result = state.device->PresentParts(parts);
    } else if (core.videoRect[2] != 0) {
        Rect video{core.videoRect[0], core.videoRect[1], core.videoRect[2], core.videoRect[3]};
        addParts(UncoveredParts(screen, {video}));
        if (!parts.empty()) result = state.device->PresentParts(parts);
    } else if (state.padX != 0 || state.padY != 0) {
        // The back buffer is larger than the requested display here, so naming the source
        // rectangle keeps the padding out of the window.
        result = state.device->Present(&screen, nullptr, 0);
    } else {
        result = state.device->Present(nullptr, nullptr, 0);
    }
    if (result == kDeviceLost) LostDeviceCheck();
}

// Tells the modules and loaded libraries about a device change: 0 before the old device goes, and
// another value once the new one is there. The display's own surfaces are handled first, so
// modules that rebuild find the new back buffer in the core record.
void RefreshD3DBroadcast(int mode) {
    if (state.core == nullptr) return;
    if (mode == 0) ReleaseSurfaces();
    else AcquireSurfaces();
    core::ModuleTable& t = core::Modules();
    for (const core::ModuleEntry* m : {&t.text, &t.drawing2D, &t.sprites, &t.images, &t.input, &t.system, &t.memblocks,
                                        &t.bitmaps, &t.animation, &t.multiplayer, &t.objects, &t.camera, &t.matrix,
                                        &t.light, &t.particles, &t.vectors, &t.sound, &t.music}) {
        if (m->Built() && m->refreshD3D) m->refreshD3D(mode);
    }
    if (state.core->libraryTable == nullptr) return;
    auto* handles = static_cast<void**>(state.core->libraryTable);
    // The table is 256 handles followed directly by one flag byte for each. Slot 0 is left out,
    // the first empty slot ends the walk, and libraries whose flag is not 1 are passed over.
    auto* flags = reinterpret_cast<const std::uint8_t*>(handles + 256);
    for (int i = 1; i < 256 && handles[i] != nullptr; ++i) {
        if (flags[i] != 1) continue;
        // The name is the C++ mangled form of RefreshD3D(int), so a library must export it with
        // C++ linkage and exactly that parameter to be told.
        auto refresh = reinterpret_cast<void (*)(int)>(platform::FindLibraryExport(handles[i], "_Z10RefreshD3Di"));
        if (refresh) refresh(mode);
    }
}

// Takes a full-screen device back to a window by resetting it, without building a new one. The
// surfaces are released before the reset, which would fail while they are held, and fetched again
// after it.
void RestoreWindowedDisplay() {
    if (!state.presentParams || state.device == nullptr || state.presentParams->windowed) return;
    state.presentParams->windowed = 1;
    ReleaseSurfaces();
    state.device->Reset(state.presentParams.get());
    AcquireSurfaces();
}

// Releases in order of dependence: surfaces, then the device, then the interface that made it. The
// screen saver that Constructor turned off is allowed again at the end.
void Destructor() {
    ReleaseSurfaces();
    state.presentParams.reset();
    if (state.device) state.device->Release();
    state.device = nullptr;
    state.d3d.reset();
    state.adapters.clear();
    platform::SetScreenSaverEnabled(true);
}

}  // namespace quillon::display
