// Windows bitmaps in every header version: 1, 4, 8, 16, 24 and 32 bits per pixel, RLE4 and
// RLE8, bit fields, bottom-up and top-down rows.
#include <algorithm>
#include <bit>

#include "pictures.h"

namespace quillon::platform::gfxutil {
namespace {

// Reads little-endian fields of the file in place, without copying it. Has is the only bounds
// check: U8, U16 and U32 index straight into the data, so a range must pass Has before it is read.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Written as a subtraction so that a huge count from the file cannot wrap round, as offset +
    // count could.
    bool Has(std::size_t offset, std::size_t count) const { return offset <= size_ && count <= size_ - offset; }
    std::uint32_t U8(std::size_t o) const { return data_[o]; }
    std::uint32_t U16(std::size_t o) const { return data_[o] | (data_[o + 1] << 8); }
    std::uint32_t U32(std::size_t o) const {
        return data_[o] | (data_[o + 1] << 8) | (data_[o + 2] << 16) | (static_cast<std::uint32_t>(data_[o + 3]) << 24);
    }
    std::size_t size() const { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The side limit does not bound the area, hence the second constant: 32768 x 2048 just fits
// kMaxPixels, which caps the ARGB buffer at 256 MB.
constexpr int kMaxSide = 32768;
constexpr std::uint64_t kMaxPixels = 1ull << 26;  // 8192 x 8192

// A channel of a pixel through its bit mask, scaled to 8 bits.
std::uint32_t Channel(std::uint32_t pixel, std::uint32_t mask) {
    // An empty mask has no lowest set bit to shift to, and max would be 0 in the division below.
    if (mask == 0) return 0;
    int shift = std::countr_zero(mask);
    std::uint32_t value = (pixel & mask) >> shift;
    std::uint32_t max = mask >> shift;
    // Adding max / 2 rounds to nearest: a 5-bit 16 gives (4080 + 15) / 31 = 132, and 31 gives 255.
    return (value * 255 + max / 2) / max;
}

}  // namespace

std::optional<Picture> ReadBmp(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    // 18 bytes cover the 14-byte file header and the size field that opens the next header.
    if (!in.Has(0, 18) || in.U8(0) != 'B' || in.U8(1) != 'M') return std::nullopt;
    std::uint32_t pixelOffset = in.U32(10);
    std::size_t header = 14;
    std::uint32_t headerSize = in.U32(header);
    if (headerSize < 12 || !in.Has(header, headerSize)) return std::nullopt;
    bool core = headerSize == 12;
    std::int64_t width, height;
    std::uint32_t bpp, compression = 0, coloursUsed = 0;
    // The 12-byte header has 16-bit sizes and no compression or colour count, so those two stay 0.
    if (core) {
        width = in.U16(header + 4);
        height = static_cast<std::int16_t>(in.U16(header + 6));
        bpp = in.U16(header + 10);
    } else {
        if (headerSize < 40) return std::nullopt;
        width = static_cast<std::int32_t>(in.U32(header + 4));
        height = static_cast<std::int32_t>(in.U32(header + 8));
        bpp = in.U16(header + 14);
        compression = in.U32(header + 16);
        coloursUsed = in.U32(header + 32);
    }
    // The sign must be taken before abs drops it. The height is held in 64 bits, so even the
    // lowest 32-bit value can be negated.
    bool topDown = height < 0;
    height = std::abs(height);
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels) {
        return std::nullopt;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
    bool rle = compression == 1 || compression == 2;
    if (compression > 3 && compression != 6) return std::nullopt;
    if ((compression == 1 && bpp != 8) || (compression == 2 && bpp != 4)) return std::nullopt;
    if (rle && topDown) return std::nullopt;

    // Bit masks: in the header from version 2 on, after a 40-byte header for bit fields.
    std::uint32_t red = 0x7C00, green = 0x03E0, blue = 0x001F, alpha = 0;
    // Defaults for files that give no masks: 5-5-5 for 16 bits, 8-8-8 for 32. Alpha stays 0, which
    // later means opaque.
    if (bpp == 32) {
        red = 0x00FF0000;
        green = 0x0000FF00;
        blue = 0x000000FF;
    }
    std::size_t paletteAt = header + headerSize;
    if (compression == 3 || compression == 6) {
        // Headers of 52 bytes or more hold the masks at offset 40; for shorter ones they follow
        // the header. After a 40-byte header they push the palette on: three masks put it at 14 +
        // 40 + 12 = 66.
        std::size_t masksAt = headerSize >= 52 ? header + 40 : header + headerSize;
        int count = compression == 6 ? 4 : 3;
        if (!in.Has(masksAt, static_cast<std::size_t>(count) * 4)) return std::nullopt;
        red = in.U32(masksAt);
        green = in.U32(masksAt + 4);
        blue = in.U32(masksAt + 8);
        if (count == 4) alpha = in.U32(masksAt + 12);
        if (headerSize == 40) paletteAt += static_cast<std::size_t>(count) * 4;
    }
    if (headerSize >= 56 && compression == 3) alpha = in.U32(header + 52);

    std::vector<std::uint32_t> palette;
    if (bpp <= 8) {
        // A count of 0 means the full palette, such as 16 colours at 4 bits.
        std::size_t count = coloursUsed ? coloursUsed : (1u << bpp);
        if (count > 256) return std::nullopt;
        std::size_t entry = core ? 3 : 4;
        if (!in.Has(paletteAt, count * entry)) return std::nullopt;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t p = paletteAt + i * entry;
            palette.push_back(0xFF000000u | (in.U8(p + 2) << 16) | (in.U8(p + 1) << 8) | in.U8(p));
        }
        // Filled up with opaque black to 256 entries, so that an index beyond the file's own
        // colours still lands inside the vector.
        palette.resize(256, 0xFF000000u);
    }
    // An offset that points into the file header or past the end is replaced by the place where
    // the palette would start.
    std::size_t pixels = pixelOffset >= 14 && pixelOffset < size ? pixelOffset : paletteAt;
    // Uncompressed rows must all be in the file before anything is made for them.
    std::size_t stride = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
    if (!rle && !in.Has(pixels, stride * static_cast<std::size_t>(height))) return std::nullopt;

