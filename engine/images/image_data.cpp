// Re-sizing an image's texture and moving its texels in and out as raw rows.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image_module.h"
#include "platform/gfxutil/texture_files.h"

namespace quillon::images {
namespace {

namespace gfxutil = platform::gfxutil;

// Rebuilds an image's texture at a new size and moves texels between images and tightly packed
// rows. StretchImage parks the picture in a temporary texture, deletes the record, makes a new one
// and copies the picture back, so earlier pointers to the record or its texture die with that
// call. ReadImageData copies the locked top level into memory obtained from a callback, which
// GetImageData supplies with malloc. SetImageData goes the other way, reusing an image of the same
// size and depth and replacing a different one.
bool PowerOfTwo(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The surface comes with a reference that the caller must release. A null texture or a failed
// request gives null, so callers test before releasing.
gfx::Surface* TopLevel(gfx::Texture* texture) {
    gfx::Surface* surface = nullptr;
    if (texture == nullptr || gfx::Failed(texture->GetSurfaceLevel(0, &surface))) return nullptr;
    return surface;
}

}  // namespace

void StretchImage(std::int32_t image, std::int32_t width, std::int32_t height) {
    ImageState& s = State();
    ImageRecord* record = s.bank.Find(image);
    if (record == nullptr || record->texture == nullptr || s.device == nullptr) return;
    gfx::SurfaceDesc desc;
    record->texture->GetLevelDesc(0, &desc);
    // The requested size plays no part in this test: a 256 x 256 texture that its picture fills is
    // kept even when another size is asked for.
    if (PowerOfTwo(desc.width) && PowerOfTwo(desc.height) && record->uScale == 1.0f && record->vScale == 1.0f) return;
    // Copied out now because DeleteImageRecord below destroys the record that holds them.
    const std::int32_t pictureWidth = record->width, pictureHeight = record->height;
    gfx::Texture* held = nullptr;
    // A failure here leaves the image as it was, since nothing has been deleted yet.
    if (gfx::Failed(s.device->CreateTexture(static_cast<std::uint32_t>(pictureWidth), static_cast<std::uint32_t>(pictureHeight),
                                            1, 0, s.textureFormat, gfx::kPoolManaged, &held))) {
        return;
    }
    gfx::Surface* heldTop = TopLevel(held);
    gfx::Surface* oldTop = TopLevel(record->texture);
    // Leaves out padding beyond the picture, and stays inside a texture that is smaller than the
    // recorded size, as after loading with a divisor.
    gfx::Rect picture{0, 0, std::min(pictureWidth, static_cast<std::int32_t>(desc.width)),
                      std::min(pictureHeight, static_cast<std::int32_t>(desc.height))};
    gfxutil::LoadSurfaceFromSurface(heldTop, nullptr, oldTop, &picture, gfxutil::kDefaultFilter, 0);
    if (oldTop) oldTop->Release();
    // From here the picture exists only in the held texture. The old surface was released first
    // because it belongs to the texture being dropped.
    DeleteImageRecord(image);
    if (gfx::Texture* texture = MakeImage(image, width, height)) {
        gfx::Surface* newTop = TopLevel(texture);
        // Without rectangles the picture is spread over the whole new texture, which is why both
        // scales become 1 below. The recorded size goes back to the picture's, so a 100 x 60 image
        // still reports that in a 128 x 64 texture.
        gfxutil::LoadSurfaceFromSurface(newTop, nullptr, heldTop, nullptr, gfxutil::kDefaultFilter, 0);
        if (newTop) newTop->Release();
        ImageRecord* remade = s.bank.Find(image);
        remade->uScale = remade->vScale = 1.0f;
        remade->width = pictureWidth;
        remade->height = pictureHeight;
        // Sprites read the image's size when it was made; give them the picture's size again.
        RunSpriteRefresh();
    }
    if (heldTop) heldTop->Release();
    held->Release();
}

bool ReadImageData(std::int32_t image, std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel,
                   std::uint32_t* size, PlaceData place, void* context) {
    ImageRecord* record = State().bank.Find(image);
    if (record == nullptr || record->texture == nullptr) return false;
    gfx::SurfaceDesc desc;
    record->texture->GetLevelDesc(0, &desc);
    *width = std::min(record->width, static_cast<std::int32_t>(desc.width));
    *height = std::min(record->height, static_cast<std::int32_t>(desc.height));
    *bitsPerPixel = record->bitsPerPixel;
    gfx::LockedRect locked;
    // A failed lock reports size 1 and refused memory reports 0, so the two failures can be told
    // apart.
    if (gfx::Failed(record->texture->LockRect(0, &locked, nullptr, gfx::kLockReadOnly))) {
        *size = 1;
        return false;
    }
    // Output rows are packed while texture rows are spaced by the pitch. A 100 x 60 image at 32
    // bits has rows of 400 bytes and 24000 bytes in all.
    std::size_t rowBytes = static_cast<std::size_t>(*width) * static_cast<std::size_t>(*bitsPerPixel / 8);
    *size = static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(*height));
    // Runs while the texture is locked, so a null result must still pass through UnlockRect below.
    std::uint8_t* out = place(context, *size);
    if (out != nullptr) {
        for (std::int32_t row = 0; row < *height; ++row) {
            std::memcpy(out + rowBytes * static_cast<std::size_t>(row),
                        static_cast<const std::uint8_t*>(locked.bits) + static_cast<std::size_t>(row) * locked.pitch, rowBytes);
        }
    } else {
        *size = 0;
    }
    record->texture->UnlockRect(0);
    return out != nullptr;
}

void GetImageData(std::int32_t image, std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel,
                  std::uint8_t** buffer, std::uint32_t* size, std::int32_t mode) {
    // Mode 1 reads and any other mode frees an earlier buffer. That buffer must come from malloc
    // or be null.
    if (mode != 1) {
        if (buffer) {
            std::free(*buffer);
            *buffer = nullptr;
        }
        return;
    }
    if (!width || !height || !bitsPerPixel || !buffer || !size) return;
    // Asks for at least one byte because malloc(0) may return null, which ReadImageData would take
    // for a failure.
    auto allocate = [](void* context, std::uint32_t bytes) {
        auto* out = static_cast<std::uint8_t**>(context);
        *out = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(bytes, 1)));
        return *out;
    };
    ReadImageData(image, width, height, bitsPerPixel, size, allocate, buffer);
}

