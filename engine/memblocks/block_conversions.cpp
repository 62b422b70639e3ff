// Bitmaps, images, sounds and meshes to blocks and back. A block made from a resource starts
// with a small header of 32-bit fields (the resource's dimensions or format) followed by its
// data as the owning module hands it out. A block turned back into a resource may have been
// edited by the game, read from a file or sent by a peer, so its header is checked against
// the block's size before any partner sees it: a lying header is 5105 and leaves the resource
// as it was.
#include <cstring>

#include "block_table.h"
#include "quillon/core.h"
#include "quillon/memblock.h"

namespace quillon::memblocks {
namespace {

constexpr std::int32_t kHighestBitmap = 21999999;
constexpr std::int32_t kHighestImage = 22000000;
constexpr std::int32_t kHighestSound = 21999999;
constexpr std::int32_t kHighestMesh = 21999999;

constexpr std::uint32_t kPictureHeader = 12;  // width, height, bits per pixel
constexpr std::uint32_t kSoundHeader = 28;    // the wave format's seven fields, each widened to 32 bits
constexpr std::uint32_t kMeshHeader = 12;     // vertex format, vertex size, vertex count
constexpr std::uint32_t kWaveFormatBytes = 18;

// Where each wave format field lies in the 18-byte block, and its width there.
struct WaveField {
    int offset, bytes;
};
constexpr WaveField kWaveFields[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 2}, {14, 2}, {16, 2}};

bool Raise(std::int32_t code) {
    RaiseRuntimeError(code);
    return false;
}

// Replaces the block with room for the header's fields and size bytes after them, and writes
// the header; where the data go, or null after 5104 (past the largest block).
std::uint8_t* Room(std::int32_t block, const std::uint32_t* header, std::uint32_t fields, std::uint64_t size) {
    std::uint64_t headerBytes = std::uint64_t{fields} * 4;
    std::uint8_t* p = Replace(block, headerBytes + size, Fill::kCallerWrites);
    if (p == nullptr) return nullptr;
    for (std::uint32_t i = 0; i < fields; ++i) WriteLittleEndian(p + 4 * i, header[i], 4);
    return p + headerBytes;
}

// Replaces the block with the header's fields followed by the data.
void Store(std::int32_t block, const std::uint32_t* header, std::uint32_t fields, const std::uint8_t* data,
           std::uint64_t size) {
    std::uint8_t* p = Room(block, header, fields, size);
    if (p != nullptr && size > 0) std::memcpy(p, data, size);
}

std::int32_t Field(const std::uint8_t* block, std::uint32_t index) {
    return static_cast<std::int32_t>(ReadLittleEndian(block + 4 * index, 4));
}

// The picture a block's header describes, when the block holds all of its pixels.
struct Picture {
    std::int32_t width = 0, height = 0, bitsPerPixel = 0;
};

bool ReadPicture(const std::uint8_t* p, std::uint32_t size, bool (*depthTaken)(std::int32_t, std::int32_t),
                 std::int32_t resource, Picture* out) {
    if (size < kPictureHeader) return Raise(5105);
    out->width = Field(p, 0);
    out->height = Field(p, 1);
    out->bitsPerPixel = Field(p, 2);
    if (out->width < 1 || out->height < 1 || !depthTaken(resource, out->bitsPerPixel)) return Raise(5105);
    std::uint64_t bytes = std::uint64_t(out->width) * std::uint64_t(out->bitsPerPixel / 8) * std::uint64_t(out->height);
    return bytes <= size - kPictureHeader || Raise(5105);
}

bool BitmapDepthTaken(std::int32_t bitmap, std::int32_t bitsPerPixel) {
    return Linked().bitmapDepth != nullptr && bitsPerPixel == Linked().bitmapDepth(bitmap);
}

bool ImageDepthTaken(std::int32_t /*image*/, std::int32_t bitsPerPixel) { return bitsPerPixel == 16 || bitsPerPixel == 32; }

}  // namespace

void BitmapFromBlock(std::int32_t bitmap, std::int32_t block) {
    if (bitmap < 0 || bitmap > kHighestBitmap) return RaiseRuntimeError(1001);
    std::uint8_t* p = Used(block);
    const Partners& partners = Linked();
    if (p == nullptr || partners.setBitmapData == nullptr) return;
    Picture picture;
    if (!ReadPicture(p, BlockSize(block), BitmapDepthTaken, bitmap, &picture)) return;
    partners.setBitmapData(bitmap, picture.width, picture.height, picture.bitsPerPixel, p + kPictureHeader);
}

void ImageFromBlock(std::int32_t image, std::int32_t block) {
    if (image < 1 || image > kHighestImage) return RaiseRuntimeError(501);
    std::uint8_t* p = Used(block);
    const Partners& partners = Linked();
    if (p == nullptr || partners.setImageData == nullptr) return;
    Picture picture;
    if (!ReadPicture(p, BlockSize(block), ImageDepthTaken, image, &picture)) return;
    partners.setImageData(image, picture.width, picture.height, picture.bitsPerPixel, p + kPictureHeader);
}

void SoundFromBlock(std::int32_t sound, std::int32_t block) {
    if (sound < 1 || sound > kHighestSound) return RaiseRuntimeError(3001);
    std::uint8_t* p = Used(block);
    const Partners& partners = Linked();
    if (p == nullptr || partners.setSoundData == nullptr) return;
    std::uint32_t size = BlockSize(block);
    if (size < kSoundHeader) return RaiseRuntimeError(5105);
    // Each field goes back to its width in the wave format; a 16-bit field holding more is a
    // lie, not something to narrow silently.
    std::uint8_t format[kWaveFormatBytes] = {};
    std::uint32_t index = 0;
    for (const WaveField& field : kWaveFields) {
        std::uint32_t value = ReadLittleEndian(p + 4 * index++, 4);
        if (field.bytes == 2 && value > 0xFFFF) return RaiseRuntimeError(5105);
        WriteLittleEndian(format + field.offset, value, field.bytes);
    }
    partners.setSoundData(sound, p + kSoundHeader, size - kSoundHeader, format);
}

