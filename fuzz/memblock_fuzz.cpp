// A block's header is outside data (pokes, files, peers): whatever its bytes, turning it into a
// bitmap, image, sound or mesh hands the partner nothing past the block's end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "memblocks/memblock_module.h"

namespace mb = quillon::memblocks;

void RaiseRuntimeError(std::int32_t) {}

namespace {

constexpr std::int32_t kBlock = 1;

// Traps unless [data, data + size) lies in the block past its header, then reads every byte.
void Within(const std::uint8_t* data, std::uint64_t size, std::uint32_t header) {
    const std::uint8_t* start = mb::BlockAddress(kBlock);
    std::uint64_t blockSize = mb::BlockSize(kBlock);
    if (data != start + header || size > blockSize - header) __builtin_trap();
    volatile std::uint8_t sum = 0;
    for (std::uint64_t i = 0; i < size; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
}

std::uint64_t PictureBytes(std::int32_t width, std::int32_t height, std::int32_t bits) {
    if (width < 1 || height < 1 || bits < 0) __builtin_trap();
    return std::uint64_t(width) * std::uint64_t(bits / 8) * std::uint64_t(height);
}

void SetPicture(std::int32_t, std::int32_t width, std::int32_t height, std::int32_t bits, const std::uint8_t* pixels) {
    Within(pixels, PictureBytes(width, height, bits), 12);
}

void SetSound(std::int32_t, const std::uint8_t* data, std::uint32_t size, const std::uint8_t*) { Within(data, size, 28); }

bool Import(std::int32_t, std::uint32_t, std::uint32_t vertexSize, const std::uint8_t* data, std::size_t dataSize,
            std::uint32_t count) {
    if (std::uint64_t(count) * vertexSize > dataSize) __builtin_trap();
    Within(data, dataSize, 12);
    return true;
}

// A stand-in for the vertex formats: a position, optionally a normal, a colour and texture
// coordinate pairs; no position, no vertex.
std::uint32_t VertexSize(std::uint32_t fvf) {
    if ((fvf & 0x0E) == 0) return 0;
    return 12 + ((fvf & 0x10) ? 12 : 0) + ((fvf & 0x40) ? 4 : 0) + 8 * ((fvf >> 8) & 0xF);
}

std::int32_t BitmapDepth(std::int32_t bitmap) { return bitmap % 2 ? 16 : 32; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool linked = [] {
        mb::Constructor(nullptr);
        mb::Partners partners;
        partners.setBitmapData = SetPicture;
        partners.setImageData = SetPicture;
        partners.bitmapDepth = BitmapDepth;
        partners.setSoundData = SetSound;
        partners.importMesh = Import;
        partners.vertexSize = VertexSize;
        mb::LinkPartners(partners);
        return true;
    }();
    (void)linked;
    // The first byte picks the kind and the resource; the rest is the block.
    if (size < 2) return 0;
    std::uint8_t pick = data[0];
    std::uint8_t* block = mb::MakeBlock(kBlock, static_cast<std::int32_t>(size - 1));
    if (block == nullptr) return 0;
    std::memcpy(block, data + 1, size - 1);
    std::int32_t resource = 1 + (pick >> 2);
    switch (pick & 3) {
        case 0: mb::BitmapFromBlock(resource - 1, kBlock); break;
        case 1: mb::ImageFromBlock(resource, kBlock); break;
        case 2: mb::SoundFromBlock(resource, kBlock); break;
        default: mb::MeshFromBlock(resource, kBlock); break;
    }
    return 0;
}
