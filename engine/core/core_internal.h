// Core state and routines shared by the core's own files and the modules built on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quillon/core.h"

namespace quillon::core {

using Handle = void*;

// Entry points of one module. Exactly one constructor form is set for a built module;
// a module whose constructor is null is not built and is skipped everywhere.
struct ModuleEntry {
    void (*construct0)() = nullptr;
    void (*construct1)(Handle) = nullptr;
    void (*construct2)(Handle, Handle) = nullptr;
    void (*construct3)(Handle, Handle, Handle) = nullptr;
    void (*construct4)(Handle, Handle, Handle, Handle) = nullptr;
    void (*destruct)() = nullptr;
    void (*setErrorHandler)(void* cell) = nullptr;
    void (*passCoreData)(void* record) = nullptr;
    void (*refreshD3D)(int mode) = nullptr;

    bool Built() const { return construct0 || construct1 || construct2 || construct3 || construct4; }
};

// The core's table of module entry points and hooks. Filled by SetUpCoreRecord.
struct ModuleTable {
    // Display: its constructor answers success, and PassCoreData takes a stage (0 or 1).
    bool (*displayConstruct)() = nullptr;
    void (*displayDestruct)() = nullptr;
    void (*displaySetErrorHandler)(void* cell) = nullptr;
    void (*displayPassCoreData)(void* record, int stage) = nullptr;
    void (*displayOverrideWindow)(QuillonWindow window) = nullptr;
    void (*displayChangeModeFull)(int width, int height, int depth, int windowed,
                                  int vertexProcessing, int lockable) = nullptr;
    void (*displayClear)(int red, int green, int blue) = nullptr;
    void (*displayEndScene)() = nullptr;
    void (*displayPresent)() = nullptr;
    void (*displayBeginScene)() = nullptr;
    void (*displayReturnToWindowed)() = nullptr;

    ModuleEntry drawing2D, text, images, sprites, input, system, sound, music, file, ftp,
        memblocks, animation, bitmaps, multiplayer, camera, light, matrix, objects, world,
        vectors, particles;

    void (*imageSetSpriteLibrary)(Handle spriteLibrary) = nullptr;
    void (*imageSetColorKey)(int red, int green, int blue) = nullptr;

    ModuleEntry outside[5];  // A to E
    void (*outsideAUpdate)() = nullptr;

    // Per-pass hooks, in the order they run.
    void (*musicPerPass)() = nullptr;
    void (*soundPerPass)() = nullptr;
    void (*animationPerPass)() = nullptr;

    // Frame hooks (see FrameSync).
    void (*inputFrame)() = nullptr;
    void (*worldPreFrame)() = nullptr;
    void (*worldPostFrame)() = nullptr;
    void (*objectsPreFrame)() = nullptr;
    void (*objectsPostFrame)() = nullptr;
    void (*spritesSaveBackdrop)() = nullptr;
    void (*spritesDraw)() = nullptr;
    void (*spritesRestoreBackdrop)() = nullptr;
    void (*cameraBeginWalk)(int skipClear) = nullptr;
    // Once per frame, before the cameras: the objects' animation step.
    void (*objectsBeginWalk)() = nullptr;
    // The current camera's view and projection, 16 floats row by row, for the vectors module.
    void (*cameraViewMatrix)(float* matrix) = nullptr;
    void (*cameraProjectionMatrix)(float* matrix) = nullptr;
    // An object's orientation for the camera module (look, up, right, angles, free-flight flag,
    // rotation order, free-flight matrix); false when the object does not exist.
    bool (*objectOrientation)(std::int32_t object, float look[3], float up[3], float right[3], float angles[3],
                              std::uint8_t* freeFlight, std::uint8_t* orderXYZ, float freeFlightMatrix[16]) = nullptr;
    int (*cameraIndex)() = nullptr;
    int (*cameraNext)(int prepare) = nullptr;
    // Camera pass hooks, in the order they run.
    void (*objectsPreDraw)() = nullptr;
    void (*worldDraw)() = nullptr;
    void (*cameraPass)() = nullptr;
    void (*matrixDraw)(int phase) = nullptr;
    void (*objectsDraw)() = nullptr;
    void (*particlesDraw)() = nullptr;
    void (*objectsDrawTransparent)() = nullptr;
    void (*objectsPostDraw)() = nullptr;
    void (*objectsDrawOverlay)() = nullptr;

    // Text and 2D drawing, for the text console.
    void (*textDraw)(int x, int y, const char* text) = nullptr;
    int (*textWidth)(const char* text) = nullptr;
    int (*textHeight)(const char* text) = nullptr;
    void (*textSetFont)(const char* face, int characterSet) = nullptr;
    void (*drawingBox)(int left, int top, int right, int bottom) = nullptr;
    void (*drawingCopyArea)(int x, int y, int width, int height, int sourceX, int sourceY) = nullptr;