void SetImageData(std::int32_t image, std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                  const std::uint8_t* texels) {
    // Only 16 and 32 bits per texel have a texture format here.
    if ((bitsPerPixel != 16 && bitsPerPixel != 32) || width <= 0 || height <= 0 || texels == nullptr) return;
    ImageState& s = State();
    if (ImageRecord* record = s.bank.Find(image)) {
        if (record->texture == nullptr) return;
        // A change of size or depth needs a new texture. With both equal the record survives and
        // its texels are overwritten in place.
        if (record->width != width || record->height != height || record->bitsPerPixel != bitsPerPixel) {
            DeleteImageRecord(image);
        }
    }
    if (s.bank.Find(image) == nullptr &&
        MakeImageInFormat(image, width, height, 0, bitsPerPixel == 16 ? gfx::kA1R5G5B5 : gfx::kA8R8G8B8) == nullptr) {
        return;
    }
    ImageRecord* record = s.bank.Find(image);
    gfx::Rect rect{0, 0, width, height};
    gfx::LockedRect locked;
    if (gfx::Failed(record->texture->LockRect(0, &locked, &rect, 0))) return;
    // The source must hold packed rows without padding: 100 x 60 at 16 bits means 200 bytes a row
    // and 12000 in all.
    std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel / 8);
    for (std::int32_t row = 0; row < height; ++row) {
        std::memcpy(static_cast<std::uint8_t*>(locked.bits) + static_cast<std::size_t>(row) * locked.pitch,
                    texels + rowBytes * static_cast<std::size_t>(row), rowBytes);
    }
    record->texture->UnlockRect(0);
    RunSpriteRefresh();
}

}  // namespace quillon::images
