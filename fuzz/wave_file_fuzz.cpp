// Wave files: the chunk reader and the decoding of their data, on any bytes.
#include <cstddef>
#include <cstdint>

#include "platform/audio/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillon::platform::audio;
    if (auto wave = ReadWave(data, size)) {
        if (wave->dataOffset + wave->dataSize > size) __builtin_trap();  // the data lies inside the file
        PcmData(data, size, &*wave);
    }
    return 0;
}
