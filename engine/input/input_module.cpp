// The input module: keys and mouse read at the moment of each query, typed text from the
// core's window procedure, the pointer, the clipboard and stored settings.
#include "core/new_text.h"
#include "input_module.h"

#include <cstdlib>
#include <cstring>

#include "platform/input/input.h"
#include "quillon/core.h"
#include "quillon/input.h"

namespace quillon::input {
namespace {

namespace in = platform::input;

// Shared by every query below. The key and mouse fields are snapshots replaced on each read, while
// the move and wheel totals carry over from one read to the next.
struct InputState {
    bool created = false;
    bool keyboard = false;
    bool mouse = false;
    std::uint8_t keys[256] = {};
    in::MouseState mouseState;
    // Movement summed over reads until the matching Take command zeroes it.
    std::int32_t moveX = 0, moveY = 0, moveZ = 0;
    // Fed by the same dz as moveZ but kept apart, so TakeWheelDelta does not disturb the position.
    std::int32_t wheel = 0;
    // Null until PassCoreData runs, so the queries check it before use.
    CoreRecord* core = nullptr;
    std::int32_t* errorCell = nullptr;
} state;

void ReadKeyboard() {
    if (!state.keyboard || state.core == nullptr) {
        std::memset(state.keys, 0, sizeof state.keys);
        return;
    }
    in::ReadKeyboard(state.core->window, state.keys);  // released everywhere when not focused
}

// On failure the snapshot is zeroed, so buttons read as released, but the totals keep what they
// have gathered.
void ReadMouse() {
    if (!state.mouse || state.core == nullptr || !in::ReadMouse(state.core->window, &state.mouseState)) {
        state.mouseState = in::MouseState{};
        return;
    }
    // Any mouse query may consume the device's movement, so every read adds to all the totals.
    // Reads of dx 3 and then 4 leave 7 for TakePointerDeltaX, even if GetPointerY made one of
    // them.
    state.moveX += state.mouseState.dx;
    state.moveY += state.mouseState.dy;
    state.moveZ += state.mouseState.dz;
    state.wheel += state.mouseState.dz;
}

// A fixed key query: reading again first, and clearing the state after a hit.
std::int32_t Held(std::initializer_list<int> codes, bool anyBit = false) {
    ReadKeyboard();
    for (int code : codes) {
        // The high bit marks a held key; anyBit accepts any non-zero state instead.
        if (anyBit ? state.keys[code] != 0 : (state.keys[code] & 0x80) != 0) {
            std::memset(state.keys, 0, sizeof state.keys);
            return 1;
        }
    }
    return 0;
}

// A null name passes as short enough, so callers test subKey for null themselves.
bool NameTooLong(const char* a, const char* b) {
    return (a && std::strlen(a) > 254) || (b && std::strlen(b) > 254);
}

}  // namespace

// Must run before PassCoreData, which enables keyboard and mouse only when created is set.
void Constructor(void* /*instance*/) {
    std::memset(state.keys, 0, sizeof state.keys);
    state.created = true;
}

void Destructor() {
    ReleaseController();
    state.keyboard = state.mouse = false;
    state.created = false;
}

void SetErrorHandler(void* cell) { state.errorCell = static_cast<std::int32_t*>(cell); }

// Needs a non-null record, since its window is read here. The record is kept by pointer, not
// copied.
void PassCoreData(void* record) {
    state.core = static_cast<CoreRecord*>(record);
    state.keyboard = state.created;
    state.mouse = state.created;
    state.moveX = state.moveY = state.moveZ = 0;
    in::MouseState discard;
    in::ReadMouse(state.core->window, &discard);  // movement so far does not count
    // The result is dropped, so starting without a controller raises no error, unlike the global
    // command of the same name.
    SelectController("");
}

}  // namespace quillon::input

using quillon::input::state;
namespace in = quillon::platform::input;

std::int32_t IsUpArrowHeld() { return quillon::input::Held({0xC8}); }
std::int32_t IsDownArrowHeld() { return quillon::input::Held({0xD0}); }
std::int32_t IsLeftArrowHeld() { return quillon::input::Held({0xCB}); }
std::int32_t IsRightArrowHeld() { return quillon::input::Held({0xCD}); }
// Either of the two codes is enough.
std::int32_t IsControlHeld() { return quillon::input::Held({0x1D, 0x9D}); }
std::int32_t IsShiftHeld() { return quillon::input::Held({0x2A, 0x36}); }
std::int32_t IsSpaceHeld() { return quillon::input::Held({0x39}, true); }
std::int32_t IsEscapeHeld() { return quillon::input::Held({0x01}); }
std::int32_t IsReturnHeld() { return quillon::input::Held({0x1C}); }

// The range check keeps the index inside the 256 key states.
std::int32_t IsKeyCodeHeld(std::int32_t code) {
    if (code < 0 || code > 255) return 0;
    quillon::input::ReadKeyboard();
    return (state.keys[code] & 0x80) ? 1 : 0;
}

// The lowest code wins, and any non-zero state counts. A result of 0 also means that no key is
// held.
std::int32_t GetFirstHeldKeyCode() {
    quillon::input::ReadKeyboard();
    for (int code = 0; code < 256; ++code) {
        if (state.keys[code] != 0) return code;
    }
    return 0;
}

// Returns a new copy, so a later ClearTypedText does not affect it.
char* GetTypedText() {
    if (state.core == nullptr || state.core->entryBuffer == nullptr) return nullptr;
    return quillon::core::NewText(state.core->entryBuffer);
}

void ClearTypedText() {
    if (state.core && state.core->entryBuffer) state.core->entryBuffer[0] = '\0';
}

