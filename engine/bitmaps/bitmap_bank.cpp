// The bitmap bank: the module's state and entry points, making, loading and deleting bitmaps,
// the current bitmap, the queries and the pixel data operations.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/media_file.h"
#include "bitmap_module.h"
#include "display/display_state.h"
#include "images/image_module.h"
#include "platform/gfxutil/texture_files.h"
#include "quillon/bitmap.h"

namespace quillon::bitmaps {
namespace {

namespace gfxutil = platform::gfxutil;

// Holds the one state object that the bitmap code shares, and manages the life of the surfaces in
// its bank. PassCoreData must run first: it fetches the device, picks the formats, enters the
// screen as bitmap 0 and makes it current. After that, Create and Remove are the paths by which
// numbered bitmaps come and go, and MakeCurrent points both the device and the core record at one
// of them. Bitmap 0 has a record but no surface of its own, so pixel work reaches it through
// SurfaceOf, which gives the back buffer. Commands check numbers with InRange or Checked, which
// raise the error before returning.
BitmapState state;

// Listed in order of preference: ChooseDepthFormat stops at the first one the device accepts.
constexpr std::uint32_t kDepthCandidates[] = {75, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 40, 41, 50, 51,
                                              52, 60, 61, 62, 63, 64, 70, 71, 73, 80, 77, 79};

gfx::Surface* BackBuffer() { return static_cast<gfx::Surface*>(state.core ? state.core->backBuffer : nullptr); }

// Leaves depthFormat at 0 when there is no interface or no candidate passes, and Create then makes
// bitmaps without a depth surface.
void ChooseDepthFormat(std::uint32_t backBufferFormat) {
    state.depthFormat = 0;
    if (state.d3d == nullptr) return;
    for (std::uint32_t format : kDepthCandidates) {
        // A candidate must pass both tests: the device can make it as a depth surface, and it can
        // be paired with a render target of the back buffer's format.
        if (!gfx::Failed(state.d3d->CheckDeviceFormat(0, backBufferFormat, gfx::kUsageDepthStencil, gfx::kResourceSurface, format)) &&
            !gfx::Failed(state.d3d->CheckDepthStencilMatch(0, backBufferFormat, backBufferFormat, format))) {
            state.depthFormat = format;
            return;
        }
    }
}

// Nulls both pointers afterwards, so a second call does nothing. The screen's record holds null
// for both, which keeps the back buffer from being released here.
void Release(BitmapRecord& record) {
    if (record.surface) record.surface->Release();
    if (record.depthSurface) record.depthSurface->Release();
    record.surface = record.depthSurface = nullptr;
}

void Remove(std::int32_t bitmap) {
    if (BitmapRecord* record = state.bank.Find(bitmap)) {
        // The record has no destructor that frees its surfaces, so they must be released before
        // the bank drops it.
        Release(*record);
        state.bank.Remove(bitmap);
    }
}

// Makes a bitmap of the size in the bitmap format, replacing one of that number.
BitmapRecord* Create(std::int32_t bitmap, std::int32_t width, std::int32_t height) {
    // The old bitmap goes before the new one is tried, so a failure leaves the number empty, and
    // any record pointer the caller held for it is no longer valid.
    Remove(bitmap);
    gfx::Surface* surface = nullptr;
    // Sizes are tested before the casts to unsigned, where a width of -1 would turn into
    // 4294967295.
    if (state.device == nullptr || width <= 0 || height <= 0 ||
        gfx::Failed(state.device->CreateRenderTarget(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                                     state.format, 0, 0, true, &surface))) {
        ShowRuntimeErrorMessage("Failed to create new bitmap");
        return nullptr;
    }
    auto record = std::make_unique<BitmapRecord>();
    record->surface = surface;
    // Depth is optional, and the result of this call does not decide whether the bitmap is kept.
    if (state.depthFormat != 0) {
        state.device->CreateDepthStencilSurface(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                                state.depthFormat, 0, 0, true, &record->depthSurface);
    }
    record->width = width;
    record->height = height;
    record->bitsPerPixel = gfx::FormatBitsPerPixel(state.format);
    // The bank takes ownership; the pointer returned is only lent and lasts until the number is
    // removed or replaced.
    return state.bank.Add(bitmap, std::move(record));
}

// Falls back to the screen for bitmap 0 and also for a number that is not in the bank, so callers
// that want an error must check first.
void MakeCurrent(std::int32_t bitmap) {
    if (state.device == nullptr || state.core == nullptr) return;
    BitmapRecord* record = bitmap != 0 ? state.bank.Find(bitmap) : nullptr;
    gfx::Surface* target = record ? record->surface : BackBuffer();
    gfx::Surface* depth = record ? record->depthSurface : static_cast<gfx::Surface*>(state.core->depthSurface);
    // Leaves before anything is changed, so the device and the core record still agree on the old
    // target.
    if (target == nullptr) return;
    state.device->SetRenderTarget(0, target);
    state.device->SetDepthStencilSurface(depth);
    state.core->renderTarget = target;
    // Records 0 after a fallback, not the number asked for, so GetCurrentBitmap reports what is
    // really being drawn to.
    state.core->currentSurface = record ? bitmap : 0;
}

void SetUpScreenBitmap() {
    gfx::Surface* back = BackBuffer();
    // Without a back buffer a 32-bit format stands in, so the depth and byte counts below still
    // have usable values.
    std::uint32_t format = back ? back->Desc().format : gfx::kX8R8G8B8;
    state.bitsPerPixel = gfx::FormatBitsPerPixel(format);
    // For example, 32 bits per pixel gives 4 bytes and 16 gives 2.
    state.bytesPerPixel = state.bitsPerPixel / 8;
    state.format = format;
    ChooseDepthFormat(format);
    // PassCoreData can run more than once through RefreshD3D, so the earlier screen entry is taken
    // out before a new one is added.
    Remove(0);
    auto screen = std::make_unique<BitmapRecord>();
    screen->width = state.core ? state.core->displayWidth : 0;
    screen->height = state.core ? state.core->displayHeight : 0;
    // The depth recorded for the screen is that of the core's current render target when there is
    // one, and the back buffer's otherwise.
    auto* target = static_cast<gfx::Surface*>(state.core ? state.core->renderTarget : nullptr);
    screen->bitsPerPixel = gfx::FormatBitsPerPixel(target ? target->Desc().format : format);
    state.bank.Add(0, std::move(screen));
}

// Callers pass 1 as the lowest number where the screen may not be touched, as in making and
// deleting, and 0 where it may.
bool InRange(std::int32_t bitmap, std::int32_t lowest) {
    if (bitmap >= lowest && bitmap <= kHighestBitmap) return true;
    RaiseRuntimeError(1001);
    return false;
}

// Copies rows of width x bytes between a surface's locked memory and packed rows.
void CopyRows(std::uint8_t* to, std::size_t toPitch, const std::uint8_t* from, std::size_t fromPitch, std::size_t rowBytes,
              std::int32_t rows) {
    for (std::int32_t row = 0; row < rows; ++row) {
        // Each side steps by its own pitch, because a locked row can be longer than its pixels.
        // With 12 bytes of pixels, a surface pitch of 16 and packed output, row 2 is read from
        // offset 32 and written at offset 24.
        std::memcpy(to + toPitch * static_cast<std::size_t>(row), from + fromPitch * static_cast<std::size_t>(row), rowBytes);
    }
}

}  // namespace

BitmapState& State() { return state; }

// Raises no error and adds no reference: the caller must test for null and must not release the
// result.
gfx::Surface* SurfaceOf(std::int32_t bitmap) {
    if (bitmap == 0) return BackBuffer();
    BitmapRecord* record = state.bank.Find(bitmap);
    return record ? record->surface : nullptr;
}

// Bitmap 0 passes once SetUpScreenBitmap has entered it, so callers get its size and depth like
// any other's.
BitmapRecord* Checked(std::int32_t bitmap) {
    if (!InRange(bitmap, 0)) return nullptr;
    BitmapRecord* record = state.bank.Find(bitmap);
    if (record == nullptr) RaiseRuntimeError(1002);
    return record;
}

void Constructor(void* /*instance*/) {}

// Surfaces are released while their records still exist, then the bank is emptied. The core
// pointer is kept on purpose of RefreshD3D, whose mode 1 passes it back in.
void Destructor() {
    for (auto& node : state.bank) Release(*node.record);
    state.bank.Clear();
    state.d3d = nullptr;
    state.device = nullptr;
}

void SetErrorHandler(void* cell) { state.errorCell = static_cast<std::int32_t*>(cell); }

// The device and interface must be set before the two calls below: choosing a depth format asks
// the interface, and MakeCurrent does nothing without a device.
void PassCoreData(void* record) {
    state.core = static_cast<CoreRecord*>(record);
    state.device = display::GetDisplayDevice();
    state.d3d = display::GetDisplayInterface();
    SetUpScreenBitmap();
    MakeCurrent(0);
}

// Mode 0 drops everything tied to the device, and mode 1 fetches the device again and sets up the
// screen. Numbered bitmaps do not survive the pair and have to be made or loaded again.
void RefreshD3D(int mode) {
    if (mode == 0) Destructor();
    else if (mode == 1) PassCoreData(state.core);
}

void GetBitmapData(std::int32_t bitmap, std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel,
                   std::uint8_t** buffer, std::uint32_t* size, std::int32_t mode) {
    if (mode != 1) {
        // Nulling the caller's pointer means a repeated call frees null, which does nothing.
        if (buffer) {
            std::free(*buffer);
            *buffer = nullptr;
        }
        return;
    }
    BitmapRecord* record = state.bank.Find(bitmap);
    gfx::Surface* surface = SurfaceOf(bitmap);
    // Returns with the outputs untouched, so callers should set them to known values before the
    // call.
    if (record == nullptr || surface == nullptr || !width || !height || !bitsPerPixel || !buffer || !size) return;
    // Never more than the surface holds.
    gfx::SurfaceDesc desc = surface->Desc();
    *width = std::min(record->width, static_cast<std::int32_t>(desc.width));
    *height = std::min(record->height, static_cast<std::int32_t>(desc.height));
    *bitsPerPixel = record->bitsPerPixel;
    gfx::LockedRect locked;
    // By now width, height and depth have been written but buffer and size have not, so a failed
    // lock shows only in those two.
    if (gfx::Failed(surface->Lock(&locked, nullptr, gfx::kLockReadOnly))) return;
    // The rows are packed: 10 pixels at 32 bits take 40 bytes, whatever the surface's pitch is.
    std::size_t rowBytes = static_cast<std::size_t>(*width) * static_cast<std::size_t>(*bitsPerPixel / 8);
    *size = static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(*height));
    *buffer = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(*size, 1)));
    if (*buffer) {
        CopyRows(*buffer, rowBytes, static_cast<const std::uint8_t*>(locked.bits), static_cast<std::size_t>(locked.pitch), rowBytes, *height);
    } else {
        *size = 0;
    }
    // Reached whether or not the allocation worked, so the lock is never left held.
    surface->Unlock();
}

