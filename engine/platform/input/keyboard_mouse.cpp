#include <SDL.h>

#include <cstring>

#include "input.h"
#include "platform/window/window_table.h"

namespace quillon::platform::input {
namespace {

std::int32_t wheelTotal = 0;

// Wheel movement arrives only as events: count it as SDL queues them.
int CountWheel(void*, SDL_Event* event) {
    if (event->type == SDL_MOUSEWHEEL) {
        wheelTotal += (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y : event->wheel.y) * 120;
    }
    return 1;
}

bool HasFocus(WindowHandle window) {
    if (!detail::EnsureVideo()) return false;
    static bool watching = false;
    if (!watching) {
        SDL_AddEventWatch(CountWheel, nullptr);
        watching = true;
    }
    SDL_PumpEvents();
    SDL_Window* sdl = detail::DesktopWindow(window);
    return sdl != nullptr && SDL_GetKeyboardFocus() == sdl;
}

}  // namespace

std::uint8_t ScanCodeFromPlatform(int code) {
    static const std::uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                              0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return kLetters[code - SDL_SCANCODE_A];
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) return static_cast<std::uint8_t>(0x02 + (code - SDL_SCANCODE_1));
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) return static_cast<std::uint8_t>(0x3B + (code - SDL_SCANCODE_F1));
    switch (code) {
        case SDL_SCANCODE_ESCAPE: return 0x01;
        case SDL_SCANCODE_MINUS: return 0x0C;
        case SDL_SCANCODE_EQUALS: return 0x0D;
        case SDL_SCANCODE_BACKSPACE: return 0x0E;
        case SDL_SCANCODE_TAB: return 0x0F;
        case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
        case SDL_SCANCODE_RETURN: return 0x1C;
        case SDL_SCANCODE_LCTRL: return 0x1D;
        case SDL_SCANCODE_SEMICOLON: return 0x27;
        case SDL_SCANCODE_APOSTROPHE: return 0x28;
        case SDL_SCANCODE_GRAVE: return 0x29;
        case SDL_SCANCODE_LSHIFT: return 0x2A;
        case SDL_SCANCODE_BACKSLASH: return 0x2B;
        case SDL_SCANCODE_COMMA: return 0x33;
        case SDL_SCANCODE_PERIOD: return 0x34;
        case SDL_SCANCODE_SLASH: return 0x35;
        case SDL_SCANCODE_RSHIFT: return 0x36;
        case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
        case SDL_SCANCODE_LALT: return 0x38;
        case SDL_SCANCODE_SPACE: return 0x39;
        case SDL_SCANCODE_CAPSLOCK: return 0x3A;
        case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
        case SDL_SCANCODE_SCROLLLOCK: return 0x46;
        case SDL_SCANCODE_KP_7: return 0x47;
        case SDL_SCANCODE_KP_8: return 0x48;
        case SDL_SCANCODE_KP_9: return 0x49;
        case SDL_SCANCODE_KP_MINUS: return 0x4A;
        case SDL_SCANCODE_KP_4: return 0x4B;
        case SDL_SCANCODE_KP_5: return 0x4C;
        case SDL_SCANCODE_KP_6: return 0x4D;
        case SDL_SCANCODE_KP_PLUS: return 0x4E;
        case SDL_SCANCODE_KP_1: return 0x4F;
        case SDL_SCANCODE_KP_2: return 0x50;
        case SDL_SCANCODE_KP_3: return 0x51;
        case SDL_SCANCODE_KP_0: return 0x52;
        case SDL_SCANCODE_KP_PERIOD: return 0x53;
        case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
        case SDL_SCANCODE_F11: return 0x57;
        case SDL_SCANCODE_F12: return 0x58;
        case SDL_SCANCODE_KP_ENTER: return 0x9C;
        case SDL_SCANCODE_RCTRL: return 0x9D;
        case SDL_SCANCODE_KP_DIVIDE: return 0xB5;
        case SDL_SCANCODE_PRINTSCREEN: return 0xB7;
        case SDL_SCANCODE_RALT: return 0xB8;
        case SDL_SCANCODE_PAUSE: return 0xC5;
        case SDL_SCANCODE_HOME: return 0xC7;
        case SDL_SCANCODE_UP: return 0xC8;
        case SDL_SCANCODE_PAGEUP: return 0xC9;
        case SDL_SCANCODE_LEFT: return 0xCB;
        case SDL_SCANCODE_RIGHT: return 0xCD;
        case SDL_SCANCODE_END: return 0xCF;
        case SDL_SCANCODE_DOWN: return 0xD0;
        case SDL_SCANCODE_PAGEDOWN: return 0xD1;
        case SDL_SCANCODE_INSERT: return 0xD2;
        case SDL_SCANCODE_DELETE: return 0xD3;
        case SDL_SCANCODE_LGUI: return 0xDB;
        case SDL_SCANCODE_RGUI: return 0xDC;
        case SDL_SCANCODE_APPLICATION: return 0xDD;
        default: return 0;
    }
}

bool ReadKeyboard(WindowHandle window, std::uint8_t state[256]) {
    std::memset(state, 0, 256);
    if (!HasFocus(window)) return false;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int code = 0; code < count; ++code) {
        if (keys[code]) {
            if (std::uint8_t scan = ScanCodeFromPlatform(code)) state[scan] = 0x80;
        }
    }
    return true;
}

bool ReadMouse(WindowHandle window, MouseState* state) {
    static std::int32_t wheelRead = 0;
    *state = MouseState{};
    if (!HasFocus(window)) {
        SDL_GetRelativeMouseState(nullptr, nullptr);  // movement while away does not count
        wheelRead = wheelTotal;
        return false;
    }
    int dx = 0, dy = 0;
    Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy);
    state->dx = dx;
    state->dy = dy;
    state->dz = wheelTotal - wheelRead;
    wheelRead = wheelTotal;
    const Uint32 masks[4] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK, SDL_BUTTON_X1MASK};
    for (int i = 0; i < 4; ++i) state->buttons[i] = (buttons & masks[i]) ? std::uint8_t{0x80} : std::uint8_t{0};
    return true;
}

void MovePointer(int screenX, int screenY) {
    if (detail::EnsureVideo()) SDL_WarpMouseGlobal(screenX, screenY);
}

bool GetWindowFrame(WindowHandle window, int* x, int* y, int* width, int* height) {
    SDL_Window* sdl = detail::DesktopWindow(window);
    if (sdl == nullptr) return false;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right);
    int wx = 0, wy = 0, w = 0, h = 0;
    SDL_GetWindowPosition(sdl, &wx, &wy);
    SDL_GetWindowSize(sdl, &w, &h);
    *x = wx - left;
    *y = wy - top;
    *width = w + left + right;
    *height = h + top + bottom;
    return true;
}

bool SetClipboardText(const std::string& text) {
    return detail::EnsureVideo() && SDL_SetClipboardText(text.c_str()) == 0;
}

std::optional<std::string> GetClipboardText() {
    if (!detail::EnsureVideo() || !SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return std::nullopt;
    std::string copy = text;
    SDL_free(text);
    return copy;
}

}  // namespace quillon::platform::input
