// Internal to the window area: the table of our own windows and the desktop connection.
#pragma once

#include <string>
#include <vector>

#include "window.h"

struct SDL_Window;

namespace quillon::platform::detail {

struct WindowRecord {
    SDL_Window* sdl = nullptr;
    WindowProc proc = nullptr;
    std::string className;
    std::string title;
};

// Starts the desktop video connection once; false when there is no display.
bool EnsureVideo();
WindowRecord* FindWindowRecord(WindowHandle window);
std::vector<WindowHandle> OwnWindows();
// The desktop window behind one of our windows, or null.
SDL_Window* DesktopWindow(WindowHandle window);
// Enters a desktop window created elsewhere into our table; returns its handle.
WindowHandle AdoptDesktopWindow(SDL_Window* window);
// Our own window whose title is exactly title, or 0.
WindowHandle FindOwnWindow(const std::string& title);

// Other programs' windows carry this bit above their X11 window id.
constexpr WindowHandle kForeignWindowBit = WindowHandle{1} << 32;
inline bool IsForeignWindow(WindowHandle window) { return (window & kForeignWindowBit) != 0; }
// Delivers a message to another program's window. The desktop gives no answer back, so the
// result is 0.
std::intptr_t SendForeignMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam);

}  // namespace quillon::platform::detail
