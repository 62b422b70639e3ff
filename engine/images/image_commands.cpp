// The image commands: deleting, pasting, grabbing, the colour key, queries, texel access,
// translucency, sampler settings and icons.
#include <algorithm>
#include <cstring>

#include "image_module.h"
#include "platform/gfxutil/texture_files.h"
#include "platform/window/window.h"
#include "quillon/image.h"

namespace quillon::images {
namespace {

namespace gfxutil = platform::gfxutil;

// Runs commands against numbered images, whose records live in the bank inside State(); a bad
// number raises 501, while an empty one raises 502 or gives a quiet default, depending on the
// command. Grabbing copies part of the render target into a staging texture, loads that into the
// image and may finish with StretchImage. Single texels are reached through the pointer and pitch
// that LockImage stores in the record, so LockImage has to come first and UnlockImage ends access.
// SetImageTranslucency takes a lock of its own. Filtering and mipmap commands set sampler stage 0
// of the device and belong to no particular image.
bool CheckRange(std::int32_t image) {
    if (InRange(image)) return true;
    RaiseRuntimeError(501);
    return false;
}

// The record of a number in range, or null (after 501 when out of range).
ImageRecord* Existing(std::int32_t image) {
    // A number in range without an image also gives null, but raises nothing. DeleteImage and
    // PasteImage, which answer that case with 502, therefore do their own lookup.
    if (!CheckRange(image)) return nullptr;
    return State().bank.Find(image);
}

// Doubles from 1 until n is reached, so 640 gives 1024, 480 gives 512, and 0 or less gives 1.
// Sizes from 2049 to 4096 give 4096, and larger ones come back unchanged.
std::int32_t NextPowerOfTwo(std::int32_t n) {
    if (n > 4096) return n;
    if (n > 2048) return 4096;
    std::int32_t p = 1;
    while (p < n) p *= 2;
    return p;
}

// Copies the rectangle of the drawing surface into the top level of a staging texture,
// sampling when the texture is smaller than the rectangle.
bool CopyToStaging(gfx::Surface* source, const gfx::Rect& rect, gfx::Texture* staging) {
    gfx::SurfaceDesc sourceDesc = source->Desc(), levelDesc;
    staging->GetLevelDesc(0, &levelDesc);
    // The copy moves raw bytes without converting them, so one byte size serves both sides and the
    // staging texture must share the surface's format.
    int bytes = gfx::FormatBytesPerPixel(sourceDesc.format);
    std::int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    gfx::LockedRect to, from;
    // The size test comes first, so a format without a per-pixel size returns before anything is
    // locked.
    if (bytes == 0 || gfx::Failed(staging->LockRect(0, &to, nullptr, 0))) return false;
    // The lock covers just the rectangle, and the loops below count rows and columns from 0, so
    // from.bits is taken as the rectangle's top-left texel. The staging texture is already locked
    // here and has to be unlocked if this fails.
    if (gfx::Failed(source->Lock(&from, &rect, gfx::kLockReadOnly))) {
        staging->UnlockRect(0);
        return false;
    }
    auto* out = static_cast<std::uint8_t*>(to.bits);
    const auto* in = static_cast<const std::uint8_t*>(from.bits);
    auto lw = static_cast<std::int32_t>(levelDesc.width), lh = static_cast<std::int32_t>(levelDesc.height);
    // The rectangle fits, so its rows go over unscaled. They are copied one at a time because
    // either pitch may be longer than w * bytes; texels beyond w and h are not written.
    if (lw >= w && lh >= h) {
        for (std::int32_t row = 0; row < h; ++row) {
            std::memcpy(out + static_cast<std::size_t>(row) * to.pitch, in + static_cast<std::size_t>(row) * from.pitch,
                        static_cast<std::size_t>(w) * static_cast<std::size_t>(bytes));
        }
    } else if (bytes == 2 || bytes == 4) {
        for (std::int32_t row = 0; row < lh; ++row) {
            for (std::int32_t column = 0; column < lw; ++column) {
                // Picks the nearest source texel at or before the scaled position. With w = 1000
                // and lw = 512, column 511 reads 511 * 1000 / 512 = 998, so the index stays below
                // w. The product is formed in 64 bits to keep it from overflowing.
                std::int64_t sx = static_cast<std::int64_t>(column) * w / lw, sy = static_cast<std::int64_t>(row) * h / lh;
                std::memcpy(out + static_cast<std::size_t>(row) * to.pitch + static_cast<std::size_t>(column * bytes),
                            in + static_cast<std::size_t>(sy) * from.pitch + static_cast<std::size_t>(sx * bytes),
                            static_cast<std::size_t>(bytes));
            }
        }
    }
    source->Unlock();
    staging->UnlockRect(0);
    return true;
}

// Without a device the setting is dropped silently; it is not stored for later.
void SetSampler(std::uint32_t type, std::uint32_t value) {
    if (gfx::Device* device = State().device) device->SetSamplerState(0, type, value);
}

// The locked texel at (row, column) of a 32-bit image, or null when outside the level.
std::uint32_t* LockedTexel(ImageRecord& record, std::int32_t row, std::int32_t column) {
    // Relies on lockedBits and lockedPitch, so callers must check record.locked first. The bounds
    // are those of the texture level, not the record's width and height, which can differ.
    gfx::SurfaceDesc desc;
    if (record.bitsPerPixel != 32 || record.texture == nullptr || gfx::Failed(record.texture->GetLevelDesc(0, &desc))) {
        return nullptr;
    }
    if (row < 0 || column < 0 || row >= static_cast<std::int32_t>(desc.height) || column >= static_cast<std::int32_t>(desc.width)) {
        return nullptr;
    }
    // The pitch is in bytes and a texel takes 4, hence the byte pointer: row 2, column 3 with a
    // pitch of 256 lies at 2 * 256 + 3 * 4 = 524.
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(record.lockedBits) +
                                            static_cast<std::size_t>(row) * static_cast<std::size_t>(record.lockedPitch) +
                                            static_cast<std::size_t>(column) * 4);
}

}  // namespace
}  // namespace quillon::images

