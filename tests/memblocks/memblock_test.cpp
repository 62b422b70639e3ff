// Memory blocks: their lifetime, values at every byte position, copies, the operations other
// modules use, and the errors, each at its boundary.
#include <gtest/gtest.h>

#include <cstring>

#include "core/core_fixture.h"
#include "memblocks/memblock_module.h"
#include "quillon/memblock.h"

namespace {

using namespace quillon;

class MemblockTest : public CoreTest {
protected:
    std::int32_t Error() { return *record().errorHandler; }
    void ClearError() { *record().errorHandler = 0; }
    // Reads the bytes through the block's address and not through the peek commands, so that a
    // mistake shared by peek and poke would still show. A block without an address gives an empty
    // vector.
    std::vector<std::uint8_t> Bytes(std::int32_t block) {
        auto* p = static_cast<std::uint8_t*>(GetBlockAddress(block));
        return p ? std::vector<std::uint8_t>(p, p + GetBlockSize(block)) : std::vector<std::uint8_t>{};
    }
};

TEST_F(MemblockTest, BlocksAreMadeZeroFilledAndFreed) {
    CreateBlock(1, 0);
    EXPECT_EQ(Error(), 5106);
    ClearError();
    // 257 is the highest block number and 258 is the first one refused.
    CreateBlock(257, 4);
    EXPECT_EQ(Error(), 0);
    CreateBlock(258, 4);
    EXPECT_EQ(Error(), 5101);
    ClearError();
    // Making a block that exists is refused and leaves it alone: the check of its bytes below
    // still finds four zeros, not eight.
    CreateBlock(257, 8);
    EXPECT_EQ(Error(), 5102);
    ClearError();
    EXPECT_EQ(Bytes(257), std::vector<std::uint8_t>(4, 0));
    EXPECT_EQ(BlockExists(257), 1);
    FreeBlock(257);
    EXPECT_EQ(BlockExists(257), 0);
    EXPECT_EQ(Error(), 0);
    FreeBlock(257);
    EXPECT_EQ(Error(), 5103);
    ClearError();
    // A query on an unused block answers 0 and also raises the error.
    EXPECT_EQ(GetBlockSize(3), 0);
    EXPECT_EQ(Error(), 5103);
    ClearError();
    EXPECT_EQ(GetBlockAddress(0), nullptr);
    EXPECT_EQ(Error(), 5101);
}

TEST_F(MemblockTest, ValuesAreLittleEndianAtAnyPosition) {
    CreateBlock(1, 8);
    // Positions count bytes and need not be multiples of the value's size.
    PokeBlockDword(1, 1, 0x11223344u);
    EXPECT_EQ(Bytes(1), (std::vector<std::uint8_t>{0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0}));
    EXPECT_EQ(PeekBlockDword(1, 1), 0x11223344u);
    // Bytes 2 and 3 are 0x33 and 0x22; the lower one comes first, which makes 0x2233.
    EXPECT_EQ(PeekBlockWord(1, 2), 0x2233);
    // 1.5f has the bits 0x3FC00000, so bytes 4 to 7 become 00 00 C0 3F and the 0x11 left in byte 4
    // is overwritten.
    PokeBlockFloat(1, 4, 1.5f);
    EXPECT_EQ(Bytes(1)[4], 0x00);
    EXPECT_EQ(Bytes(1)[6], 0xC0);
    EXPECT_EQ(Bytes(1)[7], 0x3F);
    EXPECT_EQ(PeekBlockFloat(1, 4), 1.5f);
    PokeBlockByte(1, 0, 200);
    // Bytes are read as unsigned: 200 does not come back negative.
    EXPECT_EQ(PeekBlockByte(1, 0), 200);
    EXPECT_EQ(Error(), 0);
}

TEST_F(MemblockTest, PositionsAndValuesAtTheirBoundaries) {
    CreateBlock(1, 16);
    struct Case {
        const char* what;
        void (*command)();
        std::int32_t error;
    };
    // A value fits when its position plus its width is at most 16, so the last place is 14 for a
    // word and 12 for a dword. The position 0x7FFFFFFF would overflow a signed sum and must still
    // be refused. Values outside a byte or a word are errors too and are not cut to fit.
    const Case cases[] = {
        {"word at size - 2", [] { PokeBlockWord(1, 14, 1); }, 0},
        {"word at size - 1", [] { PokeBlockWord(1, 15, 1); }, 5105},
        {"dword at size - 4", [] { PokeBlockDword(1, 12, 1); }, 0},
        {"dword at size - 3", [] { PokeBlockDword(1, 13, 1); }, 5105},
        {"float at size - 3", [] { PokeBlockFloat(1, 13, 1); }, 5105},
        {"byte at size", [] { PokeBlockByte(1, 16, 1); }, 5105},
        {"byte at -1", [] { PokeBlockByte(1, -1, 1); }, 5105},
        {"dword near the top of the positions", [] { PokeBlockDword(1, 0x7FFFFFFF, 1); }, 5105},
        {"byte 256", [] { PokeBlockByte(1, 0, 256); }, 5107},
        {"byte -1", [] { PokeBlockByte(1, 0, -1); }, 5107},
        {"word 65536", [] { PokeBlockWord(1, 0, 65536); }, 5108},
        {"word -1", [] { PokeBlockWord(1, 0, -1); }, 5108},
        {"peek from an unused block", [] { PeekBlockByte(2, 0); }, 5103},
    };
    for (const Case& c : cases) {
        ClearError();
        c.command();
        EXPECT_EQ(Error(), c.error) << c.what;
    }
    ClearError();
    EXPECT_EQ(PeekBlockDword(1, 13), 0u);  // an error answers 0
    EXPECT_EQ(Error(), 5105);
}

TEST_F(MemblockTest, CopiesCheckTheirRangesAndMayOverlap) {
    CreateBlock(1, 8);
    CreateBlock(2, 4);
    CreateBlock(256, 4);
    for (int i = 0; i < 8; ++i) PokeBlockByte(1, i, i + 1);
    // The arguments are source block, target block, source position, target position and count:
    // bytes 4 to 7 of block 1 go to the start of block 2.
    CopyBlockBytes(1, 2, 4, 0, 4);
    EXPECT_EQ(Bytes(2), (std::vector<std::uint8_t>{5, 6, 7, 8}));
    // Copying byte by byte from the front would read bytes already overwritten and give 1, 2, 1,
    // 2, 1, 2, 1, 2; the expected result needs the source as it was before the copy.
    CopyBlockBytes(1, 1, 0, 2, 6);  // overlapping, forwards
    EXPECT_EQ(Bytes(1), (std::vector<std::uint8_t>{1, 2, 1, 2, 3, 4, 5, 6}));
    CopyBlockBytes(1, 1, 2, 0, 6);  // and back
    EXPECT_EQ(Bytes(1), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 5, 6}));
    EXPECT_EQ(Error(), 0);
    struct Case {
        const char* what;
        std::int32_t from, to, fromPosition, toPosition, count, error;
    };
    // Source and target are checked separately, and a count near the 32-bit limit must not wrap
    // past the check. A position equal to the block's size is refused even when the count is 0.
    const Case cases[] = {
        {"block 256 exists but copies stop at 255", 256, 1, 0, 0, 1, 5101},
        {"unused target", 1, 3, 0, 0, 1, 5103},
        {"count 0x7FFFFFFF", 1, 2, 1, 0, 0x7FFFFFFF, 5105},
        {"negative count", 1, 2, 0, 0, -1, 5105},
        {"past the target's end", 1, 2, 0, 1, 4, 5105},
        {"source position at its size", 1, 2, 8, 0, 0, 5105},
    };
    for (const Case& c : cases) {
        ClearError();
        CopyBlockBytes(c.from, c.to, c.fromPosition, c.toPosition, c.count);
        EXPECT_EQ(Error(), c.error) << c.what;
    }
    // The refused copies must not have written any part of their bytes.
    EXPECT_EQ(Bytes(2), (std::vector<std::uint8_t>{5, 6, 7, 8}));
}

