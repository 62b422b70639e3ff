// Loading pictures into images (the three texture modes and the reduction divisor), images
// shared by file name, and saving an image to a picture file.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/media_file.h"
#include "image_module.h"
#include "platform/gfxutil/texture_files.h"
#include "quillon/image.h"

namespace quillon::images {
namespace {

namespace gfxutil = platform::gfxutil;

// Loads picture files into the image bank and saves images back to files. LoadImageInto is the
// common path: it discards the old image, has LoadTexture build a texture from the file's bytes,
// and then fills in a record, adds it to the bank and indexes its name. The name's ending, the
// texture mode and the divisor decide how the texture is built. LoadImageByName shares images
// already loaded under a name and gives new ones numbers below zero.
constexpr std::int32_t kPlaceholderDivisor = 16384;

// Compares the last four characters of a name, ignoring case.
bool EndsWith(const std::string& name, const char* ending) {
    // The length test must come first, because size() - 4 would wrap around for a shorter name.
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ending) == 0;
}

// Files with these endings keep their own format where possible and are loaded without the colour
// key, in both mode 0 and mode 1.
bool KeepsOwnFormat(const std::string& name) {
    return EndsWith(name, ".dds") || EndsWith(name, ".png") || EndsWith(name, ".tga");
}

// A null texture means that loading failed. The struct releases nothing itself, so whoever
// receives it takes over the texture. Width and height are the file's own, before any divisor.
struct Loaded {
    gfx::Texture* texture = nullptr;
    std::int32_t width = 0, height = 0;
    bool scalesFromTexture = false;  // exact-size textures: the picture covers part of the texture
};

gfx::Texture* Placeholder() {
    gfx::Texture* texture = nullptr;
    if (gfx::Failed(State().device->CreateTexture(1, 1, 1, 0, State().textureFormat, gfx::kPoolManaged, &texture))) {
        Report("Failed to load texture for image library");
        return nullptr;
    }
    return texture;
}

// A texture in the bank's format, every level filled with the whole picture under the key.
gfx::Texture* KeyedMipChain(const gfxutil::Picture& picture, std::uint32_t w, std::uint32_t h) {
    ImageState& s = State();
    gfx::Texture* texture = nullptr;
    if (gfx::Failed(s.device->CreateTexture(w, h, 0, 0, s.textureFormat, gfx::kPoolManaged, &texture))) return nullptr;
    for (std::uint32_t level = 0; level < texture->LevelCount(); ++level) {
        gfx::Surface* surface = nullptr;
        texture->GetSurfaceLevel(level, &surface);
        // Each level is scaled from the original picture and not from the level above, so the
        // colour key is compared with the file's own colours every time.
        gfx::Result r = gfxutil::LoadSurfaceFromPicture(surface, nullptr, picture, nullptr,
                                                        level == 0 ? gfxutil::kFilterPoint : gfxutil::kDefaultFilter,
                                                        s.colourKey);
        // Released before the result is checked, so the surface is freed on both paths.
        surface->Release();
        if (gfx::Failed(r)) {
            texture->Release();
            return nullptr;
        }
    }
    return texture;
}

// One level of the working size with the picture in its top-left corner.
gfx::Texture* ExactSize(const gfxutil::Picture& picture, std::uint32_t format, std::uint32_t key, std::uint32_t w,
                        std::uint32_t h) {
    gfx::Texture* texture = nullptr;
    if (gfx::Failed(State().device->CreateTexture(w, h, 1, 0, format, gfx::kPoolManaged, &texture))) return nullptr;
    gfx::SurfaceDesc desc;
    texture->GetLevelDesc(0, &desc);
    // The texture may come out larger than asked for. The picture then fills the w x h corner, and
    // the record's scales have to describe that share.
    gfx::Rect rect{0, 0, static_cast<std::int32_t>(std::min(w, desc.width)), static_cast<std::int32_t>(std::min(h, desc.height))};
    gfx::Surface* surface = nullptr;
    texture->GetSurfaceLevel(0, &surface);
    gfx::Result r = gfxutil::LoadSurfaceFromPicture(surface, &rect, picture, nullptr, gfxutil::kFilterPoint, key);
    surface->Release();
    if (gfx::Failed(r)) {
        texture->Release();
        return nullptr;
    }
    return texture;
}

// Reads the file (already passed through the media services as path) into a texture;
// name is the caller's name, whose ending chooses how.
Loaded LoadTexture(const std::string& path, const std::string& name, std::int32_t mode, std::int32_t divisor) {
    ImageState& s = State();
    Loaded out;
    std::vector<std::uint8_t> bytes;
    if (s.device == nullptr || !gfxutil::ReadWholeFile(path, &bytes)) return out;
    // Pictures other than DDS files are decoded once, for their facts and their texels.
    std::optional<gfxutil::Picture> picture;
    std::optional<gfxutil::PictureInfo> info;
    gfxutil::FileKind kind = gfxutil::DetectKind(bytes.data(), bytes.size(), name);
    if (kind == gfxutil::FileKind::kDds) {
        // The DDS path reads just the facts here; its texels are decoded further down if a mode
        // needs them.
        info = gfxutil::ReadPictureInfo(bytes.data(), bytes.size(), name);
    } else if ((picture = gfxutil::ReadPicture(bytes.data(), bytes.size(), name))) {
        info = gfxutil::PictureInfo{picture->width, picture->height, picture->fileFormat, kind};
    }
    if (!info || info->width <= 0 || info->height <= 0) return out;
    out.width = info->width;
    out.height = info->height;
    // This divisor is a marker and not a reduction: the image gets a 1 x 1 texture but still
    // reports the file's real size.
    if (divisor == kPlaceholderDivisor) {
        out.texture = Placeholder();
        return out;
    }
    std::uint32_t w = static_cast<std::uint32_t>(info->width), h = static_cast<std::uint32_t>(info->height);
    // A side never drops below 1: 300 x 2 with divisor 4 gives 75 x 1. A divisor of 0 or less
    // leaves the size alone.
    if (divisor >= 1) {
        w = std::max(1u, w / static_cast<std::uint32_t>(divisor));
        h = std::max(1u, h / static_cast<std::uint32_t>(divisor));
    }
    bool ownFormat = KeepsOwnFormat(name);
    if (mode == 2) {
        // Only the width is passed on, as the edge length of the cube's faces. A failure leaves
        // the texture null, which LoadImageInto treats as a failed load.
        gfxutil::CreateCubeTextureFromBytes(s.device, bytes, w, gfx::kPoolManaged, &out.texture);
        return out;
    }
    if (mode == 0 && ownFormat) {
        gfxutil::CreateTextureFromBytes(s.device, bytes, name, w, h, 0, 0, gfxutil::kFileFormat, gfx::kPoolManaged,
                                        gfxutil::kDefaultFilter, gfxutil::kDefaultFilter, 0, nullptr, &out.texture);
        return out;
    }
    if (mode != 0 && mode != 1) return out;
    // DDS data arrives here without a decoded picture, in mode 1 or in mode 0 under a name that
    // lacks one of the three endings.
    if (!picture) picture = gfxutil::ReadPicture(bytes.data(), bytes.size(), name);
    if (!picture) return out;
    if (mode == 0) {
        out.texture = KeyedMipChain(*picture, w, h);
        return out;
    }
    std::uint32_t format = s.textureFormat;
    if (ownFormat) {
        format = gfxutil::TextureFormatForFile(info->format);
        if (gfx::IsCompressedFormat(format)) format = gfx::kA8R8G8B8;  // the picture is written in texel by texel
    }
    out.texture = ExactSize(*picture, format, ownFormat ? 0 : s.colourKey, w, h);
    // Tells LoadImageInto to work out the scales, since the texture may be larger than the
    // picture. The other paths fill the whole texture and use 1.
    out.scalesFromTexture = true;
    return out;
}

}  // namespace

