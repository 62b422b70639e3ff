// What every entry of the library comparison shares: the sprite count from the command
// line, the picture of the last frame read back from the X server, and the one line of
// results that the table collects.
#pragma once

#include <time.h>

#include <cstdint>

#include "../scene.h"

namespace bench {

constexpr std::uint32_t kBackground = 0xFF000080u;  // ARGB

// The sprite count given as the first argument (1000 when there is none).
int SpriteCountArgument(int argc, char** argv);

struct WindowPicture {
    bool read = false;
    std::uint64_t hash = 0;  // FNV-1a over the red, green and blue of every pixel, row by row
    long covered = 0;        // pixels that are not the background colour
};

// Reads the window's pixels from the X server through a connection of its own, so that it
// sees what the program put on the screen, whichever library put it there. With BENCH_PICTURE
// set to a path, the picture is also written there as a PPM file.
WindowPicture ReadWindow(unsigned long xWindow);

// One line: entry, N, milliseconds per frame, sprites drawn in the last frame, the picture,
// and the renderer that drew it.
void Report(const char* entry, int n, double ms, int drawn, const WindowPicture& picture, const char* renderer);

// Waits a moment for the server to take the last frame in; `pump` runs the library's own
// message handling, which sends the program's pending X requests.
template <typename Pump>
void LetTheServerCatchUp(Pump pump) {
    for (int i = 0; i < 5; ++i) {
        pump();
        struct timespec pause = {0, 20'000'000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace bench
