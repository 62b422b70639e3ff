// Quillon memory blocks: numbered byte buffers (1 to 257) a game fills and reads value by value
// at any byte position, little-endian, and copies between. New blocks read as zeros.
#pragma once

#include <cstdint>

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