void MeshFromBlock(std::int32_t mesh, std::int32_t block) {
    if (mesh < 1 || mesh > kHighestMesh) return RaiseRuntimeError(7001);
    std::uint8_t* p = Used(block);
    const Partners& partners = Linked();
    if (p == nullptr || partners.importMesh == nullptr || partners.vertexSize == nullptr) return;
    std::uint32_t size = BlockSize(block);
    if (size < kMeshHeader) return RaiseRuntimeError(5105);
    auto fvf = static_cast<std::uint32_t>(Field(p, 0));
    std::int32_t vertexSize = Field(p, 1), count = Field(p, 2);
    std::uint32_t formatSize = partners.vertexSize(fvf);
    if (formatSize == 0 || vertexSize < 0 || static_cast<std::uint32_t>(vertexSize) != formatSize || count < 0 ||
        std::uint64_t(count) * formatSize > size - kMeshHeader) {
        return RaiseRuntimeError(5105);
    }
    partners.importMesh(mesh, fvf, formatSize, p + kMeshHeader, size - kMeshHeader, static_cast<std::uint32_t>(count));
}

}  // namespace quillon::memblocks

using namespace quillon::memblocks;

void BitmapToBlock(std::int32_t block, std::int32_t bitmap) {
    if (!CheckNumber(block)) return;
    if (bitmap < 0 || bitmap > kHighestBitmap) return RaiseRuntimeError(1001);
    auto get = Linked().getBitmapData;
    if (get == nullptr) return;
    std::int32_t width = 0, height = 0, bitsPerPixel = 0;
    std::uint8_t* pixels = nullptr;
    std::uint32_t size = 0;
    get(bitmap, &width, &height, &bitsPerPixel, &pixels, &size, 1);
    // The screen (bitmap 0) always exists; it may still fail to read back.
    if (pixels == nullptr) {
        if (bitmap != 0) RaiseRuntimeError(1002);
        return;
    }
    const std::uint32_t header[] = {std::uint32_t(width), std::uint32_t(height), std::uint32_t(bitsPerPixel)};
    Store(block, header, 3, pixels, size);
    get(bitmap, nullptr, nullptr, nullptr, &pixels, nullptr, 0);
}

void BlockToBitmap(std::int32_t bitmap, std::int32_t block) { BitmapFromBlock(bitmap, block); }

void ImageToBlock(std::int32_t block, std::int32_t image) {
    if (!CheckNumber(block)) return;
    if (image < 1 || image > kHighestImage) return RaiseRuntimeError(501);
    auto read = Linked().readImageData;
    if (read == nullptr) return;
    // The texels go straight into the block, behind the header. The partner fills in the
    // picture's size before it asks where the texels go.
    struct Target {
        std::int32_t block;
        std::int32_t width = 0, height = 0, bitsPerPixel = 0;
        bool placed = false;
    } target{block};
    auto place = [](void* context, std::uint32_t size) {
        auto* t = static_cast<Target*>(context);
        t->placed = true;
        const std::uint32_t header[] = {std::uint32_t(t->width), std::uint32_t(t->height), std::uint32_t(t->bitsPerPixel)};
        return Room(t->block, header, 3, size);
    };
    std::uint32_t size = 0;
    if (!read(image, &target.width, &target.height, &target.bitsPerPixel, &size, place, &target) && !target.placed) {
        RaiseRuntimeError(size == 1 ? 507 : 502);  // size 1: could not be read
    }
}

void BlockToImage(std::int32_t image, std::int32_t block) { ImageFromBlock(image, block); }

void SoundToBlock(std::int32_t block, std::int32_t sound) {
    if (!CheckNumber(block)) return;
    if (sound < 1 || sound > kHighestSound) return RaiseRuntimeError(3001);
    auto get = Linked().getSoundData;
    if (get == nullptr) return;
    std::uint8_t* samples = nullptr;
    std::uint32_t size = 0;
    std::uint8_t format[kWaveFormatBytes] = {};
    get(sound, nullptr, nullptr, nullptr, &samples, &size, 1, format);
    if (samples == nullptr) return RaiseRuntimeError(3004);
    std::uint32_t header[std::size(kWaveFields)];
    for (std::size_t i = 0; i < std::size(kWaveFields); ++i) {
        header[i] = ReadLittleEndian(format + kWaveFields[i].offset, kWaveFields[i].bytes);
    }
    Store(block, header, std::size(kWaveFields), samples, size);
    get(sound, nullptr, nullptr, nullptr, &samples, nullptr, 0, nullptr);
}

void BlockToSound(std::int32_t sound, std::int32_t block) { SoundFromBlock(sound, block); }

void MeshToBlock(std::int32_t block, std::int32_t mesh) {
    if (!CheckNumber(block)) return;
    if (mesh < 1 || mesh > kHighestMesh) return RaiseRuntimeError(7001);
    auto exportMesh = Linked().exportMesh;
    if (exportMesh == nullptr) return;
    quillon::objects::MeshExport out;
    if (!exportMesh(mesh, &out)) return;  // 7003 raised
    const std::uint32_t header[] = {out.fvf, out.vertexSize, out.vertexCount};
    Store(block, header, 3, out.vertices.data(), out.vertices.size());
}

void BlockToMesh(std::int32_t mesh, std::int32_t block) { MeshFromBlock(mesh, block); }

void UpdateMeshFromBlock(std::int32_t mesh, std::int32_t block) { MeshFromBlock(mesh, block); }
