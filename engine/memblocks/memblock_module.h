// The memory block module's entry points for the core, the partners it converts resources
// through, and the operations other modules use on its blocks (numbers 1 to 257).
#pragma once

#include <cstddef>
#include <cstdint>

#include "objects/mesh_exchange.h"

namespace quillon::memblocks {

constexpr std::int32_t kTableSize = 258;  // block numbers 1 to 257; 0 is never used

void Constructor(void* instance);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);

// The modules a block converts to and from. A partner left null (its module is not built)
// makes its conversions do nothing after their number checks. The getters' mode 1 hands out a
// new buffer (null when the resource has none); mode 0 frees it.
struct Partners {
    void (*getBitmapData)(std::int32_t bitmap, std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel,
                          std::uint8_t** buffer, std::uint32_t* size, std::int32_t mode) = nullptr;
    void (*setBitmapData)(std::int32_t bitmap, std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                          const std::uint8_t* pixels) = nullptr;
    // The bits per pixel the bitmap module keeps the numbered bitmap at.
    std::int32_t (*bitmapDepth)(std::int32_t bitmap) = nullptr;
    // Copies the image's texels to where place(context, size) says, so that they go straight
    // into a block. False when the image has none (size 1: they could not be read).
    bool (*readImageData)(std::int32_t image, std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel,
                          std::uint32_t* size, std::uint8_t* (*place)(void* context, std::uint32_t size),
                          void* context) = nullptr;
    void (*setImageData)(std::int32_t image, std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                         const std::uint8_t* texels) = nullptr;
    // format: the 18-byte wave format block.
    void (*getSoundData)(std::int32_t sound, std::int32_t* bitsPerSecond, std::int32_t* samplesPerSecond,
                         std::int32_t* seconds, std::uint8_t** data, std::uint32_t* size, std::uint8_t mode,
                         std::uint8_t format[18]) = nullptr;
    void (*setSoundData)(std::int32_t sound, const std::uint8_t* data, std::uint32_t size,
                         const std::uint8_t format[18]) = nullptr;
    bool (*exportMesh)(std::int32_t mesh, objects::MeshExport* out) = nullptr;
    bool (*importMesh)(std::int32_t mesh, std::uint32_t fvf, std::uint32_t vertexSize, const std::uint8_t* data,
                       std::size_t dataSize, std::uint32_t vertexCount) = nullptr;
    // The size of one vertex of the format, 0 when the format does not describe a vertex.
    std::uint32_t (*vertexSize)(std::uint32_t fvf) = nullptr;
};

// Kept until the next Constructor.
void LinkPartners(const Partners& partners);

// Frees any block of the number, then makes it as CreateBlock does: its address, or null after
// CreateBlock's runtime error.
std::uint8_t* MakeBlock(std::int32_t block, std::int32_t size);
void FreeBlockIfPresent(std::int32_t block);
std::uint32_t BlockSize(std::int32_t block);  // 0 when unused
std::uint8_t* BlockAddress(std::int32_t block);  // null when unused
// Records a smaller size for a used block (never more than was allocated).
void SetBlockSize(std::int32_t block, std::uint32_t size);
// The module's tables: kTableSize addresses and kTableSize sizes.
void BlockTables(std::uint8_t* const** addresses, const std::uint32_t** sizes);

// A block turned into the numbered resource, with the command's checks: the numbers, then the
// block's header against its size (5105, the resource left as it was). The commands
// BlockToBitmap, BlockToImage, BlockToSound and BlockToMesh; also for blocks from elsewhere.
void BitmapFromBlock(std::int32_t bitmap, std::int32_t block);
void ImageFromBlock(std::int32_t image, std::int32_t block);
void SoundFromBlock(std::int32_t sound, std::int32_t block);
void MeshFromBlock(std::int32_t mesh, std::int32_t block);

}  // namespace quillon::memblocks
