// Picture files are outside data: any bytes must be read safely. The reader is chosen when
// this target is built (QUILLON_FUZZ_READER).
#include <cstddef>
#include <cstdint>

#include "platform/gfxutil/pictures.h"

using namespace quillon::platform::gfxutil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#if QUILLON_FUZZ_READER == 1
    if (auto picture = ReadBmp(data, size)) {
        if (picture->argb.size() != static_cast<std::size_t>(picture->width) * picture->height) __builtin_trap();
    }
#elif QUILLON_FUZZ_READER == 2
    if (auto dds = ReadDds(data, size)) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(dds->width) * dds->height);
        const auto& top = dds->surfaces.front();
        DecompressDxt(dds->format, top.bytes.data(), top.bytes.size(), dds->width, dds->height, pixels.data());
    }
#elif QUILLON_FUZZ_READER == 3
    ReadIcon(data, size, 32);
#else
    if (auto picture = ReadWithStb(data, size)) {
        if (picture->argb.size() != static_cast<std::size_t>(picture->width) * picture->height) __builtin_trap();
    }
#endif
    return 0;
}
