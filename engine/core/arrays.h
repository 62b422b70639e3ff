// Internal to the core: the block behind a dynamic array, and the array-file reader that the
// fuzz target drives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quillon/core.h"

namespace quillon::core {

// The header just before the element table. Four bytes of padding come first so that the
// table after the header is pointer-aligned.
struct ArrayHeader {
    std::uint32_t padding;
    std::uint32_t sizes[9];  // cumulative sizes of the dimensions, 0 once a dimension is missing
    std::uint32_t count;
    std::uint32_t elementSize;
    std::uint32_t kind;
    std::int32_t cursor;
};
static_assert(sizeof(ArrayHeader) % sizeof(void*) == 0);

constexpr std::uint32_t kTextKind = 2;
constexpr std::uint32_t kLargestListElement = 1024000;

ArrayHeader* HeaderOf(QuillonArray array);
std::uint8_t* DataOf(QuillonArray array);  // the first element's bytes in the block

// The element's bytes when its table entry points inside the array's data, else null.
std::uint8_t* ElementBytes(QuillonArray array, std::uint32_t index);

// Loads array-file bytes into the array; false when the file is of another kind or count.
// Never writes outside the array, whatever the bytes say.
bool LoadArrayBytes(QuillonArray array, const std::uint8_t* bytes, std::size_t size);

}  // namespace quillon::core
