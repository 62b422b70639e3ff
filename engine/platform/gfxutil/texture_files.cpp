/*
 * Moves pictures between files, surfaces and textures, with 32-bit ARGB as the common form
 * whenever pixels need cropping, keying, scaling or converting. The file loaders read all the
 * bytes first and hand them to the variants that work in memory, so both share one path. DDS data
 * that already fits the texture skips the ARGB stage and is copied as stored. Textures are created
 * before they are filled, so a failed decode or level load has to release them again. Saving runs
 * the other way: lock, convert to ARGB, encode in memory, then write.
 */
#include "texture_files.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/gfx/device_state.h"
#include "platform/window/window.h"

namespace quillon::platform::gfxutil {
namespace {

using namespace gfx;

// Blends the four 8-bit channels separately, so no carry crosses between them. t must lie in 0 to
// 1, or a channel could leave its byte. The added 0.5 makes the cast round to nearest: 10 and 20
// at t = 0.25 give 12.5, plus 0.5, so 13.
std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float ca = static_cast<float>((a >> shift) & 255), cb = static_cast<float>((b >> shift) & 255);
        out |= static_cast<std::uint32_t>(ca + (cb - ca) * t + 0.5f) << shift;
    }
    return out;
}

// Resamples w x h ARGB pixels to dw x dh.
std::vector<std::uint32_t> Resample(const std::uint32_t* source, int w, int h, int dw, int dh, std::uint32_t filter) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh));
    // Equal sizes take the point path whatever the filter, which makes it an exact copy. Beyond
    // none and point the filter value is not looked at: shrinking on either axis averages,
    // anything else interpolates.
    bool point = filter == kFilterNone || filter == kFilterPoint || (dw == w && dh == h);
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            std::uint32_t& o = out[static_cast<std::size_t>(y) * dw + x];
            if (point) {
                // Integer division picks the source pixel: going from 4 wide to 2, x = 1 reads
                // column 1 * 4 / 2 = 2.
                o = source[static_cast<std::size_t>(y * h / dh) * w + x * w / dw];
            } else if (dw < w || dh < h) {
                // Box: the average of the source pixels this one covers.
                int x0 = x * w / dw, x1 = std::max(x0 + 1, (x + 1) * w / dw);
                // Going from 5 wide to 2, the spans are columns 0-1 and 2-4, with no gap or
                // overlap. The max matters when one axis shrinks while the other grows: from 2 to
                // 4, x = 0 would span 0 to 0, leaving no pixels and a division by zero below.
                int y0 = y * h / dh, y1 = std::max(y0 + 1, (y + 1) * h / dh);
                std::uint64_t sum[4] = {};
                for (int sy = y0; sy < y1; ++sy) {
                    for (int sx = x0; sx < x1; ++sx) {
                        std::uint32_t p = source[static_cast<std::size_t>(sy) * w + sx];
                        for (int k = 0; k < 4; ++k) sum[k] += (p >> (8 * k)) & 255;
                    }
                }
                std::uint64_t n = static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0);
                o = 0;
                // Adding n / 2 rounds the average to nearest: channel values 2 and 3 sum to 5, and
                // (5 + 1) / 2 gives 3.
                for (int k = 0; k < 4; ++k) o |= static_cast<std::uint32_t>((sum[k] + n / 2) / n) << (8 * k);
            } else {
                // Pixel centres are mapped onto each other, hence the half added and taken away.
                // From 2 wide to 4, x = 0 to 3 land at -0.25, 0.25, 0.75 and 1.25, and the clamp
                // brings the outer two to 0 and 1 so that edges repeat instead of reading outside.
                float fx = std::clamp((static_cast<float>(x) + 0.5f) * static_cast<float>(w) / static_cast<float>(dw) - 0.5f, 0.0f, static_cast<float>(w - 1));
                float fy = std::clamp((static_cast<float>(y) + 0.5f) * static_cast<float>(h) / static_cast<float>(dh) - 0.5f, 0.0f, static_cast<float>(h - 1));
                int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
                // On the last column or row the neighbour is the pixel itself, which keeps the
                // read inside the source.
                int nx = std::min(ix + 1, w - 1), ny = std::min(iy + 1, h - 1);
                std::uint32_t top = Lerp(source[static_cast<std::size_t>(iy) * w + ix], source[static_cast<std::size_t>(iy) * w + nx], fx - static_cast<float>(ix));
                std::uint32_t bottom = Lerp(source[static_cast<std::size_t>(ny) * w + ix], source[static_cast<std::size_t>(ny) * w + nx], fx - static_cast<float>(ix));
                o = Lerp(top, bottom, fy - static_cast<float>(iy));
            }
        }
    }
    return out;
}