bool LoadImageInto(const char* fileName, std::int32_t image, std::int32_t textureMode, std::int32_t divisor) {
    ImageState& s = State();
    // The old image goes before the file is read, so a failed load leaves the number empty.
    DiscardImage(image);
    std::string name = fileName ? fileName : "";
    // The path serves to open the file, while the caller's name still chooses the format and
    // becomes the record's name.
    Loaded loaded = core::WithMediaFile(s.core, name, [&](const char* path) { return LoadTexture(path, name, textureMode, divisor); });
    if (loaded.texture == nullptr) return false;

    auto record = std::make_unique<ImageRecord>();
    record->fileName = name;
    record->texture = loaded.texture;
    // Keeps the file's size even after a reduction: a 512-wide file with divisor 2 has a 256-wide
    // texture but still reports 512.
    record->width = loaded.width;
    record->height = loaded.height;
    s.loadedWidth = loaded.width;
    s.loadedHeight = loaded.height;
    if (loaded.scalesFromTexture) {
        ComputeScales(*record);
    } else {
        record->uScale = record->vScale = 1.0f;
    }
    gfx::SurfaceDesc desc;
    loaded.texture->GetLevelDesc(0, &desc);
    // Taken from the texture that was really created, since its format can differ from the bank's.
    record->bitsPerPixel = gfx::FormatBitsPerPixel(desc.format);
    // The record is moved away here, so the lines after it use name and not record->fileName.
    s.bank.Add(image, std::move(record));
    IndexImageName(image, name);
    RunSpriteRefresh();
    return true;
}

