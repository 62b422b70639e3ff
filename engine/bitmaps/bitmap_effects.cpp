// Copying between bitmaps, and the effects worked on a bitmap's pixels: mirror, flip, fade
// and blur.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap_module.h"
#include "quillon/bitmap.h"

namespace quillon::bitmaps {
namespace {

// A surface locked whole for the length of a scope.
class LockedSurface {
public:
    // A null surface or a failed lock leaves ok() false, and callers must test it before using Row
    // or the sizes.
    explicit LockedSurface(gfx::Surface* surface, std::uint32_t flags = 0) : surface_(surface) {
        if (surface_ && !gfx::Failed(surface_->Lock(&locked_, nullptr, flags))) {
            desc_ = surface_->Desc();
            ok_ = true;
        }
    }
    ~LockedSurface() {
        // Unlocks only what the constructor locked, on every way out of the scope.
        if (ok_) surface_->Unlock();
    }
    // A copy would unlock the same surface a second time.
    LockedSurface(const LockedSurface&) = delete;
    LockedSurface& operator=(const LockedSurface&) = delete;
    bool ok() const { return ok_; }
    // Steps by the pitch and not by the width, as locked rows may have padding. The row number is
    // not checked, so it must be from 0 to height() - 1.
    std::uint8_t* Row(std::int32_t y) const {
        return static_cast<std::uint8_t*>(locked_.bits) + static_cast<std::size_t>(y) * static_cast<std::size_t>(locked_.pitch);
    }
    std::int32_t width() const { return static_cast<std::int32_t>(desc_.width); }
    std::int32_t height() const { return static_cast<std::int32_t>(desc_.height); }
    int bytes() const { return gfx::FormatBytesPerPixel(desc_.format); }

private:
    gfx::Surface* surface_;
    gfx::LockedRect locked_;
    gfx::SurfaceDesc desc_;
    bool ok_ = false;
};

// A rectangle wholly outside comes back with its edges crossed, such as left 700 and right 640 on
// a surface 640 wide, so test the result with Empty before using it.
gfx::Rect Clipped(gfx::Rect r, gfx::Surface* surface) {
    gfx::SurfaceDesc desc = surface->Desc();
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, static_cast<std::int32_t>(desc.width));
    r.bottom = std::min(r.bottom, static_cast<std::int32_t>(desc.height));
    return r;
}

bool Empty(const gfx::Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// True only when clipping changes nothing; an empty rectangle never counts as inside.
bool Inside(const gfx::Rect& r, gfx::Surface* surface) {
    gfx::Rect c = Clipped(r, surface);
    return !Empty(r) && c.left == r.left && c.top == r.top && c.right == r.right && c.bottom == r.bottom;
}

// Fills the destination rectangle by sampling the source rectangle; parts of either outside
// their surfaces are left out.
void Sample(gfx::Surface* from, const gfx::Rect& source, gfx::Surface* to, const gfx::Rect& destination) {
    // Both rectangles must have passed Empty, because the steps below divide by the destination's
    // width and height.
    LockedSurface in(from, gfx::kLockReadOnly);
    if (!in.ok()) return;
    LockedSurface out(to);
    // Pixels are copied as raw bytes, so both surfaces need the same pixel size, 2 or 4 bytes;
    // otherwise nothing is drawn.
    if (!out.ok() || in.bytes() != out.bytes() || (in.bytes() != 2 && in.bytes() != 4)) return;
    int bytes = in.bytes();
    // How far to move in the source for each destination pixel. A source 4 wide filling 8 gives
    // 0.5, so columns 0 to 7 read 0, 0, 1, 1, 2, 2, 3, 3.
    double xStep = static_cast<double>(source.right - source.left) / (destination.right - destination.left);
    double yStep = static_cast<double>(source.bottom - source.top) / (destination.bottom - destination.top);
    for (std::int32_t r = 0; r < destination.bottom - destination.top; ++r) {
        std::int32_t dy = destination.top + r, sy = source.top + static_cast<std::int32_t>(r * yStep);
        // Positions are worked out from the full rectangles and then skipped if outside, so
        // cutting off an edge does not shift or rescale the part that shows.
        if (dy < 0 || dy >= out.height() || sy < 0 || sy >= in.height()) continue;
        for (std::int32_t c = 0; c < destination.right - destination.left; ++c) {
            std::int32_t dx = destination.left + c, sx = source.left + static_cast<std::int32_t>(c * xStep);
            if (dx < 0 || dx >= out.width() || sx < 0 || sx >= in.width()) continue;
            std::memcpy(out.Row(dy) + dx * bytes, in.Row(sy) + sx * bytes, static_cast<std::size_t>(bytes));
        }
    }
}

// A 32-bit bitmap's surface, or null (fading and blurring work on 32-bit pixels only).
gfx::Surface* ThirtyTwoBit(std::int32_t bitmap) {
    // Checked raises the error for a bad or missing number; a bitmap of another depth gives null
    // without one.
    BitmapRecord* record = Checked(bitmap);
    gfx::Surface* surface = record ? SurfaceOf(bitmap) : nullptr;
    return surface && gfx::FormatBytesPerPixel(surface->Desc().format) == 4 ? surface : nullptr;
}

}  // namespace
}  // namespace quillon::bitmaps

