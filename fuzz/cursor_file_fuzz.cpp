// Cursor files from the working folder are outside data: any bytes must be read safely.
#include <cstddef>
#include <cstdint>

#include "platform/window/window.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int wanted : {32, 7}) {
        auto image = quillon::platform::ParseCursorFile(data, size, wanted);
        if (image && (image->pixels.size() != static_cast<std::size_t>(wanted) * wanted ||
                      image->hotSpotX < 0 || image->hotSpotX >= wanted)) {
            __builtin_trap();
        }
    }
    return 0;
}
