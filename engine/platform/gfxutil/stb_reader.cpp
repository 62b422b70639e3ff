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
namespace {

// The packaged stb_image builds a JPEG Huffman table from its counts without checking that
// they total at most 256, and then writes past the table. Files with such a table are
// refused before they reach it.
bool JpegHuffmanTablesFit(const std::uint8_t* data, std::size_t size) {
    // The start marker may follow any number of fill bytes, as stb_image reads it.
    if (size < 4 || data[0] != 0xFF) return true;  // not a JPEG
    std::size_t p = 0;
    while (p < size && data[p] == 0xFF) ++p;
    if (p >= size || data[p] != 0xD8) return true;
    ++p;
    while (p + 4 <= size) {
        if (data[p] != 0xFF) {
            ++p;  // entropy-coded data between segments
            continue;
        }
        std::uint8_t marker = data[p + 1];
        if (marker == 0xFF || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
            p += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == 0xD9) return true;
        std::size_t length = (static_cast<std::size_t>(data[p + 2]) << 8) | data[p + 3];
        if (marker == 0xC4) {
            // A table cut off by the end of the file is read by stb as zeros and counts: refuse it.
            if (length < 2 || p + 2 + length > size) return false;
            std::size_t q = p + 4, end = p + 2 + length;
            while (q < end) {
                if (q + 17 > end) return false;
                std::size_t total = 0;
                for (int i = 1; i <= 16; ++i) total += data[q + i];
                if (total > 256) return false;
                q += 17 + total;
            }
        }
        if (length < 2 || p + 2 + length > size) return true;  // stb stops at these itself
        p += 2 + length;
    }
    return true;
}

}  // namespace

std::optional<Picture> ReadWithStb(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    if (!JpegHuffmanTablesFit(data, size)) return std::nullopt;
    int width = 0, height = 0, components = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &components)) return std::nullopt;
    if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > (1ull << 26)) {  // 8192 x 8192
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
