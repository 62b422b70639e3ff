// The application window's procedure: window messages become core state.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "core_internal.h"
#include "platform/window/window.h"

namespace quillon::core {
namespace {

using namespace platform;

// Turns the main window's messages into fields of the shared core record and core state, which
// other code can read later. MainWindowProc is the entry point: it stores small changes itself and
// hands text, painting and mouse work to the helpers. Typed characters collect in the record's
// entry buffer, while its length and capacity live in the core state, so the three must change
// together. Some messages end here with 0 or 1, and the rest go on to DefaultWindowProc.
void AppendTypedCharacter(std::uint8_t character) {
    CoreRecord& r = Record();
    CoreState& s = State();
    if (r.entryBuffer != nullptr && r.entryBuffer[0] == '\0') s.entryLength = 0;  // a reader cleared it
    if (r.entryBuffer == nullptr) {
        r.entryBuffer = static_cast<char*>(std::calloc(1, 32));
        if (r.entryBuffer == nullptr) return;
        s.entryCapacity = 32;
        s.entryLength = 0;
    }
    // Makes room before writing, so that the character and its terminator fit: a 32-byte buffer
    // grows to 64 once the length reaches 29. If the allocation fails the old buffer stays in use
    // and this character is dropped.
    if (s.entryLength > s.entryCapacity - 4) {
        char* grown = static_cast<char*>(std::calloc(1, s.entryCapacity * 2));
        if (grown == nullptr) return;
        std::memcpy(grown, r.entryBuffer, s.entryCapacity);
        std::free(r.entryBuffer);
        r.entryBuffer = grown;
        s.entryCapacity *= 2;
    }
    r.entryBuffer[s.entryLength++] = static_cast<char>(character);
    r.entryBuffer[s.entryLength] = '\0';
}

// "PARENT|<number>" from an editor names the window to embed into.
bool TakeParentWindow(const char* text) {
    constexpr char kPrefix[] = "PARENT|";
    constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
    // The prefix matches in upper or lower case and something must follow it, so "PARENT|" alone
    // is refused. "parent|1234" stores window 1234, and reading stops at the first character that
    // is not a digit.
    if (text == nullptr || std::strlen(text) <= kPrefixLength || strncasecmp(text, kPrefix, kPrefixLength) != 0) {
        return false;
    }
    Record().parentWindow = static_cast<QuillonWindow>(std::strtoull(text + kPrefixLength, nullptr, 10));
    return true;
}

void PassTextToEditor(const char* text) {
    void* editor = Record().editorModule;
    if (editor == nullptr) return;
    auto add = reinterpret_cast<void (*)(const char*)>(FindLibraryExport(editor, exported::kAddSetTextString));
    if (add) add(text);
}

// Until a parent is known, the text is checked for a parent handle and ordinary titles go to the
// default procedure. Once embedded, text sent to the main window is handed to the editor and
// consumed, so it does not become the title.
std::intptr_t HandleSetText(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    CoreRecord& r = Record();
    if (r.parentWindow == 0) {
        if (TakeParentWindow(text)) return 0;
    } else if (window == r.window) {
        PassTextToEditor(text);
        return 0;
    }
    return DefaultWindowProc(window, message, wParam, lParam);
}

void Repaint(WindowHandle window) {
    ModuleTable& t = Modules();
    if (t.consoleSurfaceExists && t.consoleSurfaceExists()) {
        if (t.consoleCopyToWindow) t.consoleCopyToWindow(window);
    }
    // Presenting belongs outside a scene, so the open scene is closed first and a new one is
    // started for the drawing that follows. If one of the three entries is absent, none is called.
    if (Record().windowMode == 1 && t.displayEndScene && t.displayPresent && t.displayBeginScene) {
        t.displayEndScene();
        t.displayPresent();
        t.displayBeginScene();
    }
}

// Maps client coordinates to the size in windowWidth and windowHeight: with a width of 640 shown
// in a client area 1280 wide, x = 400 becomes 200. The words are read as signed, so a position
// left of or above the client area stays negative.
void TrackMouse(WindowHandle window, std::intptr_t lParam) {
    int clientWidth = 0, clientHeight = 0;
    CoreRecord& r = Record();
    // A minimised window has no client area to scale from.
    if (GetClientSize(window, &clientWidth, &clientHeight) && clientWidth > 0 && clientHeight > 0) {
        float scaleX = static_cast<float>(r.windowWidth) / static_cast<float>(clientWidth);
        float scaleY = static_cast<float>(r.windowHeight) / static_cast<float>(clientHeight);
        r.mouseX = static_cast<std::int32_t>(scaleX * static_cast<float>(LowWordSigned(lParam)));
        r.mouseY = static_cast<std::int32_t>(scaleY * static_cast<float>(HighWordSigned(lParam)));
    }
    SetCursor(State().currentCursor);
}

void PressButton(WindowHandle window, std::uint32_t bit) {
    Record().mouseButtons |= bit;
    if (GetFocusWindow() != window) SetFocusWindow(window);
}

}  // namespace

std::intptr_t MainWindowProc(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) {
    CoreRecord& r = Record();
    CoreState& s = State();
    switch (message) {
        case kMsgDestroy:
            s.quit = true;
            PostQuitMessage(0);
            return DefaultWindowProc(window, message, wParam, lParam);
        case kMsgClose:
            s.quit = true;
            PostQuitMessage(0);
            return 1;  // the window stays
        case kMsgMove:
        case kMsgSize:
        case kMsgPaint:
        case kMsgSizing:
        case kMsgMoving:
            Repaint(window);
            return 1;
        case kMsgEraseBackground:
            // Reports the erase as done, so no background is painted over the picture.
            return 1;
        case kMsgActivate: {
            std::uint32_t state = static_cast<std::uint32_t>(wParam & 0xFFFF);
            // lParam is the other window in the change; activation counts when there is none or
            // when it is this window. The flag stays set until GetWindowActivated reads and clears
            // it.
            if ((lParam == 0 || static_cast<std::uintptr_t>(lParam) == window) &&
                (state == kActive || state == kClickActive)) {
                r.activated = 1;
            }
            return DefaultWindowProc(window, message, wParam, lParam);
        }
        case kMsgSetText:
            return HandleSetText(window, message, wParam, lParam);
        case kMsgKeyDown:
            s.heldKey = static_cast<std::uint16_t>(wParam);
            if (wParam == kVkEscape) {
                if (s.escapeCell) *s.escapeCell = 1;
                if (r.exitOnEscape == 1) {
                    s.quit = true;
                    PostQuitMessage(0);
                }
            }
            return 1;
        case kMsgKeyUp:
            s.currentChar = 0;
            s.heldKey = 0;
            return 1;
        case kMsgSysKeyDown:
            s.heldKey = static_cast<std::uint16_t>(wParam);
            // Passed on so that system combinations such as Alt+F4 keep working.
            return DefaultWindowProc(window, message, wParam, lParam);
        case kMsgSysKeyUp:
            s.heldKey = 0;
            return 1;
        case kMsgChar:
            AppendTypedCharacter(static_cast<std::uint8_t>(wParam & 0xFF));
            s.lastChar = s.currentChar = static_cast<std::uint8_t>(wParam & 0xFF);
            return 1;
        case kMsgMouseMove:
            TrackMouse(window, lParam);
            return DefaultWindowProc(window, message, wParam, lParam);
        case kMsgLeftButtonDown:
            PressButton(window, 1);
            return DefaultWindowProc(window, message, wParam, lParam);
        case kMsgLeftButtonUp:
            r.mouseButtons &= ~1u;
            return DefaultWindowProc(window, message, wParam, lParam);
        case kMsgRightButtonDown:
            PressButton(window, 2);
            return DefaultWindowProc(window, message, wParam, lParam);
        case kMsgRightButtonUp:
            r.mouseButtons &= ~2u;
            return DefaultWindowProc(window, message, wParam, lParam);
        case kMsgUser + 1:
            if (wParam == 0) ShowCursor(false);
            else if (wParam == 1) ShowCursor(true);
            return 1;
        default:
            return DefaultWindowProc(window, message, wParam, lParam);
    }
}

}  // namespace quillon::core

// Returns a new two-byte string from calloc, which the caller owns. It is empty after a key
// release, because currentChar is then 0, and the result is null when memory runs out.
char* GetHeldCharacter() {
    char* text = static_cast<char*>(std::calloc(1, 2));
    if (text) text[0] = static_cast<char>(quillon::core::State().currentChar);
    return text;
}