void SetBitmapData(std::int32_t bitmap, std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                   const std::uint8_t* pixels) {
    if (bitmap < 0 || bitmap > kHighestBitmap || width <= 0 || height <= 0 || pixels == nullptr) return;
    // The screen cannot be remade to fit the data, so bitmap 0 skips this step and its rows are
    // cut to the surface below.
    if (bitmap > 0) {
        BitmapRecord* record = state.bank.Find(bitmap);
        // A bitmap of another size or depth is replaced. Create uses the module's current format,
        // not the depth passed in, so the depth test further down still decides whether the pixels
        // are written.
        if (record == nullptr || record->width != width || record->height != height || record->bitsPerPixel != bitsPerPixel) {
            record = Create(bitmap, width, height);
        }
        if (record == nullptr) return;
    }
    gfx::Surface* surface = SurfaceOf(bitmap);
    if (surface == nullptr) return;
    // Rows go in only as the surface keeps them: same depth, never past its edges.
    gfx::SurfaceDesc desc = surface->Desc();
    // Rows are copied byte for byte with no conversion, so a different depth would scramble the
    // picture; DepthFor gives the depth to pass.
    if (gfx::FormatBitsPerPixel(desc.format) != bitsPerPixel) return;
    gfx::LockedRect locked;
    if (gfx::Failed(surface->Lock(&locked, nullptr, 0))) return;
    // The step through the source uses the full width given, while the copy is cut to the surface.
    // With 10 pixels at 32 bits going to a surface 8 wide, rows lie 40 bytes apart and 32 bytes of
    // each are copied.
    std::size_t sourceRow = static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel / 8);
    std::size_t rowBytes = static_cast<std::size_t>(std::min(width, static_cast<std::int32_t>(desc.width))) *
                           static_cast<std::size_t>(bitsPerPixel / 8);
    CopyRows(static_cast<std::uint8_t*>(locked.bits), static_cast<std::size_t>(locked.pitch), pixels, sourceRow, rowBytes,
             std::min(height, static_cast<std::int32_t>(desc.height)));
    surface->Unlock();
}