Rect Whole(int w, int h) { return {0, 0, w, h}; }

// Right and bottom are exclusive, so right == w is allowed. Empty and reversed rectangles are
// refused, which gives callers widths and heights of at least 1; Resample divides by them.
bool Inside(const Rect& r, int w, int h) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= w && r.bottom <= h;
}

}  // namespace

// Regular files only: a folder would throw on the first read, and a pipe could block for ever.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
    std::string resolved = ResolvePath(path);
    if (!FileReadable(resolved)) return false;
    std::ifstream in(resolved, std::ios::binary);
    if (!in) return false;
    // Replaces whatever the vector held. On the failures above it is left untouched.
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// An unreadable file and a picture that is not recognised look the same to the caller: both give
// an empty result.
std::optional<PictureInfo> ReadPictureInfoFromFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) return std::nullopt;
    return ReadPictureInfo(bytes.data(), bytes.size(), path);
}

// Works in a fixed order: check the rectangles, cut out the source part, apply the colour key,
// scale, then convert into the locked destination. The other surface loaders and the uncompressed
// texture levels all end up here.
Result LoadSurfaceFromPicture(Surface* destination, const Rect* destinationRect, const Picture& picture,
                              const Rect* sourceRect, std::uint32_t filter, std::uint32_t colourKey) {
    if (destination == nullptr || picture.width <= 0 || picture.height <= 0) return kInvalidCall;
    SurfaceDesc desc = destination->Desc();
    Rect dst = destinationRect ? *destinationRect : Whole(static_cast<int>(desc.width), static_cast<int>(desc.height));
    Rect src = sourceRect ? *sourceRect : Whole(picture.width, picture.height);
    // Must come before the copying below, which indexes picture.argb without further checks.
    if (!Inside(dst, static_cast<int>(desc.width), static_cast<int>(desc.height)) || !Inside(src, picture.width, picture.height)) {
        return kInvalidCall;
    }
    int sw = src.right - src.left, sh = src.bottom - src.top, dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    std::vector<std::uint32_t> part(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh));
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            std::uint32_t p = picture.argb[static_cast<std::size_t>(src.top + y) * picture.width + src.left + x];
            // The key is compared with all 32 bits, alpha included: 0xFFFF00FF clears opaque
            // magenta but leaves 0x80FF00FF alone. It has to happen before scaling, since blended
            // edge pixels would no longer equal the key and its colour would show as a fringe.
            part[static_cast<std::size_t>(y) * sw + x] = colourKey != 0 && p == colourKey ? 0u : p;
        }
    }
    std::vector<std::uint32_t> pixels = Resample(part.data(), sw, sh, dw, dh, filter);
    // The row-by-row conversion below writes single pixels and cannot build compressed blocks;
    // CreateTextureFromBytes has its own path for those.
    if (IsCompressedFormat(desc.format)) return kInvalidCall;
    LockedRect locked;
    // Only the destination rectangle is locked, so locked.bits stands for its top left corner and
    // rows are counted from 0, not from dst.top.
    Result r = destination->Lock(&locked, &dst, 0);
    if (Failed(r)) return r;
    for (int y = 0; y < dh; ++y) {
        // An ARGB value in a little-endian 32-bit word lies in memory as B, G, R, A, which is the
        // byte order wanted here. Destination rows step by the lock's pitch, which may exceed the
        // width of the pixels.
        FromBgra8(desc.format, reinterpret_cast<const std::uint8_t*>(&pixels[static_cast<std::size_t>(y) * dw]),
                  static_cast<std::uint8_t*>(locked.bits) + static_cast<std::size_t>(y) * locked.pitch, static_cast<std::size_t>(dw));
    }
    return destination->Unlock();
}

