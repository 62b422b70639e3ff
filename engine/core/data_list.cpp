// The reader of the game's data list: 10-byte items read one after another.
#include <cstdlib>
#include <limits>
#include <cstring>

#include "core_internal.h"

namespace {

// Borrowed pointers: the list must outlive the reads, as nothing here copies or frees it.
const std::uint8_t* first = nullptr;
const std::uint8_t* end = nullptr;
const std::uint8_t* current = nullptr;

constexpr std::uint8_t kNumber = 1;
constexpr std::uint8_t kText = 2;

// The next item's payload when it is of the kind; the cursor moves on either way.
const std::uint8_t* Next(std::uint8_t kind) {
    const std::uint8_t* item = current;
    // Byte 0 holds the kind and the payload starts at byte 2. A tail shorter than a whole item is
    // refused.
    bool readable = item != nullptr && item < end && end - item >= kDataItemSize && item[0] == kind;
    if (item != nullptr) current = item + kDataItemSize;
    return readable ? item + 2 : nullptr;
}

template <typename Int>
Int ReadInteger() {
    // Integers are stored as doubles too, so 64-bit values beyond 2^53 may be rounded.
    double value = ReadDataDouble();
    if (!(value == value)) return 0;
    // Clamped before the cast, because converting an out-of-range double is undefined. For 8 bits,
    // 300 gives 127, while 2.9 is cut to 2.
    if (value <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (value >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

}  // namespace

void SetDataList(const void* firstItem, const void* endOfList) {
    first = current = static_cast<const std::uint8_t*>(firstItem);
    end = static_cast<const std::uint8_t*>(endOfList);
}

void RestoreData() { current = first; }

void RestoreDataAt(const void* item) { current = item ? static_cast<const std::uint8_t*>(item) : first; }

double ReadDataDouble() {
    const std::uint8_t* payload = Next(kNumber);
    if (payload == nullptr) return 0;
    double value;
    std::memcpy(&value, payload, sizeof value);  // items are packed, not aligned
    return value;
}

float ReadDataFloat() { return static_cast<float>(ReadDataDouble()); }
std::int8_t ReadDataInteger8() { return ReadInteger<std::int8_t>(); }
std::int16_t ReadDataInteger16() { return ReadInteger<std::int16_t>(); }
std::int32_t ReadDataInteger() { return ReadInteger<std::int32_t>(); }
std::int64_t ReadDataInteger64() { return ReadInteger<std::int64_t>(); }

char* ReadDataText(char* previous) {
    // The previous text must be null or a malloc block. It is freed even when the read fails; the
    // caller owns the returned copy, which is null only if malloc fails.
    std::free(previous);
    const std::uint8_t* payload = Next(kText);
    const char* text = nullptr;
    // The payload is a pointer to the string, not its characters, and may be unaligned.
    if (payload != nullptr) std::memcpy(&text, payload, sizeof text);
    if (text == nullptr) text = "";
    std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}
