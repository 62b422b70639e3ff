// DDS files: DXT1 to DXT5 and every uncompressed layout bit masks describe, mip chains and
// cube maps, and the decompression of DXT blocks.
#include <algorithm>
#include <optional>

#include "pictures.h"

namespace quillon::platform::gfxutil {
namespace {

std::uint32_t U32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The first character goes into the lowest byte, the order in which U32 reads a file, so codes
// compare directly with header fields.
constexpr std::uint32_t FourCc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(a) | (static_cast<std::uint32_t>(b) << 8) | (static_cast<std::uint32_t>(c) << 16) |
           (static_cast<std::uint32_t>(d) << 24);
}

// Pixel format flags of the header.
constexpr std::uint32_t kHasAlpha = 0x1, kAlphaOnly = 0x2, kFourCc = 0x4, kRgb = 0x40, kLuminance = 0x20000;

// The code itself serves as the format number. Anything else becomes 0, which ReadDds refuses.
std::uint32_t CompressedFormat(std::uint32_t fourCc) {
    switch (fourCc) {
        case FourCc('D', 'X', 'T', '1'): case FourCc('D', 'X', 'T', '2'): case FourCc('D', 'X', 'T', '3'):
        case FourCc('D', 'X', 'T', '4'): case FourCc('D', 'X', 'T', '5'): return fourCc;
        default: return 0;
    }
}

// The layout an uncompressed pixel format describes; nullopt when its bits make no sense.
std::optional<DdsLayout> LayoutOf(std::uint32_t flags, std::uint32_t bits, std::uint32_t r, std::uint32_t g,
                                  std::uint32_t b, std::uint32_t a) {
    // Only whole bytes per pixel are taken, since DecodeDdsPixels and SurfaceBytes step by bits /
    // 8.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
    DdsLayout layout;
    layout.bits = bits;
    // The first flag that matches decides, RGB before luminance before alpha only. An alpha mask
    // counts only when its flag is set, whatever the field holds.
    if (flags & kRgb) {
        layout.red = r;
        layout.green = g;
        layout.blue = b;
        layout.alpha = (flags & kHasAlpha) ? a : 0;
    } else if (flags & kLuminance) {
        // One mask for all three colours makes the decoder repeat the same value in red, green and
        // blue, which is grey.
        layout.red = layout.green = layout.blue = r;
        layout.alpha = (flags & kHasAlpha) ? a : 0;
        layout.luminance = true;
    } else if (flags & kAlphaOnly) {
        layout.alpha = a ? a : (1u << bits) - 1;
    } else {
        return std::nullopt;
    }
    // 32 bits are handled apart because shifting a 32-bit value by 32 is undefined. A 16-bit
    // layout with a mask of 0x00FF0000 is turned down by the loop below.
    std::uint32_t inside = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    for (std::uint32_t mask : {layout.red, layout.green, layout.blue, layout.alpha}) {
        if (mask & ~inside) return std::nullopt;
    }
    if ((layout.red | layout.green | layout.blue | layout.alpha) == 0) return std::nullopt;
    return layout;
}

// The device format that keeps pixels of the layout byte for byte, 0 when there is none.
std::uint32_t DeviceFormatOf(const DdsLayout& l) {
    struct Known {
        std::uint32_t format, bits, r, g, b, a;
        bool luminance;
    };
    static constexpr Known kKnown[] = {
        {21, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, false},
        {22, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, false},
        {32, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, false},
        {33, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, false},
        {20, 24, 0xFF0000, 0xFF00, 0xFF, 0, false},
        {23, 16, 0xF800, 0x07E0, 0x001F, 0, false},
        {25, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, false},
        {24, 16, 0x7C00, 0x03E0, 0x001F, 0, false},
        {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, false},
        {30, 16, 0x0F00, 0x00F0, 0x000F, 0, false},
        {29, 16, 0x00E0, 0x001C, 0x0003, 0xFF00, false},
        {27, 8, 0xE0, 0x1C, 0x03, 0, false},
        {28, 8, 0, 0, 0, 0xFF, false},
        {50, 8, 0xFF, 0xFF, 0xFF, 0, true},
        {51, 16, 0x00FF, 0x00FF, 0x00FF, 0xFF00, true},
        {52, 8, 0x0F, 0x0F, 0x0F, 0xF0, true},
    };
    // The whole layout must match, the luminance flag included. Red in the low byte of 24 bits
    // matches no row, for example, so the result is 0 and ReadDds converts the pixels to 32 bits.
    for (const Known& k : kKnown) {
        if (k.bits == l.bits && k.r == l.red && k.g == l.green && k.b == l.blue && k.a == l.alpha &&
            k.luminance == l.luminance) {
            return k.format;
        }
    }
    return 0;
}

// The result for a missing channel is the caller's choice, and that test must come first: the
// search for the lowest set bit would not end on a zero mask. The arithmetic is in 64 bits so that
// wide masks do not overflow when multiplied by 255. Mask 0xF000 on pixel 0x8000 gives (8 * 255 +
// 7) / 15 = 136.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask, std::uint8_t absent) {
    if (mask == 0) return absent;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    std::uint64_t max = mask >> shift;
    std::uint64_t value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

// The digit sits in the top byte, so the five codes are in ascending order, and the small numbers
// of the uncompressed formats lie far below them.
bool Compressed(std::uint32_t format) { return format >= FourCc('D', 'X', 'T', '1') && format <= FourCc('D', 'X', 'T', '5'); }

// Compressed sizes count whole 4 x 4 blocks, also for levels smaller than a block: 5 x 5 pixels
// need 2 x 2 blocks, 32 bytes in DXT1 and 64 in the others. The bits argument matters only for
// uncompressed formats, whose rows are taken without padding.
std::size_t SurfaceBytes(std::uint32_t format, std::uint32_t bits, int w, int h) {
    if (Compressed(format)) {
        std::size_t block = format == FourCc('D', 'X', 'T', '1') ? 8 : 16;
        return static_cast<std::size_t>((w + 3) / 4) * static_cast<std::size_t>((h + 3) / 4) * block;
    }
    return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * (bits / 8);
}

// Half the divisor is added to round to nearest, so full channels reach exactly 255 and a 5-bit 16
// becomes 132.
void Colour565(std::uint32_t c, int out[3]) {
    out[0] = static_cast<int>(((c >> 11) & 31) * 255 + 15) / 31;
    out[1] = static_cast<int>(((c >> 5) & 63) * 255 + 31) / 63;
    out[2] = static_cast<int>((c & 31) * 255 + 15) / 31;
}

}  // namespace