std::int32_t DepthFor(std::int32_t bitmap) {
    // SetBitmapFormat can change the module's depth but not the screen's, so bitmap 0 is answered
    // from its surface.
    if (bitmap != 0) return state.bitsPerPixel;
    gfx::Surface* screen = SurfaceOf(0);
    return screen ? gfx::FormatBitsPerPixel(screen->Desc().format) : 0;
}

}  // namespace quillon::bitmaps

using namespace quillon::bitmaps;
namespace gfxutil = quillon::platform::gfxutil;

void MakeBitmap(std::int32_t bitmap, std::int32_t width, std::int32_t height) {
    if (!InRange(bitmap, 1)) return;
    if (Create(bitmap, width, height) == nullptr) return;
    // The bitmap is made current first because Clear works on the device's render target; the new
    // bitmap is left current and black with zero alpha.
    MakeCurrent(bitmap);
    if (State().device) State().device->Clear(0, nullptr, gfx::kClearTarget, 0x00000000u, 1.0f, 0);
}

// Loads onto the screen, which is bitmap 0.
void LoadBitmap(const char* fileName) { LoadBitmap(fileName, 0); }

void LoadBitmap(const char* fileName, std::int32_t bitmap) {
    BitmapState& s = State();
    if (!InRange(bitmap, 0)) return;
    std::string name = fileName ? fileName : "";
    // The file is read and decoded inside the callback, while the path given by the media services
    // is at hand. An unreadable file or picture gives an empty result, dealt with below.
    std::optional<gfxutil::Picture> picture = quillon::core::WithMediaFile(s.core, name, [&](const char* path) {
        std::vector<std::uint8_t> bytes;
        return gfxutil::ReadWholeFile(path, &bytes) ? gfxutil::ReadPicture(bytes.data(), bytes.size(), name) : std::nullopt;
    });

    // A bitmap already in the bank keeps its surface, size and format, and the picture is drawn
    // onto it; otherwise one is made to the picture's size.
    gfx::Surface* existing = s.bank.Find(bitmap) ? SurfaceOf(bitmap) : nullptr;
    std::uint32_t format = existing ? existing->Desc().format : s.format;
    gfx::Surface* loaded = nullptr;
    // The order matters: the picture's size is read only once there is a picture, and the surface
    // is filled only once it is made. A failure at the last step leaves a surface to release,
    // hence the test inside.
    if (!picture || s.device == nullptr ||
        gfx::Failed(s.device->CreateRenderTarget(static_cast<std::uint32_t>(picture->width), static_cast<std::uint32_t>(picture->height),
                                                 format, 0, 0, true, &loaded)) ||
        gfx::Failed(gfxutil::LoadSurfaceFromPicture(loaded, nullptr, *picture, nullptr, gfxutil::kFilterNone, 0))) {
        if (loaded) loaded->Release();
        RaiseRuntimeError(1003);
        return;
    }
    if (existing) {
        gfx::SurfaceDesc desc = existing->Desc();
        // The same rectangle serves both sides, so the picture is cropped and not scaled. An 800
        // by 600 picture loaded onto a 640 by 480 bitmap shows its top left 640 by 480.
        gfx::Rect rect{0, 0, std::min(picture->width, static_cast<std::int32_t>(desc.width)),
                       std::min(picture->height, static_cast<std::int32_t>(desc.height))};
        s.device->StretchRect(loaded, &rect, existing, &rect, 0);
    } else if (BitmapRecord* record = Create(bitmap, picture->width, picture->height)) {
        s.device->StretchRect(loaded, nullptr, record->surface, nullptr, 0);
        record->bitsPerPixel = gfx::FormatBitsPerPixel(format);
    }
    loaded->Release();
    // Create may have failed after its own message, in which case the current bitmap is left
    // alone.
    if (s.bank.Find(bitmap)) MakeCurrent(bitmap);
}

