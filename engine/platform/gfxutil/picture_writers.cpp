// Writing pictures: BMP and DDS by our own code, PNG and JPEG through stb_image_write, DXT
// blocks through stb_dxt.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STB_DXT_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <string.h>
#include <stb/stb_dxt.h>
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>

#include "pictures.h"

namespace quillon::platform::gfxutil {
namespace {

// Low byte first whatever the host's byte order, as BMP and DDS need; bits above the sixteenth are
// dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low byte first as well: 0x20534444 comes out as 44 44 53 20, the letters "DDS ".
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The callback stb_image_write hands its output to. It may be called several times for one
// picture, so it adds to the vector that context points at and does not replace its contents.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    auto* bytes = static_cast<std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// stb_image_write wants the bytes in the order red, green, blue, alpha, whatever the host's byte
// order: 0x80FF0000 becomes FF 00 00 80.
std::vector<std::uint8_t> Rgba(const Picture& picture) {
    std::vector<std::uint8_t> rgba(picture.argb.size() * 4);
    for (std::size_t i = 0; i < picture.argb.size(); ++i) {
        std::uint32_t p = picture.argb[i];
        rgba[i * 4] = static_cast<std::uint8_t>(p >> 16);
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(p);
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(p >> 24);
    }
    return rgba;
}

// 24-bit pixels, or 32-bit ones with an alpha mask (a version 3 header) so that readers keep
// the alpha.
bool WriteBmp(const Picture& picture, bool withAlpha, std::vector<std::uint8_t>* out) {
    std::uint32_t bpp = withAlpha ? 32 : 24;
    // The 56 bytes are the plain 40 plus the four channel masks written below.
    std::uint32_t headerSize = withAlpha ? 56 : 40;
    // BMP rows are padded to a multiple of four bytes. Three pixels of 24 bits make (72 + 31) / 32
    // = 3 words, so 12 bytes, of which 9 are pixels.
    std::uint32_t stride = ((static_cast<std::uint32_t>(picture.width) * bpp + 31) / 32) * 4;
    std::uint32_t imageSize = stride * static_cast<std::uint32_t>(picture.height);
    out->clear();
    out->push_back('B');
    out->push_back('M');
    Put32(*out, 14 + headerSize + imageSize);
    Put32(*out, 0);
    // Where the pixels start: byte 54 without alpha, 70 with it.
    Put32(*out, 14 + headerSize);
    Put32(*out, headerSize);
    Put32(*out, static_cast<std::uint32_t>(picture.width));
    Put32(*out, static_cast<std::uint32_t>(picture.height));  // rows bottom-up
    Put16(*out, 1);
    Put16(*out, bpp);
    Put32(*out, withAlpha ? 3 : 0);  // bit fields
    Put32(*out, imageSize);
    // Horizontal and vertical resolution, colours used and important colours, all left unstated.
    for (int i = 0; i < 4; ++i) Put32(*out, 0);
    if (withAlpha) {
        Put32(*out, 0x00FF0000u);
        Put32(*out, 0x0000FF00u);
        Put32(*out, 0x000000FFu);
        Put32(*out, 0xFF000000u);
    }
    for (int y = picture.height - 1; y >= 0; --y) {
        // Padding is counted from the row's own start, because the 54-byte header is not itself a
        // multiple of four.
        std::size_t start = out->size();
        for (int x = 0; x < picture.width; ++x) {
            std::uint32_t p = picture.argb[static_cast<std::size_t>(y) * picture.width + x];
            out->push_back(static_cast<std::uint8_t>(p));
            out->push_back(static_cast<std::uint8_t>(p >> 8));
            out->push_back(static_cast<std::uint8_t>(p >> 16));
            if (withAlpha) out->push_back(static_cast<std::uint8_t>(p >> 24));
        }
        while (out->size() - start < stride) out->push_back(0);
    }
    return true;
}

// Writes the signature and a 124-byte header, then a single surface without mip levels. The
// header's fields are positional, so each Put32 must stay in its place, zeros included.
bool WriteDds(const Picture& picture, std::uint32_t format, std::vector<std::uint8_t>* out) {
    // The code's four letters are stored first letter lowest, so the digit is the top byte: 0x31
    // for DXT1 up to 0x35 for DXT5.
    bool compressed = format >= 0x31545844u && format <= 0x35545844u;
    if (!compressed && format != 21) return false;
    out->clear();
    Put32(*out, 0x20534444u);  // "DDS "
    Put32(*out, 124);
    Put32(*out, 0x1007u | (compressed ? 0x80000u : 0x8u));  // caps, height, width, pixel format, size
    Put32(*out, static_cast<std::uint32_t>(picture.height));
    Put32(*out, static_cast<std::uint32_t>(picture.width));
    std::uint32_t blockSize = format == 0x31545844u ? 8 : 16;
    // Partial blocks count as whole ones: 5 by 5 pixels need 2 by 2 blocks, 32 bytes in DXT1 and
    // 64 in the others.
    std::uint32_t blocks = static_cast<std::uint32_t>((picture.width + 3) / 4) * static_cast<std::uint32_t>((picture.height + 3) / 4);
    // The field means the whole surface's size for compressed data and one row's bytes otherwise;
    // the flag chosen above, 0x80000 or 0x8, tells the reader which.
    Put32(*out, compressed ? blocks * blockSize : static_cast<std::uint32_t>(picture.width) * 4);
    // Depth and mip count. The flags above do not claim either, so zero is right for a flat
    // picture with one level.
    Put32(*out, 0);
    Put32(*out, 0);
    for (int i = 0; i < 11; ++i) Put32(*out, 0);
    // The pixel format block starts here with its own size, and both branches below must fill its
    // remaining seven words.
    Put32(*out, 32);
    if (compressed) {
        // Says that the four-letter code is valid; the bit count and masks that follow it are then
        // unused and zero.
        Put32(*out, 0x4);
        Put32(*out, format);
        for (int i = 0; i < 5; ++i) Put32(*out, 0);
    } else {
        // RGB with alpha, described by a bit count and four masks instead of a four-letter code.
        Put32(*out, 0x41);
        Put32(*out, 0);
        Put32(*out, 32);
        Put32(*out, 0x00FF0000u);
        Put32(*out, 0x0000FF00u);
        Put32(*out, 0x000000FFu);
        Put32(*out, 0xFF000000u);
    }
    Put32(*out, 0x1000);  // a texture
    // The remaining capability words and a reserved one bring the header to its 124 bytes.
    for (int i = 0; i < 4; ++i) Put32(*out, 0);
    if (!compressed) {
        // Rows stay top-down, unlike in WriteBmp, and need no padding at four bytes a pixel.
        for (std::uint32_t p : picture.argb) Put32(*out, p);
        return true;
    }
    // DXT1 is written without alpha, so transparent pixels come out opaque.
    bool alpha = format != 0x31545844u;
    // DXT2 and DXT4 hold premultiplied colours; blocks 3 carry explicit alpha.
    bool explicitAlpha = format == 0x32545844u || format == 0x33545844u;
    bool premultiplied = format == 0x32545844u || format == 0x34545844u;
    for (int by = 0; by < picture.height; by += 4) {
        for (int bx = 0; bx < picture.width; bx += 4) {
            std::uint8_t rgba[64];
            for (int py = 0; py < 4; ++py) {
                for (int px = 0; px < 4; ++px) {
                    // Blocks reaching past the edge repeat the last column or row. At width 5 the
                    // second block reads column 4 four times, so no foreign colour enters the
                    // block.
                    int x = std::min(bx + px, picture.width - 1), y = std::min(by + py, picture.height - 1);
                    std::uint32_t p = picture.argb[static_cast<std::size_t>(y) * picture.width + x];
                    std::uint32_t a = p >> 24;
                    std::uint8_t* d = rgba + (py * 4 + px) * 4;
                    for (int k = 0; k < 3; ++k) {
                        std::uint32_t c = (p >> (16 - 8 * k)) & 255;
                        // With alpha 128 a channel of 200 becomes 200 * 128 / 255 = 100.
                        d[k] = static_cast<std::uint8_t>(premultiplied ? c * a / 255 : c);
                    }
                    d[3] = static_cast<std::uint8_t>(a);
                }
            }
            std::uint8_t block[16] = {};
            if (explicitAlpha) {
                // Explicit alpha keeps the top four bits of each pixel, two pixels to a byte with
                // the first in the low half: alphas 0xF0 and 0x80 give 0x8F.
                for (int i = 0; i < 16; ++i) block[i / 2] |= static_cast<std::uint8_t>((rgba[i * 4 + 3] >> 4) << (4 * (i & 1)));
                // Asked for no alpha, stb writes only the 8 colour bytes, which belong after the 8
                // alpha bytes filled above.
                stb_compress_dxt_block(block + 8, rgba, 0, STB_DXT_HIGHQUAL);
            } else {
                // With alpha stb writes 16 bytes, interpolated alpha first and then colour;
                // without it 8. Both match blockSize.
                stb_compress_dxt_block(block, rgba, alpha ? 1 : 0, STB_DXT_HIGHQUAL);
            }
            out->insert(out->end(), block, block + blockSize);
        }
    }
    return true;
}

}  // namespace

// The size check here is what lets the writers index argb by row and column without checks of
// their own. The output is cleared once the input passes, so its earlier contents are lost even if
// encoding then fails.
bool EncodePicture(const Picture& picture, FileKind kind, std::uint32_t format, std::vector<std::uint8_t>* out) {
    if (out == nullptr || picture.width <= 0 || picture.height <= 0 ||
        picture.argb.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
        return false;
    }
    out->clear();
    switch (kind) {
        // For BMP the format only chooses the depth: 21 gives 32 bits with alpha, any other value
        // 24.
        case FileKind::kBmp: return WriteBmp(picture, format == 21, out);
        case FileKind::kPng: {
            std::vector<std::uint8_t> rgba = Rgba(picture);
            return stbi_write_png_to_func(Append, out, picture.width, picture.height, 4, rgba.data(), picture.width * 4) != 0;
        }
        case FileKind::kJpeg: {
            std::vector<std::uint8_t> rgba = Rgba(picture);
            // JPEG has no alpha, so stb takes the four-byte pixels but leaves the fourth byte out.
            return stbi_write_jpg_to_func(Append, out, picture.width, picture.height, 4, rgba.data(), 95) != 0;
        }
        // A format of 0 means uncompressed A8R8G8B8; WriteDds refuses codes it cannot write.
        case FileKind::kDds: return WriteDds(picture, format ? format : 21, out);
        // TGA, icon and unknown kinds have no writer, and the output stays empty.
        default: return false;
    }
}

}  // namespace quillon::platform::gfxutil