// Expands tightly packed pixels to ARGB. The caller provides room for width * height values in
// argb; nothing is written when the result is false.
bool DecodeDdsPixels(const DdsLayout& layout, const std::uint8_t* bytes, std::size_t size, int width, int height,
                     std::uint32_t* argb) {
    std::size_t step = layout.bits / 8;
    if (step == 0 || width <= 0 || height <= 0) return false;
    std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Dividing the size avoids the overflow that count * step could cause.
    if (size / step < count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t pixel = 0;
        for (std::size_t k = 0; k < step; ++k) pixel |= static_cast<std::uint32_t>(bytes[i * step + k]) << (8 * k);
        // Without an alpha mask a pixel is opaque; without colour masks it is black, so an
        // alpha-only layout gives black with varying alpha.
        std::uint32_t a = Channel(pixel, layout.alpha, 255), r = Channel(pixel, layout.red, 0);
        std::uint32_t g = Channel(pixel, layout.green, 0), b = Channel(pixel, layout.blue, 0);
        argb[i] = a << 24 | r << 16 | g << 8 | b;
    }
    return true;
}

// Expands each 4 x 4 block to ARGB. All blocks must be present, which is checked before the first
// write, and argb must have room for width * height values. Colours of DXT2 and DXT4 are handled
// like those of DXT3 and DXT5, with no division by alpha.
bool DecompressDxt(std::uint32_t format, const std::uint8_t* blocks, std::size_t size, int width, int height,
                   std::uint32_t* argb) {
    if (!Compressed(format) || width <= 0 || height <= 0) return false;
    bool dxt1 = format == FourCc('D', 'X', 'T', '1');
    bool explicitAlpha = format == FourCc('D', 'X', 'T', '2') || format == FourCc('D', 'X', 'T', '3');
    std::size_t blockSize = dxt1 ? 8 : 16;
    int across = (width + 3) / 4, down = (height + 3) / 4;
    if (size < static_cast<std::size_t>(across) * static_cast<std::size_t>(down) * blockSize) return false;
    for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            const std::uint8_t* block = blocks + (static_cast<std::size_t>(by) * across + bx) * blockSize;
            // Except in DXT1, the first 8 bytes of a block are alpha and the colours follow.
            const std::uint8_t* colour = dxt1 ? block : block + 8;
            std::uint32_t c0 = colour[0] | (colour[1] << 8), c1 = colour[2] | (colour[3] << 8);
            int p[4][4];  // r, g, b, a of the four palette entries
            Colour565(c0, p[0]);
            Colour565(c1, p[1]);
            p[0][3] = p[1][3] = 255;
            // The order of the two stored colours picks the mode, but only in DXT1. In the
            // four-colour mode, ends of 255 and 0 give 170 and 85 between them; otherwise there is
            // one midpoint, 127, and the fourth entry is transparent black.
            if (c0 > c1 || !dxt1) {
                for (int k = 0; k < 3; ++k) {
                    p[2][k] = (2 * p[0][k] + p[1][k]) / 3;
                    p[3][k] = (p[0][k] + 2 * p[1][k]) / 3;
                }
                p[2][3] = p[3][3] = 255;
            } else {
                for (int k = 0; k < 3; ++k) p[2][k] = (p[0][k] + p[1][k]) / 2;
                p[2][3] = 255;
                p[3][0] = p[3][1] = p[3][2] = p[3][3] = 0;
            }
            std::uint32_t indices = U32(colour + 4);
            // Interpolated alpha for DXT4 and DXT5.
            int alphas[8] = {};
            if (!dxt1 && !explicitAlpha) {
                // With a0 above a1 there are six steps between them: 70 and 0 give 60, 50, 40, 30,
                // 20, 10. Otherwise there are four, and entries 6 and 7 become 0 and 255: 0 and 50
                // give 10, 20, 30, 40.
                int a0 = block[0], a1 = block[1];
                alphas[0] = a0;
                alphas[1] = a1;
                for (int k = 1; k < 7; ++k) {
                    if (a0 > a1) alphas[k + 1] = ((7 - k) * a0 + k * a1) / 7;
                    else if (k < 5) alphas[k + 1] = ((5 - k) * a0 + k * a1) / 5;
                }
                if (a0 <= a1) {
                    alphas[6] = 0;
                    alphas[7] = 255;
                }
            }
            // Sixteen 3-bit indices in 48 bits. They are gathered for each format but used only
            // with interpolated alpha; the bytes lie within even the 8-byte blocks of DXT1.
            std::uint64_t alphaBits = 0;
            for (int k = 0; k < 6; ++k) alphaBits |= static_cast<std::uint64_t>(block[2 + k]) << (8 * k);
            for (int py = 0; py < 4; ++py) {
                for (int px = 0; px < 4; ++px) {
                    int x = bx * 4 + px, y = by * 4 + py;
                    // Blocks at the right and bottom edges can reach past the picture; their
                    // surplus pixels are skipped.
                    if (x >= width || y >= height) continue;
                    int i = py * 4 + px;
                    const int* c = p[(indices >> (2 * i)) & 3];
                    int a = c[3];
                    if (!dxt1) {
                        if (explicitAlpha) {
                            // Two pixels per byte, the low half first. Multiplying by 17 stretches
                            // 0..15 to 0..255, so 8 becomes 136.
                            a = ((block[i / 2] >> (4 * (i & 1))) & 15) * 17;
                        } else {
                            a = alphas[(alphaBits >> (3 * i)) & 7];
                        }
                    }
                    argb[static_cast<std::size_t>(y) * width + x] = (static_cast<std::uint32_t>(a) << 24) |
                                                                     (static_cast<std::uint32_t>(c[0]) << 16) |
                                                                     (static_cast<std::uint32_t>(c[1]) << 8) |
                                                                     static_cast<std::uint32_t>(c[2]);
                }
            }
        }
    }
    return true;
}