void DeleteBitmap(std::int32_t bitmap) {
    if (!InRange(bitmap, 1)) return;
    if (State().bank.Find(bitmap) == nullptr) {
        RaiseRuntimeError(1002);
        return;
    }
    // The target moves to the screen before the surface is released, so the device is not left
    // drawing to a deleted bitmap. This happens even when another bitmap was current.
    MakeCurrent(0);
    Remove(bitmap);
}

void SetCurrentBitmap(std::int32_t bitmap) {
    if (Checked(bitmap)) MakeCurrent(bitmap);
}

// Sets the format for bitmaps made from now on; existing ones keep theirs. -1 goes back to the
// back buffer's format, or leaves the format as it is when there is none.
void SetBitmapFormat(std::int32_t format) {
    BitmapState& s = State();
    if (format == -1) {
        gfx::Surface* back = SurfaceOf(0);
        s.format = back ? back->Desc().format : s.format;
    } else {
        s.format = static_cast<std::uint32_t>(format);
    }
    s.bitsPerPixel = gfx::FormatBitsPerPixel(s.format);
    s.bytesPerPixel = s.bitsPerPixel / 8;
}

// The core record holds the current number, as written by MakeCurrent; without a core the answer
// is 0.
std::int32_t GetCurrentBitmap() { return State().core ? State().core->currentSurface : 0; }

