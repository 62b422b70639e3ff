// The image bank: the module's state and entry points, the texture format, making and
// deleting images, and the operations other modules use.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "display/display_state.h"
#include "image_module.h"
#include "platform/window/window.h"

namespace quillon::images {
namespace {

// Keeps the engine's images in a bank keyed by number, each record holding one texture with its
// size, scales and file name. One module-wide state holds the device, the core record, the bank, a
// name index and the hooks of the sprite and object modules. Constructor fetches the device and
// PassCoreData then picks the texture format, so they run in that order before an image is made.
// The making calls end in MakeImageInFormat, while deletions drop the name, the texture and the
// record in turn. The linked hooks are kept apart from the state so that a device refresh can put
// them back.
ImageState state;
PasteHook linkedPaste = nullptr;
ClearTextureRefCallOut linkedClearTextureRef = nullptr;
RefreshHook linkedRefresh = nullptr;

// The formats tried, in order, when the surface's own choice cannot be a texture.
constexpr std::uint32_t kFallbackFormats[] = {gfx::kA8R8G8B8, gfx::kX8R8G8B8,     gfx::kA1R5G5B5, gfx::kA2B10G10R10,
                                              gfx::kA4R4G4B4, gfx::kA8R3G3B2,     gfx::kR8G8B8,   gfx::kR5G6B5,
                                              gfx::kX1R5G5B5, gfx::kR3G3B2,       gfx::kX4R4G4B4, gfx::kG16R16};

// Matches the depth of the render target: a 16-bit surface gives A1R5G5B5, a 32-bit one or no
// target gives A8R8G8B8. Without a Direct3D interface that choice stands untested; otherwise it
// must pass the device check or the fallbacks are tried.
void ChooseTextureFormat() {
    auto* target = static_cast<gfx::Surface*>(state.core ? state.core->renderTarget : nullptr);
    std::uint32_t surfaceFormat = target ? target->Desc().format : 0;
    if (target == nullptr) {
        state.textureFormat = gfx::kA8R8G8B8;
    } else if (gfx::FormatBitsPerPixel(surfaceFormat) == 16) {
        state.textureFormat = gfx::kA1R5G5B5;
    } else if (gfx::FormatBitsPerPixel(surfaceFormat) == 32) {
        state.textureFormat = gfx::kA8R8G8B8;
    }
    if (state.d3d == nullptr) return;
    auto usable = [&](std::uint32_t format) {
        return !gfx::Failed(state.d3d->CheckDeviceFormat(0, surfaceFormat, 0, gfx::kResourceTexture, format));
    };
    if (usable(state.textureFormat)) return;
    // Each candidate is stored before it is tested, so leaving the loop at the first usable one is
    // enough to select it.
    for (std::uint32_t format : kFallbackFormats) {
        state.textureFormat = format;
        if (usable(format)) return;
    }
}

// An object module in a library is found by its export; one built into the engine is linked.
void LookUpCallOut() {
    // The linked function is the default; an object library named in the core record takes
    // precedence over it.
    state.clearTextureRef = linkedClearTextureRef;
    if (state.core == nullptr || state.core->objectLibrary == nullptr) return;
    state.clearTextureRef = reinterpret_cast<ClearTextureRefCallOut>(
        platform::FindLibraryExport(state.core->objectLibrary, kClearTextureRefExport));
}

// Gives up the bank's reference to the texture. A lock still open is ended first, while the
// pointer is valid.
void ReleaseTexture(ImageRecord& record) {
    if (record.texture == nullptr) return;
    if (record.locked) record.texture->UnlockRect(0);
    record.texture->Release();
    record.texture = nullptr;
}

}  // namespace

// The new texture is created before the old image is touched, so a bad size, a missing device or a
// failed creation returns null and leaves an existing image of that number intact. The bank owns
// the returned texture.
gfx::Texture* MakeImageInFormat(std::int32_t image, std::int32_t width, std::int32_t height, std::uint32_t usage,
                                std::uint32_t format) {
    gfx::Texture* texture = nullptr;
    // Direct3D 9 does not allow render targets in the managed pool, so any usage flag moves the
    // texture to the default pool.
    std::uint32_t pool = usage == 0 ? gfx::kPoolManaged : gfx::kPoolDefault;
    if (state.device == nullptr || width <= 0 || height <= 0 ||
        gfx::Failed(state.device->CreateTexture(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1,
                                                usage, format, pool, &texture))) {
        Report("Failed to create new image");
        return nullptr;
    }
    if (ImageRecord* old = state.bank.Find(image)) {  // replaced, never leaked
        // The index entry is found through the old record's file name, so it must go before that
        // record is replaced.
        UnindexImageName(image);
        ReleaseTexture(*old);
    }
    auto record = std::make_unique<ImageRecord>();
    record->texture = texture;
    record->width = width;
    record->height = height;
    gfx::SurfaceDesc desc;
    // The depth is read back from the texture itself, not taken from the requested format.
    texture->GetLevelDesc(0, &desc);
    record->bitsPerPixel = gfx::FormatBitsPerPixel(desc.format);
    ComputeScales(*record);
    state.bank.Add(image, std::move(record));
    // Runs after the record is in the bank, so the sprite hook can already find the new image.
    RunSpriteRefresh();
    return texture;
}

// The mangled C++ name the lookup needs: renaming the function or changing its parameter type
// changes the symbol, and this text must change with it.
const char* const kClearTextureRefExport = "_Z24ClearObjectsOfTextureRefPN7quillon8platform3gfx7TextureE";

ImageState& State() { return state; }

bool InRange(std::int32_t image) { return image >= kLowestImage && image <= kHighestImage; }

void RunSpriteRefresh() {
    if (state.refreshSprites) state.refreshSprites();
}

void Report(const char* message) { ShowRuntimeErrorMessage(message); }

// The share of the texture the image covers, at most 1: an image 100 wide in a texture 128 wide
// gets a uScale of 0.78125. A missing or zero-sized texture gives 1 for both.
void ComputeScales(ImageRecord& record) {
    gfx::SurfaceDesc desc;
    if (record.texture == nullptr || gfx::Failed(record.texture->GetLevelDesc(0, &desc)) || desc.width == 0 ||
        desc.height == 0) {
        record.uScale = record.vScale = 1.0f;
        return;
    }
    record.uScale = std::min(1.0f, static_cast<float>(record.width) / static_cast<float>(desc.width));
    record.vScale = std::min(1.0f, static_cast<float>(record.height) / static_cast<float>(desc.height));
}

void Constructor(void* /*displayLibrary*/) {
    state.device = display::GetDisplayDevice();
    state.d3d = display::GetDisplayInterface();
    state.paste = nullptr;
    state.refreshSprites = nullptr;
    state.clearTextureRef = nullptr;
}

// The bank is emptied here, so the search for free negative numbers can start again at -1.
void Destructor() {
    for (auto& node : state.bank) ReleaseTexture(*node.record);
    state.bank.Clear();
    state.byName.clear();
    state.freeBelowZero = -1;
    state.d3d = nullptr;
    state.device = nullptr;
}

void SetErrorHandler(void* cell) { state.errorCell = static_cast<std::int32_t*>(cell); }

void PassCoreData(void* record) {
    state.core = static_cast<CoreRecord*>(record);
    LookUpCallOut();
    ChooseTextureFormat();
}

// Mode 0 drops the images and the device; mode 1 fetches the device again and chooses the format
// anew. Images are not rebuilt here. Other modes do nothing.
void RefreshD3D(int mode) {
    if (mode == 0) {
        Destructor();
        return;
    }
    if (mode != 1) return;
    Constructor(nullptr);
    PassCoreData(state.core);
    // Constructor cleared the hooks; PassCoreData restores the object module's, and these two
    // lines the sprite module's.
    state.paste = linkedPaste;
    state.refreshSprites = linkedRefresh;
}

void LinkSpriteModule(PasteHook paste, RefreshHook refreshSprites) {
    linkedPaste = state.paste = paste;
    linkedRefresh = state.refreshSprites = refreshSprites;
}

void LinkObjectModule(ClearTextureRefCallOut clearTextureRef) {
    linkedClearTextureRef = state.clearTextureRef = clearTextureRef;
}

// Packs an opaque ARGB value, keeping the low 8 bits of each part: 255, 0, 255 gives 0xFFFF00FF,
// and 256 counts as 0.
void SetColorKey(std::int32_t red, std::int32_t green, std::int32_t blue) {
    state.colourKey = 0xFF000000u | (static_cast<std::uint32_t>(red) & 0xFFu) << 16 |
                      (static_cast<std::uint32_t>(green) & 0xFFu) << 8 | (static_cast<std::uint32_t>(blue) & 0xFFu);
}

// Searches downward from the remembered number: with -1 and -2 taken it returns -3 and remembers
// it. Nothing is reserved, so a second call before an image is added gives the same number. 0
// means none is free.
std::int32_t FreeNumberBelowZero() {
    for (std::int32_t n = state.freeBelowZero; n > INT32_MIN; --n) {
        if (state.bank.Find(n) == nullptr) {
            state.freeBelowZero = n;
            return n;
        }
    }
    return 0;
}

void NoteImageRemoved(std::int32_t image) {
    // Raises the starting point when a higher negative number is freed, so the search does not
    // pass over it: after -3 was remembered, removing -1 sets it back to -1.
    if (image < 0 && image > state.freeBelowZero) state.freeBelowZero = image;
}

// Queries for other modules.

std::string ImageFileName(std::int32_t image) {
    ImageRecord* record = state.bank.Find(image);
    return record ? record->fileName : std::string();
}

// No reference is added for the caller; the pointer is good only while the bank keeps this
// texture.
gfx::Texture* GetImageTexture(std::int32_t image) {
    ImageRecord* record = state.bank.Find(image);
    return record ? record->texture : nullptr;
}

float GetImageUScale(std::int32_t image) {
    ImageRecord* record = state.bank.Find(image);
    return record ? record->uScale : 1.0f;
}

float GetImageVScale(std::int32_t image) {
    ImageRecord* record = state.bank.Find(image);
    return record ? record->vScale : 1.0f;
}

std::int32_t ImageExists(std::int32_t image) { return state.bank.Find(image) ? 1 : 0; }

std::int32_t ImageWidth(std::int32_t image) {
    ImageRecord* record = state.bank.Find(image);
    return record ? record->width : -1;
}

std::int32_t ImageHeight(std::int32_t image) {
    ImageRecord* record = state.bank.Find(image);
    return record ? record->height : -1;
}

// Making and deleting.

gfx::Texture* MakeImage(std::int32_t image, std::int32_t width, std::int32_t height) {
    return MakeImageInFormat(image, width, height, 0, state.textureFormat);
}

gfx::Texture* MakeImageWithUsage(std::int32_t image, std::int32_t width, std::int32_t height, std::uint32_t usage) {
    return MakeImageInFormat(image, width, height, usage, state.textureFormat);
}

gfx::Texture* MakeRenderTargetImage(std::int32_t image, std::int32_t width, std::int32_t height, std::uint32_t format) {
    return MakeImageInFormat(image, width, height, gfx::kUsageRenderTarget, format);
}

namespace {
std::string NameKey(const std::string& fileName) {
    std::string key = fileName;
    for (char& c : key) {
        // Folds only ASCII letters, so the key does not depend on the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}
}  // namespace

// Several images may share a file name; their numbers are kept in the order they were indexed.
void IndexImageName(std::int32_t image, const std::string& fileName) {
    if (!fileName.empty()) state.byName[NameKey(fileName)].push_back(image);
}

// Works from the record's present file name, so it must be called before that name changes or the
// record goes.
void UnindexImageName(std::int32_t image) {
    ImageRecord* record = state.bank.Find(image);
    if (record == nullptr || record->fileName.empty()) return;
    auto it = state.byName.find(NameKey(record->fileName));
    if (it == state.byName.end()) return;
    std::erase(it->second, image);
    if (it->second.empty()) state.byName.erase(it);
}

std::int32_t FindImageByName(const std::string& fileName) {
    auto it = state.byName.find(NameKey(fileName));
    if (it == state.byName.end()) return 0;
    for (std::int32_t image : it->second) {
        const ImageRecord* record = state.bank.Find(image);
        // The record is checked again, since an index entry alone does not prove the image still
        // has a texture and this name. The earliest indexed match wins, and 0 means no match.
        if (record && record->texture && strcasecmp(record->fileName.c_str(), fileName.c_str()) == 0) return image;
    }
    return 0;
}

void DeleteImageRecord(std::int32_t image) {
    ImageRecord* record = state.bank.Find(image);
    if (record == nullptr) return;
    UnindexImageName(image);
    // The object module is told while the texture is still alive; after the release the pointer
    // could no longer be used.
    if (record->texture && state.clearTextureRef) state.clearTextureRef(record->texture);
    ReleaseTexture(*record);
    state.bank.Remove(image);
    NoteImageRemoved(image);
}

// Removes the image as DeleteImageRecord does, but without the call to the object module, so
// references held there are not cleared.
void DiscardImage(std::int32_t image) {
    ImageRecord* record = state.bank.Find(image);
    if (record == nullptr) return;
    UnindexImageName(image);
    ReleaseTexture(*record);
    state.bank.Remove(image);
    NoteImageRemoved(image);
}

// Stores the pointer without adding a reference, and releasing the image does not release this
// texture.
void SetImageRenderFace(std::int32_t image, gfx::Texture* texture, std::int32_t face) {
    if (ImageRecord* record = state.bank.Find(image)) {
        record->renderFaceTexture = texture;
        record->renderFaceIndex = face;
    }
}

void GetImageRenderFace(std::int32_t image, gfx::Texture** texture, std::int32_t* face) {
    ImageRecord* record = state.bank.Find(image);
    // For an unknown image the outputs are left untouched, so the caller should set them
    // beforehand.
    if (record == nullptr) return;
    if (texture) *texture = record->renderFaceTexture;
    if (face) *face = record->renderFaceIndex;
}

}  // namespace quillon::images
