// Facts about formats and conversion between a format's byte layout and B, G, R, A bytes.
#include "device_state.h"

namespace quillon::platform::gfx {
namespace {

// Scales a value of the given bit width to 0..255, rounding to nearest, so 0 stays 0 and the
// largest value becomes 255: the 5-bit value 16 gives (4080 + 15) / 31 = 132. The value must
// already be masked to its width, or the result is cut to 8 bits.
std::uint8_t Expand(std::uint32_t value, int bits) {
    std::uint32_t max = (1u << bits) - 1;
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

// The reverse of Expand, also to nearest: 132 to 5 bits gives (4092 + 127) / 255 = 16. For the
// widths used here, a value that is expanded and then shrunk comes back unchanged.
std::uint32_t Shrink(std::uint8_t value, int bits) {
    std::uint32_t max = (1u << bits) - 1;
    return (value * max + 127) / 255;
}

// Puts the value together byte by byte, low byte first, so the machine's byte order does not
// matter and the pointer need not be aligned.
std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void Write16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

int FormatBitsPerPixel(std::uint32_t format) {
    switch (format) {
        case 20: return 24;
        case 21: case 22: case 31: case 34: return 32;
        case 23: case 24: case 25: case 26: case 29: case 30: case 51: return 16;
        case 27: case 28: case 40: case 41: case 50: case 52: return 8;
        default: return 0;
    }
}

bool IsDepthFormat(std::uint32_t format) {
    switch (format) {
        case kD16Lockable: case kD32: case kD15S1: case kD24S8: case kD24X8: case kD24X4S4: case kD16:
            return true;
        default: return false;
    }
}

// This list has to match the cases of ToBgra8 and FromBgra8. A format added to one of the three
// must be added to the others.
bool IsConvertibleFormat(std::uint32_t format) {
    switch (format) {
        case kA8R8G8B8: case kX8R8G8B8: case kA8B8G8R8: case kX8B8G8R8: case kR8G8B8: case kR5G6B5:
        case kX1R5G5B5: case kA1R5G5B5: case kA4R4G4B4: case kX4R4G4B4: case kR3G3B2: case kA8R3G3B2:
        case kA8: case kL8: case kA8L8: case kA4L4:
            return true;
        default: return false;
    }
}

bool IsCompressedFormat(std::uint32_t format) { return format >= kDxt1 && format <= kDxt5; }

// Unknown codes give 0 as well, and SurfacePitch then gives 0 for them.
int FormatBytesPerPixel(std::uint32_t format) {
    switch (format) {
        case kR8G8B8: return 3;
        case kA8R8G8B8: case kX8R8G8B8: case kA8B8G8R8: case kX8B8G8R8: case kA2B10G10R10: case kA2R10G10B10:
        case kG16R16: case kD32: case kD24S8: case kD24X8: case kD24X4S4: case kX8L8V8U8: case kQ8W8V8U8:
        case kV16U16: return 4;
        case kR5G6B5: case kX1R5G5B5: case kA1R5G5B5: case kA4R4G4B4: case kX4R4G4B4: case kA8R3G3B2:
        case kA8L8: case kA8P8: case kV8U8: case kL6V5U5: case kD16: case kD16Lockable: case kD15S1: return 2;
        case kR3G3B2: case kA8: case kP8: case kL8: case kA4L4: return 1;
        default: return 0;
    }
}

// Bytes in one row, with no padding between rows. Compressed formats count a row of 4x4 blocks, 8
// bytes each for kDxt1 and 16 for the others, and a partial block counts whole: a kDxt1 width of 5
// takes 2 blocks, 16 bytes.
std::uint32_t SurfacePitch(std::uint32_t format, std::uint32_t width) {
    if (IsCompressedFormat(format)) return ((width + 3) / 4) * (format == kDxt1 ? 8 : 16);
    return width * static_cast<std::uint32_t>(FormatBytesPerPixel(format));
}

// Goes with SurfacePitch: the product of the two is the size of a level. A compressed level of
// height 1 or 2 still has one full row of blocks.
std::uint32_t SurfaceRows(std::uint32_t format, std::uint32_t height) {
    return IsCompressedFormat(format) ? (height + 3) / 4 : height;
}

// kDxt2 and kDxt3 share a block layout, as do kDxt4 and kDxt5; the members of each pair differ
// only in whether the colour is premultiplied by alpha, which GL's formats do not record.
GLenum CompressedGlFormat(std::uint32_t format) {
    switch (format) {
        case kDxt1: return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
        case kDxt2: case kDxt3: return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
        case kDxt4: case kDxt5: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        default: return 0;
    }
}

// Expands tightly packed pixels to 4 bytes each, so d needs room for 4 * pixels bytes. There is no
// row pitch here: padded rows have to be converted one at a time. An unsupported format returns
// false before anything is written, but a count of 0 returns true for any format.
bool ToBgra8(std::uint32_t format, const std::uint8_t* s, std::uint8_t* d, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, d += 4) {
        switch (format) {
            case kA8R8G8B8: std::memcpy(d, s, 4); s += 4; break;
            case kX8R8G8B8: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255; s += 4; break;
            case kA8B8G8R8: d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = s[3]; s += 4; break;
            case kX8B8G8R8: d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = 255; s += 4; break;
            case kR8G8B8: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255; s += 3; break;
            case kR5G6B5: {
                std::uint32_t v = Read16(s); s += 2;
                // Blue sits in the lowest bits and red in the highest: 0xF800 has all five red
                // bits set and gives B, G, R, A = 0, 0, 255, 255. Red needs no mask because Read16
                // returns only 16 bits.
                d[0] = Expand(v & 31, 5); d[1] = Expand((v >> 5) & 63, 6); d[2] = Expand(v >> 11, 5); d[3] = 255;
                break;
            }
            case kX1R5G5B5: case kA1R5G5B5: {
                std::uint32_t v = Read16(s); s += 2;
                d[0] = Expand(v & 31, 5); d[1] = Expand((v >> 5) & 31, 5); d[2] = Expand((v >> 10) & 31, 5);
                // A single alpha bit can only mean clear or opaque; the X format's spare bit is
                // ignored and reads as opaque.
                d[3] = format == kX1R5G5B5 ? 255 : ((v >> 15) ? 255 : 0);
                break;
            }
            case kA4R4G4B4: case kX4R4G4B4: {
                std::uint32_t v = Read16(s); s += 2;
                d[0] = Expand(v & 15, 4); d[1] = Expand((v >> 4) & 15, 4); d[2] = Expand((v >> 8) & 15, 4);
                d[3] = format == kX4R4G4B4 ? 255 : Expand(v >> 12, 4);
                break;
            }
            case kR3G3B2: {
                std::uint32_t v = *s++;
                d[0] = Expand(v & 3, 2); d[1] = Expand((v >> 2) & 7, 3); d[2] = Expand(v >> 5, 3); d[3] = 255;
                break;
            }
            case kA8R3G3B2: {
                std::uint32_t v = Read16(s); s += 2;
                d[0] = Expand(v & 3, 2); d[1] = Expand((v >> 2) & 7, 3); d[2] = Expand((v >> 5) & 7, 3);
                d[3] = static_cast<std::uint8_t>(v >> 8);
                break;
            }
            // An alpha-only format has no colour, so it reads as black with the stored alpha,
            // while the luminance formats below repeat their one value in B, G and R.
            case kA8: d[0] = d[1] = d[2] = 0; d[3] = *s++; break;
            case kL8: d[0] = d[1] = d[2] = *s++; d[3] = 255; break;
            case kA8L8: d[0] = d[1] = d[2] = s[0]; d[3] = s[1]; s += 2; break;
            case kA4L4: d[0] = d[1] = d[2] = Expand(*s & 15, 4); d[3] = Expand(*s >> 4, 4); ++s; break;
            default: return false;
        }
    }
    return true;
}

// Packs B, G, R, A bytes into the format, with the same rules on packing, unknown formats and a
// count of 0 as ToBgra8. Precision is lost for narrow channels, and alpha is dropped where the
// format has none.
bool FromBgra8(std::uint32_t format, const std::uint8_t* s, std::uint8_t* d, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, s += 4) {
        switch (format) {
            case kA8R8G8B8: std::memcpy(d, s, 4); d += 4; break;
            // The spare byte is written as 255, so the same memory read as a format with alpha is
            // opaque. The other X formats set their spare bits for the same effect.
            case kX8R8G8B8: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255; d += 4; break;
            case kA8B8G8R8: d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = s[3]; d += 4; break;
            case kX8B8G8R8: d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = 255; d += 4; break;
            case kR8G8B8: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d += 3; break;
            case kR5G6B5: Write16(d, Shrink(s[0], 5) | (Shrink(s[1], 6) << 5) | (Shrink(s[2], 5) << 11)); d += 2; break;
            case kX1R5G5B5: case kA1R5G5B5: {
                // One bit of alpha is decided at the midpoint: 127 gives 0 and 128 gives 1.
                std::uint32_t a = format == kX1R5G5B5 ? 1 : (s[3] >= 128 ? 1 : 0);
                Write16(d, Shrink(s[0], 5) | (Shrink(s[1], 5) << 5) | (Shrink(s[2], 5) << 10) | (a << 15));
                d += 2;
                break;
            }
            case kA4R4G4B4: case kX4R4G4B4: {
                std::uint32_t a = format == kX4R4G4B4 ? 15 : Shrink(s[3], 4);
                Write16(d, Shrink(s[0], 4) | (Shrink(s[1], 4) << 4) | (Shrink(s[2], 4) << 8) | (a << 12));
                d += 2;
                break;
            }
            case kR3G3B2: *d++ = static_cast<std::uint8_t>(Shrink(s[0], 2) | (Shrink(s[1], 3) << 2) | (Shrink(s[2], 3) << 5)); break;
            case kA8R3G3B2:
                Write16(d, Shrink(s[0], 2) | (Shrink(s[1], 3) << 2) | (Shrink(s[2], 3) << 5) | (static_cast<std::uint32_t>(s[3]) << 8));
                d += 2;
                break;
            case kA8: *d++ = s[3]; break;
            // Luminance is a weighted sum of blue, green and red. The weights add up to 256, so
            // the shift by 8 divides them out and grey is preserved: white gives (65280 + 128) >>
            // 8 = 255, and pure green gives 149.
            case kL8: *d++ = static_cast<std::uint8_t>((s[0] * 29 + s[1] * 150 + s[2] * 77 + 128) >> 8); break;
            case kA8L8:
                d[0] = static_cast<std::uint8_t>((s[0] * 29 + s[1] * 150 + s[2] * 77 + 128) >> 8);
                d[1] = s[3];
                d += 2;
                break;
            // Luminance is first worked out in 8 bits and then shrunk to the low four bits; alpha
            // takes the high four, matching the order ToBgra8 reads.
            case kA4L4:
                *d++ = static_cast<std::uint8_t>(Shrink(static_cast<std::uint8_t>((s[0] * 29 + s[1] * 150 + s[2] * 77 + 128) >> 8), 4) |
                                                 (Shrink(s[3], 4) << 4));
                break;
            default: return false;
        }
    }
    return true;
}

}  // namespace quillon::platform::gfx
