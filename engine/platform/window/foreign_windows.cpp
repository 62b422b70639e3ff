// Other programs' top-level windows, where the desktop is X11.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

#include "file_system.h"
#include "window_table.h"

namespace quillon::platform {
namespace {

// One connection, opened on first use, serves every function here and stays open. A failure is
// remembered too: a null result is not tried again in this run.
Display* Connection() {
    static Display* display = [] {
        const char* name = std::getenv("DISPLAY");
        return (name != nullptr && *name != '\0') ? XOpenDisplay(nullptr) : nullptr;
    }();
    return display;
}

// Other programs' windows may close while we read them. Xlib's default handler ends the process
// on the error that follows; while a trap lives, such errors are ignored, and the call that
// met one fails as it would on a window that is not there. The trap syncs before it goes, so the
// errors of its own requests arrive while it is in place.
class XErrorTrap {
public:
    // The handler belongs to the whole process, not to one display, so the previous one is kept
    // and put back.
    explicit XErrorTrap(Display* display) : display_(display), previous_(XSetErrorHandler(Ignore)) {}
    ~XErrorTrap() {
        // XSync waits until the server has handled the requests sent so far. Restoring the handler
        // first would let a late error reach the previous one. It also sends out buffered
        // requests, so callers need no flush of their own.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    // A copy would restore the handler a second time, perhaps while another trap is in place.
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

private:
    static int Ignore(Display*, XErrorEvent*) { return 0; }
    Display* display_;
    XErrorHandler previous_;
};

std::string WindowName(Display* display, Window window) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    // The length counts 32-bit units, so up to 4096 bytes of the title are read. Success is
    // returned even when the property is absent, hence the check of data.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success && data != nullptr) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        // An empty result, as from a property of another type, falls through to the older WM_NAME
        // text.
        if (!name.empty()) return name;
    }
    char* legacy = nullptr;
    if (XFetchName(display, window, &legacy) && legacy != nullptr) {
        name = legacy;
        XFree(legacy);
    }
    return name;
}

// Searches the root's children and, for window managers that frame windows, their children.
Window Search(Display* display, Window parent, const std::string& title, int depth) {
    Window root = 0, parentOut = 0, *children = nullptr;
    unsigned int count = 0;
    // The query fails if the window has closed since it was listed; that branch then simply finds
    // nothing.
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        // This whole level is compared before any child is entered, so a match here wins over a
        // deeper one. X lists children from the bottom of the stack up, so among equal titles the
        // lowest window is found.
        if (WindowName(display, children[i]) == title) found = children[i];
    }
    // With depth 1 the search covers the children and their children; at 0 it goes no further.
    for (unsigned int i = 0; i < count && found == 0 && depth > 0; ++i) {
        found = Search(display, children[i], title, depth - 1);
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

WindowHandle FindTopLevelWindow(const std::string& title) {
    if (WindowHandle own = detail::FindOwnWindow(title)) return own;
    Display* display = Connection();
    // Windows without a name read as an empty title, so an empty search would match the first of
    // them.
    if (display == nullptr || title.empty()) return 0;
    XErrorTrap trap(display);
    Window found = Search(display, DefaultRootWindow(display), title, 1);
    // The bit marks the handle as another program's window. It is masked off again wherever the X
    // id is needed.
    return found ? (detail::kForeignWindowBit | static_cast<WindowHandle>(found)) : 0;
}

WindowHandle FindChildWindow(WindowHandle parent, const std::string& title) {
    Display* display = Connection();
    if (display == nullptr || !detail::IsForeignWindow(parent)) return 0;
    XErrorTrap trap(display);
    Window found = Search(display, static_cast<Window>(parent & ~detail::kForeignWindowBit), title, 1);
    return found ? (detail::kForeignWindowBit | static_cast<WindowHandle>(found)) : 0;
}

WindowHandle AdoptForeignWindow(WindowHandle window) {
    // One of our own handles needs no adopting: it comes back unchanged if it has a record, else
    // as 0.
    if (!detail::IsForeignWindow(window)) return detail::FindWindowRecord(window) ? window : 0;
    if (!detail::EnsureVideo()) return 0;
    // SDL reads this hint while it wraps the window, so it must be set before
    // SDL_CreateWindowFrom.
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    auto xid = static_cast<std::uintptr_t>(window & ~detail::kForeignWindowBit);
    // On X11 SDL expects the window's id itself in the pointer argument, not the address of one.
    return detail::AdoptDesktopWindow(SDL_CreateWindowFrom(reinterpret_cast<void*>(xid)));
}

namespace {

// The X window behind a handle: another program's, or the one under our own window.
Window XWindowOf(WindowHandle window) {
    if (detail::IsForeignWindow(window)) return static_cast<Window>(window & ~detail::kForeignWindowBit);
    SDL_Window* sdl = detail::DesktopWindow(window);
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks the version the caller was built with, so it is filled in first.
    SDL_VERSION(&info.version);
    // The x11 part of info is valid only under the X11 driver; under another one, such as Wayland,
    // the result is 0.
    if (sdl == nullptr || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

}  // namespace

void RaiseWindow(WindowHandle window) {
    if (SDL_Window* sdl = detail::DesktopWindow(window)) {
        SDL_RaiseWindow(sdl);
        return;
    }
    // Reached when the handle has no SDL window. A zero id or no connection leaves the stacking as
    // it is.
    Display* display = Connection();
    if (Window x = display ? XWindowOf(window) : 0) {
        XErrorTrap trap(display);
        XRaiseWindow(display, x);
    }
}

// SDL 2 has no call to lower a window, so our own windows go through X as well.
void LowerWindow(WindowHandle window) {
    Display* display = Connection();
    if (Window x = display ? XWindowOf(window) : 0) {
        XErrorTrap trap(display);
        XLowerWindow(display, x);
    }
}

namespace detail {

std::intptr_t SendForeignMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam) {
    Display* display = Connection();
    if (display == nullptr) return 0;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window & ~kForeignWindowBit);
    event.xclient.message_type = XInternAtom(display, "QUILLON_MESSAGE", False);
    // Format 32 carries 32 bits of each value, so a wParam of 0x100000005 arrives as 5.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(message);
    event.xclient.data.l[1] = static_cast<long>(wParam);
    XErrorTrap trap(display);
    // With an empty event mask the event goes to the client that created the window. The result 0
    // is not its answer, as none is awaited.
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    return 0;
}

}  // namespace detail
}  // namespace quillon::platform

namespace quillon::platform {
namespace {

// The process id a window's owner set on it, or 0.
unsigned long WindowProcess(Display* display, Window window) {
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0, pid = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        // Xlib hands out format 32 items as longs, even where a long has 64 bits, so the value is
        // read as unsigned long.
        if (count == 1 && format == 32) pid = *reinterpret_cast<unsigned long*>(data);
        XFree(data);
    }
    return pid;
}

// Sends WM_DELETE_WINDOW to each window of the process among the root's children and, for
// window managers that frame windows, their children.
int CloseWindowsOf(Display* display, Window parent, unsigned long pid, int depth) {
    Window root = 0, parentOut = 0, *windows = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &windows, &count)) return 0;
    int closed = 0;
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    for (unsigned int i = 0; i < count; ++i) {
        // A window that matches is asked to close and its children are not searched; only the
        // others are entered, down to the given depth.
        if (WindowProcess(display, windows[i]) == pid) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = windows[i];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            // This is a request: the program may ask the user first or ignore it. The count is
            // therefore of messages sent, not of windows gone.
            event.xclient.data.l[0] = static_cast<long>(deleteWindow);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, windows[i], False, NoEventMask, &event);
            ++closed;
        } else if (depth > 0) {
            closed += CloseWindowsOf(display, windows[i], pid, depth - 1);
        }
    }
    if (windows != nullptr) XFree(windows);
    return closed;
}

}  // namespace

bool CloseProgramWindows(pid_t pid) {
    Display* display = Connection();
    // WindowProcess gives 0 for a window without a process id, so a pid of 0 would match all of
    // those.
    if (display == nullptr || pid <= 0) return false;
    int closed = 0;
    {
        XErrorTrap trap(display);
        closed = CloseWindowsOf(display, DefaultRootWindow(display), static_cast<unsigned long>(pid), 1);
    }
    XFlush(display);
    return closed > 0;
}

}  // namespace quillon::platform