std::int32_t LoadImageByName(const char* fileName, std::int32_t divisor, std::int32_t textureMode) {
    if (fileName == nullptr || *fileName == '\0') return 0;
    // A match is returned whatever divisor and mode are asked for now; they count only when the
    // name is loaded for the first time.
    if (std::int32_t found = FindImageByName(fileName)) return found;
    // 0 stands for no free number, so this function can also return it for failure.
    std::int32_t image = FreeNumberBelowZero();
    if (image == 0) return 0;
    return LoadImageInto(fileName, image, textureMode, divisor) ? image : 0;
}

}  // namespace quillon::images

using namespace quillon::images;

void LoadImage(const char* fileName, std::int32_t image) { LoadImage(fileName, image, 0, 0); }

void LoadImage(const char* fileName, std::int32_t image, std::int32_t textureMode) {
    LoadImage(fileName, image, textureMode, 0);
}

void LoadImage(const char* fileName, std::int32_t image, std::int32_t textureMode, std::int32_t divisor) {
    // Checked here because LoadImageInto discards the old image without testing the number itself.
    if (!InRange(image)) {
        RaiseRuntimeError(501);
        return;
    }
    if (!LoadImageInto(fileName, image, textureMode, divisor)) RaiseRuntimeError(506);
}

void SaveImage(const char* fileName, std::int32_t image) { SaveImage(fileName, image, 0); }

void SaveImage(const char* fileName, std::int32_t image, std::int32_t compression) {
    namespace gfxutil = quillon::platform::gfxutil;
    if (!InRange(image)) {
        RaiseRuntimeError(501);
        return;
    }
    ImageRecord* record = State().bank.Find(image);
    if (record == nullptr) {
        RaiseRuntimeError(502);
        return;
    }
    std::string name = fileName ? fileName : "";
    // The ending alone chooses the file type, and a name with an unknown ending or none is written
    // as BMP.
    auto endsWith = [&](const char* ending) { return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ending) == 0; };
    gfxutil::FileKind kind = gfxutil::FileKind::kBmp;  // ".dib" files are BMP files too
    if (endsWith(".dds")) kind = gfxutil::FileKind::kDds;
    else if (endsWith(".jpg")) kind = gfxutil::FileKind::kJpeg;
    else if (endsWith(".png")) kind = gfxutil::FileKind::kPng;
    std::uint32_t format = gfx::kA8R8G8B8;
    // Compression counts for DDS files alone. Negative values act like 0, 0 and 1 both give DXT1,
    // 5 gives DXT5, and anything above 5 leaves the file uncompressed.
    if (kind == gfxutil::FileKind::kDds && compression <= 5) {
        static constexpr std::uint32_t kDxt[] = {gfx::kDxt1, gfx::kDxt1, gfx::kDxt2, gfx::kDxt3, gfx::kDxt4, gfx::kDxt5};
        format = kDxt[std::max(0, compression)];
    }
    gfx::Surface* top = nullptr;
    // Starts as a failure, so an image without a texture or top surface ends in error 500.
    gfx::Result result = gfx::kInvalidCall;
    if (record->texture && !gfx::Failed(record->texture->GetSurfaceLevel(0, &top))) {
        gfx::SurfaceDesc desc = top->Desc();
        // Saves just the part that the picture covers. For 100 x 60 in a 128 x 64 texture the
        // scales 0.78125 and 0.9375 give back 100 and 60.
        gfx::Rect rect{0, 0, static_cast<std::int32_t>(record->uScale * static_cast<float>(desc.width)),
                       static_cast<std::int32_t>(record->vScale * static_cast<float>(desc.height))};
        result = gfxutil::SaveSurfaceToFile(name, kind, format, top, &rect);
        top->Release();
    }
    if (gfx::Failed(result)) RaiseRuntimeError(500);
}
