// Picture files into textures and surfaces, and surfaces into picture files: the loading,
// stretching, colour-keying and saving the image module asks for.
#pragma once

#include <string>

#include "platform/gfx/gfx.h"
#include "platform/gfxutil/pictures.h"

namespace quillon::platform::gfxutil {

// Filters: 1 none, 2 point, 3 linear, 4 triangle, 5 box; kDefaultFilter smooths (box when
// shrinking, linear when growing).
enum : std::uint32_t { kFilterNone = 1, kFilterPoint = 2, kFilterLinear = 3, kFilterTriangle = 4, kFilterBox = 5 };
constexpr std::uint32_t kDefaultFilter = 0xFFFFFFFFu;
constexpr std::uint32_t kDefaultSize = 0xFFFFFFFFu;  // the file's own size
constexpr std::uint32_t kFileFormat = 0;             // the file's own format

// Reads a file (any letter case, '\' separators) into bytes; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes);

std::optional<PictureInfo> ReadPictureInfoFromFile(const std::string& path);

// Puts a picture (its source rectangle, or all) into a rectangle of a surface (or all of it),
// stretched with the filter; texels equal to colourKey (ARGB, 0 for none) become 0x00000000.
gfx::Result LoadSurfaceFromPicture(gfx::Surface* destination, const gfx::Rect* destinationRect, const Picture& picture,
                                   const gfx::Rect* sourceRect, std::uint32_t filter, std::uint32_t colourKey);
gfx::Result LoadSurfaceFromFile(gfx::Surface* destination, const gfx::Rect* destinationRect, const std::string& path,
                                const gfx::Rect* sourceRect, std::uint32_t filter, std::uint32_t colourKey);
gfx::Result LoadSurfaceFromSurface(gfx::Surface* destination, const gfx::Rect* destinationRect, gfx::Surface* source,
                                   const gfx::Rect* sourceRect, std::uint32_t filter, std::uint32_t colourKey);

// A texture from a whole file: width and height kDefaultSize for the file's size, levels 0
// for a full chain, format kFileFormat for the file's own. Every level is filled.
gfx::Result CreateTextureFromFile(gfx::Device* device, const std::string& path, std::uint32_t width,
                                  std::uint32_t height, std::uint32_t levels, std::uint32_t usage, std::uint32_t format,
                                  std::uint32_t pool, std::uint32_t filter, std::uint32_t mipFilter,
                                  std::uint32_t colourKey, PictureInfo* info, gfx::Texture** texture);
// The same from a file's bytes already read; the name only tells kinds without a signature.
gfx::Result CreateTextureFromBytes(gfx::Device* device, const std::vector<std::uint8_t>& bytes, const std::string& name,
                                   std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                                   std::uint32_t format, std::uint32_t pool, std::uint32_t filter,
                                   std::uint32_t mipFilter, std::uint32_t colourKey, PictureInfo* info,
                                   gfx::Texture** texture);
// The texture format the device makes from a file kept in this format.
std::uint32_t TextureFormatForFile(std::uint32_t fileFormat);
gfx::Result CreateCubeTextureFromBytes(gfx::Device* device, const std::vector<std::uint8_t>& bytes, std::uint32_t edge,
                                       std::uint32_t pool, gfx::Texture** texture);
gfx::Result CreateCubeTextureFromFile(gfx::Device* device, const std::string& path, std::uint32_t edge,
                                      std::uint32_t pool, gfx::Texture** texture);

// Writes a rectangle of a surface (or all of it) as a picture file of the kind; DDS files take
// the format (21, or DXT1 to DXT5).
gfx::Result SaveSurfaceToFile(const std::string& path, FileKind kind, std::uint32_t format, gfx::Surface* surface,
                              const gfx::Rect* rect);

}  // namespace quillon::platform::gfxutil
