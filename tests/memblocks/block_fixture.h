// Blocks read back and filled for the conversion tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "quillon/memblock.h"

// The block's bytes; empty when it is unused.
inline std::vector<std::uint8_t> BlockBytes(std::int32_t block) {
    if (!BlockExists(block)) return {};
    auto* p = static_cast<std::uint8_t*>(GetBlockAddress(block));
    return std::vector<std::uint8_t>(p, p + GetBlockSize(block));
}

// Makes the block afresh with the size and the dwords at its start.
inline void MakeBlockWith(std::int32_t block, std::int32_t size, std::initializer_list<std::uint32_t> dwords) {
    if (BlockExists(block)) FreeBlock(block);
    CreateBlock(block, size);
    std::int32_t at = 0;
    for (std::uint32_t value : dwords) {
        PokeBlockDword(block, at, value);
        at += 4;
    }
}