using namespace quillon::images;
namespace gfx = quillon::platform::gfx;

void DeleteImage(std::int32_t image) {
    if (!CheckRange(image)) return;
    if (State().bank.Find(image) == nullptr) {
        RaiseRuntimeError(502);
        return;
    }
    DeleteImageRecord(image);
}

void PasteImage(std::int32_t image, std::int32_t x, std::int32_t y) { PasteImage(image, x, y, 0); }

void PasteImage(std::int32_t image, std::int32_t x, std::int32_t y, std::int32_t transparent) {
    if (!CheckRange(image)) return;
    ImageRecord* record = State().bank.Find(image);
    if (record == nullptr) {
        RaiseRuntimeError(502);
        return;
    }
    // The paste hook does the drawing, and without one the command does nothing. The two scales
    // tell it what share of the texture the picture covers.
    if (State().paste) State().paste(image, x, y, record->uScale, record->vScale, transparent);
}

void GrabImage(std::int32_t image, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    GrabImage(image, left, top, right, bottom, 0);
}

// Mode 0 applies the colour key and stretches the result to power-of-two sizes, for example 100 x
// 60 to 128 x 64. Mode 2 stretches without the key, mode 3 does neither, and mode 1 or another
// value applies the key without stretching.
void GrabImage(std::int32_t image, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
               std::int32_t grabMode) {
    namespace gfxutil = quillon::platform::gfxutil;
    ImageState& s = State();
    if (!CheckRange(image)) return;
    // A rectangle reaching outside the surface on the left or top is refused like one
    // reaching outside on the right or bottom.
    if (left >= right || top >= bottom || left < 0 || top < 0) {
        RaiseRuntimeError(504);
        return;
    }
    auto* target = static_cast<gfx::Surface*>(s.core ? s.core->renderTarget : nullptr);
    if (target == nullptr || s.device == nullptr) {
        RaiseRuntimeError(500);
        return;
    }
    gfx::SurfaceDesc targetDesc = target->Desc();
    // Right and bottom are exclusive, so they may equal the surface size: on a surface 640 wide,
    // 600 to 640 is valid and gives w = 40.
    if (right > static_cast<std::int32_t>(targetDesc.width) || bottom > static_cast<std::int32_t>(targetDesc.height)) {
        RaiseRuntimeError(504);
        return;
    }
    std::int32_t w = right - left, h = bottom - top;
    // An image whose recorded size matches the rectangle is kept and written over; another size is
    // discarded so that MakeImage can build a fitting one below.
    if (ImageRecord* record = s.bank.Find(image); record && (record->width != w || record->height != h)) {
        DiscardImage(image);
    }
    gfx::Texture* staging = nullptr;
    // Takes the render target's format because CopyToStaging copies bytes as they are. Any
    // conversion to the image's format is left to LoadSurfaceFromSurface.
    if (gfx::Failed(s.device->CreateTexture(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 0, 0,
                                            targetDesc.format, gfx::kPoolManaged, &staging))) {
        RaiseRuntimeError(500);
        return;
    }
    CopyToStaging(target, gfx::Rect{left, top, right, bottom}, staging);
    if (s.bank.Find(image) == nullptr && MakeImage(image, w, h) == nullptr) {
        staging->Release();
        RaiseRuntimeError(500);
        return;
    }
    // Looked up afresh, since MakeImage may just have created the record.
    ImageRecord* record = s.bank.Find(image);
    gfx::Surface* destination = nullptr;
    gfx::Surface* source = nullptr;
    record->texture->GetSurfaceLevel(0, &destination);
    staging->GetSurfaceLevel(0, &source);
    gfx::SurfaceDesc destinationDesc = destination->Desc();
    std::uint32_t filter = gfxutil::kFilterNone;
    std::uint32_t key = s.colourKey;
    // A reused image can have a texture of another size than its picture, for example after an
    // earlier stretch. The picture then has to be scaled to fill it, which needs a filter.
    if (grabMode == 0 && (destinationDesc.width != static_cast<std::uint32_t>(w) || destinationDesc.height != static_cast<std::uint32_t>(h))) {
        filter = gfxutil::kDefaultFilter;
    }
    // These modes load the texels without the colour key that was set for the bank.
    if (grabMode == 2 || grabMode == 3) key = 0;
    gfxutil::LoadSurfaceFromSurface(destination, nullptr, source, nullptr, filter, key);
    // The level surfaces are let go before StretchImage, which can delete this record together
    // with its texture.
    destination->Release();
    source->Release();
    ComputeScales(*record);
    staging->Release();
    // Must stay last: StretchImage may replace the record, after which the pointer held here is no
    // longer valid.
    if (grabMode == 0 || grabMode == 2) StretchImage(image, NextPowerOfTwo(w), NextPowerOfTwo(h));
}

