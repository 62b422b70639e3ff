// Reading RIFF WAVE files chunk by chunk, and decoding compressed wave data with libsndfile.
#include "wave_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace quillon::platform::audio {
namespace {

// Finds the format and data chunks of a RIFF WAVE in memory and turns the data into PCM. ReadWave
// walks the chunks and returns the format with an offset and size into the caller's bytes, so
// PcmData must be given those same bytes afterwards. PcmData copies 8 or 16-bit PCM as it stands.
// Other formats are rebuilt as a minimal file in memory, which libsndfile reads through the
// MemoryFile callbacks. Numbers are put together byte by byte as little-endian, whatever the
// host's order.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}

// The bytes 44 AC (hex) give AC44, which is 44100.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// libsndfile reads the file from memory through these.
struct MemoryFile {
    const std::uint8_t* bytes;
    sf_count_t size;
    sf_count_t position = 0;
};

sf_count_t Length(void* data) { return static_cast<MemoryFile*>(data)->size; }

sf_count_t Seek(sf_count_t offset, int whence, void* data) {
    auto* f = static_cast<MemoryFile*>(data);
    sf_count_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->size : 0;
    // Clamping keeps position within 0 and size, which Read relies on for its subtraction. With
    // size 100, SEEK_END and -8 give 92.
    f->position = std::clamp<sf_count_t>(base + offset, 0, f->size);
    return f->position;
}

sf_count_t Read(void* out, sf_count_t count, void* data) {
    auto* f = static_cast<MemoryFile*>(data);
    // A request past the end is cut to what is left, so at the end it returns 0.
    sf_count_t n = std::clamp<sf_count_t>(count, 0, f->size - f->position);
    std::memcpy(out, f->bytes + f->position, static_cast<std::size_t>(n));
    f->position += n;
    return n;
}

// The callback table has a slot for writing; the file is opened for reading, so nothing is
// accepted.
sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* data) { return static_cast<MemoryFile*>(data)->position; }

}  // namespace