TEST_F(MemblockTest, OtherModulesMakeSizeAndReadBlocks) {
    std::uint8_t* made = memblocks::MakeBlock(257, 16);
    ASSERT_NE(made, nullptr);
    // The first address is not used again from here on, because making the block anew replaces it.
    std::uint8_t* remade = memblocks::MakeBlock(257, 4);  // made again, no 5102
    EXPECT_EQ(remade, memblocks::BlockAddress(257));
    EXPECT_EQ(memblocks::BlockSize(257), 4u);
    // Only the size that is reported shrinks; the allocation stays at 4 bytes, which is the cap
    // when 4096 is asked for next.
    memblocks::SetBlockSize(257, 2);
    EXPECT_EQ(GetBlockSize(257), 2);
    memblocks::SetBlockSize(257, 4096);  // never more than was allocated
    EXPECT_EQ(GetBlockSize(257), 4);
    std::uint8_t* const* addresses = nullptr;
    const std::uint32_t* sizes = nullptr;
    // The tables are indexed directly by block number, with no lookup in between.
    memblocks::BlockTables(&addresses, &sizes);
    EXPECT_EQ(addresses[257], memblocks::BlockAddress(257));
    EXPECT_EQ(sizes[257], 4u);
    memblocks::FreeBlockIfPresent(257);
    // Block 258 is outside the range, yet this call raises no error, unlike FreeBlock on an unused
    // block.
    memblocks::FreeBlockIfPresent(258);
    EXPECT_EQ(memblocks::BlockAddress(257), nullptr);
    EXPECT_EQ(Error(), 0);
    // A size of 0 is refused here as in CreateBlock, and the caller gets null.
    EXPECT_EQ(memblocks::MakeBlock(3, 0), nullptr);
    EXPECT_EQ(Error(), 5106);
}

}  // namespace