void SetImageColorKey(std::int32_t red, std::int32_t green, std::int32_t blue) { SetColorKey(red, green, blue); }

std::int32_t GetImageExist(std::int32_t image) { return Existing(image) ? 1 : 0; }

// Gives the picture's width, which StretchImage preserves, and not the texture's. A missing image
// gives -1, and an out-of-range number raises 501 as well.
std::int32_t GetImageWidth(std::int32_t image) {
    ImageRecord* record = Existing(image);
    return record ? record->width : -1;
}

std::int32_t GetImageHeight(std::int32_t image) {
    ImageRecord* record = Existing(image);
    return record ? record->height : -1;
}

// The pointer refers to the string inside the record, so it must not be used once the image is
// deleted or replaced.
const char* GetImageFileName(std::int32_t image) {
    ImageRecord* record = Existing(image);
    return record ? record->fileName.c_str() : nullptr;
}

void LockImage(std::int32_t image) {
    ImageRecord* record = Existing(image);
    if (record == nullptr || record->texture == nullptr) return;
    // Locks do not nest. A second call reports and leaves the first lock and its pointer in force.
    if (record->locked) {
        Report("Failed to lock image for image library as it's already locked");
        return;
    }
    gfx::LockedRect locked;
    if (gfx::Failed(record->texture->LockRect(0, &locked, nullptr, 0))) {
        Report("Failed to lock image for image library");
        return;
    }
    // The fields are filled after the lock has succeeded, so locked being true means that the
    // pointer and pitch can be used.
    record->lockedPitch = locked.pitch;
    record->lockedBits = locked.bits;
    record->locked = true;
}

// Does nothing for an image that isn't locked, so an extra call does no harm. The old pitch may
// stay behind because readers test locked first.
void UnlockImage(std::int32_t image) {
    ImageRecord* record = Existing(image);
    if (record == nullptr || record->texture == nullptr || !record->locked) return;
    record->texture->UnlockRect(0);
    record->locked = false;
    record->lockedBits = nullptr;
}