    // Text console.
    void (*consolePrint)(const char* text, int newLine) = nullptr;
    bool (*consoleSurfaceExists)() = nullptr;
    void (*consoleCopyToWindow)(QuillonWindow window) = nullptr;
    void (*consoleCreateSurface)() = nullptr;
    void (*consoleClearSurface)() = nullptr;
    void (*consoleFreeSurface)() = nullptr;
    void (*consoleSelectFont)(const char* name) = nullptr;
};

// Module-level core state besides the core record.
struct CoreState {
    int screenWidth = 0;
    int screenHeight = 0;
    void* appIcon = nullptr;
    void* arrowCursor = nullptr;
    void* waitCursor = nullptr;
    void* pointerCursors[30] = {};
    void* currentCursor = nullptr;

    bool quit = false;
    bool quitReceived = false;
    bool displayReady = false;
    bool drawingEnabled = false;
    bool sleepAfterPump = false;
    bool automaticRefresh = true;

    std::uint16_t heldKey = 0;
    std::uint8_t lastChar = 0;
    std::uint8_t currentChar = 0;
    std::uint32_t entryLength = 0;
    std::uint32_t entryCapacity = 0;
    std::int32_t* escapeCell = nullptr;

    std::string commandLine;
    bool commandLineSet = false;
};

// Frame sync state.
struct FrameState {
    bool presentEnabled = true;
    std::uint32_t frameInterval = 0;
    std::uint32_t minimumGap = 0;
    std::uint32_t lastFrameTime = 0;
    bool presentBeforeCameras = true;
    bool spritesFirst = false;
    std::uint32_t cameraMask = 0xFFFFFFFFu;
    bool sceneOpen = false;
};
FrameState& Frame();
// The one per-frame step: timing, module hooks, presentation and the camera walk.
void FrameSync();

CoreRecord& Record();
CoreState& State();
ModuleTable& Modules();
std::int32_t* ErrorCell();  // the registered cell, or null before registration

bool SetUpCoreRecord();
void RegisterErrorHandler(std::int32_t* cell);
void FillModuleTable(ModuleTable& table);  // the modules built into this engine
void LookUpOutsideModules();
void ConstructModules(Handle instance);
void DestroyModules(int step);  // 1, 2 or 3
void FillCoreServices();
void RunPerPassHooks();

std::intptr_t MainWindowProc(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam);
void SetCursorService(std::uint32_t index);

// The text console (the core's print service prints through it).
void ConsolePrint(const char* text, int newLine);
bool ConsoleSurfaceExists();
void ConsoleCreateSurface();
void ConsoleClearSurface();
void ConsoleFreeSurface();
void ConsoleCopyToWindow(QuillonWindow window);
void ConsoleSelectFont(const char* name);
const std::vector<std::uint32_t>& ConsolePixels();  // the memory surface, rows top-down
// Reads a line typed into the entry buffer, echoing it at the cursor.
char* ReadLine();

// Result list: the entry at index, growing the list as needed (null on allocation failure).
ResultListEntry* ResultListEntryAt(int index);
bool SetResultListText(ResultListEntry& entry, const char* text);
void ClearResultList();
void FreeResultList();

// Media services.
void FindMedia(char* name, std::size_t capacity);
void DecryptFile(char* path, std::size_t capacity);
void EncryptFile(char* path, std::size_t capacity);

// Debugger channel: answers the debugger's reply, 0 without a debugger.
int SendToDebugger(std::uint32_t code, const void* bytes, std::uint32_t length);
int ReportTextToDebugger(const char* text);

// Outside modules' exported names, as the C++ compiler decorates them.
namespace exported {
inline constexpr const char* kConstructor1 = "_Z11ConstructorPv";
inline constexpr const char* kConstructor3 = "_Z11ConstructorPvS_S_";
inline constexpr const char* kConstructor4 = "_Z11ConstructorPvS_S_S_";
inline constexpr const char* kConstructorCSG = "_Z14ConstructorCSGPv";
inline constexpr const char* kDestructor = "_Z10Destructorv";
inline constexpr const char* kDestructorCSG = "_Z13DestructorCSGv";
inline constexpr const char* kSetErrorHandler = "_Z15SetErrorHandlerPv";
inline constexpr const char* kPassCoreData = "_Z12PassCoreDataPv";
inline constexpr const char* kUpdate = "_Z6Updatev";
inline constexpr const char* kAddSetTextString = "_Z19IglAddSetTextStringPKc";
}  // namespace exported

}  // namespace quillon::core