// kNotFound means the file could not be read, kInvalidCall that its bytes could not be decoded or
// the rectangles do not fit.
Result LoadSurfaceFromFile(Surface* destination, const Rect* destinationRect, const std::string& path,
                           const Rect* sourceRect, std::uint32_t filter, std::uint32_t colourKey) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) return kNotFound;
    auto picture = ReadPicture(bytes.data(), bytes.size(), path);
    if (!picture) return kInvalidCall;
    return LoadSurfaceFromPicture(destination, destinationRect, *picture, sourceRect, filter, colourKey);
}

// Copies the whole source into a Picture, even for a small source rectangle, and leaves cropping
// to LoadSurfaceFromPicture. The source is unlocked before the destination is locked, so the two
// locks do not overlap even when both are the same surface.
Result LoadSurfaceFromSurface(Surface* destination, const Rect* destinationRect, Surface* source, const Rect* sourceRect,
                              std::uint32_t filter, std::uint32_t colourKey) {
    if (source == nullptr) return kInvalidCall;
    SurfaceDesc desc = source->Desc();
    if (IsCompressedFormat(desc.format)) return kInvalidCall;
    LockedRect locked;
    Result r = source->Lock(&locked, nullptr, kLockReadOnly);
    if (Failed(r)) return r;
    Picture picture;
    picture.width = static_cast<int>(desc.width);
    picture.height = static_cast<int>(desc.height);
    picture.argb.resize(static_cast<std::size_t>(desc.width) * desc.height);
    for (std::uint32_t y = 0; y < desc.height; ++y) {
        ToBgra8(desc.format, static_cast<const std::uint8_t*>(locked.bits) + static_cast<std::size_t>(y) * locked.pitch,
                reinterpret_cast<std::uint8_t*>(&picture.argb[static_cast<std::size_t>(y) * desc.width]), desc.width);
    }
    source->Unlock();
    return LoadSurfaceFromPicture(destination, destinationRect, picture, sourceRect, filter, colourKey);
}

// Also applied to a format the caller asks for, not just the file's. 41 and 20 are replaced even
// if the conversion check would accept them; compressed formats pass through unchanged.
std::uint32_t TextureFormatForFile(std::uint32_t fileFormat) {
    // Formats the device cannot make from a file's own take the nearest it can.
    if (fileFormat == 41 || fileFormat == 20 || (!IsConvertibleFormat(fileFormat) && !IsCompressedFormat(fileFormat))) {
        return kA8R8G8B8;
    }
    return fileFormat;
}

Result CreateTextureFromFile(Device* device, const std::string& path, std::uint32_t width, std::uint32_t height,
                             std::uint32_t levels, std::uint32_t usage, std::uint32_t format, std::uint32_t pool,
                             std::uint32_t filter, std::uint32_t mipFilter, std::uint32_t colourKey, PictureInfo* info,
                             Texture** texture) {
    // Cleared here as well as in CreateTextureFromBytes, so that a file that cannot be read also
    // leaves the caller with null.
    if (texture) *texture = nullptr;
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) return kNotFound;
    return CreateTextureFromBytes(device, bytes, path, width, height, levels, usage, format, pool, filter, mipFilter,
                                  colourKey, info, texture);
}