using namespace quillon::bitmaps;

void CopyBitmap(std::int32_t from, std::int32_t to) {
    BitmapRecord* source = Checked(from);
    // The second number is looked up only if the first is good, so a call raises one error at
    // most.
    BitmapRecord* destination = source ? Checked(to) : nullptr;
    if (destination == nullptr) return;
    if (from == to) {
        RaiseRuntimeError(1001);
        return;
    }
    gfx::Surface* in = SurfaceOf(from);
    gfx::Surface* out = SurfaceOf(to);
    if (in == nullptr || out == nullptr || State().device == nullptr) return;
    // Starts from the smaller of the recorded sizes, then clips to each real surface. Copying 100
    // by 50 into 64 by 64 moves the top left 64 by 50, unscaled.
    gfx::Rect rect = Clipped(Clipped({0, 0, std::min(source->width, destination->width), std::min(source->height, destination->height)}, in), out);
    if (!Empty(rect)) State().device->StretchRect(in, &rect, out, &rect, 0);
}

void CopyBitmapRect(std::int32_t from, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                    std::int32_t to, std::int32_t toLeft, std::int32_t toTop, std::int32_t toRight,
                    std::int32_t toBottom) {
    if (Checked(from) == nullptr || Checked(to) == nullptr) return;
    BitmapState& s = State();
    gfx::Surface* in = SurfaceOf(from);
    gfx::Surface* out = SurfaceOf(to);
    gfx::Rect source{left, top, right, bottom}, destination{toLeft, toTop, toRight, toBottom};
    // Rectangles with crossed or equal edges are dropped here, which also keeps the divisions in
    // Sample away from zero.
    if (in == nullptr || out == nullptr || s.device == nullptr || Empty(source) || Empty(destination)) return;
    gfx::Surface* copy = nullptr;
    if (in == out) {
        // Copying within one surface reads from a copy of it, so the two rectangles may overlap.
        gfx::SurfaceDesc desc = in->Desc();
        if (gfx::Failed(s.device->CreateRenderTarget(desc.width, desc.height, desc.format, 0, 0, true, &copy))) return;
        s.device->StretchRect(in, nullptr, copy, nullptr, 0);
        in = copy;
    }
    bool sameSize = source.right - source.left == destination.right - destination.left &&
                    source.bottom - source.top == destination.bottom - destination.top;
    // The device copies when sizes match and both rectangles fit; scaling or overhanging edges go
    // through Sample, which skips pixels outside either surface.
    if (sameSize && Inside(source, in) && Inside(destination, out)) {
        s.device->StretchRect(in, &source, out, &destination, 0);
    } else {
        Sample(in, source, out, destination);
    }
    // Only the temporary copy is released; the bitmaps' own surfaces stay with the bank or the
    // core.
    if (copy) copy->Release();
}

void MirrorBitmap(std::int32_t bitmap) {
    BitmapRecord* record = Checked(bitmap);
    if (record == nullptr) return;
    LockedSurface pixels(SurfaceOf(bitmap));
    if (!pixels.ok()) return;
    int bytes = pixels.bytes();
    if (bytes == 2 || bytes == 4) {
        std::uint8_t swap[4];
        for (std::int32_t y = 0; y < pixels.height(); ++y) {
            std::uint8_t* row = pixels.Row(y);
            // Swaps pixels from the two ends inward and stops halfway, since going on would swap
            // them back. In a row of 5, 0 swaps with 4 and 1 with 3, and the middle one stays.
            for (std::int32_t i = 0; i < pixels.width() / 2; ++i) {
                std::uint8_t* a = row + i * bytes;
                std::uint8_t* b = row + (pixels.width() - 1 - i) * bytes;
                std::memcpy(swap, a, static_cast<std::size_t>(bytes));
                std::memcpy(a, b, static_cast<std::size_t>(bytes));
                std::memcpy(b, swap, static_cast<std::size_t>(bytes));
            }
        }
    }
    // Turns 0 to 1 and back, so mirroring twice reads as not mirrored.
    record->mirrored = 1 - record->mirrored;
}

