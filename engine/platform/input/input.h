// Keyboard, mouse, pointer, clipboard and a per-user settings store, polled at the moment
// they are asked. Key states are indexed by the scan codes games use (0x01 Escape, 0x39
// Space, 0xC8 Up, ...); the mouse has three axes and four buttons.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/window/window.h"

namespace quillon::platform::input {

// Fills 256 bytes, 0x80 for each held key. False (all released) while the window does not
// have the keyboard focus.
bool ReadKeyboard(WindowHandle window, std::uint8_t state[256]);
std::uint8_t ScanCodeFromPlatform(int scancode);  // 0 for keys without one

struct MouseState {
    std::int32_t dx = 0, dy = 0, dz = 0;  // movement since the last read; z in wheel units of 120
    std::uint8_t buttons[4] = {};         // left, right, middle, fourth: 0x80 while held
};
// Movement and buttons since the last read. False while the window does not have the focus.
bool ReadMouse(WindowHandle window, MouseState* state);

// Moves the system pointer to a screen position.
void MovePointer(int screenX, int screenY);
// The window's outer frame: position and size with decorations, where the desktop tells.
bool GetWindowFrame(WindowHandle window, int* x, int* y, int* width, int* height);

bool SetClipboardText(const std::string& text);
std::optional<std::string> GetClipboardText();

// Settings that outlive the process: numbers and texts by key and value name.
bool WriteStoredNumber(const std::string& key, const std::string& name, std::int32_t value);
std::optional<std::int32_t> ReadStoredNumber(const std::string& key, const std::string& name);
bool WriteStoredText(const std::string& key, const std::string& name, const std::string& text);
std::optional<std::string> ReadStoredText(const std::string& key, const std::string& name);
// Where the store lives (a file under the XDG config folder).
std::string StorePath();

}  // namespace quillon::platform::input
