// Memory blocks: the tables of addresses and sizes, the blocks' lifetime, values poked and
// peeked byte by byte (little-endian, any position) and copies between blocks. Positions and
// counts are checked in 64 bits, so no sum wraps past a block's end.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "block_table.h"
#include "quillon/core.h"
#include "quillon/memblock.h"

namespace quillon::memblocks {
namespace {

// CopyBlockBytes hands this to Used as its ceiling, so a copy from or to block 256 or 257 raises
// 5101 even when that block exists.
constexpr std::int32_t kHighestCopyBlock = 255;

// The owned array holds the memory and addresses mirrors it as plain pointers, which lets
// BlockTables hand out a simple array. Release and Replace must change both together, because a
// null address is what marks a block as unused. The allocated array keeps the true length, while
// sizes may be smaller after SetBlockSize.
struct BlockState {
    std::unique_ptr<std::uint8_t[]> owned[kTableSize];
    std::uint8_t* addresses[kTableSize] = {};
    std::uint32_t sizes[kTableSize] = {};
    std::uint32_t allocated[kTableSize] = {};
    Partners partners;
};

BlockState state;

// Indexes the tables without a range check, so callers must pass 0 to 257. Releasing an unused
// block changes nothing.
void Release(std::int32_t block) {
    auto i = static_cast<std::size_t>(block);
    state.owned[i].reset();
    state.addresses[i] = nullptr;
    state.sizes[i] = state.allocated[i] = 0;
}

// The bytes of a value of the width at the position, or null after the block's errors or 5105.
std::uint8_t* At(std::int32_t block, std::int32_t position, std::uint32_t width) {
    // Used has already raised 5101 or 5103 when it gives null, so no second error is raised here.
    std::uint8_t* address = Used(block);
    if (address == nullptr) return nullptr;
    // The end is exclusive: in a block of 10 bytes, four bytes at position 6 end at 10 and pass,
    // while position 7 gives 11 and raises 5105.
    std::int64_t last = static_cast<std::int64_t>(position) + width;
    if (position < 0 || last > static_cast<std::int64_t>(state.sizes[block])) {
        RaiseRuntimeError(5105);
        return nullptr;
    }
    return address + position;
}

}  // namespace

bool InRange(std::int32_t block, std::int32_t highest) { return block >= 1 && block <= highest; }

bool CheckNumber(std::int32_t block) {
    if (InRange(block)) return true;
    RaiseRuntimeError(5101);
    return false;
}

// Tells a number out of range (5101) from an unused block (5103), yet returns null for both, so
// callers need only one test.
std::uint8_t* Used(std::int32_t block, std::int32_t highest) {
    if (!InRange(block, highest)) {
        RaiseRuntimeError(5101);
        return nullptr;
    }
    std::uint8_t* address = state.addresses[block];
    if (address == nullptr) RaiseRuntimeError(5103);
    return address;
}

// The number must already be checked. A block allocated at exactly this size keeps its memory and
// address, and without kZeros its old bytes too. With another size the old block is freed first,
// so a failure leaves the number unused.
std::uint8_t* Replace(std::int32_t block, std::uint64_t size, Fill fill) {
    auto i = static_cast<std::size_t>(block);
    if (state.owned[i] && state.allocated[i] == size) {
        // SetBlockSize may have shortened the recorded size: a block allocated at 100 and cut to
        // 40 counts as 100 again.
        state.sizes[i] = state.allocated[i];
        if (fill == Fill::kZeros) std::memset(state.addresses[i], 0, size);
        return state.addresses[i];
    }
    Release(block);
    std::unique_ptr<std::uint8_t[]> bytes;
    // A size of 0 or above the limit leaves bytes null and so ends in the same 5104 as a failed
    // allocation.
    if (size >= 1 && size <= kLargestBlock) {
        // The trailing parentheses zero the array, and nothrow turns a failed allocation into null
        // instead of an exception.
        bytes.reset(fill == Fill::kZeros ? new (std::nothrow) std::uint8_t[size]() : new (std::nothrow) std::uint8_t[size]);
    }
    if (!bytes) {
        RaiseRuntimeError(5104);
        return nullptr;
    }
    state.addresses[block] = bytes.get();
    state.owned[block] = std::move(bytes);
    state.sizes[block] = state.allocated[block] = static_cast<std::uint32_t>(size);
    return state.addresses[block];
}

const Partners& Linked() { return state.partners; }

// Goes from the highest byte down, shifting earlier ones up: the bytes 0x34, 0x12 give 0x12, then
// 0x1234.
std::uint32_t ReadLittleEndian(const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

// Stores the lowest byte first and drops bits above the width. Working by single bytes means the
// position needs no alignment.
void WriteLittleEndian(std::uint8_t* p, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Also drops the partners, so LinkPartners has to be called after this.
void Constructor(void* /*instance*/) {
    for (std::int32_t block = 0; block < kTableSize; ++block) Release(block);
    state.partners = Partners{};
}

void Destructor() {
    for (std::int32_t block = 0; block < kTableSize; ++block) Release(block);
}

void SetErrorHandler(void* /*cell*/) {}
void PassCoreData(void* /*record*/) {}

void LinkPartners(const Partners& partners) { state.partners = partners; }

std::uint8_t* MakeBlock(std::int32_t block, std::int32_t size) {
    if (!InRange(block)) return nullptr;
    // Without this release CreateBlock would raise 5102 for a used number. The old contents are
    // therefore gone even when the new size is refused.
    Release(block);
    CreateBlock(block, size);
    return state.addresses[block];
}

void FreeBlockIfPresent(std::int32_t block) {
    if (InRange(block)) Release(block);
}

std::uint32_t BlockSize(std::int32_t block) { return InRange(block) ? state.sizes[block] : 0; }

std::uint8_t* BlockAddress(std::int32_t block) { return InRange(block) ? state.addresses[block] : nullptr; }

void SetBlockSize(std::int32_t block, std::uint32_t size) {
    if (!InRange(block) || state.addresses[block] == nullptr) return;
    // The limit is the allocated length, not the current size, so a shortened block can grow back:
    // allocated at 100 and cut to 40, it can be set to 80, while 200 gives 100.
    state.sizes[block] = std::min(size, state.allocated[block]);
}

// The pointers lead to the live arrays, so later changes to blocks show through them without
// another call.
void BlockTables(std::uint8_t* const** addresses, const std::uint32_t** sizes) {
    *addresses = state.addresses;
    *sizes = state.sizes;
}

}  // namespace quillon::memblocks

using namespace quillon::memblocks;

// The checks run in the order number, use, size, so a used block with a size of 0 reports 5102 and
// not 5106.
void CreateBlock(std::int32_t block, std::int32_t size) {
    if (!InRange(block)) return RaiseRuntimeError(5101);
    if (state.addresses[block] != nullptr) return RaiseRuntimeError(5102);
    if (size < 1) return RaiseRuntimeError(5106);
    Replace(block, static_cast<std::uint64_t>(size));
}

void FreeBlock(std::int32_t block) {
    if (Used(block)) Release(block);
}

std::int32_t BlockExists(std::int32_t block) {
    if (!InRange(block)) {
        RaiseRuntimeError(5101);
        return 0;
    }
    return state.addresses[block] != nullptr ? 1 : 0;
}

void* GetBlockAddress(std::int32_t block) { return Used(block); }

std::int32_t GetBlockSize(std::int32_t block) {
    return Used(block) ? static_cast<std::int32_t>(state.sizes[block]) : 0;
}

void PokeBlockByte(std::int32_t block, std::int32_t position, std::int32_t value) {
    std::uint8_t* p = At(block, position, 1);
    if (p == nullptr) return;
    // Checked after the position, so a call with both wrong raises only the position's error.
    if (value < 0 || value > 255) return RaiseRuntimeError(5107);
    *p = static_cast<std::uint8_t>(value);
}

std::int32_t PeekBlockByte(std::int32_t block, std::int32_t position) {
    std::uint8_t* p = At(block, position, 1);
    return p ? *p : 0;
}

void PokeBlockWord(std::int32_t block, std::int32_t position, std::int32_t value) {
    std::uint8_t* p = At(block, position, 2);
    if (p == nullptr) return;
    if (value < 0 || value > 65535) return RaiseRuntimeError(5108);
    WriteLittleEndian(p, static_cast<std::uint32_t>(value), 2);
}

std::int32_t PeekBlockWord(std::int32_t block, std::int32_t position) {
    std::uint8_t* p = At(block, position, 2);
    return p ? static_cast<std::int32_t>(ReadLittleEndian(p, 2)) : 0;
}

void PokeBlockDword(std::int32_t block, std::int32_t position, std::uint32_t value) {
    if (std::uint8_t* p = At(block, position, 4)) WriteLittleEndian(p, value, 4);
}

std::uint32_t PeekBlockDword(std::int32_t block, std::int32_t position) {
    std::uint8_t* p = At(block, position, 4);
    return p ? ReadLittleEndian(p, 4) : 0;
}

void PokeBlockFloat(std::int32_t block, std::int32_t position, float value) {
    std::uint32_t bits;
    // Copies the bit pattern rather than converting the number: 1.0 becomes 0x3F800000 and is
    // stored as 00 00 80 3F.
    std::memcpy(&bits, &value, 4);
    if (std::uint8_t* p = At(block, position, 4)) WriteLittleEndian(p, bits, 4);
}

float PeekBlockFloat(std::int32_t block, std::int32_t position) {
    std::uint8_t* p = At(block, position, 4);
    if (p == nullptr) return 0;
    std::uint32_t bits = ReadLittleEndian(p, 4);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void CopyBlockBytes(std::int32_t from, std::int32_t to, std::int32_t fromPosition, std::int32_t toPosition,
                    std::int32_t count) {
    std::uint8_t* source = Used(from, kHighestCopyBlock);
    if (source == nullptr) return;
    std::uint8_t* target = Used(to, kHighestCopyBlock);
    if (target == nullptr) return;
    auto fromSize = static_cast<std::int64_t>(state.sizes[from]), toSize = static_cast<std::int64_t>(state.sizes[to]);
    // Both positions must lie strictly inside their blocks, even for a count of 0. With 10 bytes,
    // position 6 and count 4 pass, while position 10 and count 0 raise 5105.
    bool inside = count >= 0 && fromPosition >= 0 && fromPosition < fromSize && toPosition >= 0 && toPosition < toSize &&
                  static_cast<std::int64_t>(fromPosition) + count <= fromSize &&
                  static_cast<std::int64_t>(toPosition) + count <= toSize;
    if (!inside) return RaiseRuntimeError(5105);
    // Within one block the ranges may overlap.
    std::memmove(target + toPosition, source + fromPosition, static_cast<std::size_t>(count));
}
