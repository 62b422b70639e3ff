// SDL2's 2D renderer: one SDL_RenderCopy per sprite with render batching on, on its OpenGL
// back end or its software one. Usage: sdl2-entry opengl|software N
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "peer_entry.h"

using namespace bench;

// Draws the scene with one textured copy per sprite and reports it under a name that follows the
// mode. The mode word settles the driver hint, the window and renderer flags, and whether a
// glFinish ends the timing. A failed setup returns 1 with no result line, which peer-table shows
// as "failed". The pixels are read back before the window is destroyed.
int main(int argc, char** argv) {
    bool software = argc > 1 && std::strcmp(argv[1], "software") == 0;
    int n = SpriteCountArgument(argc - 1, argv + 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, software ? "software" : "opengl");
    // SDL turns batching off by default when a driver is requested by name, as the hint above
    // does, so it has to be asked for. These hints are read when the renderer or texture is
    // created and must come first.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl2-entry: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("sdl2 entry", 0, 0, kWidth, kHeight, software ? 0 : SDL_WINDOW_OPENGL);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED) : nullptr;
    // A failed window leaves the renderer null as well, so one test covers both steps.
    if (renderer == nullptr) {
        std::fprintf(stderr, "sdl2-entry: %s\n", SDL_GetError());
        return 1;
    }
    std::vector<std::uint32_t> argb = Disc();
    SDL_Texture* ball = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 32, 32);
    // The pitch is in bytes: 32 texels of 4 bytes make 128. ARGB8888 describes whole 32-bit words,
    // so Disc's values go in without reordering.
    SDL_UpdateTexture(ball, nullptr, argb.data(), 32 * 4);
    SDL_SetTextureBlendMode(ball, SDL_BLENDMODE_BLEND);

    auto pump = [] {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    };
    using GlFinish = void (*)();
    // Looked up once the OpenGL renderer has made its context. In software mode it stays null and
    // the finish step does nothing.
    auto glFinish = software ? nullptr : reinterpret_cast<GlFinish>(SDL_GL_GetProcAddress("glFinish"));

    std::vector<Mover> movers = MakeMovers(n);
    int drawn = 0;
    double ms = MillisecondsPerFrame(
        [&] {
            pump();
            Move(movers);
            SDL_SetRenderDrawColor(renderer, 0, 0, 128, 255);
            SDL_RenderClear(renderer);
            drawn = 0;
            for (const Mover& m : movers) {
                SDL_Rect place{static_cast<int>(m.x), static_cast<int>(m.y), 32, 32};
                SDL_RenderCopy(renderer, ball, nullptr, &place);
                ++drawn;
            }
            SDL_RenderPresent(renderer);
        },
        [&] {
            if (glFinish) glFinish();
        });
    LetTheServerCatchUp(pump);

    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    std::string name = info.name;
    if (!software) {
        using GlGetString = const unsigned char* (*)(unsigned);
        auto getString = reinterpret_cast<GlGetString>(SDL_GL_GetProcAddress("glGetString"));
        if (getString) name += std::string(" on ") + reinterpret_cast<const char*>(getString(0x1F01));  // GL_RENDERER
    }
    SDL_SysWMinfo wm;
    // SDL_GetWindowWMInfo checks this version, so it must be filled in before the call. On a video
    // system other than X11 the window number becomes 0.
    SDL_VERSION(&wm.version);
    unsigned long xWindow = SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11 ? wm.info.x11.window : 0;
    Report(software ? "sdl2-software" : "sdl2-opengl", n, ms, drawn, ReadWindow(xWindow), name.c_str());
    SDL_DestroyTexture(ball);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
