// Dynamic arrays of up to nine dimensions, with the list, queue and stack operations.
#include "arrays.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core_internal.h"

namespace quillon::core {

// One block holds the header, then a table of element pointers, then the data. The handle points
// at the table, so the header lies just before it and the handle must not be null.
ArrayHeader* HeaderOf(QuillonArray array) {
    return reinterpret_cast<ArrayHeader*>(reinterpret_cast<std::uint8_t*>(array) - sizeof(ArrayHeader));
}

// The data's start depends on count, so changing count moves where this points; RemoveElementAt
// has to shift the bytes to match.
std::uint8_t* DataOf(QuillonArray array) {
    return reinterpret_cast<std::uint8_t*>(array) + static_cast<std::size_t>(HeaderOf(array)->count) * sizeof(void*);
}

namespace {

void Raise(std::int32_t code) { RaiseRuntimeError(code); }

void* BlockOf(QuillonArray array) { return HeaderOf(array); }

// A block for count elements; the table points at each element's zeroed bytes.
QuillonArray MakeBlock(std::uint64_t count, std::uint32_t elementSize, std::uint32_t kind, const std::uint32_t* sizes) {
    if (count > 0xFFFFFFFFu) return nullptr;
    std::uint64_t bytes = sizeof(ArrayHeader) + count * sizeof(void*) + count * elementSize;
    if (bytes > (std::uint64_t{1} << 40)) return nullptr;
    // Zeroed memory also gives the new array a cursor of 0 and makes text elements null pointers.
    void* block = std::calloc(1, static_cast<std::size_t>(bytes));
    if (block == nullptr) return nullptr;
    auto* header = static_cast<ArrayHeader*>(block);
    std::memcpy(header->sizes, sizes, sizeof header->sizes);
    header->count = static_cast<std::uint32_t>(count);
    header->elementSize = elementSize;
    header->kind = kind;
    auto array = reinterpret_cast<QuillonArray>(header + 1);
    std::uint8_t* data = DataOf(array);
    for (std::uint64_t i = 0; i < count; ++i) array[i] = data + i * elementSize;
    return array;
}

// The size of each dimension from a size table (0 past the last).
std::vector<std::uint32_t> Dimensions(const std::uint32_t* sizes) {
    std::vector<std::uint32_t> dims;
    // The table holds running products, so each dimension is a quotient: 4, 12, 60 gives 4, 3 and
    // 5.
    for (int k = 0; k < 9 && sizes[k] != 0; ++k) dims.push_back(k == 0 ? sizes[0] : sizes[k] / sizes[k - 1]);
    return dims;
}

// The list operations take one dimension only, with elements up to the size limit.
bool IsList(QuillonArray array) {
    ArrayHeader* h = HeaderOf(array);
    return h->sizes[1] == 0 && h->elementSize <= kLargestListElement;
}

// Grows the array by n elements at the end, keeping its contents.
QuillonArray Grow(QuillonArray array, std::uint32_t n) {
    ArrayHeader* old = HeaderOf(array);
    std::uint64_t count = std::uint64_t{old->count} + n;
    QuillonArray grown = MakeBlock(count, old->elementSize, old->kind, old->sizes);
    // On failure the old array comes back unchanged, so callers that rearrange the table compare
    // count first.
    if (grown == nullptr) return array;
    ArrayHeader* header = HeaderOf(grown);
    header->cursor = old->cursor;
    std::uint8_t* oldData = DataOf(array);
    std::uint8_t* newData = DataOf(grown);
    std::memcpy(newData, oldData, static_cast<std::size_t>(old->count) * old->elementSize);
    // The old table may be in another order than the data; each entry follows its bytes.
    for (std::uint32_t i = 0; i < old->count; ++i) {
        auto* entry = static_cast<std::uint8_t*>(array[i]);
        bool inside = entry >= oldData && entry < oldData + static_cast<std::size_t>(old->count) * old->elementSize;
        // An entry 24 bytes into the old data points 24 bytes into the new; one that lay outside
        // becomes null.
        grown[i] = inside ? newData + (entry - oldData) : nullptr;
    }
    // The old handle is dead from here, so callers must carry on with the returned one.
    std::free(BlockOf(array));
    return grown;
}

// Null is refused quietly, while an array that is not a list raises error 55.
bool CheckList(QuillonArray array) {
    if (array == nullptr) return false;
    if (!IsList(array)) {
        Raise(55);
        return false;
    }
    return true;
}

}  // namespace
}  // namespace quillon::core

