// Choosing a reader by the file's first bytes (or its name), and facts about a picture.
#include <algorithm>
#include <strings.h>

#include "pictures.h"
#include "platform/window/window.h"

namespace quillon::platform::gfxutil {

// Signatures are tried before the name, so a PNG named .tga is still read as a PNG. The name
// decides only where the bytes cannot.
FileKind DetectKind(const std::uint8_t* data, std::size_t size, const std::string& name) {
    if (data == nullptr) return FileKind::kUnknown;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return FileKind::kBmp;
    if (size >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') return FileKind::kPng;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return FileKind::kJpeg;
    if (size >= 4 && data[0] == 'D' && data[1] == 'D' && data[2] == 'S' && data[3] == ' ') return FileKind::kDds;
    // These four bytes open an icon (1) or a cursor (2), but an uncompressed true-colour TGA can
    // also begin 0, 0, 2, 0. A file named .tga therefore falls through to the test below.
    if (size >= 4 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2) && data[3] == 0) {
        auto dot = name.rfind('.');
        std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
        if (strcasecmp(extension.c_str(), "tga") != 0) return FileKind::kIcon;
    }
    // TGA has no signature: trust the name.
    auto dot = name.rfind('.');
    if (dot != std::string::npos && strcasecmp(name.c_str() + dot + 1, "tga") == 0) return FileKind::kTga;
    return FileKind::kUnknown;
}

std::optional<Picture> ReadIcon(const std::uint8_t* data, std::size_t size, int wanted) {
    auto image = ParseCursorFile(data, size, wanted);
    if (!image) return std::nullopt;
    Picture picture;
    picture.width = image->width;
    picture.height = image->height;
    // Set to A8R8G8B8 whatever depth the icon's own image has.
    picture.fileFormat = 21;
    picture.argb = std::move(image->pixels);
    return picture;
}

// The formats differ in who does the work: most readers return finished pixels, while a DDS file
// is first split into surfaces and its first one is decoded here.
std::optional<Picture> ReadPicture(const std::uint8_t* data, std::size_t size, const std::string& name) {
    switch (DetectKind(data, size, name)) {
        case FileKind::kBmp: return ReadBmp(data, size);
        case FileKind::kPng:
        case FileKind::kJpeg:
        case FileKind::kTga: return ReadWithStb(data, size);
        case FileKind::kIcon: return ReadIcon(data, size, 32);
        case FileKind::kDds: {
            auto dds = ReadDds(data, size);
            // The check for no surfaces must come before front(), which needs at least one.
            if (!dds || dds->surfaces.empty()) return std::nullopt;
            Picture picture;
            picture.width = dds->width;
            picture.height = dds->height;
            picture.fileFormat = dds->format;
            // Both decoders write through a bare pointer, so the full width times height must be
            // there first.
            picture.argb.resize(static_cast<std::size_t>(dds->width) * static_cast<std::size_t>(dds->height));
            const auto& top = dds->surfaces.front();
            // The layout's bit count is zero for block-compressed surfaces, which is what selects
            // DecompressDxt.
            bool decoded = dds->layout.bits
                               ? DecodeDdsPixels(dds->layout, top.bytes.data(), top.bytes.size(), dds->width, dds->height,
                                                 picture.argb.data())
                               : DecompressDxt(dds->format, top.bytes.data(), top.bytes.size(), dds->width, dds->height,
                                               picture.argb.data());
            if (decoded) return picture;
            // A failed decode drops the whole picture, so callers do not see half-filled pixels.
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

std::optional<PictureInfo> ReadPictureInfo(const std::uint8_t* data, std::size_t size, const std::string& name) {
    FileKind kind = DetectKind(data, size, name);
    // A DDS file answers from its parsed description without decoding pixels, so facts may be had
    // for a file whose pixels ReadPicture cannot decode. The other kinds are read in full just to
    // learn their size and format.
    if (kind == FileKind::kDds) {
        auto dds = ReadDds(data, size);
        if (!dds) return std::nullopt;
        return PictureInfo{dds->width, dds->height, dds->format, kind};
    }
    auto picture = ReadPicture(data, size, name);
    if (!picture) return std::nullopt;
    return PictureInfo{picture->width, picture->height, picture->fileFormat, kind};
}

}  // namespace quillon::platform::gfxutil
