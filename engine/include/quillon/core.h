// Quillon core: start-up, the core record, the message loop, waiting and runtime errors.
#pragma once

#include <cstddef>
#include <cstdint>

// Opaque handles. Window handles are numbers so that an editor can pass one as text.
using QuillonHandle = void*;
using QuillonWindow = std::uintptr_t;

// One entry of the result list that display, text, file, network and system commands fill.
struct ResultListEntry {
    std::uint32_t textCapacity;
    char* text;
    std::int32_t valueA;
    std::int32_t valueB;
    std::int32_t valueC;
    std::int32_t valueD;
    float floatA;
    std::int32_t wordA;
    float floatB;
    std::int32_t wordB;
};

constexpr int kModuleFlagCount = 33;
constexpr int kMediaFolderLength = 260;

// Indices into CoreRecord::present.
enum ModuleFlag : int {
    kFlagDisplay = 0,
    kFlagText = 1,
    kFlagDrawing2D = 2,
    kFlagSprites = 3,
    kFlagImages = 4,
    kFlagInput = 5,
    kFlagSystem = 6,
    kFlagFile = 7,
    kFlagFtp = 8,
    kFlagMemblocks = 9,
    kFlagBitmaps = 10,
    kFlagAnimation = 11,
    kFlagMultiplayer = 12,
    kFlagObjects = 13,
    kFlagCamera = 14,
    kFlagMatrix = 15,
    kFlagLight = 16,
    kFlagWorld = 17,
    kFlagParticles = 18,
    kFlagVectors = 20,
    kFlagSound = 26,
    kFlagMusic = 27,
    kFlagOutsideA = 28,
    kFlagOutsideB = 29,
    kFlagOutsideC = 30,
    kFlagOutsideD = 31,
    kFlagOutsideE = 32,
};

// The engine-wide record shared by every module. Field order is part of the contract with
// outside modules, which receive its address.
struct CoreRecord {
    // Core services.
    void (*allocate)(void** block, std::uint32_t size);       // size 0 frees
    int (*pumpMessages)();
    void (*print)(const char* text, int newLine);
    void (*findMedia)(char* name, std::size_t capacity);     // rewrites name in place if it fits
    void (*decryptFile)(char* path, std::size_t capacity);   // may redirect path to the plain bytes
    void (*encryptFile)(char* path, std::size_t capacity);   // ends the use begun by decryptFile
    void (*setCursor)(std::uint32_t index);

    void* globalBlock;
    std::int32_t* errorHandler;

    QuillonHandle displayLibrary;
    QuillonHandle drawing2DLibrary;
    QuillonHandle spriteLibrary;
    QuillonHandle imageLibrary;
    QuillonHandle objectLibrary;
    QuillonHandle extraLibraryA;
    QuillonHandle extraLibraryB;
    QuillonHandle outsideModule[5];  // A to E
    QuillonHandle editorModule;

    std::uint8_t present[kModuleFlagCount];
    char mediaFolder[kMediaFolderLength];
    std::uint32_t fileKey;
    char* programFileName;
    std::int32_t loadDetail;

    QuillonWindow window;
    QuillonHandle instance;
    char* entryBuffer;
    std::uint8_t activated;
    std::int32_t windowWidth;
    std::int32_t windowHeight;
    std::int32_t windowMode;
    std::int32_t windowX;
    std::int32_t windowY;
    QuillonWindow parentWindow;
    std::uint8_t cursorShown;

    std::int32_t mouseX;
    std::int32_t mouseY;
    std::uint32_t mouseButtons;

    std::int32_t displayWidth;
    std::int32_t displayHeight;
    std::int32_t displayDepth;
    std::int32_t videoRect[4];
    std::uint32_t viewCount;
    std::int32_t* views;  // four values per view rectangle
    std::int32_t currentSurface;
    void* renderTarget;
    void* backBuffer;
    void* depthSurface;

    std::int32_t cursorX;
    std::int32_t cursorY;
    std::uint32_t inkColour;
    std::uint32_t paperColour;

    std::uint32_t renderCamera;
    float mirrorPoint[3];
    std::uint32_t currentCamera;
    std::uint32_t backdropColour;

    std::uint8_t resultListFlags[3];
    std::int32_t resultListCount;
    std::uint32_t resultListCapacity;
    ResultListEntry* resultList;

    std::uint32_t fogFlag;
    std::uint32_t cameraPass;
    std::uint32_t cameraPassCount;
    std::uint32_t specialMode;
    std::uint32_t passCounters[2];
    std::uint32_t polygonCount;
    std::uint32_t drawCallCount;

    std::uint8_t exitOnEscape;
    std::uint8_t systemKeys;
    char* exitMessage;
    char* exitCaption;
    std::uint32_t softwareFallback;
    void* libraryTable;  // 256 library handles then 256 flag bytes
};

// Start-up and shutdown.
void EngineStart();
int CreateAppWindow(int mode, int width, int height, int depth, QuillonHandle instance,
                    const char* title);
int ShutdownEngine();

// The core record, for games and hosts that read or set its fields (errorHandler,
// mediaFolder, fileKey, exitOnEscape, ...).
CoreRecord* GetCoreRecord();