// Missing is an ordinary answer here, so 1002 is not raised, unlike in the queries below.
std::int32_t GetBitmapExist(std::int32_t bitmap) {
    if (!InRange(bitmap, 0)) return 0;
    return State().bank.Find(bitmap) ? 1 : 0;
}

// Size and depth come from the record and not from the surface; 0 follows an error.
std::int32_t GetBitmapWidth(std::int32_t bitmap) {
    BitmapRecord* record = Checked(bitmap);
    return record ? record->width : 0;
}

std::int32_t GetBitmapHeight(std::int32_t bitmap) {
    BitmapRecord* record = Checked(bitmap);
    return record ? record->height : 0;
}

std::int32_t GetBitmapDepth(std::int32_t bitmap) {
    BitmapRecord* record = Checked(bitmap);
    return record ? record->bitsPerPixel : 0;
}

// Mirrored and flipped are 0 or 1 and switch over with each MirrorBitmap or FlipBitmap.
std::int32_t GetBitmapMirrored(std::int32_t bitmap) {
    BitmapRecord* record = Checked(bitmap);
    return record ? record->mirrored : 0;
}

std::int32_t GetBitmapFlipped(std::int32_t bitmap) {
    BitmapRecord* record = Checked(bitmap);
    return record ? record->flipped : 0;
}

// The forms without an argument ask about the current bitmap, which is the screen when no other
// has been chosen.
std::int32_t GetBitmapExist() { return GetBitmapExist(GetCurrentBitmap()); }
std::int32_t GetBitmapWidth() { return GetBitmapWidth(GetCurrentBitmap()); }
std::int32_t GetBitmapHeight() { return GetBitmapHeight(GetCurrentBitmap()); }
std::int32_t GetBitmapDepth() { return GetBitmapDepth(GetCurrentBitmap()); }
std::int32_t GetBitmapMirrored() { return GetBitmapMirrored(GetCurrentBitmap()); }
std::int32_t GetBitmapFlipped() { return GetBitmapFlipped(GetCurrentBitmap()); }
