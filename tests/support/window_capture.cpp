/*
 * Finds the X11 window behind an SDL window id and reads its pixels back from the server, so tests
 * compare what is shown, not what was drawn into a buffer.
 */
#include "support/window_capture.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quillon::testing {

std::vector<std::uint32_t> CaptureWindow(platform::WindowHandle window, int width, int height) {
    SDL_Window* sdl = SDL_GetWindowFromID(static_cast<Uint32>(window));
    SDL_SysWMinfo info;
    // SDL checks this version before filling info, so it must be set first.
    SDL_VERSION(&info.version);
    if (sdl == nullptr || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    Display* x = info.info.x11.display;
    // Drawing still queued on this connection must be carried out before the image is read.
    XSync(x, False);
    XImage* image = XGetImage(x, info.info.x11.window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int column = 0; column < width; ++column) {
            pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, y)) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return pixels;
}

}  // namespace quillon::testing
