// Quillon's entries: the scene as sprites (SetSprite each frame) or pasted (PasteImage each
// frame onto a cleared screen). Usage: quillon-entry sprites|paste N
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine_window.h"
#include "peer_entry.h"
#include "images/image_module.h"
#include "quillon.h"

using namespace bench;

// Draws the shared scene through the engine, as numbered sprites or as pastes onto a cleared
// screen, and prints one result line. Any first argument other than "paste" selects sprites. The
// window's pixels and the renderer string are taken before ShutdownEngine, while window and
// context still exist.
int main(int argc, char** argv) {
    bool paste = argc > 1 && std::strcmp(argv[1], "paste") == 0;
    // Dropping one argument puts the mode word in the program name's place: for "paste 2000" the
    // call receives argc 2 with argv[1] "2000".
    int n = SpriteCountArgument(argc - 1, argv + 1);
    EngineStart();
    ChangeDisplayMode(kWidth, kHeight, 32);
    SetFrameRateLimit(0);
    std::vector<std::uint32_t> argb = Disc();
    quillon::images::SetImageData(1, 32, 32, 32, reinterpret_cast<const std::uint8_t*>(argb.data()));
    std::vector<Mover> movers = MakeMovers(n);
    int drawn = 0;
    double ms = MillisecondsPerFrame(
        [&] {
            Move(movers);
            // Restarted each frame, so Report gets the last frame's count and not the sum over all
            // frames.
            drawn = 0;
            if (paste) ClearScreen(kBackground);
            for (int i = 0; i < n; ++i) {
                const Mover& m = movers[static_cast<std::size_t>(i)];
                auto x = static_cast<std::int32_t>(m.x), y = static_cast<std::int32_t>(m.y);
                if (paste) {
                    PasteImage(1, x, y, 1);
                } else {
                    SetSprite(i + 1, x, y, 1);
                }
                ++drawn;
            }
            PresentFrame();
        },
        [] { glFinish(); });
    LetTheServerCatchUp([] { PumpMessages(); });
    std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    Report(paste ? "quillon-paste" : "quillon-sprites", n, ms, drawn, ReadWindow(XWindowOfEngine()), renderer.c_str());
    ShutdownEngine();
    return 0;
}
