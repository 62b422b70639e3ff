// Platform window services: windows and their message queue, message boxes, cursors,
// clocks, ini files, shared memory, dynamic libraries, paths and other programs' windows.
// The numeric message and key codes are the ones games and modules already use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::platform {

using WindowHandle = std::uintptr_t;  // 0 is no window
using WindowProc = std::intptr_t (*)(WindowHandle window, std::uint32_t message,
                                      std::uintptr_t wParam, std::intptr_t lParam);

// Window message numbers.
enum : std::uint32_t {
    kMsgDestroy = 0x0002,
    kMsgMove = 0x0003,
    kMsgSize = 0x0005,
    kMsgActivate = 0x0006,
    kMsgSetText = 0x000C,
    kMsgPaint = 0x000F,
    kMsgClose = 0x0010,
    kMsgQuit = 0x0012,
    kMsgEraseBackground = 0x0014,
    kMsgKeyDown = 0x0100,
    kMsgKeyUp = 0x0101,
    kMsgChar = 0x0102,
    kMsgSysKeyDown = 0x0104,
    kMsgSysKeyUp = 0x0105,
    kMsgMouseMove = 0x0200,
    kMsgLeftButtonDown = 0x0201,
    kMsgLeftButtonUp = 0x0202,
    kMsgRightButtonDown = 0x0204,
    kMsgRightButtonUp = 0x0205,
    kMsgSizing = 0x0214,
    kMsgMoving = 0x0216,
    kMsgUser = 0x0400,
};

// Activation states carried in the low word of an activate message's wParam.
enum : std::uint32_t { kInactive = 0, kActive = 1, kClickActive = 2 };

// Virtual-key codes used by the core (the full table is in virtual_keys.cpp).
enum : std::uint32_t {
    kVkBack = 0x08,
    kVkTab = 0x09,
    kVkReturn = 0x0D,
    kVkEscape = 0x1B,
    kVkSpace = 0x20,
};

inline std::intptr_t MakeLParam(int low, int high) {
    return static_cast<std::intptr_t>(
        static_cast<std::uint32_t>((static_cast<std::uint16_t>(low)) |
                                   (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16)));
}
inline int LowWordSigned(std::intptr_t v) { return static_cast<std::int16_t>(v & 0xFFFF); }
inline int HighWordSigned(std::intptr_t v) { return static_cast<std::int16_t>((v >> 16) & 0xFFFF); }

struct Message {
    WindowHandle window = 0;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// Window styles, combined as flags.
enum WindowStyle : std::uint32_t {
    kStylePopup = 1u << 0,       // no border or caption
    kStyleCaption = 1u << 1,     // title bar with system menu
    kStyleSizing = 1u << 2,      // sizing border, minimise and maximise boxes
    kStyleOverlapped = 1u << 3,  // an ordinary decorated window
};

// Window classes: a name bound to a window procedure and an icon.
bool RegisterWindowClass(const std::string& className, WindowProc proc, void* icon);

// Creates a window of a registered class; the size is the client area's. Returns 0 on failure
// (no display, unknown class). A window is hidden until ShowWindow.
WindowHandle CreateWindow(const std::string& className, const std::string& title,
                          std::uint32_t style, int x, int y, int width, int height,
                          WindowHandle parent);
void DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);
void ShowWindow(WindowHandle window);
void MinimiseWindow(WindowHandle window);
void MoveWindow(WindowHandle window, int x, int y, int width, int height);
void ResizeWindow(WindowHandle window, int width, int height);  // keeps the position
void HideWindow(WindowHandle window);
// Window style bits as games give them: 0x80000000 pop-up, 0xC00000 caption, 0x40000 sizing
// border, 0x20000 and 0x10000 minimise and maximise boxes.
void SetWindowStyle(WindowHandle window, std::uint32_t style);
// Show commands: 0 hide, 1 show normally, 3 show maximised, 5 show, 6 minimise, 9 restore,
// 10 show as the desktop chooses.
void ApplyShowCommand(WindowHandle window, int command);
// Raising and lowering among the desktop's windows, ours or another program's.
void RaiseWindow(WindowHandle window);
void LowerWindow(WindowHandle window);
void SetWindowIconShown(WindowHandle window, bool shown);
void SetScreenSaverEnabled(bool enabled);
WindowProc SetWindowProc(WindowHandle window, WindowProc proc);  // returns the old one
std::string GetWindowTitle(WindowHandle window);
// Sends a set-text message; the default procedure changes the title.
std::intptr_t SetWindowText(WindowHandle window, const std::string& text);
bool GetClientSize(WindowHandle window, int* width, int* height);
// The height the desktop's frame and caption add to the client area (0 without decorations).
int GetFrameHeight(WindowHandle window);
// Shows ARGB pixels, rows top-down, in a window nothing renders into with the device.
bool PaintWindowPixels(WindowHandle window, const std::uint32_t* argb, int width, int height);
WindowHandle GetFocusWindow();
void SetFocusWindow(WindowHandle window);

