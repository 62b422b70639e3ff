// RIFF WAVE files: the format chunk and the data chunk, read from bytes without reading
// outside them; compressed data decoded to 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillon::platform::audio {

constexpr std::uint16_t kFormatPcm = 1;

struct WaveFormat {
    std::uint16_t formatTag = kFormatPcm;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t averageBytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::uint8_t> extra;  // the bytes after the extra-size field (non-PCM formats)
};

struct Wave {
    WaveFormat format;
    std::size_t dataOffset = 0;  // where the data chunk's bytes begin in the file
    std::size_t dataSize = 0;    // clamped to what the file holds
};

// The format and the place of the data: nothing when the bytes are not a RIFF WAVE with a
// format chunk of at least 16 bytes and a data chunk. Sizes that claim more than the file
// holds are cut to it.
std::optional<Wave> ReadWave(const std::uint8_t* bytes, std::size_t size);

// PCM data of a wave, decoding compressed formats to 16-bit PCM (the format is changed to
// match); nothing when the data cannot be decoded or is empty.
std::optional<std::vector<std::uint8_t>> PcmData(const std::uint8_t* bytes, std::size_t size, Wave* wave);

}  // namespace quillon::platform::audio
