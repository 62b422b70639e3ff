// Reader of ".cur" cursor files: a directory of images, each a device-independent bitmap
// (colour rows followed by a 1-bit transparency mask) with a hot spot.
#include <cstdlib>

#include "platform/gfxutil/pictures.h"
#include "window.h"

namespace quillon::platform {
namespace {

// A view of little-endian bytes it does not own. The U readers check no bounds, so a caller asks
// Has about the range first.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Has(std::size_t offset, std::size_t count) const {
        // Subtracting after the first test, instead of adding offset and count, keeps a huge count
        // from wrapping round and passing.
        return offset <= size_ && count <= size_ - offset;
    }
    std::uint32_t U8(std::size_t o) const { return data_[o]; }
    std::uint32_t U16(std::size_t o) const { return data_[o] | (data_[o + 1] << 8); }
    std::uint32_t U32(std::size_t o) const {
        return data_[o] | (data_[o + 1] << 8) | (data_[o + 2] << 16) | (static_cast<std::uint32_t>(data_[o + 3]) << 24);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The offset counts from the start of whichever bytes go with the entry: the whole file, or 0 once
// the image is cut out.
struct Entry {
    int width;
    int height;
    int hotX;
    int hotY;
    std::uint32_t offset;
    std::uint32_t length;
};

constexpr int kMaxSide = 256;

// Measures the palette, colour rows and mask from the header and checks them against the bytes
// before any pixel is read. Compressed bitmaps and other bit depths give nullopt.
std::optional<CursorImage> DecodeBitmap(const Bytes& in, const Entry& entry) {
    std::size_t base = entry.offset;
    if (!in.Has(base, 40)) return std::nullopt;
    std::uint32_t headerSize = in.U32(base);
    int width = static_cast<std::int32_t>(in.U32(base + 4));
    int doubledHeight = static_cast<std::int32_t>(in.U32(base + 8));
    int bpp = static_cast<int>(in.U16(base + 14));
    std::uint32_t compression = in.U32(base + 16);
    std::uint32_t coloursUsed = in.U32(base + 32);
    if (headerSize < 40 || headerSize > 256 || compression != 0) return std::nullopt;
    // The stored height counts colour and mask rows together: 64 means a picture 32 high. A
    // negative one fails the next check.
    int height = doubledHeight / 2;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return std::nullopt;

    // A colour count of 0 means a full palette, 16 entries at 4 bits per pixel.
    std::size_t paletteCount = bpp <= 8 ? (coloursUsed ? coloursUsed : (1u << bpp)) : 0;
    if (paletteCount > 256) return std::nullopt;
    std::size_t palette = base + headerSize;
    // Rows are padded to 4 bytes: 17 pixels at 4 bits are 68 bits, so 12 bytes.
    std::size_t colourRow = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
    std::size_t maskRow = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    std::size_t colours = palette + paletteCount * 4;
    std::size_t mask = colours + colourRow * height;
    if (!in.Has(palette, paletteCount * 4) || !in.Has(colours, colourRow * height)) return std::nullopt;
    // A missing or cut-off mask does not fail the image; it only leaves no pixel masked out.
    bool hasMask = in.Has(mask, maskRow * height);

    CursorImage image;
    image.width = width;
    image.height = height;
    image.hotSpotX = entry.hotX;
    image.hotSpotY = entry.hotY;
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        std::size_t row = colours + colourRow * (height - 1 - y);  // rows are stored bottom-up
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb = 0;
            if (bpp == 32) {
                std::size_t p = row + x * 4;
                argb = in.U8(p) | (in.U8(p + 1) << 8) | (in.U8(p + 2) << 16) | (in.U8(p + 3) << 24);
                anyAlpha = anyAlpha || (argb >> 24) != 0;
            } else if (bpp == 24) {
                std::size_t p = row + x * 3;
                argb = in.U8(p) | (in.U8(p + 1) << 8) | (in.U8(p + 2) << 16);
            } else {
                std::size_t bit = static_cast<std::size_t>(x) * bpp;
                std::uint32_t byte = in.U8(row + bit / 8);
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 1 gives bit 4 and a
                // shift of 0, the low half of the byte.
                std::uint32_t index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // An index past a short palette stays black instead of reading beyond it.
                if (index < paletteCount) {
                    std::size_t p = palette + index * 4;
                    argb = in.U8(p) | (in.U8(p + 1) << 8) | (in.U8(p + 2) << 16);
                }
            }
            image.pixels[static_cast<std::size_t>(y) * width + x] = argb;
        }
    }
    // A 32-bit picture with any nonzero alpha keeps its own alpha and ignores the mask; one whose
    // alpha is all zero would be invisible without this pass.
    if (!anyAlpha) {
        // Opacity comes from the mask: a clear bit is an opaque pixel.
        for (int y = 0; y < height; ++y) {
            std::size_t row = mask + maskRow * (height - 1 - y);
            for (int x = 0; x < width; ++x) {
                bool transparent = hasMask && ((in.U8(row + x / 8) >> (7 - x % 8)) & 1);
                auto& p = image.pixels[static_cast<std::size_t>(y) * width + x];
                p = transparent ? 0 : (p | 0xFF000000u);
            }
        }
    }
    return image;
}

