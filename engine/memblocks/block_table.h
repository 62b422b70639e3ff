// Internal to the memory block module: the checked access its command files share.
#pragma once

#include <cstdint>

#include "memblock_module.h"

namespace quillon::memblocks {

constexpr std::int32_t kHighestBlock = kTableSize - 1;  // 257
// The largest block: its size is a 32-bit integer to the game.
constexpr std::uint64_t kLargestBlock = 0x7FFFFFFF;

bool InRange(std::int32_t block, std::int32_t highest = kHighestBlock);
// The block of a command, or null after 5101 (number) or 5103 (unused).
std::uint8_t* Used(std::int32_t block, std::int32_t highest = kHighestBlock);
// A block number's check alone: false after 5101.
bool CheckNumber(std::int32_t block);
// Frees any block of the number and makes a zero-filled one of the size; null after 5104 (the
// number is then unused). A caller that writes every byte itself asks for no zeros. A block
// of the same size is reused.
enum class Fill { kZeros, kCallerWrites };
std::uint8_t* Replace(std::int32_t block, std::uint64_t size, Fill fill = Fill::kZeros);

const Partners& Linked();

std::uint32_t ReadLittleEndian(const std::uint8_t* p, int bytes);
void WriteLittleEndian(std::uint8_t* p, std::uint32_t value, int bytes);

}  // namespace quillon::memblocks