// The read only keeps the movement totals current; the position itself comes from the core record.
std::int32_t GetPointerX() {
    quillon::input::ReadMouse();
    return state.core ? state.core->mouseX : 0;
}

std::int32_t GetPointerY() {
    quillon::input::ReadMouse();
    return state.core ? state.core->mouseY : 0;
}

std::int32_t GetWheelPosition() {
    quillon::input::ReadMouse();
    return state.wheel;
}

// Button i sets bit i, so buttons 0 and 2 held together give 1 + 4 = 5.
std::int32_t GetMouseButtons() {
    quillon::input::ReadMouse();
    std::int32_t buttons = 0;
    for (int i = 0; i < 4; ++i) {
        if (state.mouseState.buttons[i] & 0x80) buttons |= 1 << i;
    }
    state.mouseState = in::MouseState{};
    return buttons;
}

// Reads first so that the latest movement is included, then zeroes this axis alone.
std::int32_t TakePointerDeltaX() {
    quillon::input::ReadMouse();
    std::int32_t moved = state.moveX;
    state.moveX = 0;
    return moved;
}

std::int32_t TakePointerDeltaY() {
    quillon::input::ReadMouse();
    std::int32_t moved = state.moveY;
    state.moveY = 0;
    return moved;
}

std::int32_t TakeWheelDelta() {
    quillon::input::ReadMouse();
    std::int32_t moved = state.moveZ;
    state.moveZ = 0;
    return moved;
}

// The flag lets only a change from shown to hidden reach the platform; repeated calls do nothing.
void HidePointer() {
    if (state.core && state.core->cursorShown == 1) {
        state.core->cursorShown = 0;
        quillon::platform::ShowCursor(false);
    }
}

void ShowPointer() {
    if (state.core && state.core->cursorShown == 0) {
        state.core->cursorShown = 1;
        quillon::platform::ShowCursor(true);
    }
}

void MovePointerTo(std::int32_t x, std::int32_t y) {
    if (state.core == nullptr) return;
    CoreRecord& core = *state.core;
    int clientWidth = 0, clientHeight = 0;
    // A client area or window size of zero would make the scales zero or undefined, so nothing
    // moves then.
    if (!quillon::platform::GetClientSize(core.window, &clientWidth, &clientHeight) || clientWidth <= 0 ||
        clientHeight <= 0 || core.windowWidth <= 0 || core.windowHeight <= 0) {
        return;
    }
    // Program units per client pixel: a width of 640 shown in a 1280 pixel client area gives 0.5,
    // so x = 100 becomes 200.
    float scaleX = static_cast<float>(core.windowWidth) / static_cast<float>(clientWidth);
    float scaleY = static_cast<float>(core.windowHeight) / static_cast<float>(clientHeight);
    int sx = static_cast<int>(static_cast<float>(x) / scaleX);
    int sy = static_cast<int>(static_cast<float>(y) / scaleY);
    // Stored before the frame offset is added, so the record holds client coordinates.
    core.mouseX = sx;
    core.mouseY = sy;
    // The pointer moves on the screen: from client coordinates past the window's frame.
    int frameX = 0, frameY = 0, outerWidth = 0, outerHeight = 0;
    if (in::GetWindowFrame(core.window, &frameX, &frameY, &outerWidth, &outerHeight)) {
        // Takes the side and bottom borders as equal, and the rest of the extra height as lying
        // above the client area. With an outer size of 816 x 639 and a client area of 800 x 600,
        // border is 8 and y moves down by 39 - 8 = 31.
        int border = (outerWidth - clientWidth) / 2;
        sx += frameX + border;
        sy += frameY + (outerHeight - clientHeight) - border;
    }
    in::MovePointer(sx, sy);
}

void SelectPointerImage(std::int32_t index) {
    if (state.core && state.core->setCursor) state.core->setCursor(static_cast<std::uint32_t>(index));
}

std::int32_t CopyTextToClipboard(const char* text) { return in::SetClipboardText(text ? text : "") ? 1 : 0; }

char* PasteTextFromClipboard() {
    auto text = in::GetClipboardText();
    if (!text) return nullptr;
    return quillon::core::NewText(*text, text->size() + 3);
}

// A null subKey or an overlong name drops the write silently.
void WriteRegistryNumber(const char* subKey, const char* valueName, std::int32_t value) {
    if (subKey == nullptr || quillon::input::NameTooLong(subKey, valueName)) return;
    in::WriteStoredNumber(subKey, valueName ? valueName : "", value);
}

// Returns 0 for a rejected name or an unreadable value too, so callers cannot tell these from a
// stored 0.
std::int32_t ReadRegistryNumber(const char* subKey, const char* valueName) {
    if (subKey == nullptr || quillon::input::NameTooLong(subKey, valueName)) return 0;
    return in::ReadStoredNumber(subKey, valueName ? valueName : "").value_or(0);
}

void WriteRegistryText(const char* subKey, const char* valueName, const char* text) {
    if (subKey == nullptr || quillon::input::NameTooLong(subKey, valueName)) return;
    std::string value = text ? std::string(text).substr(0, 255) : std::string();
    in::WriteStoredText(subKey, valueName ? valueName : "", value);
}

// A rejected name gives null, while a value that cannot be read gives an empty text.
char* ReadRegistryText(const char* subKey, const char* valueName) {
    if (subKey == nullptr || quillon::input::NameTooLong(subKey, valueName)) return nullptr;
    std::string text = in::ReadStoredText(subKey, valueName ? valueName : "").value_or("");
    if (text.size() >= 255) text.clear();
    return quillon::core::NewText(text);
}
