// The X window the engine draws into, for reading an entry's last frame back.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include "quillon/core.h"

namespace bench {

inline unsigned long XWindowOfEngine() {
    SDL_Window* window = SDL_GetWindowFromID(static_cast<Uint32>(GetCoreRecord()->window));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

}  // namespace bench
