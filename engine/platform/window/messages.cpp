// The thread's message queue, fed from desktop events.
#include <SDL.h>

#include <deque>

#include "window_table.h"

namespace quillon::platform {
namespace {

// Posted messages, desktop events and typed text share this one queue and leave in the order they
// entered, except for what TranslateMessage puts at the front. It takes no lock, so posting and
// peeking belong on one thread.
std::deque<Message>& Queue() {
    static std::deque<Message> queue;
    return queue;
}

// Code page 1252 byte for a Unicode code point, or '?' when it has none.
std::uint8_t ToCodePage1252(std::uint32_t cp) {
    // These code points equal their byte. 0x80 to 0x9F is left out because code page 1252 puts
    // other characters there, listed in kHigh by byte minus 0x80: 0x20AC at index 0 gives 0x80,
    // and 0x2026 at index 5 gives 0x85.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<std::uint8_t>(cp);
    static const std::uint16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] != 0 && kHigh[i] == cp) return static_cast<std::uint8_t>(0x80 + i);
    }
    return '?';
}

// Decodes the UTF-8 text and queues one kMsgChar per code point, so a character outside code page
// 1252 arrives as a single '?' and not as one for each of its bytes.
void QueueTypedText(WindowHandle window, const char* utf8) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s) {
        std::uint32_t cp = *s;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        // Strips the length bits from the lead byte. For E2 82 AC extra is 2, the mask is 0x0F and
        // cp starts as 2; the next two bytes make it 0x82 and then 0x20AC.
        if (extra) cp &= 0x3F >> extra;
        ++s;
        // The loop stops at any byte that is not a continuation, the terminating zero included, so
        // a sequence cut short cannot run past the end of the string.
        for (int i = 0; i < extra && (*s & 0xC0) == 0x80; ++i, ++s) cp = (cp << 6) | (*s & 0x3F);
        Queue().push_back({window, kMsgChar, ToCodePage1252(cp), 1});
    }
}

// Key-message lParam: repeat count 1, scancode in bits 16 to 23, previous state in bit 30,
// transition state in bit 31.
std::intptr_t KeyLParam(const SDL_KeyboardEvent& key) {
    std::uint32_t value = 1u | ((static_cast<std::uint32_t>(key.keysym.scancode) & 0xFF) << 16);
    if (key.repeat) value |= 1u << 30;
    // A released key was down before, so bit 30 is set along with bit 31. Scancode 4 gives
    // 0x00040001 when pressed, 0x40040001 when repeating and 0xC0040001 when released.
    if (key.state == SDL_RELEASED) value |= (1u << 30) | (1u << 31);
    return static_cast<std::intptr_t>(value);
}

void TranslateEvent(const SDL_Event& event) {
    auto& queue = Queue();
    switch (event.type) {
        case SDL_QUIT:
            // The program is asked to end (a termination signal, or the session closing): each
            // window hears it as its close button.
            for (WindowHandle w : detail::OwnWindows()) queue.push_back({w, kMsgClose, 0, 0});
            break;
        case SDL_WINDOWEVENT: {
            // SDL's window ID is itself the handle under which the window table keeps its records,
            // so it needs no lookup.
            WindowHandle w = event.window.windowID;
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: queue.push_back({w, kMsgClose, 0, 0}); break;
                case SDL_WINDOWEVENT_MOVED:
                    queue.push_back({w, kMsgMove, 0, MakeLParam(event.window.data1, event.window.data2)});
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    queue.push_back({w, kMsgSize, 0, MakeLParam(event.window.data1, event.window.data2)});
                    break;
                case SDL_WINDOWEVENT_EXPOSED: queue.push_back({w, kMsgPaint, 0, 0}); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: queue.push_back({w, kMsgActivate, kActive, 0}); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: queue.push_back({w, kMsgActivate, kInactive, 0}); break;
                default: break;
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            std::uint32_t vk = VirtualKeyFromScancode(event.key.keysym.scancode);
            // A key without a virtual key code sends no key message; text it types still comes
            // through SDL_TEXTINPUT.
            if (vk == 0) break;
            bool down = event.type == SDL_KEYDOWN;
            // Keys pressed with Alt held (and F10) are system keys, as on other desktops.
            bool system = (event.key.keysym.mod & KMOD_ALT) || vk == 0x79 || vk == 0x12;
            std::uint32_t message = down ? (system ? kMsgSysKeyDown : kMsgKeyDown)
                                         : (system ? kMsgSysKeyUp : kMsgKeyUp);
            queue.push_back({event.key.windowID, message, vk, KeyLParam(event.key)});
            break;
        }
        case SDL_TEXTINPUT: QueueTypedText(event.text.windowID, event.text.text); break;
        case SDL_MOUSEMOTION:
            queue.push_back({event.motion.windowID, kMsgMouseMove, 0,
                             MakeLParam(event.motion.x, event.motion.y)});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            bool down = event.type == SDL_MOUSEBUTTONDOWN;
            std::uint32_t message;
            // Only the left and right buttons have messages; the others leave the switch with
            // nothing queued.
            if (event.button.button == SDL_BUTTON_LEFT) message = down ? kMsgLeftButtonDown : kMsgLeftButtonUp;
            else if (event.button.button == SDL_BUTTON_RIGHT) message = down ? kMsgRightButtonDown : kMsgRightButtonUp;
            else break;
            queue.push_back({event.button.windowID, message, 0,
                             MakeLParam(event.button.x, event.button.y)});
            break;
        }
        default: break;
    }
}

void ReadDesktopEvents() {
    if (!detail::EnsureVideo()) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) TranslateEvent(event);
}

}  // namespace

void PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                 std::intptr_t lParam) {
    Queue().push_back({window, message, wParam, lParam});
}

void PostQuitMessage(int code) {
    // The quit message belongs to no window and goes to the back, so messages queued earlier are
    // still delivered first.
    Queue().push_back({0, kMsgQuit, static_cast<std::uintptr_t>(code), 0});
}

bool PeekMessage(Message* message) {
    // The desktop is read only once the queue has run dry, so waiting messages go out first. One
    // read can queue many messages, and later calls hand them out one at a time without waiting.
    if (Queue().empty()) ReadDesktopEvents();
    if (Queue().empty()) return false;
    *message = Queue().front();
    Queue().pop_front();
    return true;
}

void TranslateMessage(const Message& message) {
    // Typed text arrives as its own desktop events; the control keys that type a character
    // but produce no text are added here.
    if (message.message != kMsgKeyDown) return;
    switch (message.wParam) {
        case kVkBack:
        case kVkTab:
        case kVkReturn:
        case kVkEscape:
            // Placed at the front so that the character is the next message read, ahead of keys
            // already queued behind this one. The virtual key code itself serves as the character.
            Queue().push_front({message.window, kMsgChar, message.wParam, 1});
            break;
        default: break;
    }
}

std::intptr_t DispatchMessage(const Message& message) {
    return SendMessage(message.window, message.message, message.wParam, message.lParam);
}

// Calls the window's procedure directly, past the queue, and returns its answer. A window in
// neither the foreign check nor the table gives 0, so messages still queued for a destroyed window
// fall away. proc is copied out first because the call may destroy the window and its record.
std::intptr_t SendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam) {
    if (detail::IsForeignWindow(window)) return detail::SendForeignMessage(window, message, wParam);
    auto* record = detail::FindWindowRecord(window);
    if (record == nullptr) return 0;
    WindowProc proc = record->proc ? record->proc : DefaultWindowProc;
    return proc(window, message, wParam, lParam);
}

}  // namespace quillon::platform
