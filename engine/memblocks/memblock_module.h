// The memory block module's entry points for the core, and the operations the file and
// multiplayer modules use on its blocks (numbers 1 to 257, no runtime errors).
#pragma once

#include <cstdint>

namespace quillon::memblocks {

constexpr std::int32_t kTableSize = 258;  // block numbers 1 to 257; 0 is never used

void Constructor(void* instance);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);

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

}  // namespace quillon::memblocks
