/*
 * Turns cursor files into SDL cursors and icon surfaces, and wraps the SDL calls that choose, show
 * and free them. Both file loaders read the whole file, have ParseCursorFile decode it for the
 * wanted size, and call EnsureVideo before creating an SDL object. A failure at any of these steps
 * gives a null handle, which SetCursor and the two destroy functions ignore.
 */
#include <SDL.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "window_table.h"

namespace quillon::platform {
namespace {
int showCounter = 0;
}

CursorHandle LoadCursorFile(const std::string& path, int size) {
    std::ifstream in(ResolvePath(path), std::ios::binary);
    if (!in) return nullptr;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = ParseCursorFile(bytes.data(), bytes.size(), size);
    if (!image || !detail::EnsureVideo()) return nullptr;
    // The surface borrows the image's pixels, so it must be freed before image goes out of scope.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        image->pixels.data(), image->width, image->height, 32, image->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image->hotSpotX, image->hotSpotY);
    SDL_FreeSurface(surface);
    return cursor;
}

IconHandle LoadIconFromFile(const std::string& path, int size) {
    std::ifstream in(ResolvePath(path), std::ios::binary);
    if (!in) return nullptr;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = ParseCursorFile(bytes.data(), bytes.size(), size);
    if (!image || !detail::EnsureVideo()) return nullptr;
    // The icon outlives image, so its surface owns its pixels. Rows are copied one at a time
    // because pitch may be wider than width * 4 bytes.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, image->width, image->height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return nullptr;
    for (int y = 0; y < image->height; ++y) {
        std::memcpy(static_cast<std::uint8_t*>(icon->pixels) + static_cast<std::size_t>(y) * static_cast<std::size_t>(icon->pitch),
                    &image->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width)],
                    static_cast<std::size_t>(image->width) * 4);
    }
    return icon;
}

void DestroyIcon(IconHandle icon) {
    if (icon != nullptr) SDL_FreeSurface(static_cast<SDL_Surface*>(icon));
}

CursorHandle LoadSystemCursor(SystemCursor which) {
    if (!detail::EnsureVideo()) return nullptr;
    return SDL_CreateSystemCursor(which == SystemCursor::kWait ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW);
}

void SetCursor(CursorHandle cursor) {
    if (cursor != nullptr && detail::EnsureVideo()) SDL_SetCursor(static_cast<SDL_Cursor*>(cursor));
}

CursorHandle GetCursor() { return detail::EnsureVideo() ? SDL_GetCursor() : nullptr; }

void DestroyCursor(CursorHandle cursor) {
    if (cursor != nullptr) SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor));
}

// Hides and shows are counted. From 0, two hides give -2; one show gives -1 and the cursor stays
// hidden, and a second reaches 0 and shows it.
int ShowCursor(bool show) {
    showCounter += show ? 1 : -1;
    if (detail::EnsureVideo()) SDL_ShowCursor(showCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return showCounter;
}

}  // namespace quillon::platform
