/*
 * Keeps the program's windows as SDL windows behind integer handles, with named classes that
 * supply each new window's procedure and icon. A class must be registered before CreateWindow can
 * use it; the window then gets a record in a table, and nearly every later call starts by looking
 * that record up and does nothing, or returns an empty result, when it is gone. Closing and title
 * changes travel as messages through the window's procedure, with DefaultWindowProc doing the
 * actual work. EnsureVideo starts SDL's video on first need.
 */
#include <SDL.h>

#include <cstdlib>
#include <map>

#include "window_table.h"

namespace quillon::platform {
namespace detail {
namespace {

struct WindowClass {
    WindowProc proc = nullptr;
    void* icon = nullptr;
};

// A function-local static is built on first use, so classes can be registered even while other
// globals are still being initialised.
std::map<std::string, WindowClass>& Classes() {
    static std::map<std::string, WindowClass> classes;
    return classes;
}

std::map<WindowHandle, WindowRecord>& Windows() {
    static std::map<WindowHandle, WindowRecord> windows;
    return windows;
}

}  // namespace

// Video is tried once and the outcome remembered, so after a failure each later call returns false
// at once without a new attempt.
bool EnsureVideo() {
    static int state = 0;  // 0 untried, 1 ready, -1 unavailable
    if (state == 0) {
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // With this hint the click that brings a window into focus also reaches the program as a
        // button event.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        state = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : -1;
        // Windows are made able to take the device's GL context: the visual is chosen when the
        // window is made, so its depth and stencil buffers are asked for here.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        // Attributes are set after SDL_InitSubSystem because SDL accepts them only once video is
        // running, and before any window is made here because they shape the window's visual.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    }
    return state == 1;
}

// The pointer stays valid while other windows are added, since map nodes do not move, but dies
// when this window is destroyed. Look it up again after any call that may run a window procedure.
WindowRecord* FindWindowRecord(WindowHandle window) {
    auto it = Windows().find(window);
    return it == Windows().end() ? nullptr : &it->second;
}

// Returns a copy of the handles, so a caller may destroy windows while going through them.
std::vector<WindowHandle> OwnWindows() {
    std::vector<WindowHandle> handles;
    for (const auto& [handle, record] : Windows()) handles.push_back(handle);
    return handles;
}

// Enters a window made elsewhere into the table, with no class name and the default procedure.
// From then on DestroyWindow destroys it like any other. Adopting the same window again resets its
// procedure and title.
WindowHandle AdoptDesktopWindow(SDL_Window* sdl) {
    if (sdl == nullptr) return 0;
    WindowHandle handle = SDL_GetWindowID(sdl);
    const char* title = SDL_GetWindowTitle(sdl);
    Windows()[handle] = {sdl, DefaultWindowProc, std::string(), title ? title : ""};
    return handle;
}

SDL_Window* DesktopWindow(WindowHandle window) {
    WindowRecord* record = FindWindowRecord(window);
    return record ? record->sdl : nullptr;
}

// The match is exact, case included, against the title kept in the record. With equal titles the
// lowest handle wins, since the map is ordered by handle.
WindowHandle FindOwnWindow(const std::string& title) {
    for (auto& [handle, record] : Windows()) {
        if (record.title == title) return handle;
    }
    return 0;
}

}  // namespace detail

using detail::FindWindowRecord;

bool HasDisplay() { return detail::EnsureVideo(); }

// Only looks at the environment and does not start SDL, unlike HasDisplay.
bool DisplayNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// Registering a name again replaces the class for later windows only, since each window copies the
// procedure when it is made. The icon is kept as a bare pointer to an SDL_Surface and must outlive
// every CreateWindow call for the class.
bool RegisterWindowClass(const std::string& className, WindowProc proc, void* icon) {
    if (className.empty() || proc == nullptr) return false;
    detail::Classes()[className] = {proc, icon};
    return true;
}

// The window starts hidden and needs ShowWindow or ApplyShowCommand to appear. Its procedure gets
// no message about the creation. An unregistered class, missing video or a failure of both
// attempts below gives 0.
WindowHandle CreateWindow(const std::string& className, const std::string& title,
                          std::uint32_t style, int x, int y, int width, int height,
                          WindowHandle /*parent*/) {
    auto cls = detail::Classes().find(className);
    if (cls == detail::Classes().end() || !detail::EnsureVideo()) return 0;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    if (style & kStylePopup) flags |= SDL_WINDOW_BORDERLESS;
    if (style & kStyleSizing) flags |= SDL_WINDOW_RESIZABLE;
    // A width or height of zero or less becomes 1, so a window meant only for messages can still
    // be made.
    SDL_Window* sdl = SDL_CreateWindow(title.c_str(), x, y, width > 0 ? width : 1,
                                       height > 0 ? height : 1, flags);
    if (sdl == nullptr) {
        // Without OpenGL the window is still useful for messages and input.
        sdl = SDL_CreateWindow(title.c_str(), x, y, width > 0 ? width : 1,
                               height > 0 ? height : 1, flags & ~SDL_WINDOW_OPENGL);
    }
    if (sdl == nullptr) return 0;
    WindowHandle handle = SDL_GetWindowID(sdl);
    detail::Windows()[handle] = {sdl, cls->second.proc, className, title};
    if (cls->second.icon != nullptr) SDL_SetWindowIcon(sdl, static_cast<SDL_Surface*>(cls->second.icon));
    return handle;
}

void DestroyWindow(WindowHandle window) {
    auto* record = FindWindowRecord(window);
    if (record == nullptr) return;
    // The record is still in the table during this message, so the procedure can use the window
    // one last time.
    SendMessage(window, kMsgDestroy, 0, 0);
    // The procedure may have destroyed it already.
    record = FindWindowRecord(window);
    if (record == nullptr) return;
    SDL_DestroyWindow(record->sdl);
    detail::Windows().erase(window);
}

bool IsWindow(WindowHandle window) { return FindWindowRecord(window) != nullptr; }

void ShowWindow(WindowHandle window) {
    if (auto* record = FindWindowRecord(window)) {
        SDL_ShowWindow(record->sdl);
        // Restoring also brings back a window that was minimised, which showing alone need not do.
        SDL_RestoreWindow(record->sdl);
    }
}

void MinimiseWindow(WindowHandle window) {
    if (auto* record = FindWindowRecord(window)) SDL_MinimizeWindow(record->sdl);
}

void MoveWindow(WindowHandle window, int x, int y, int width, int height) {
    if (auto* record = FindWindowRecord(window)) {
        SDL_SetWindowPosition(record->sdl, x, y);
        // Unless both sizes are positive the window is only moved and keeps its size.
        if (width > 0 && height > 0) SDL_SetWindowSize(record->sdl, width, height);
    }
}

void ResizeWindow(WindowHandle window, int width, int height) {
    if (auto* record = FindWindowRecord(window); record && width > 0 && height > 0) {
        SDL_SetWindowSize(record->sdl, width, height);
    }
}

void HideWindow(WindowHandle window) {
    if (auto* record = FindWindowRecord(window)) SDL_HideWindow(record->sdl);
}

void SetWindowStyle(WindowHandle window, std::uint32_t style) {
    auto* record = FindWindowRecord(window);
    if (record == nullptr) return;
    // Both bits of the mask must be set to count as a caption. The border goes only for a popup
    // without one: 0x80000000 is borderless, while 0x80C00000 and 0 keep it.
    bool caption = (style & 0xC00000u) == 0xC00000u;
    bool popup = (style & 0x80000000u) != 0;
    SDL_SetWindowBordered(record->sdl, caption || !popup ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(record->sdl, (style & 0x40000u) ? SDL_TRUE : SDL_FALSE);
}

void ApplyShowCommand(WindowHandle window, int command) {
    auto* record = FindWindowRecord(window);
    if (record == nullptr) return;
    switch (command) {
        case 0: SDL_HideWindow(record->sdl); break;
        case 2:
        // Shown first because CreateWindow leaves windows hidden, and minimising does not replace
        // showing.
        case 6: SDL_ShowWindow(record->sdl); SDL_MinimizeWindow(record->sdl); break;
        case 3: SDL_ShowWindow(record->sdl); SDL_MaximizeWindow(record->sdl); break;
        case 1:
        case 9: SDL_ShowWindow(record->sdl); SDL_RestoreWindow(record->sdl); break;
        default: SDL_ShowWindow(record->sdl); break;
    }
}

void SetWindowIconShown(WindowHandle window, bool shown) {
    auto* record = FindWindowRecord(window);
    if (record == nullptr || shown) return;
    // The desktop keeps the last icon it was given; a blank one takes its place.
    SDL_Surface* blank = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    if (blank) {
        // SDL copies the icon's pixels, so the surface can be freed straight away. A new surface
        // is zero-filled, which in this format is fully transparent.
        SDL_SetWindowIcon(record->sdl, blank);
        SDL_FreeSurface(blank);
    }
}

void SetScreenSaverEnabled(bool enabled) {
    if (!detail::EnsureVideo()) return;
    enabled ? SDL_EnableScreenSaver() : SDL_DisableScreenSaver();
}

// Returns the previous procedure so that the new one can pass on messages it does not handle.
// Setting nullptr makes SendMessage use DefaultWindowProc.
WindowProc SetWindowProc(WindowHandle window, WindowProc proc) {
    auto* record = FindWindowRecord(window);
    if (record == nullptr) return nullptr;
    WindowProc old = record->proc;
    record->proc = proc;
    return old;
}

std::string GetWindowTitle(WindowHandle window) {
    auto* record = FindWindowRecord(window);
    return record ? record->title : std::string();
}

std::intptr_t SetWindowText(WindowHandle window, const std::string& text) {
    // The pointer is good only during this call, so the text must be sent and not posted. The
    // title changes only if the window's procedure lets the message reach DefaultWindowProc.
    return SendMessage(window, kMsgSetText, 0, reinterpret_cast<std::intptr_t>(text.c_str()));
}

bool GetClientSize(WindowHandle window, int* width, int* height) {
    auto* record = FindWindowRecord(window);
    if (record == nullptr) return false;
    SDL_GetWindowSize(record->sdl, width, height);
    return true;
}

// Gives the height the frame adds to the client area, title bar and bottom border together, or 0
// when the desktop does not report it.
int GetFrameHeight(WindowHandle window) {
    auto* record = FindWindowRecord(window);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (record == nullptr || SDL_GetWindowBordersSize(record->sdl, &top, &left, &bottom, &right) != 0) return 0;
    return top + bottom;
}

bool PaintWindowPixels(WindowHandle window, const std::uint32_t* argb, int width, int height) {
    auto* record = FindWindowRecord(window);
    if (record == nullptr || argb == nullptr) return false;
    SDL_Surface* surface = SDL_GetWindowSurface(record->sdl);
    if (surface == nullptr) return false;
    // Wraps the caller's pixels without copying them, so rows must be packed at width * 4 bytes
    // and freeing picture leaves them alone. The cast is needed for SDL's signature; the blit only
    // reads them.
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(argb), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (picture == nullptr) return false;
    SDL_BlitSurface(picture, nullptr, surface, nullptr);
    SDL_FreeSurface(picture);
    return SDL_UpdateWindowSurface(record->sdl) == 0;
}

WindowHandle GetFocusWindow() {
    if (!detail::EnsureVideo()) return 0;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    // Gives 0 when no window of this program has the keyboard.
    return focus ? SDL_GetWindowID(focus) : 0;
}

void SetFocusWindow(WindowHandle window) {
    if (auto* record = FindWindowRecord(window)) SDL_SetWindowInputFocus(record->sdl);
}

bool GetScreenSize(int* width, int* height) {
    SDL_DisplayMode mode;
    // On failure width and height are left untouched, so callers must check the result. Display 0
    // is the one measured.
    if (!detail::EnsureVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

bool GetWorkAreaSize(int* width, int* height) {
    SDL_Rect area;
    // Usable bounds leave out space the desktop reserves, such as panels, so this can be smaller
    // than GetScreenSize.
    if (!detail::EnsureVideo() || SDL_GetDisplayUsableBounds(0, &area) != 0) return false;
    *width = area.w;
    *height = area.h;
    return true;
}

std::intptr_t DefaultWindowProc(WindowHandle window, std::uint32_t message,
                                std::uintptr_t /*wParam*/, std::intptr_t lParam) {
    switch (message) {
        case kMsgClose:
            // This sends kMsgDestroy back through the window's own procedure. No quit message is
            // posted here, so a program that should end with its window must call PostQuitMessage
            // itself.
            DestroyWindow(window);
            return 0;
        case kMsgSetText: {
            auto* record = FindWindowRecord(window);
            if (record == nullptr) return 0;
            const char* text = reinterpret_cast<const char*>(lParam);
            // The text is copied into the record, so the sender's string may go away after the
            // call; a null pointer clears the title.
            record->title = text ? text : "";
            SDL_SetWindowTitle(record->sdl, record->title.c_str());
            return 1;
        }
        default:
            return 0;
    }
}

}  // namespace quillon::platform