using namespace quillon::core;

// Makes an array, or reshapes an old one and keeps the elements that fit. The dimensions are
// highest indices, not sizes: d1 = 4 and d2 = 2 give 5 by 3, so 15 elements. The first later
// dimension of 0 or less ends the list, and a negative d1 gives an empty array.
QuillonArray ShapeArray(QuillonArray old, std::int32_t kindAndSize, std::int32_t d1, std::int32_t d2, std::int32_t d3,
                        std::int32_t d4, std::int32_t d5, std::int32_t d6, std::int32_t d7, std::int32_t d8,
                        std::int32_t d9) {
    if (kindAndSize < 0) return old;
    // The last decimal digit is the kind and the rest the element size: 43 means size 4, kind 3.
    std::uint32_t elementSize = static_cast<std::uint32_t>(kindAndSize / 10);
    std::uint32_t kind = static_cast<std::uint32_t>(kindAndSize % 10);
    // A text element holds a pointer, whatever size the caller counted for it.
    if (kind == kTextKind && elementSize < sizeof(char*)) elementSize = sizeof(char*);
    const std::int32_t given[9] = {d1, d2, d3, d4, d5, d6, d7, d8, d9};
    std::uint32_t sizes[9] = {};
    std::uint64_t count = d1 < 0 ? 0 : static_cast<std::uint64_t>(d1) + 1;
    sizes[0] = count > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(count);
    for (int k = 1; k < 9 && given[k] > 0 && sizes[k - 1] != 0; ++k) {
        count *= static_cast<std::uint64_t>(given[k]) + 1;
        // Checked after each multiplication: a 32-bit count times a 32-bit size still fits in 64
        // bits, but a further factor might not.
        if (count > 0xFFFFFFFFu) return nullptr;
        sizes[k] = static_cast<std::uint32_t>(count);
    }
    if (count > 0xFFFFFFFFu) return nullptr;

    if (old != nullptr) {
        ArrayHeader* before = HeaderOf(old);
        // An array of ordinary element size keeps its kind and element size for life; a request
        // for others returns it untouched.
        if (before->elementSize <= kLargestListElement &&
            (before->elementSize != elementSize || before->kind != kind)) {
            return old;
        }
    }
    QuillonArray shaped = MakeBlock(count, elementSize, kind, sizes);
    if (old == nullptr) return shaped;
    ArrayHeader* before = HeaderOf(old);
    if (shaped != nullptr && before->elementSize <= kLargestListElement && before->elementSize == elementSize &&
        before->kind == kind) {
        // Copy every element whose indices exist in both shapes.
        std::vector<std::uint32_t> from = Dimensions(before->sizes), to = Dimensions(sizes);
        for (std::uint32_t i = 0; i < before->count && !from.empty(); ++i) {
            std::uint32_t rest = i;
            std::uint64_t target = 0, stride = 1;
            bool inside = true;
            for (std::size_t k = 0; k < from.size(); ++k) {
                // Splits the flat index into one index per dimension, the first varying fastest,
                // and rebuilds it with the new sizes. From 3 by 2 to 4 by 2, element 4 is (1, 1)
                // and moves to 1 + 1 * 4 = 5. A dimension the new shape lacks counts as size 1, so
                // only its index 0 survives.
                std::uint32_t index = rest % from[k];
                rest /= from[k];
                std::uint32_t limit = k < to.size() ? to[k] : 1;
                if (index >= limit) inside = false;
                target += index * stride;
                stride *= limit;
            }
            // Reading through the old table keeps the visible order of a list whose entries were
            // rearranged; the new table starts in step with its data.
            if (inside && old[i] != nullptr && target < count) std::memcpy(shaped[target], old[i], elementSize);
        }
    }
    // The old block is freed in every case: the caller now holds the new array.
    std::free(HeaderOf(old));
    return shaped;
}

