// Engine arrays to blocks and back: the items' bytes one after another in index order, which
// after an insertion is no longer the order the items lie in memory.
#include <algorithm>
#include <cstring>

#include "block_table.h"
#include "core/arrays.h"
#include "quillon/core.h"
#include "quillon/memblock.h"

using namespace quillon::memblocks;
namespace core = quillon::core;

namespace {

// The array's header, or null after 109 (no array) or 53 (no items).
core::ArrayHeader* CheckedArray(QuillonArray array) {
    if (array == nullptr) {
        RaiseRuntimeError(109);
        return nullptr;
    }
    core::ArrayHeader* header = core::HeaderOf(array);
    if (header->count == 0) {
        RaiseRuntimeError(53);
        return nullptr;
    }
    return header;
}

}  // namespace

void ArrayToBlock(std::int32_t block, QuillonArray array) {
    if (!CheckNumber(block)) return;
    core::ArrayHeader* header = CheckedArray(array);
    if (header == nullptr) return;
    std::uint64_t itemSize = header->elementSize;
    std::uint8_t* p = Replace(block, itemSize * header->count);
    if (p == nullptr) return;
    for (std::uint32_t i = 0; i < header->count; ++i) {
        if (const std::uint8_t* item = core::ElementBytes(array, i)) std::memcpy(p + i * itemSize, item, itemSize);
    }
}

void BlockToArray(QuillonArray array, std::int32_t block) {
    if (!CheckNumber(block)) return;
    core::ArrayHeader* header = CheckedArray(array);
    if (header == nullptr) return;
    // A text array's items are pointers to the text it owns: bytes written over them would
    // later be freed as if they were.
    if (header->kind == core::kTextKind) return;
    const std::uint8_t* p = BlockAddress(block);
    if (p == nullptr) return;  // an unused block copies nothing
    std::uint64_t itemSize = header->elementSize;
    std::uint64_t available = BlockSize(block);
    for (std::uint32_t i = 0; i < header->count && i * itemSize < available; ++i) {
        std::uint8_t* item = core::ElementBytes(array, i);
        if (item != nullptr) std::memcpy(item, p + i * itemSize, std::min(itemSize, available - i * itemSize));
    }
}