// Screen metrics: the primary screen and its work area (without panels). False without a display.
bool GetScreenSize(int* width, int* height);
bool GetWorkAreaSize(int* width, int* height);
bool HasDisplay();
// False when there is no desktop to open a window on: neither DISPLAY nor WAYLAND_DISPLAY is
// set and no video driver was asked for by name (SDL_VIDEODRIVER, e.g. "offscreen").
bool DisplayNamed();

// The message queue of the game's thread.
void PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                 std::intptr_t lParam);
void PostQuitMessage(int code);
// Takes the next message, reading pending desktop events first. False when none is queued.
bool PeekMessage(Message* message);
// Queues the character messages that a key-down message types.
void TranslateMessage(const Message& message);
std::intptr_t DispatchMessage(const Message& message);
std::intptr_t SendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam);
std::intptr_t DefaultWindowProc(WindowHandle window, std::uint32_t message,
                                std::uintptr_t wParam, std::intptr_t lParam);

// Virtual-key code for a platform scancode (0 when the key has none).
std::uint32_t VirtualKeyFromScancode(int scancode);

// Message boxes. Real dialogs on a desktop; with QUILLON_HEADLESS=1 or no display the text
// goes to standard error and the call returns at once.
enum class MessageIcon { kNone, kError, kInformation };
void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon);

// Cursors.
struct CursorImage {
    int width = 0;
    int height = 0;
    int hotSpotX = 0;
    int hotSpotY = 0;
    std::vector<std::uint32_t> pixels;  // ARGB, rows top-down
};
// Reads a ".cur" file's bytes: the entry closest to size x size, scaled to size x size.
std::optional<CursorImage> ParseCursorFile(const std::uint8_t* data, std::size_t size,
                                           int wanted);
using CursorHandle = void*;
enum class SystemCursor { kArrow, kWait };
CursorHandle LoadCursorFile(const std::string& path, int size);  // null when missing or bad
CursorHandle LoadSystemCursor(SystemCursor which);
// Icons (the pictures window classes show): an icon or cursor file's entry nearest size x
// size, scaled to it; null when missing or bad.
using IconHandle = void*;
IconHandle LoadIconFromFile(const std::string& path, int size);
void DestroyIcon(IconHandle icon);
void SetCursor(CursorHandle cursor);
CursorHandle GetCursor();
void DestroyCursor(CursorHandle cursor);
// One step of the pointer's show counter; the pointer is visible while the counter is >= 0.
int ShowCursor(bool show);

// Program icon by resource number; Linux executables carry none, so this is null.
void* LoadProgramIcon(void* instance, int resource);
// Handle of the running program, used as the instance handle.
void* ProgramInstance();

// Clocks.
std::uint32_t MillisecondClock();
// Replaces the millisecond clock's source (tests drive time with it); null restores it.
void SetMillisecondClockSource(std::uint32_t (*source)());
std::uint64_t HighResolutionCounter();
std::uint64_t HighResolutionFrequency();
void SleepMilliseconds(std::uint32_t milliseconds);