// Returns null so that the caller can overwrite its handle in the same statement.
QuillonArray ReleaseArray(QuillonArray array) {
    if (array) std::free(HeaderOf(array));
    return nullptr;
}

void ClearArray(QuillonArray array) {
    if (array == nullptr) return;
    ArrayHeader* h = HeaderOf(array);
    // Must come before count is zeroed, since the old count gives the length to wipe. The block
    // stays allocated and the handle stays usable.
    std::memset(array, 0, static_cast<std::size_t>(h->count) * (sizeof(void*) + h->elementSize));
    h->count = 0;
    h->cursor = 0;
}

std::int32_t GetArrayHighestIndex(QuillonArray array) {
    // An empty array gives -1, but a null one gives 0.
    return array ? static_cast<std::int32_t>(HeaderOf(array)->count) - 1 : 0;
}

std::int32_t GetArrayCursor(QuillonArray array) { return array ? HeaderOf(array)->cursor : 0; }

void RewindArrayCursor(QuillonArray array) {
    if (array) HeaderOf(array)->cursor = 0;
}

void MoveArrayCursorToEnd(QuillonArray array) {
    if (array) HeaderOf(array)->cursor = static_cast<std::int32_t>(HeaderOf(array)->count) - 1;
}

void AdvanceArrayCursor(QuillonArray array) {
    if (array == nullptr) return;
    ArrayHeader* h = HeaderOf(array);
    // May stop one past the last element, where IsArrayCursorValid reports 0 and a loop over the
    // array ends.
    if (h->cursor < static_cast<std::int32_t>(h->count)) ++h->cursor;
}

void RetreatArrayCursor(QuillonArray array) {
    if (array == nullptr) return;
    ArrayHeader* h = HeaderOf(array);
    // Never goes below -1, the position before the first element.
    h->cursor = h->cursor <= 0 ? -1 : h->cursor - 1;
}

std::int32_t IsArrayCursorValid(QuillonArray array) {
    // The cast turns -1 into the largest unsigned value, so one comparison rejects both ends.
    return array && static_cast<std::uint32_t>(HeaderOf(array)->cursor) < HeaderOf(array)->count ? 1 : 0;
}

// Adds n elements, or one when n is 0 or less, and puts the cursor on the first new one: adding 3
// to 5 elements leaves it at 5.
QuillonArray AppendElements(QuillonArray array, std::int32_t n) {
    if (!CheckList(array)) return array;
    std::uint32_t first = HeaderOf(array)->count;
    array = Grow(array, n <= 0 ? 1u : static_cast<std::uint32_t>(n));
    HeaderOf(array)->cursor = static_cast<std::int32_t>(first);
    return array;
}

QuillonArray PrependElements(QuillonArray array, std::int32_t n) {
    if (!CheckList(array)) return array;
    std::uint32_t added = n <= 0 ? 1u : static_cast<std::uint32_t>(n);
    std::uint32_t before = HeaderOf(array)->count;
    array = Grow(array, added);
    ArrayHeader* h = HeaderOf(array);
    if (h->count == before + added) {
        std::vector<void*> table(array, array + h->count);
        // The new elements' bytes stay at the end of the data and only the table is rotated. With
        // A B C and two added, the table A B C x y becomes x y A B C.
        for (std::uint32_t i = 0; i < h->count; ++i) array[i] = table[(i + before) % h->count];
    }
    h->cursor = 0;
    return array;
}

QuillonArray InsertElementAt(QuillonArray array, std::int32_t index) {
    if (!CheckList(array)) return array;
    std::uint32_t count = HeaderOf(array)->count;
    // The index must name an existing element, so adding after the last one is left to
    // AppendElements.
    if (index < 0 || static_cast<std::uint32_t>(index) >= count) {
        RaiseRuntimeError(52);
        return array;
    }
    array = Grow(array, 1);
    ArrayHeader* h = HeaderOf(array);
    if (h->count == count + 1) {
        void* added = array[count];
        // Only pointers move: inserting x at 1 turns A B C x into A x B C. The table order then
        // differs from the data order, which is why Grow follows each entry separately.
        std::memmove(array + index + 1, array + index, (count - static_cast<std::uint32_t>(index)) * sizeof(void*));
        array[index] = added;
    }
    h->cursor = index;
    return array;
}

