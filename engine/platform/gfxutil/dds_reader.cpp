// DDS files: DXT1 to DXT5 and uncompressed formats, mip chains and cube maps, and the
// decompression of DXT blocks.
#include <algorithm>

#include "pictures.h"

namespace quillon::platform::gfxutil {
namespace {

std::uint32_t U32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::uint32_t FourCc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(a) | (static_cast<std::uint32_t>(b) << 8) | (static_cast<std::uint32_t>(c) << 16) |
           (static_cast<std::uint32_t>(d) << 24);
}

// The device format of a pixel format, 0 when it has none here.
std::uint32_t FormatOf(std::uint32_t flags, std::uint32_t fourCc, std::uint32_t bits, std::uint32_t r, std::uint32_t g,
                       std::uint32_t b, std::uint32_t a) {
    if (flags & 0x4) {
        switch (fourCc) {
            case FourCc('D', 'X', 'T', '1'): case FourCc('D', 'X', 'T', '2'): case FourCc('D', 'X', 'T', '3'):
            case FourCc('D', 'X', 'T', '4'): case FourCc('D', 'X', 'T', '5'): return fourCc;
            default: return 0;
        }
    }
    bool hasAlpha = (flags & 0x1) && a != 0;
    if (flags & 0x40) {
        if (bits == 32 && r == 0x00FF0000 && g == 0x0000FF00 && b == 0x000000FF) return hasAlpha ? 21 : 22;
        if (bits == 32 && r == 0x000000FF && g == 0x0000FF00 && b == 0x00FF0000) return hasAlpha ? 32 : 33;
        if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return 20;
        if (bits == 16 && r == 0xF800 && g == 0x07E0 && b == 0x001F) return 23;
        if (bits == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x001F) return hasAlpha ? 25 : 24;
        if (bits == 16 && r == 0x0F00 && g == 0x00F0 && b == 0x000F) return hasAlpha ? 26 : 30;
        return 0;
    }
    if (flags & 0x20000) return bits == 8 ? 50 : (bits == 16 && hasAlpha ? 51 : 0);
    if ((flags & 0x2) && bits == 8) return 28;
    return 0;
}

bool Compressed(std::uint32_t format) { return format >= FourCc('D', 'X', 'T', '1') && format <= FourCc('D', 'X', 'T', '5'); }

std::size_t SurfaceBytes(std::uint32_t format, std::uint32_t bits, int w, int h) {
    if (Compressed(format)) {
        std::size_t block = format == FourCc('D', 'X', 'T', '1') ? 8 : 16;
        return static_cast<std::size_t>((w + 3) / 4) * static_cast<std::size_t>((h + 3) / 4) * block;
    }
    return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * (bits / 8);
}

void Colour565(std::uint32_t c, int out[3]) {
    out[0] = static_cast<int>(((c >> 11) & 31) * 255 + 15) / 31;
    out[1] = static_cast<int>(((c >> 5) & 63) * 255 + 31) / 63;
    out[2] = static_cast<int>((c & 31) * 255 + 15) / 31;
}

}  // namespace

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
            const std::uint8_t* colour = dxt1 ? block : block + 8;
            std::uint32_t c0 = colour[0] | (colour[1] << 8), c1 = colour[2] | (colour[3] << 8);
            int p[4][4];  // r, g, b, a of the four palette entries
            Colour565(c0, p[0]);
            Colour565(c1, p[1]);
            p[0][3] = p[1][3] = 255;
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
            std::uint64_t alphaBits = 0;
            for (int k = 0; k < 6; ++k) alphaBits |= static_cast<std::uint64_t>(block[2 + k]) << (8 * k);
            for (int py = 0; py < 4; ++py) {
                for (int px = 0; px < 4; ++px) {
                    int x = bx * 4 + px, y = by * 4 + py;
                    if (x >= width || y >= height) continue;
                    int i = py * 4 + px;
                    const int* c = p[(indices >> (2 * i)) & 3];
                    int a = c[3];
                    if (!dxt1) {
                        if (explicitAlpha) {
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

std::optional<DdsImage> ReadDds(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 128 || U32(data) != FourCc('D', 'D', 'S', ' ') || U32(data + 4) != 124) return std::nullopt;
    std::uint32_t height = U32(data + 12), width = U32(data + 16), mips = U32(data + 28);
    std::uint32_t flags = U32(data + 80), fourCc = U32(data + 84), bits = U32(data + 88);
    std::uint32_t format = FormatOf(flags, fourCc, bits, U32(data + 92), U32(data + 96), U32(data + 100), U32(data + 104));
    std::uint32_t caps2 = U32(data + 112);
    if (format == 0 || width == 0 || height == 0 || width > 16384 || height > 16384) return std::nullopt;
    DdsImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.format = format;
    int fullChain = 1;
    for (std::uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++fullChain;
    bool hasMips = (U32(data + 8) & 0x20000) != 0 && mips > 1;
    image.levels = hasMips ? static_cast<int>(std::min<std::uint32_t>(mips, static_cast<std::uint32_t>(fullChain))) : 1;
    image.cube = (caps2 & 0x200) != 0;
    if (image.cube && (caps2 & 0xFC00) != 0xFC00) return std::nullopt;  // only whole cube maps
    std::size_t at = 128;
    for (int face = 0; face < (image.cube ? 6 : 1); ++face) {
        for (int level = 0; level < image.levels; ++level) {
            int w = std::max(1, image.width >> level), h = std::max(1, image.height >> level);
            std::size_t bytes = SurfaceBytes(format, bits, w, h);
            if (at > size || bytes > size - at) return std::nullopt;
            image.surfaces.push_back({w, h, std::vector<std::uint8_t>(data + at, data + at + bytes)});
            at += bytes;
        }
    }
    return image;
}

}  // namespace quillon::platform::gfxutil