// Loads an outside module library (which: 0 to 4 for modules A to E) to be looked up and
// constructed by the next EngineStart; a null or empty path clears the slot. Returns 1 on
// success, 0 when the library cannot be loaded.
int SetOutsideModuleLibrary(int which, const char* path);

// Keeps the program's command line; the core does not interpret it.
void SetCommandLineText(const char* text);

// Message loop and waiting.
int PumpMessages();
int IdleStep();
bool IsAppRunning();
void WaitMilliseconds(std::uint32_t milliseconds);
int WaitForKey();
int WaitForMouseButton();

// The frame sync: pace, present and begin the next frame.
void PresentFrame();
void PresentFrameNoPump();
void EnableManualPresent();
void DisableManualPresent();
// rate > 0: frames start at least 900 / rate ms apart; rate < 0: a frame within -rate ms of
// the last is dropped; 0: no limit.
void SetFrameRateLimit(std::int32_t rate);
void PresentBeforeCameras();
void PresentAfterCameras();
void SpritesUnderScene();
void SpritesOverScene();
void SetCameraMask(std::uint32_t mask);

// Maths in degrees, single precision.
float CosDegrees(float angle);
float SinDegrees(float angle);
float TanDegrees(float angle);
float ArcCosDegrees(float value);
float ArcSinDegrees(float value);
float ArcTanDegrees(float value);
float ArcTan2Degrees(float y, float x);
float CoshDegrees(float angle);
float SinhDegrees(float angle);
float TanhDegrees(float angle);
float SquareRoot(float value);
float AbsoluteValue(float value);
std::int32_t TruncateToInteger(float value);
float Exponential(float value);
float RoundUp(float value);
float RoundDown(float value);
float WrapAngle(float angle);
float EaseValue(float destination, float current, float speed);
float EaseAngle(float destination, float current, float speed);
float StepX(float x, float angle, float step);
float StepY(float y, float angle, float step);
float StepZ(float z, float angle, float step);

// Random numbers (15-bit generator) and time. Texts returned are the caller's: free them
// with std::free.
void SeedRandom(std::uint32_t seed);
std::int32_t RandomInteger(std::int32_t n);
std::uint32_t GetMilliseconds();
char* GetDateText();
char* GetTimeText();
char* GetCommandLineText();

// The game's data list: packed 10-byte items (byte 0 the kind, 1 number or 2 text; bytes 2
// to 9 the 64-bit float, or the text pointer).
constexpr int kDataItemSize = 10;
void SetDataList(const void* first, const void* end);
void RestoreData();
void RestoreDataAt(const void* item);
double ReadDataDouble();
float ReadDataFloat();
std::int8_t ReadDataInteger8();
std::int16_t ReadDataInteger16();
std::int32_t ReadDataInteger();
std::int64_t ReadDataInteger64();
char* ReadDataText(char* previous);

// Dynamic arrays. A game holds an array by the pointer to its element table (one pointer per
// element, to the element's bytes); operations that reallocate return the new pointer.
using QuillonArray = void**;
QuillonArray ShapeArray(QuillonArray old, std::int32_t kindAndSize, std::int32_t d1, std::int32_t d2 = 0,
                        std::int32_t d3 = 0, std::int32_t d4 = 0, std::int32_t d5 = 0, std::int32_t d6 = 0,
                        std::int32_t d7 = 0, std::int32_t d8 = 0, std::int32_t d9 = 0);
QuillonArray ReleaseArray(QuillonArray array);
void ClearArray(QuillonArray array);
std::int32_t GetArrayHighestIndex(QuillonArray array);
std::int32_t GetArrayCursor(QuillonArray array);
void RewindArrayCursor(QuillonArray array);
void MoveArrayCursorToEnd(QuillonArray array);
void AdvanceArrayCursor(QuillonArray array);
void RetreatArrayCursor(QuillonArray array);
std::int32_t IsArrayCursorValid(QuillonArray array);
QuillonArray AppendElements(QuillonArray array, std::int32_t n);
QuillonArray PrependElements(QuillonArray array, std::int32_t n);
QuillonArray InsertElementAt(QuillonArray array, std::int32_t index);
QuillonArray RemoveElementAt(QuillonArray array, std::int32_t index);
QuillonArray RemoveCurrentElement(QuillonArray array);
QuillonArray EnqueueElement(QuillonArray array);
QuillonArray PushElement(QuillonArray array);
QuillonArray DequeueElement(QuillonArray array);
QuillonArray PopElement(QuillonArray array);
void WriteArrayFile(const char* fileName, QuillonArray array);
void ReadArrayFile(const char* fileName, QuillonArray array);

// Runtime errors.
void RaiseRuntimeError(std::int32_t code);
void ShowRuntimeErrorMessage(const char* text);
void ShowInfoMessage(const char* text, const char* caption);
void ShowEarlyExitError();
void IgnoreRuntimeWarning(std::int32_t code);
void IgnoreSilentWarning(std::int32_t code);

// The game's main routine, called by the engine's process entry after EngineStart.
void GameMain();

// Runtime errors:
//   52  element index outside the array
//   54  array file used on an array whose element kind is 9 or above
//   55  adding, inserting or removing on an array that is not a list (two dimensions, or elements above 1024000 bytes)
//   104  the array file cannot be created for saving
//   105  the array file cannot be opened for loading
