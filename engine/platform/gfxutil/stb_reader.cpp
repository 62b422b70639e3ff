// PNG, JPEG and TGA through stb_image, built here so that its reads are checked like ours.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS 32768
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <climits>

#include "pictures.h"

namespace quillon::platform::gfxutil {

std::optional<Picture> ReadWithStb(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    int width = 0, height = 0, components = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &components)) return std::nullopt;
    if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > (1ull << 28)) {
        return std::nullopt;
    }
    int channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4);
    if (rgba == nullptr) return std::nullopt;
    Picture picture;
    picture.width = width;
    picture.height = height;
    bool alpha = channels == 2 || channels == 4;
    picture.fileFormat = alpha ? 21u : 22u;
    picture.argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < picture.argb.size(); ++i) {
        const stbi_uc* p = rgba + i * 4;
        picture.argb[i] = (static_cast<std::uint32_t>(p[3]) << 24) | (static_cast<std::uint32_t>(p[0]) << 16) |
                          (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
    }
    stbi_image_free(rgba);
    return picture;
}

}  // namespace quillon::platform::gfxutil
