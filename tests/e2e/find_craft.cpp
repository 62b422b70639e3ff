// Finds the craft in a capture of the game's window by comparing it with the background
// picture: prints "craft X Y" (the craft picture's top-left corner on the screen) or "craft
// none", then "green N", the number of pure green pixels showing.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gfxutil/pictures.h"

namespace gfxutil = quillon::platform::gfxutil;

namespace {

std::optional<gfxutil::Picture> Read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return gfxutil::ReadPicture(bytes.data(), bytes.size(), path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: find-craft capture.png background.bmp craft.bmp\n");
        return 2;
    }
    auto shot = Read(argv[1]), background = Read(argv[2]), craft = Read(argv[3]);
    if (!shot || !background || !craft) {
        std::fprintf(stderr, "cannot read the pictures\n");
        return 2;
    }
    // Where the craft's own pixels start inside its picture.
    int craftLeft = craft->width, craftTop = craft->height;
    for (int y = 0; y < craft->height; ++y) {
        for (int x = 0; x < craft->width; ++x) {
            if ((craft->argb[static_cast<std::size_t>(y * craft->width + x)] & 0xFFFFFFu) != 0x00FF00u) {
                craftLeft = std::min(craftLeft, x);
                craftTop = std::min(craftTop, y);
            }
        }
    }
    int left = shot->width, top = shot->height, green = 0;
    for (int y = 0; y < shot->height && y < background->height; ++y) {
        for (int x = 0; x < shot->width && x < background->width; ++x) {
            std::uint32_t shown = shot->argb[static_cast<std::size_t>(y * shot->width + x)] & 0xFFFFFFu;
            if (shown == 0x00FF00u) ++green;
            if (shown != (background->argb[static_cast<std::size_t>(y * background->width + x)] & 0xFFFFFFu)) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
        }
    }
    if (left == shot->width) std::printf("craft none\n");
    else std::printf("craft %d %d\n", left - craftLeft, top - craftTop);
    std::printf("green %d\n", green);
    return 0;
}