// Fills the texture in one of three ways: stored DDS surfaces copied directly, compressed levels
// encoded from the decoded picture, or uncompressed levels loaded through LoadSurfaceFromPicture.
Result CreateTextureFromBytes(Device* device, const std::vector<std::uint8_t>& bytes, const std::string& name,
                              std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                              std::uint32_t format, std::uint32_t pool, std::uint32_t filter, std::uint32_t mipFilter,
                              std::uint32_t colourKey, PictureInfo* info, Texture** texture) {
    if (device == nullptr || texture == nullptr) return kInvalidCall;
    *texture = nullptr;
    auto pictureInfo = ReadPictureInfo(bytes.data(), bytes.size(), name);
    if (!pictureInfo) return kInvalidCall;
    // Filled in before the texture exists, so the caller may have valid picture details even when
    // a later step fails.
    if (info) *info = *pictureInfo;
    std::uint32_t w = width == kDefaultSize || width == 0 ? static_cast<std::uint32_t>(pictureInfo->width) : width;
    std::uint32_t h = height == kDefaultSize || height == 0 ? static_cast<std::uint32_t>(pictureInfo->height) : height;
    std::uint32_t chosen = TextureFormatForFile(format == kFileFormat ? pictureInfo->format : format);
    auto dds = pictureInfo->kind == FileKind::kDds ? ReadDds(bytes.data(), bytes.size()) : std::nullopt;
    // A direct copy needs the same format and size and a plain, non-cube file. If
    // TextureFormatForFile replaced the file's format, the comparison fails and the picture is
    // decoded instead.
    bool storedAsIs = dds && dds->format == chosen && static_cast<std::uint32_t>(dds->width) == w &&
                      static_cast<std::uint32_t>(dds->height) == h && !dds->cube;
    // With levels 0, a directly copied file sets the level count itself, so no level is created
    // that the file has no surface for. In the other cases 0 is passed on and asks for a full
    // chain.
    Result r = device->CreateTexture(w, h, storedAsIs && levels == 0 ? static_cast<std::uint32_t>(dds->levels) : levels,
                                     usage, chosen, pool, texture);
    if (Failed(r)) return r;
    if (storedAsIs) {
        // The file's own surfaces, level by level, byte for byte.
        for (std::uint32_t level = 0; level < (*texture)->LevelCount() && level < dds->surfaces.size(); ++level) {
            LockedRect locked;
            if (Failed((*texture)->LockRect(level, &locked, nullptr, 0))) break;
            const auto& surface = dds->surfaces[level];
            // The file's rows are packed tightly while the locked texture has its own pitch, so
            // rows are copied one at a time. For compressed formats a row is a row of blocks.
            std::uint32_t pitch = SurfacePitch(chosen, static_cast<std::uint32_t>(surface.width));
            std::uint32_t rows = SurfaceRows(chosen, static_cast<std::uint32_t>(surface.height));
            // Stops before a row the data cannot fill: with a pitch of 256 and 1000 bytes, rows 0
            // to 2 are copied and row 3, which would end at 1024, is not.
            for (std::uint32_t row = 0; row < rows && (row + 1) * pitch <= surface.bytes.size(); ++row) {
                std::memcpy(static_cast<std::uint8_t*>(locked.bits) + static_cast<std::size_t>(row) * locked.pitch,
                            surface.bytes.data() + static_cast<std::size_t>(row) * pitch, pitch);
            }
            (*texture)->UnlockRect(level);
        }
        return kOk;
    }
    auto picture = ReadPicture(bytes.data(), bytes.size(), name);
    if (!picture || IsCompressedFormat(chosen)) {
        if (picture && IsCompressedFormat(chosen)) {
            // A compressed texture is filled through its uncompressed picture, block by block.
            for (std::uint32_t level = 0; level < (*texture)->LevelCount(); ++level) {
                SurfaceDesc desc;
                (*texture)->GetLevelDesc(level, &desc);
                // Each level is scaled from the full picture rather than from the level above, so
                // rounding does not build up down the chain.
                Picture scaled{static_cast<int>(desc.width), static_cast<int>(desc.height), chosen,
                               Resample(picture->argb.data(), picture->width, picture->height, static_cast<int>(desc.width),
                                        static_cast<int>(desc.height), level == 0 ? filter : mipFilter)};
                std::vector<std::uint8_t> file;
                // The DDS encoder serves as the block compressor: the level is written as a DDS
                // file in memory and read back, which leaves its blocks in surfaces[0].
                if (!EncodePicture(scaled, FileKind::kDds, chosen, &file)) break;
                auto encoded = ReadDds(file.data(), file.size());
                LockedRect locked;
                if (!encoded || Failed((*texture)->LockRect(level, &locked, nullptr, 0))) break;
                std::memcpy(locked.bits, encoded->surfaces[0].bytes.data(), encoded->surfaces[0].bytes.size());
                (*texture)->UnlockRect(level);
            }
            return kOk;
        }
        (*texture)->Release();
        *texture = nullptr;
        // Reached when the picture cannot be decoded; the texture made earlier is released first
        // so the caller is not left owning an empty one.
        return kInvalidCall;
    }
    for (std::uint32_t level = 0; level < (*texture)->LevelCount(); ++level) {
        Surface* surface = nullptr;
        (*texture)->GetSurfaceLevel(level, &surface);
        // Null rectangles stretch the whole picture over the whole level, whatever its size.
        r = LoadSurfaceFromPicture(surface, nullptr, *picture, nullptr, level == 0 ? filter : mipFilter, colourKey);
        // Drops the reference from GetSurfaceLevel before the result is tested, so success and
        // failure both give it back.
        surface->Release();
        if (Failed(r)) {
            (*texture)->Release();
            *texture = nullptr;
            return r;
        }
    }
    return kOk;
}

