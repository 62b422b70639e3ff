// Quillon memory blocks: numbered byte buffers (1 to 257) a game fills and reads value by value
// at any byte position, little-endian, and copies between. New blocks read as zeros.
#pragma once

#include <cstdint>

#include "quillon/core.h"

void CreateBlock(std::int32_t block, std::int32_t size);
void FreeBlock(std::int32_t block);
std::int32_t BlockExists(std::int32_t block);
void* GetBlockAddress(std::int32_t block);
std::int32_t GetBlockSize(std::int32_t block);

void PokeBlockByte(std::int32_t block, std::int32_t position, std::int32_t value);   // 0 to 255
std::int32_t PeekBlockByte(std::int32_t block, std::int32_t position);
void PokeBlockWord(std::int32_t block, std::int32_t position, std::int32_t value);   // 0 to 65535
std::int32_t PeekBlockWord(std::int32_t block, std::int32_t position);
void PokeBlockDword(std::int32_t block, std::int32_t position, std::uint32_t value);
std::uint32_t PeekBlockDword(std::int32_t block, std::int32_t position);
void PokeBlockFloat(std::int32_t block, std::int32_t position, float value);
float PeekBlockFloat(std::int32_t block, std::int32_t position);

// Copies count bytes between blocks 1 to 255; the two ranges may overlap within one block.
void CopyBlockBytes(std::int32_t from, std::int32_t to, std::int32_t fromPosition, std::int32_t toPosition,
                    std::int32_t count);

// Conversions. A resource turned into a block replaces any block of that number with a header
// of 32-bit fields followed by the resource's data:
//   bitmap, image: width, height, bits per pixel (12 bytes), then the pixel rows packed;
//   sound: format tag, channels, samples per second, bytes per second, block align, bits per
//          sample, extra format bytes (28 bytes), then the PCM data;
//   mesh: vertex format, vertex size, vertex count (12 bytes), then the vertices, three per
//         triangle.
// A block turned back into a resource must hold what its header says (else error 5105, and
// the resource is left as it was).
void BitmapToBlock(std::int32_t block, std::int32_t bitmap);  // bitmap 0 is the screen
void BlockToBitmap(std::int32_t bitmap, std::int32_t block);
void ImageToBlock(std::int32_t block, std::int32_t image);
void BlockToImage(std::int32_t image, std::int32_t block);
void SoundToBlock(std::int32_t block, std::int32_t sound);
void BlockToSound(std::int32_t sound, std::int32_t block);
void MeshToBlock(std::int32_t block, std::int32_t mesh);
void BlockToMesh(std::int32_t mesh, std::int32_t block);
void UpdateMeshFromBlock(std::int32_t mesh, std::int32_t block);  // the same as BlockToMesh
// An array's items in index order, replacing any block of that number.
void ArrayToBlock(std::int32_t block, QuillonArray array);
// As many items as the block holds; a text array is left alone.
void BlockToArray(QuillonArray array, std::int32_t block);

// Runtime errors:
//   53  the array is empty
//   109  the array does not exist
//   501  image number out of range
//   502  the image has no data
//   507  the image data is not available
//   1001  bitmap number out of range
//   1002  no bitmap of that number
//   3001  sound number out of range
//   3004  no sound of that number
//   5101  block number outside 1 to 255
//   5102  block number already in use
//   5103  no block of that number
//   5104  the block could not be allocated
//   5105  position or range outside the block
//   5106  size below 1
//   5107  byte value above 255
//   5108  word value above 65535
//   7001  mesh number out of range
//   7003  no mesh of that number
