// Array files are outside data: any bytes must load without writing outside the array.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/arrays.h"

// The array code reports misuse through the error cell; nothing here reads it.
void RaiseRuntimeError(std::int32_t) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillon::core;
    // The first byte picks the array: texts, or records of 1, 4 or 12 bytes, 1 to 8 elements.
    if (size < 1) return 0;
    std::uint8_t pick = data[0];
    static const std::int32_t kShapes[] = {8 * 10 + 2, 1 * 10 + 0, 4 * 10 + 0, 4 * 10 + 1, 12 * 10 + 7};
    QuillonArray array = ShapeArray(nullptr, kShapes[pick % 5], (pick >> 3) & 7);
    if (array == nullptr) return 0;
    LoadArrayBytes(array, data + 1, size - 1);
    if (HeaderOf(array)->kind == kTextKind) {
        for (std::uint32_t i = 0; i < HeaderOf(array)->count; ++i) {
            char* text = nullptr;
            std::memcpy(&text, array[i], sizeof text);
            if (text != nullptr && std::strlen(text) > size) __builtin_trap();
            std::free(text);
        }
    }
    ReleaseArray(array);
    return 0;
}