Result CreateCubeTextureFromFile(Device* device, const std::string& path, std::uint32_t edge, std::uint32_t pool,
                                 Texture** texture) {
    if (texture) *texture = nullptr;
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) return kNotFound;
    return CreateCubeTextureFromBytes(device, bytes, edge, pool, texture);
}

// Takes cube DDS files only and copies their surfaces unscaled, in the file's own format and with
// its own level count.
Result CreateCubeTextureFromBytes(Device* device, const std::vector<std::uint8_t>& bytes, std::uint32_t edge,
                                  std::uint32_t pool, Texture** texture) {
    if (device == nullptr || texture == nullptr) return kInvalidCall;
    *texture = nullptr;
    auto dds = ReadDds(bytes.data(), bytes.size());
    if (!dds || !dds->cube) return kInvalidCall;
    std::uint32_t size = edge == 0 || edge == kDefaultSize ? static_cast<std::uint32_t>(dds->width) : edge;
    // Nothing here resamples, so an edge other than the file's width is refused rather than
    // stretched.
    if (size != static_cast<std::uint32_t>(dds->width)) return kInvalidCall;
    Result r = device->CreateCubeTexture(size, static_cast<std::uint32_t>(dds->levels), 0, dds->format, pool, texture);
    if (Failed(r)) return r;
    for (int face = 0; face < 6; ++face) {
        for (int level = 0; level < dds->levels; ++level) {
            Surface* surface = nullptr;
            if (Failed(CubeTexture::GetCubeMapSurface(*texture, static_cast<std::uint32_t>(face), static_cast<std::uint32_t>(level), &surface))) continue;
            LockedRect locked;
            // Surfaces are stored face by face, each with its full chain: with 3 levels, face 2
            // level 1 is at 2 * 3 + 1 = 7.
            const auto& source = dds->surfaces[static_cast<std::size_t>(face * dds->levels + level)];
            if (!Failed(surface->Lock(&locked, nullptr, 0))) {
                std::uint32_t pitch = SurfacePitch(dds->format, static_cast<std::uint32_t>(source.width));
                std::uint32_t rows = SurfaceRows(dds->format, static_cast<std::uint32_t>(source.height));
                for (std::uint32_t row = 0; row < rows && (row + 1) * pitch <= source.bytes.size(); ++row) {
                    std::memcpy(static_cast<std::uint8_t*>(locked.bits) + static_cast<std::size_t>(row) * locked.pitch,
                                source.bytes.data() + static_cast<std::size_t>(row) * pitch, pitch);
                }
                surface->Unlock();
            }
            // Released whether or not the lock worked, while Unlock belongs only to a lock that
            // succeeded.
            surface->Release();
        }
    }
    return kOk;
}

