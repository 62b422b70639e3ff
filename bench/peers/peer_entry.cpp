/*
 * Gives the benchmark programs their shared start and end: the sprite count from the command line,
 * a read-back of the finished window, and one line of results. ReadWindow fetches the pixels over
 * an X connection of its own and reduces them to a hash and a count of pixels that differ from the
 * background. Report then prints that summary beside the timing. An entry must therefore call
 * ReadWindow while its window still exists.
 */
#include "peer_entry.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

namespace bench {
namespace {

// The frame as a binary PPM, for looking at what an entry drew.
void WritePortablePixmap(XImage* image, const char* path) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return;
    std::fprintf(file, "P6 %d %d 255\n", kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            auto rgb = static_cast<std::uint32_t>(XGetPixel(image, x, y));
            // Shifts of 16, 8 and 0 write red, green and blue, the byte order of a binary PPM.
            for (int shift = 16; shift >= 0; shift -= 8) std::fputc(static_cast<int>((rgb >> shift) & 0xFFu), file);
        }
    }
    std::fclose(file);
}

}  // namespace

int SpriteCountArgument(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    // std::atoi yields 0 for text that is no number, so such input, zero and negative counts all
    // become 1000.
    return n > 0 ? n : 1000;
}

WindowPicture ReadWindow(unsigned long xWindow) {
    WindowPicture picture;
    Display* display = XOpenDisplay(nullptr);
    // Without a display or an image the picture goes back as it was constructed, and read is not
    // set to true.
    if (display == nullptr) return picture;
    XSync(display, False);
    XImage* image = XGetImage(display, xWindow, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (image != nullptr) {
        picture.read = true;
        picture.hash = 14695981039346656037ull;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The mask drops the top byte, so unused bits in a 32-bit pixel affect neither the
                // hash nor the comparison.
                auto rgb = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
                if (rgb != (kBackground & 0xFFFFFFu)) ++picture.covered;
                for (int shift = 16; shift >= 0; shift -= 8) {
                    picture.hash ^= (rgb >> shift) & 0xFFu;
                    // Multiplying after each xor makes the hash depend on the order of the bytes,
                    // so the same colours in other places give another value.
                    picture.hash *= 1099511628211ull;
                }
            }
        }
        if (const char* path = std::getenv("BENCH_PICTURE")) WritePortablePixmap(image, path);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return picture;
}

void Report(const char* entry, int n, double ms, int drawn, const WindowPicture& picture, const char* renderer) {
    std::printf("entry=%s n=%d ms=%.3f drawn=%d read=%d hash=%016llx covered=%ld renderer=%s\n", entry, n, ms, drawn,
                picture.read ? 1 : 0, static_cast<unsigned long long>(picture.hash), picture.covered,
                renderer != nullptr ? renderer : "unknown");
    std::fflush(stdout);
}

}  // namespace bench