std::optional<Wave> ReadWave(const std::uint8_t* bytes, std::size_t size) {
    // Twelve bytes hold "RIFF", the size and "WAVE"; the length is checked before either
    // comparison reads them.
    if (bytes == nullptr || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    // The RIFF size is not trusted: chunks are read up to the end of the file.
    Wave wave;
    bool haveFormat = false, haveData = false;
    std::size_t at = 12;
    // Needs a full 8-byte chunk header, and stops once both chunks are found. They may come in
    // either order; the first of each kind counts and unknown chunks are skipped.
    while (at + 8 <= size && !(haveFormat && haveData)) {
        const std::uint8_t* chunk = bytes + at;
        // The loop condition keeps this subtraction from wrapping. In a file of 100 bytes, a chunk
        // at 36 that claims 1000 gets 56.
        std::size_t length = std::min<std::size_t>(U32(chunk + 4), size - at - 8);
        const std::uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            if (length < 16) return std::nullopt;
            WaveFormat& f = wave.format;
            f.formatTag = U16(body);
            f.channels = U16(body + 2);
            f.samplesPerSecond = U32(body + 4);
            f.averageBytesPerSecond = U32(body + 8);
            f.blockAlign = U16(body + 12);
            f.bitsPerSample = U16(body + 14);
            // The extra-size field takes bytes 16 and 17, so it is read only from a chunk of at
            // least 18. Its value is cut to the chunk: a length of 20 with 50 claimed leaves 2.
            if (f.formatTag != kFormatPcm && length >= 18) {
                std::size_t extra = std::min<std::size_t>(U16(body + 16), length - 18);
                f.extra.assign(body + 18, body + 18 + extra);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            wave.dataOffset = at + 8;
            wave.dataSize = length;
            haveData = true;
        }
        // A body of 5 bytes moves on by 8 + 5 + 1 = 14. At the end of the file this can pass size
        // by one, which the loop condition handles.
        at += 8 + length + (length & 1);  // chunks are padded to even lengths
    }
    if (!haveFormat || !haveData) return std::nullopt;
    return wave;
}

// For PCM the wave is left unchanged. After decoding, its format and dataSize describe the
// returned samples; on failure it is not touched.
std::optional<std::vector<std::uint8_t>> PcmData(const std::uint8_t* bytes, std::size_t size, Wave* wave) {
    if (wave == nullptr || wave->dataSize == 0) return std::nullopt;
    const WaveFormat& f = wave->format;
    if (f.formatTag == kFormatPcm) {
        if (f.channels == 0 || (f.bitsPerSample != 8 && f.bitsPerSample != 16) || f.samplesPerSecond == 0) return std::nullopt;
        return std::vector<std::uint8_t>(bytes + wave->dataOffset, bytes + wave->dataOffset + wave->dataSize);
    }
    // The decoder gets a file of only the two chunks read here, so that nothing else in the
    // caller's file (chunks claiming gigabytes, say) reaches its own parsing.
    std::vector<std::uint8_t> clean;
    clean.reserve(64 + f.extra.size() + wave->dataSize);
    auto put16 = [&](std::uint32_t v) { clean.push_back(static_cast<std::uint8_t>(v)), clean.push_back(static_cast<std::uint8_t>(v >> 8)); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) clean.push_back(static_cast<std::uint8_t>(t[i]));
    };
    // The 16 basic bytes, the 2-byte extra-size field and the extra bytes.
    const std::uint32_t formatSize = 18 + static_cast<std::uint32_t>(f.extra.size());
    tag("RIFF");
    // Counts what follows this field: "WAVE", the format chunk with header and padding, the data
    // header and the data. With 2 extra bytes and 100 of data that is 4 + 8 + 20 + 0 + 8 + 100 =
    // 140.
    put32(static_cast<std::uint32_t>(4 + 8 + formatSize + (formatSize & 1) + 8 + wave->dataSize));
    tag("WAVE");
    tag("fmt ");
    put32(formatSize);
    put16(f.formatTag), put16(f.channels), put32(f.samplesPerSecond), put32(f.averageBytesPerSecond);
    put16(f.blockAlign), put16(f.bitsPerSample), put16(static_cast<std::uint32_t>(f.extra.size()));
    clean.insert(clean.end(), f.extra.begin(), f.extra.end());
    if (formatSize & 1) clean.push_back(0);
    tag("data");
    put32(static_cast<std::uint32_t>(wave->dataSize));
    clean.insert(clean.end(), bytes + wave->dataOffset, bytes + wave->dataOffset + wave->dataSize);
    // Points into clean, which must stay alive and unchanged until sf_close.
    MemoryFile file{clean.data(), static_cast<sf_count_t>(clean.size())};
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (sound == nullptr) return std::nullopt;
    std::vector<short> samples;
    if (info.channels > 0 && info.channels <= 8 && info.samplerate > 0) {
        // Read in pieces, not by the frame count the header claims: no codec makes more than
        // a few samples of a byte, so output beyond 16 samples a byte of the file is refused.
        const std::size_t limit = std::min<std::size_t>(size * 16, std::size_t{1} << 26);
        std::vector<short> piece(65536 * static_cast<std::size_t>(info.channels));
        for (;;) {
            sf_count_t frames = sf_readf_short(sound, piece.data(), 65536);
            if (frames <= 0) break;
            samples.insert(samples.end(), piece.begin(), piece.begin() + frames * info.channels);
            if (samples.size() > limit) {
                // Emptied rather than cut short, so that the check after closing reports failure
                // instead of returning part of a sound.
                samples.clear();
                break;
            }
        }
    }
    sf_close(sound);
    if (samples.empty()) return std::nullopt;
    WaveFormat pcm;
    pcm.channels = static_cast<std::uint16_t>(info.channels);
    pcm.samplesPerSecond = static_cast<std::uint32_t>(info.samplerate);
    pcm.bitsPerSample = 16;
    pcm.blockAlign = static_cast<std::uint16_t>(2 * info.channels);
    // Stereo at 44100 gives a block of 4 bytes and 176400 bytes per second.
    pcm.averageBytesPerSecond = pcm.samplesPerSecond * pcm.blockAlign;
    wave->format = pcm;
    std::vector<std::uint8_t> data(samples.size() * 2);
    std::memcpy(data.data(), samples.data(), data.size());
    wave->dataSize = data.size();
    return data;
}

}  // namespace quillon::platform::audio