// Brings the rectangle into ARGB by one of two routes, depending on whether the surface is
// compressed, and encodes it from there.
Result SaveSurfaceToFile(const std::string& path, FileKind kind, std::uint32_t format, Surface* surface, const Rect* rect) {
    if (surface == nullptr) return kInvalidCall;
    SurfaceDesc desc = surface->Desc();
    Rect r = rect ? *rect : Whole(static_cast<int>(desc.width), static_cast<int>(desc.height));
    if (!Inside(r, static_cast<int>(desc.width), static_cast<int>(desc.height))) return kInvalidCall;
    Picture picture;
    picture.width = r.right - r.left;
    picture.height = r.bottom - r.top;
    picture.argb.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    LockedRect locked;
    if (IsCompressedFormat(desc.format)) {
        // Block-compressed pixels are decoded whole, then the rectangle is cut out.
        Result result = surface->Lock(&locked, nullptr, kLockReadOnly);
        if (Failed(result)) return result;
        std::uint32_t rows = SurfaceRows(desc.format, desc.height), pitch = SurfacePitch(desc.format, desc.width);
        // The decoder is given no pitch, so the block rows are first packed together without the
        // lock's padding.
        std::vector<std::uint8_t> blocks(static_cast<std::size_t>(rows) * pitch);
        for (std::uint32_t row = 0; row < rows; ++row) {
            std::memcpy(blocks.data() + static_cast<std::size_t>(row) * pitch,
                        static_cast<const std::uint8_t*>(locked.bits) + static_cast<std::size_t>(row) * locked.pitch, pitch);
        }
        // Unlocked as soon as the blocks are copied, so the early return on a failed decode leaves
        // no lock behind.
        surface->Unlock();
        std::vector<std::uint32_t> whole(static_cast<std::size_t>(desc.width) * desc.height);
        if (!DecompressDxt(desc.format, blocks.data(), blocks.size(), static_cast<int>(desc.width),
                           static_cast<int>(desc.height), whole.data())) {
            return kInvalidCall;
        }
        // The decoded image is desc.width wide, not the rectangle's width: with width 8, top 2 and
        // left 3, row 1 of the result starts at 3 * 8 + 3 = 27.
        for (int y = 0; y < picture.height; ++y) {
            std::memcpy(&picture.argb[static_cast<std::size_t>(y) * picture.width],
                        &whole[static_cast<std::size_t>(r.top + y) * desc.width + static_cast<std::size_t>(r.left)],
                        static_cast<std::size_t>(picture.width) * 4);
        }
    } else {
        // Locks just the rectangle, so row 0 of the locked memory is already its top row and no
        // offset is added.
        Result result = surface->Lock(&locked, &r, kLockReadOnly);
        if (Failed(result)) return result;
        for (int y = 0; y < picture.height; ++y) {
            ToBgra8(desc.format, static_cast<const std::uint8_t*>(locked.bits) + static_cast<std::size_t>(y) * locked.pitch,
                    reinterpret_cast<std::uint8_t*>(&picture.argb[static_cast<std::size_t>(y) * picture.width]),
                    static_cast<std::size_t>(picture.width));
        }
        surface->Unlock();
    }
    std::vector<std::uint8_t> bytes;
    bool hasAlpha = desc.format == kA8R8G8B8 || IsCompressedFormat(desc.format);  // DXT1 too may hold transparent texels
    // The caller's format counts for DDS only; other kinds get 21 or 22 depending on whether the
    // surface can hold alpha.
    std::uint32_t fileFormat = kind == FileKind::kDds ? format : (hasAlpha ? 21u : 22u);
    // Encoding comes before the file is opened: opening truncates, so a picture that cannot be
    // encoded leaves an existing file as it was.
    if (!EncodePicture(picture, kind, fileFormat, &bytes)) return kInvalidCall;
    std::ofstream out(ResolvePath(path), std::ios::binary | std::ios::trunc);
    if (!out) return kNotFound;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that cannot be opened gives kNotFound, a write the stream reports as failed gives
    // kInvalidCall.
    return out ? kOk : kInvalidCall;
}

}  // namespace quillon::platform::gfxutil