// Private profile (".ini") files.
std::optional<std::string> ReadIniString(const std::string& file, const std::string& section,
                                         const std::string& key);
int ReadIniInt(const std::string& file, const std::string& section, const std::string& key,
               int fallback);

// Named shared memory, read and written through its descriptor (never mapped). Only an object
// of this user that nobody else may read or write is opened.
struct SharedMemory {
    std::size_t size = 0;
    int fd = -1;
    std::string name;
};
std::optional<SharedMemory> CreateSharedMemory(const std::string& name, std::size_t size);
std::optional<SharedMemory> OpenSharedMemory(const std::string& name, std::size_t size);
// Bytes past the object's end (another process may cut it short) read as zero.
void ReadSharedMemory(const SharedMemory& memory, std::size_t offset, void* bytes, std::size_t size);
bool WriteSharedMemory(const SharedMemory& memory, std::size_t offset, const void* bytes, std::size_t size);
void CloseSharedMemory(SharedMemory& memory, bool removeName);

// The process's private temporary folder (mode 0700), made on first use; empty when it cannot be.
std::string PrivateTemporaryFolder();

// Dynamic libraries.
void* LoadDynamicLibrary(const std::string& path);
// A game's library: a name with a separator resolves against the current folder (any letter
// case); a bare name is tried in the current folder, then the program's folder, then the
// system loader's own search. Null when none loads.
void* LoadGameLibrary(const std::string& name);
void* FindLibraryExport(void* library, const char* name);
void FreeDynamicLibrary(void* library);
// Calls a function taking count (0 to 10) 32-bit integers and returning one; 0 without a call
// when the count is outside that range.
std::int32_t CallIntegerFunction(void* function, const std::int32_t* arguments, int count);
// The folder the running program's file is in.
std::string ProgramFolder();

// Physical memory in kB, as the kernel reports it; a field it did not give is absent.
struct MemoryFigures {
    std::optional<std::uint64_t> totalKB;
    std::optional<std::uint64_t> availableKB;
};
// Reads MemTotal and MemAvailable from /proc/meminfo's text; a field without its kB unit, cut
// short or missing is absent.
MemoryFigures ParseMemoryInfo(std::string_view text);
// The system's figures: /proc/meminfo, with sysinfo for what it lacks.
MemoryFigures SystemMemory();
// Kilobytes in whole megabytes, rounded up; 0 for a figure that is absent.
inline std::int32_t MegabytesRoundedUp(const std::optional<std::uint64_t>& kilobytes) {
    return kilobytes ? static_cast<std::int32_t>((*kilobytes + 1023) / 1024) : 0;
}

// Paths: games may write '\' and any letter case. Returns the existing file's real path,
// matching case-insensitively where the exact name does not exist, or the name with '/'
// separators when nothing matches.
std::string ResolvePath(const std::string& name);
bool FileReadable(const std::string& path);

// Writes a file that must not exist: all of it or nothing, never replacing a file.
enum class NewFileResult { kWritten, kExists, kFailed };
NewFileResult WriteNewFile(const std::string& path, const void* bytes, std::size_t size);
// Writes a file whole, replacing any there: the old file stays, mode and all, until every byte
// of the new one is on the disk; false (and the old file as it was) when a write failed.
bool ReplaceWholeFile(const std::string& path, const void* bytes, std::size_t size);

// Other programs' top-level windows (X11 only; none elsewhere). Own windows are found first.
WindowHandle FindTopLevelWindow(const std::string& title);
// A child of another program's window with that title, or 0.
WindowHandle FindChildWindow(WindowHandle parent, const std::string& title);
// Makes another program's window one we can render into and receive messages for; returns
// our handle for it (the window itself when it is already ours), or 0.
WindowHandle AdoptForeignWindow(WindowHandle window);

}  // namespace quillon::platform