// Gives the surfaces as the device can take them: compressed blocks and known layouts are copied,
// other layouts are converted to 32 bits. A file that is too short for what its header promises is
// refused as a whole.
std::optional<DdsImage> ReadDds(const std::uint8_t* data, std::size_t size) {
    // 128 bytes are the 4-byte signature and the 124-byte header, so the fixed offsets read below
    // are all inside the data.
    if (data == nullptr || size < 128 || U32(data) != FourCc('D', 'D', 'S', ' ') || U32(data + 4) != 124) return std::nullopt;
    std::uint32_t height = U32(data + 12), width = U32(data + 16), mips = U32(data + 28);
    std::uint32_t flags = U32(data + 80), fourCc = U32(data + 84), bits = U32(data + 88);
    std::uint32_t caps2 = U32(data + 112);
    DdsImage image;
    std::uint32_t format = 0;
    bool convert = false;  // kept as A8R8G8B8 or X8R8G8B8, the device having no format for the file's
    if (flags & kFourCc) {
        format = CompressedFormat(fourCc);
    } else if (auto layout = LayoutOf(flags, bits, U32(data + 92), U32(data + 96), U32(data + 100), U32(data + 104))) {
        image.layout = *layout;
        format = DeviceFormatOf(*layout);
        if (format == 0) {
            convert = true;
            format = layout->alpha ? 21 : 22;
        }
    }
    // Format 0 stands here for an unknown four-character code as well as for masks that made no
    // layout.
    if (format == 0 || width == 0 || height == 0 || width > 16384 || height > 16384) return std::nullopt;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.format = format;
    int fullChain = 1;
    // Counts the levels down to 1 x 1, halving each side but not below 1: 256 x 64 has 9. A mip
    // count in the header beyond this is cut to it.
    for (std::uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++fullChain;
    bool hasMips = (U32(data + 8) & 0x20000) != 0 && mips > 1;
    image.levels = hasMips ? static_cast<int>(std::min<std::uint32_t>(mips, static_cast<std::uint32_t>(fullChain))) : 1;
    image.cube = (caps2 & 0x200) != 0;
    if (image.cube && (caps2 & 0xFC00) != 0xFC00) return std::nullopt;  // only whole cube maps
    std::size_t at = 128;
    // The file holds all levels of one face before the next face, and surfaces keeps that order: a
    // level is at face * levels + level.
    for (int face = 0; face < (image.cube ? 6 : 1); ++face) {
        for (int level = 0; level < image.levels; ++level) {
            int w = std::max(1, image.width >> level), h = std::max(1, image.height >> level);
            std::size_t bytes = SurfaceBytes(format, Compressed(format) ? 0 : image.layout.bits, w, h);
            // The remaining bytes are compared, not a sum, so a large surface cannot wrap the
            // test.
            if (at > size || bytes > size - at) return std::nullopt;
            if (convert) {
                std::vector<std::uint32_t> argb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
                // The result needs no test, because bytes was computed from the same layout and
                // sizes.
                DecodeDdsPixels(image.layout, data + at, bytes, w, h, argb.data());
                std::vector<std::uint8_t> kept(argb.size() * 4);  // A8R8G8B8 in memory: B, G, R, A
                for (std::size_t i = 0; i < argb.size(); ++i) {
                    for (int k = 0; k < 4; ++k) kept[i * 4 + k] = static_cast<std::uint8_t>(argb[i] >> (8 * k));
                }
                image.surfaces.push_back({w, h, std::move(kept)});
            } else {
                image.surfaces.push_back({w, h, std::vector<std::uint8_t>(data + at, data + at + bytes)});
            }
            at += bytes;
        }
    }
    // Must wait until all surfaces are read, since the loop needs the file's own layout for sizes
    // and decoding. From here on the layout describes the converted pixels.
    if (convert) image.layout = DdsLayout{32, 0x00FF0000, 0x0000FF00, 0x000000FF, format == 21 ? 0xFF000000u : 0u, false};
    return image;
}

}  // namespace quillon::platform::gfxutil