// Removes an element without allocating, so the handle stays the same. The cursor is not moved and
// afterwards stands on whatever took that position.
QuillonArray RemoveElementAt(QuillonArray array, std::int32_t index) {
    if (!CheckList(array)) return array;
    ArrayHeader* h = HeaderOf(array);
    if (h->count == 0) return array;
    if (index < 0 || static_cast<std::uint32_t>(index) >= h->count) {
        RaiseRuntimeError(52);
        return array;
    }
    // Close the gap in the data, then in the table; the block keeps its size.
    std::uint8_t* data = DataOf(array);
    std::uint32_t size = h->elementSize;
    std::uint8_t* removed = static_cast<std::uint8_t*>(array[index]);
    std::uint8_t* dataEnd = data + static_cast<std::size_t>(h->count) * size;
    std::memmove(array + index, array + index + 1, (h->count - 1 - static_cast<std::uint32_t>(index)) * sizeof(void*));
    h->count -= 1;
    if (removed != nullptr && removed >= data && removed + size <= dataEnd) {
        std::memmove(removed, removed + size, static_cast<std::size_t>(dataEnd - removed - size));
        for (std::uint32_t i = 0; i < h->count; ++i) {
            auto* entry = static_cast<std::uint8_t*>(array[i]);
            // Entries are judged by address, not by table position, because the two orders may
            // differ; those beyond the removed bytes drop by one element.
            if (entry != nullptr && entry > removed && entry < dataEnd) array[i] = entry - size;
        }
    }
    // The table shrank by one entry: the data now starts one pointer earlier.
    std::uint8_t* newData = DataOf(array);
    // With 8-byte pointers, going from 4 elements to 3 moves the data's start from byte 32 to byte
    // 24 of the table. The ranges may overlap, so memmove is needed.
    std::memmove(newData, data, static_cast<std::size_t>(h->count) * size);
    for (std::uint32_t i = 0; i < h->count; ++i) {
        // Every entry follows the data by that same one-pointer distance.
        if (array[i] != nullptr) array[i] = static_cast<std::uint8_t*>(array[i]) - (data - newData);
    }
    return array;
}

QuillonArray RemoveCurrentElement(QuillonArray array) {
    if (!CheckList(array)) return array;
    if (HeaderOf(array)->count == 0) return array;
    // A cursor before the first or past the last element is caught there as error 52.
    return RemoveElementAt(array, HeaderOf(array)->cursor);
}

// Adds at the end with the cursor on the new element. PushElement shares it; the queue and the
// stack differ only in the end they remove from.
QuillonArray EnqueueElement(QuillonArray array) {
    if (!CheckList(array)) return array;
    array = AppendElements(array, 1);
    HeaderOf(array)->cursor = static_cast<std::int32_t>(HeaderOf(array)->count) - 1;
    return array;
}

QuillonArray PushElement(QuillonArray array) { return EnqueueElement(array); }

// Takes the oldest element, the one at the front. An empty array passes through without an error.
QuillonArray DequeueElement(QuillonArray array) {
    if (!CheckList(array)) return array;
    array = RemoveElementAt(array, 0);
    HeaderOf(array)->cursor = 0;
    return array;
}

QuillonArray PopElement(QuillonArray array) {
    if (!CheckList(array)) return array;
    // On an empty array this passes -1, but RemoveElementAt tests for no elements before it checks
    // the index, so no error is raised and the cursor ends at -1.
    array = RemoveElementAt(array, static_cast<std::int32_t>(HeaderOf(array)->count) - 1);
    HeaderOf(array)->cursor = static_cast<std::int32_t>(HeaderOf(array)->count) - 1;
    return array;
}