void FlipBitmap(std::int32_t bitmap) {
    BitmapRecord* record = Checked(bitmap);
    if (record == nullptr) return;
    LockedSurface pixels(SurfaceOf(bitmap));
    if (!pixels.ok()) return;
    // Whole rows are moved, so the pixel size matters only for their length; padding beyond the
    // pixels is left alone.
    std::size_t rowBytes = static_cast<std::size_t>(pixels.width()) * static_cast<std::size_t>(pixels.bytes());
    std::vector<std::uint8_t> held(rowBytes);
    // Row i trades places with its counterpart from the bottom, through a buffer one row long;
    // with an odd height the middle row stays put.
    for (std::int32_t i = 0; i < pixels.height() / 2; ++i) {
        std::uint8_t* a = pixels.Row(i);
        std::uint8_t* b = pixels.Row(pixels.height() - 1 - i);
        std::memcpy(held.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, held.data(), rowBytes);
    }
    record->flipped = 1 - record->flipped;
}

// Scales the three low bytes of each pixel: 100 keeps them, 0 makes them black. It changes the
// stored pixels, so fades add up: 50 twice leaves about a quarter.
void FadeBitmap(std::int32_t bitmap, std::int32_t percent) {
    gfx::Surface* surface = ThirtyTwoBit(bitmap);
    if (surface == nullptr || percent < 0 || percent > 100) return;
    LockedSurface pixels(surface);
    if (!pixels.ok()) return;
    double f = percent / 100.0;
    for (std::int32_t y = 0; y < pixels.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels.Row(y));
        for (std::int32_t x = 0; x < pixels.width(); ++x) {
            // The top byte is carried over unchanged.
            std::uint32_t p = row[x], out = p & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                // Fractions are cut off: 255 at 50 percent is 127.5 and is stored as 127.
                out |= static_cast<std::uint32_t>(static_cast<double>((p >> shift) & 0xFFu) * f) << shift;
            }
            row[x] = out;
        }
    }
    // The record is there because ThirtyTwoBit found it through Checked. It keeps the last
    // percentage, not the combined effect of several fades.
    State().bank.Find(bitmap)->fade = percent;
}

// Replaces each pixel with the average of a square of amount by amount pixels around it, the top
// byte included. Amounts outside 0 to 9 do nothing.
void BlurBitmap(std::int32_t bitmap, std::int32_t amount) {
    gfx::Surface* surface = ThirtyTwoBit(bitmap);
    if (surface == nullptr || amount < 0 || amount > 9) return;
    LockedSurface pixels(surface);
    if (!pixels.ok()) return;
    // The square's offsets from the pixel. 3 gives -1 to 1 and 9 gives -4 to 4, while 2 gives -1
    // to 0, leaning up and left; 0 and 1 both take just the pixel itself.
    const std::int32_t low = -(amount / 2), high = std::max(amount - amount / 2 - 1, low);
    const std::int32_t w = pixels.width(), h = pixels.height();
    // Results are gathered apart from the surface, because later pixels still have to read the
    // unblurred neighbours.
    std::vector<std::uint32_t> blurred(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint32_t sum[4] = {}, samples = 0;
            for (std::int32_t dy = low; dy <= high; ++dy) {
                for (std::int32_t dx = low; dx <= high && samples < 100; ++dx) {
                    std::int32_t sx = x + dx, sy = y + dy;
                    // Neighbours off the edge are left out and not counted, so edges do not
                    // darken: a corner pixel at amount 3 averages 4 pixels, not 9.
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(pixels.Row(sy))[sx];
                    for (int k = 0; k < 4; ++k) sum[k] += (p >> (8 * k)) & 0xFFu;
                    ++samples;
                }
            }
            std::uint32_t out = 0;
            for (int k = 0; k < 4; ++k) out |= (samples ? sum[k] / samples : 0) << (8 * k);
            blurred[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = out;
        }
    }
    // The results are packed, so they go back one row at a time to follow the surface's pitch.
    for (std::int32_t y = 0; y < h; ++y) {
        std::memcpy(pixels.Row(y), &blurred[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)], static_cast<std::size_t>(w) * 4);
    }
}
