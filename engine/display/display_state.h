// The display module's state and its device routines, shared by the module's files.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "quillon/core.h"

namespace quillon::display {

namespace gfx = platform::gfx;

struct Adapter {
    std::string name;  // the first 256 characters of the description
    gfx::Caps caps;
    gfx::AdapterIdentifier identifier;
    gfx::DisplayMode currentMode;
    std::vector<gfx::DisplayMode> modes;  // deduplicated
};

struct DisplayState {
    std::unique_ptr<gfx::Interface> d3d;
    gfx::Device* device = nullptr;
    std::vector<Adapter> adapters;
    int currentAdapter = 0;
    std::string adapterName;
    gfx::DisplayMode desktopMode;
    QuillonWindow deviceWindow = 0;
    bool hwndOverridden = false;
    QuillonWindow ownWindow = 0;
    bool hideOwnWindow = false;
    int windowed = 1;
    int width = 0, height = 0, depth = 0;
    int padX = 0, padY = 0;
    std::uint32_t behaviour = 0;
    bool lockable = false;
    std::uint32_t backBufferFormat = 0, depthFormat = 0;
    std::unique_ptr<gfx::PresentParameters> presentParams;
    bool sceneOpen = false;
    bool frameStarted = true;
    bool deviceLost = false;
    bool depthBuffer = true;
    bool setUpOnce = false;
    bool firstSizing = true;
    int borderX = 0, borderY = 0;
    int gammaRed = 255, gammaGreen = 255, gammaBlue = 255;
    std::string windowTitle;
    std::uint32_t lastEnumeratedFormat = 0;

    // Window state of the display commands.
    std::uint32_t windowStyle = 0xCF0000u;  // overlapped window
    int showState = 10;                     // as the desktop chooses
    int windowSizeX = 0, windowSizeY = 0;
    int frameX = 0, frameY = 0;
    bool icon = true;

    // Pixel access and presentation settings of the display commands.
    gfx::Surface* lockedSurface = nullptr;
    void* lockedBits = nullptr;
    std::int32_t lockedPitch = 0, lockedWidth = 0, lockedHeight = 0, lockedDepth = 0;
    int fpsFrames = 0;
    double fpsTime = 0;
    float fps = 0;
    bool rectanglePresent = false;
    std::vector<gfx::Rect> presentRectangles;

    CoreRecord* core = nullptr;
    std::int32_t* errorCell = nullptr;
};

DisplayState& State();

// Module entry points and the routines the core calls.
bool Constructor();
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record, int mode);
void OverrideHWND(QuillonWindow window);
void FindHardWareInfo();
// Validates the mode and makes the device for it. rebuildModules: the device replaces one that
// modules have made resources on; they release them first and rebuild them after.
bool ChangeDisplayModeFull(int width, int height, int depth, int windowed, int vertexProcessing, int lockable,
                           bool rebuildModules = false);
void ChangeDisplayMode(int width, int height, int depth);
bool Setup();
void ClearDisplay(int red, int green, int blue);
void EndDisplayScene();
void PresentDisplay();
void BeginDisplayScene();
void RefreshD3DBroadcast(int mode);
void RestoreWindowedDisplay();

// The device and interface, for other modules.
gfx::Device* GetDisplayDevice();
gfx::Interface* GetDisplayInterface();

// Screen parts that no view rectangle covers (see PresentDisplay).
std::vector<gfx::Rect> UncoveredParts(const gfx::Rect& screen, const std::vector<gfx::Rect>& views);

}  // namespace quillon::display
