// Picture files: reading BMP/DIB, PNG, JPEG, TGA, DDS and icon files into pixels, and facts
// about a picture without decoding it all. Every reader takes the file's bytes and refuses
// (returns nothing) rather than read outside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon::platform::gfxutil {

enum class FileKind { kUnknown, kBmp, kPng, kJpeg, kTga, kDds, kIcon };

// A decoded picture: ARGB pixels, rows top-down, and the format the file keeps them in
// (the device's format codes: 20 R8G8B8, 21 A8R8G8B8, 23 R5G6B5, 41 P8, DXT1 ...).
struct Picture {
    int width = 0;
    int height = 0;
    std::uint32_t fileFormat = 0;
    std::vector<std::uint32_t> argb;
};

// A DDS file's surfaces as stored: one entry per face (six for a cube map) and mip level,
// face-major, each in the file's own format and byte layout.
// How an uncompressed DDS pixel is laid out: its size and the bits of each channel
// (luminance in red, green and blue alike; no colour bits for alpha-only layouts).
struct DdsLayout {
    std::uint32_t bits = 0;
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    bool luminance = false;
};

struct DdsImage {
    int width = 0;
    int height = 0;
    // The device format the surfaces are kept in: the file's own where the device has it,
    // else A8R8G8B8 (X8R8G8B8 without alpha) into which the reader converted them.
    std::uint32_t format = 0;
    DdsLayout layout;  // of the surfaces as kept (all zero for block-compressed ones)
    int levels = 1;
    bool cube = false;
    struct Surface {
        int width, height;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Surface> surfaces;
};

struct PictureInfo {
    int width = 0;
    int height = 0;
    std::uint32_t format = 0;
    FileKind kind = FileKind::kUnknown;
};

FileKind DetectKind(const std::uint8_t* data, std::size_t size, const std::string& name = {});
std::optional<PictureInfo> ReadPictureInfo(const std::uint8_t* data, std::size_t size, const std::string& name = {});

std::optional<Picture> ReadBmp(const std::uint8_t* data, std::size_t size);
std::optional<Picture> ReadWithStb(const std::uint8_t* data, std::size_t size);  // PNG, JPEG, TGA
std::optional<DdsImage> ReadDds(const std::uint8_t* data, std::size_t size);
std::optional<Picture> ReadIcon(const std::uint8_t* data, std::size_t size, int wanted);
// Any supported kind into pixels (a DDS file gives its first surface, decompressed).
std::optional<Picture> ReadPicture(const std::uint8_t* data, std::size_t size, const std::string& name = {});

// Encodes a picture as a file of the kind: BMP (24 bits, or 32 with format 21), PNG, JPEG,
// or DDS (format 21, or DXT1 to DXT5).
bool EncodePicture(const Picture& picture, FileKind kind, std::uint32_t format, std::vector<std::uint8_t>* out);

// Uncompressed DDS pixels of the layout into ARGB pixels, each channel scaled to 8 bits.
bool DecodeDdsPixels(const DdsLayout& layout, const std::uint8_t* bytes, std::size_t size, int width, int height,
                     std::uint32_t* argb);

// Decompresses DXT1 to DXT5 blocks into ARGB pixels.
bool DecompressDxt(std::uint32_t format, const std::uint8_t* blocks, std::size_t size, int width, int height,
                   std::uint32_t* argb);

}  // namespace quillon::platform::gfxutil
