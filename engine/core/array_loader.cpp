// Reading array-file bytes into an array. Whatever the bytes say, nothing is written outside
// the array's own elements.
#include <cstdlib>
#include <cstring>

#include "arrays.h"

namespace quillon::core {
namespace {

// Lowest byte first, as PutWord writes it: 1, 2, 0, 0 reads as 513. The last byte is widened first
// so that its shift cannot overflow a signed int.
std::uint32_t GetWord(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

// Gives null when the table entry does not lie wholly within the array's data. The index itself is
// not checked, so callers keep it below count.
std::uint8_t* ElementBytes(QuillonArray array, std::uint32_t index) {
    ArrayHeader* h = HeaderOf(array);
    auto* entry = static_cast<std::uint8_t*>(array[index]);
    std::uint8_t* data = DataOf(array);
    std::size_t size = h->elementSize;
    if (entry == nullptr || entry < data || entry + size > data + static_cast<std::size_t>(h->count) * size) return nullptr;
    return entry;
}

namespace {

// Texts fill elements in file order; elements beyond the last text keep their contents, and
// surplus texts are ignored.
void LoadTexts(QuillonArray array, const std::uint8_t* bytes, std::size_t size) {
    ArrayHeader* h = HeaderOf(array);
    std::size_t position = 0;
    for (std::uint32_t element = 0; element < h->count && position < size; ++element) {
        // A piece ends at a 13 10 pair, a zero byte or the end of the file.
        std::size_t end = position;
        while (end < size && bytes[end] != 0 && !(bytes[end] == 13 && end + 1 < size && bytes[end + 1] == 10)) ++end;
        std::uint8_t* slot = ElementBytes(array, element);
        if (slot != nullptr) {
            char* old = nullptr;
            std::memcpy(&old, slot, sizeof old);
            std::free(old);
            char* text = static_cast<char*>(std::malloc(end - position + 1));
            if (text != nullptr) {
                std::memcpy(text, bytes + position, end - position);
                text[end - position] = '\0';
            }
            // Stored even when the allocation failed, so the slot never keeps the pointer just
            // freed.
            std::memcpy(slot, &text, sizeof text);
        }
        // For AB, 13, 10, C the first piece ends at 2 and the next starts at 4. A 13 without a 10
        // stays in the text.
        position = end < size && bytes[end] == 13 ? end + 2 : end + 1;
    }
}

}  // namespace

bool LoadArrayBytes(QuillonArray array, const std::uint8_t* bytes, std::size_t size) {
    if (array == nullptr) return false;
    ArrayHeader* h = HeaderOf(array);
    if (h->kind == kTextKind) {
        LoadTexts(array, bytes, size);
        return true;
    }
    // A mismatch is refused before the array is cleared.
    if (size < 8 || GetWord(bytes) != h->kind || GetWord(bytes + 4) != h->count) return false;
    std::memset(DataOf(array), 0, static_cast<std::size_t>(h->count) * h->elementSize);
    std::size_t position = 8;
    while (position + 4 <= size) {
        std::uint32_t index = GetWord(bytes + position);
        position += 4;
        // Stops at the end marker or at a record cut short.
        if (index == 0xFFFFFFFFu || size - position < h->elementSize) break;
        if (index < h->count) {
            if (std::uint8_t* slot = ElementBytes(array, index)) std::memcpy(slot, bytes + position, h->elementSize);
        }
        // A record with an index out of range is still stepped over.
        position += h->elementSize;
    }
    return true;
}

}  // namespace quillon::core