    Picture picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000u);
    picture.fileFormat = bpp <= 8 ? 41u : bpp == 16 ? (green == 0x07E0 ? 23u : 24u) : bpp == 24 ? 20u : (alpha ? 21u : 22u);
    // Turns a row's place in the file into its place in the picture: with 4 rows bottom-up, file
    // row 0 becomes y 3. Run-length data can run over an edge, and such pixels are dropped here.
    auto put = [&](std::int64_t x, std::int64_t fileRow, std::uint32_t argb) {
        std::int64_t y = topDown ? fileRow : height - 1 - fileRow;
        if (x >= 0 && x < width && y >= 0 && y < height) picture.argb[static_cast<std::size_t>(y * width + x)] = argb;
    };

    if (rle) {
        // Runs and literal stretches; what the runs skip stays black.
        std::size_t p = pixels;
        std::int64_t x = 0, row = 0;
        bool four = compression == 2;
        // Data that ends early is no error: what has been decoded so far is returned.
        while (in.Has(p, 2) && row < height) {
            std::uint32_t count = in.U8(p), value = in.U8(p + 1);
            p += 2;
            if (count > 0) {
                for (std::uint32_t i = 0; i < count; ++i, ++x) {
                    // RLE4 runs alternate two colours, high half first: count 5 with value 0x12
                    // gives 1, 2, 1, 2, 1.
                    std::uint32_t index = four ? ((i & 1) ? (value & 15) : (value >> 4)) : value;
                    put(x, row, palette[index]);
                }
            } else if (value == 0) {
                x = 0;
                ++row;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                // A jump: the two bytes move the position right and on by rows, leaving the pixels
                // between untouched.
                if (!in.Has(p, 2)) break;
                x += in.U8(p);
                row += in.U8(p + 1);
                p += 2;
            } else {
                // Literal pixels, three or more, padded to an even number of bytes: 5 pixels in
                // RLE4 fill 3 bytes, and p moves on by 4.
                std::size_t bytes = four ? (value + 1) / 2 : value;
                if (!in.Has(p, bytes)) break;
                for (std::uint32_t i = 0; i < value; ++i, ++x) {
                    std::uint32_t b = in.U8(p + (four ? i / 2 : i));
                    std::uint32_t index = four ? ((i & 1) ? (b & 15) : (b >> 4)) : b;
                    put(x, row, palette[index]);
                }
                p += (bytes + 1) & ~std::size_t{1};
            }
        }
        return picture;
    }

    for (std::int64_t row = 0; row < height; ++row) {
        std::size_t at = pixels + static_cast<std::size_t>(row) * stride;
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint32_t argb;
            if (bpp <= 8) {
                std::size_t bit = static_cast<std::size_t>(x) * bpp;
                std::uint32_t b = in.U8(at + bit / 8);
                // The leftmost pixel is in the highest bits: at 4 bits, x = 1 gives a shift of 8 -
                // 4 - 4 = 0, the low half of byte 0.
                argb = palette[(b >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1)];
            } else if (bpp == 24) {
                std::size_t o = at + static_cast<std::size_t>(x) * 3;
                argb = 0xFF000000u | (in.U8(o + 2) << 16) | (in.U8(o + 1) << 8) | in.U8(o);
            } else {
                std::uint32_t v = bpp == 16 ? in.U16(at + static_cast<std::size_t>(x) * 2) : in.U32(at + static_cast<std::size_t>(x) * 4);
                std::uint32_t a = alpha ? Channel(v, alpha) : 255;
                argb = (a << 24) | (Channel(v, red) << 16) | (Channel(v, green) << 8) | Channel(v, blue);
            }
            put(x, row, argb);
        }
    }
    return picture;
}

}  // namespace quillon::platform::gfxutil
