/*
 * Opens its own Xlib connection, puts a mapped child window inside a mapped top-level one, and
 * keeps the connection until the destructor; a refused connection leaves the reason in failure_
 * instead.
 */
#include "support/foreign_window.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace quillon::testing {

ForeignWindows::ForeignWindows(const std::string& title, const std::string& childTitle) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        // Only for the message: a refusal that passes tells a busy server from a missing one.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Display* later = XOpenDisplay(nullptr);
        failure_ = std::string("no connection to display \"") + XDisplayName(nullptr) + "\"" +
                   (later ? " (it answered 100 ms later)" : " (nor 100 ms later)");
        if (later) XCloseDisplay(later);
        return;
    }
    display_ = display;
    Window top = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 240, 0, 0, 0);
    XStoreName(display, top, title.c_str());
    Window child = XCreateSimpleWindow(display, top, 10, 10, 200, 150, 0, 0, 0);
    XStoreName(display, child, childTitle.c_str());
    // A mapped child stays unseen until its parent is mapped, so both appear together.
    XMapWindow(display, child);
    XMapWindow(display, top);
    // Xlib queues requests; waiting here means the server has both windows before another
    // connection looks for them.
    XSync(display, False);
    top_ = top;
    child_ = child;
}

ForeignWindows::~ForeignWindows() {
    if (display_ == nullptr) return;
    auto* display = static_cast<Display*>(display_);
    // Destroying the parent destroys the child too.
    XDestroyWindow(display, static_cast<Window>(top_));
    XCloseDisplay(display);
}

}  // namespace quillon::testing