// Takes the nearest source pixel, rounding down, and stretches a picture that is not square. From
// 32 to 48, row 47 reads row 31 and a hot spot at 10 moves to 15.
CursorImage Scale(const CursorImage& source, int size) {
    if (source.width == size && source.height == size) return source;
    CursorImage scaled;
    scaled.width = scaled.height = size;
    scaled.hotSpotX = source.hotSpotX * size / source.width;
    scaled.hotSpotY = source.hotSpotY * size / source.height;
    scaled.pixels.resize(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            scaled.pixels[static_cast<std::size_t>(y) * size + x] =
                source.pixels[static_cast<std::size_t>(y * source.height / size) * source.width + x * source.width / size];
        }
    }
    return scaled;
}

}  // namespace

// Decodes each image it can and scales the one nearest in size to a square of the wanted side. A
// damaged image is passed over; nullopt comes back only for bad arguments, a bad directory or no
// usable image.
std::optional<CursorImage> ParseCursorFile(const std::uint8_t* data, std::size_t size, int wanted) {
    if (data == nullptr || wanted <= 0 || wanted > kMaxSide) return std::nullopt;
    Bytes in(data, size);
    if (!in.Has(0, 6) || in.U16(0) != 0 || (in.U16(2) != 1 && in.U16(2) != 2)) return std::nullopt;
    bool isCursor = in.U16(2) == 2;
    std::uint32_t count = in.U16(4);
    if (count == 0 || !in.Has(6, count * 16u)) return std::nullopt;

    std::optional<CursorImage> best;
    int bestDistance = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t e = 6 + i * 16;
        // A size byte of 0 stands for 256. Icons are accepted too, but have no hot spot in these
        // fields, so theirs is the top left corner.
        Entry entry{in.U8(e) ? static_cast<int>(in.U8(e)) : 256, in.U8(e + 1) ? static_cast<int>(in.U8(e + 1)) : 256,
                    isCursor ? static_cast<int>(in.U16(e + 4)) : 0, isCursor ? static_cast<int>(in.U16(e + 6)) : 0,
                    in.U32(e + 12), in.U32(e + 8)};
        if (!in.Has(entry.offset, entry.length)) continue;
        // The view ends with this entry's bytes, so the bitmap's checks cannot reach into a
        // neighbouring image; local.offset becomes 0 to match.
        Bytes image(data + entry.offset, entry.length);
        Entry local = entry;
        local.offset = 0;
        std::optional<CursorImage> decoded;
        const std::uint8_t* start = data + entry.offset;
        if (entry.length >= 8 && start[0] == 0x89 && start[1] == 'P' && start[2] == 'N' && start[3] == 'G') {
            // Large images in newer files are stored as PNG.
            if (auto png = gfxutil::ReadWithStb(start, entry.length); png && png->width <= kMaxSide && png->height <= kMaxSide) {
                decoded = CursorImage{png->width, png->height, entry.hotX, entry.hotY, std::move(png->argb)};
            }
        } else {
            decoded = DecodeBitmap(image, local);
        }
        if (!decoded) continue;
        int distance = std::abs(decoded->width - wanted) + std::abs(decoded->height - wanted);
        // On a tie the earlier entry stays: for 40 wanted, 32 and 48 square are both 16 away.
        if (!best || distance < bestDistance) {
            best = std::move(decoded);
            bestDistance = distance;
        }
    }
    if (!best) return std::nullopt;
    // The hot spot comes from the directory and may lie outside the decoded picture. Clamping
    // before Scale keeps the scaled one inside as well.
    if (best->hotSpotX >= best->width) best->hotSpotX = best->width - 1;
    if (best->hotSpotY >= best->height) best->hotSpotY = best->height - 1;
    return Scale(*best, wanted);
}

}  // namespace quillon::platform