// Positions outside the texture and images that aren't 32-bit are ignored without a report; only a
// missing lock is reported.
void WriteImagePixel(std::int32_t image, std::int32_t row, std::int32_t column, std::int32_t alpha, std::int32_t red,
                     std::int32_t green, std::int32_t blue) {
    ImageRecord* record = Existing(image);
    if (record == nullptr) return;
    if (!record->locked) {
        Report("Unable to modify texture data for image library as it isn't locked");
        return;
    }
    if (std::uint32_t* texel = LockedTexel(*record, row, column)) {
        // Keeps the low 8 bits without clamping, so 256 becomes 0 and -1 becomes 255. Alpha 255,
        // red 16, green 32 and blue 48 pack to 0xFF102030.
        auto byte = [](std::int32_t v) { return static_cast<std::uint32_t>(v) & 0xFFu; };
        *texel = byte(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
    }
}

// Each output may be null if the caller doesn't want it. When no texel can be reached the outputs
// keep their old values, so callers should preset them.
void ReadImagePixel(std::int32_t image, std::int32_t row, std::int32_t column, std::int32_t* red, std::int32_t* green,
                    std::int32_t* blue) {
    ImageRecord* record = Existing(image);
    if (record == nullptr) return;
    if (!record->locked) {
        Report("Unable to get texture data for image library as it isn't locked");
        return;
    }
    if (red == nullptr && green == nullptr && blue == nullptr) return;
    if (const std::uint32_t* texel = LockedTexel(*record, row, column)) {
        std::uint32_t value = *texel;
        if (red) *red = static_cast<std::int32_t>((value >> 16) & 0xFFu);
        if (green) *green = static_cast<std::int32_t>((value >> 8) & 0xFFu);
        if (blue) *blue = static_cast<std::int32_t>(value & 0xFFu);
    }
}

void SetImageTranslucency(std::int32_t image, std::int32_t alpha) {
    ImageRecord* record = Existing(image);
    if (record == nullptr || record->texture == nullptr || record->bitsPerPixel != 32) return;
    gfx::LockedRect locked;
    if (gfx::Failed(record->texture->LockRect(0, &locked, nullptr, 0))) {
        Report("Failed to lock texture in translucency for image library");
        return;
    }
    gfx::SurfaceDesc desc;
    record->texture->GetLevelDesc(0, &desc);
    // The record can be larger than its texture: a 256-wide picture loaded with divisor 2 keeps
    // 256 in the record but has 128 columns. The smaller value keeps the loops inside the locked
    // memory.
    std::int32_t rows = std::min(record->height, static_cast<std::int32_t>(desc.height));
    std::int32_t columns = std::min(record->width, static_cast<std::int32_t>(desc.width));
    std::uint32_t a = (static_cast<std::uint32_t>(alpha) & 0xFFu) << 24;
    for (std::int32_t row = 0; row < rows; ++row) {
        auto* texel = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.bits) + static_cast<std::size_t>(row) * locked.pitch);
        for (std::int32_t column = 0; column < columns; ++column) {
            // A texel that is wholly zero stays zero, so fully transparent black does not become
            // visible. With alpha 128, 0xFF102030 becomes 0x80102030.
            if (texel[column] != 0) texel[column] = a | (texel[column] & 0x00FFFFFFu);
        }
    }
    record->texture->UnlockRect(0);
}

void SetImageFiltering(std::int32_t on) {
    // Writes the same three states as SetImageMipmapMode, so on equals mode 2 and off equals mode
    // 0, and whichever command ran last wins.
    std::uint32_t filter = on ? 2u : 0u;
    for (std::uint32_t type : {gfx::kSsMagFilter, gfx::kSsMinFilter, gfx::kSsMipFilter}) SetSampler(type, filter);
}

void SetImageMipmapMode(std::int32_t mode) {
    // Other modes are ignored without a report, unlike in SetImageMemoryMode.
    if (mode < 0 || mode > 2) return;
    for (std::uint32_t type : {gfx::kSsMagFilter, gfx::kSsMinFilter, gfx::kSsMipFilter}) {
        SetSampler(type, static_cast<std::uint32_t>(mode));
    }
}

void SetImageMipmapBias(float bias) {
    std::uint32_t bits = 0;
    // The sampler state takes a 32-bit integer that carries the float's bit pattern. 1.0f has to
    // arrive as 0x3F800000, whereas a cast would send 1.
    std::memcpy(&bits, &bias, sizeof bits);
    SetSampler(gfx::kSsMipMapLodBias, bits);
}

void SetImageMemoryMode(std::int32_t mode) {
    if (mode < 0 || mode > 2) {
        Report("Invalid memory mode specified");
        return;
    }
    State().memoryMode = mode;
}

// Nothing here keeps the handle, so the caller has to hold it and give it to FreeIconFile. A null
// name gives a null handle.
QuillonHandle LoadIconFile(const char* fileName) {
    return fileName ? quillon::platform::LoadIconFromFile(fileName, 48) : nullptr;
}

void FreeIconFile(QuillonHandle icon) { quillon::platform::DestroyIcon(icon); }
