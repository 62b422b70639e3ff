// Sounds through blocks: the wave format's fields, the data chunk byte for byte, a round trip
// that changes nothing, and the sound from a block playing the same samples as the original.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "block_fixture.h"
#include "core/core_fixture.h"
#include "platform/audio/audio.h"
#include "quillon/sound.h"

namespace {

using namespace quillon;
namespace fs = std::filesystem;
namespace audio = platform::audio;

constexpr int kRate = 22050;

class SoundBlockTest : public CoreTest {
protected:
    void SetUp() override {
        audio::UseRenderedOutput(kRate);
        CoreTest::SetUp();
        wave = (fs::temp_directory_path() / ("quillon-block-" + std::to_string(getpid()) + ".wav")).string();
        // Two different tones, one per channel.
        ASSERT_EQ(std::system(("sox -n -r 22050 -b 16 -c 2 '" + wave + "' synth 0.25 sine 300 sine 710 vol 0.5 2>/dev/null").c_str()), 0);
    }
    void TearDown() override {
        fs::remove(wave);
        CoreTest::TearDown();
        audio::UseRenderedOutput(0);
    }
    std::int32_t Error() { return *record().errorHandler; }
    // The bytes of the file's data chunk.
    std::vector<std::uint8_t> DataChunk() {
        std::ifstream file(wave, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (std::size_t at = 12; at + 8 <= bytes.size();) {
            std::uint32_t size;
            std::memcpy(&size, &bytes[at + 4], 4);
            if (std::memcmp(&bytes[at], "data", 4) == 0) {
                return {bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(at + 8 + size, bytes.size()))};
            }
            at += 8 + size + (size & 1);
        }
        return {};
    }
    // What the mixer puts out while the sound plays once, from its start.
    std::vector<std::int16_t> Played(std::int32_t sound) {
        PlaySoundOnce(sound);
        std::vector<std::int16_t> out = audio::RenderOutput(kRate / 5);
        StopSoundPlayback(sound);
        audio::RenderOutput(kRate / 10);
        return out;
    }
    // Where in the output the samples start: the first place they differ least, frames apart.
    static std::size_t Delay(const std::vector<std::int16_t>& out, const std::vector<std::int16_t>& samples) {
        std::size_t best = out.size();
        long bestError = -1;
        for (std::size_t delay = 0; delay + 2000 < out.size() && delay < 8192; delay += 2) {
            long error = 0;
            for (std::size_t i = 0; i < 2000 && i < samples.size(); ++i) error += std::abs(out[delay + i] - samples[i]);
            if (bestError < 0 || error < bestError) {
                bestError = error;
                best = delay;
            }
        }
        return best;
    }
    std::string wave;
};

TEST_F(SoundBlockTest, AWaveTurnsIntoABlockAndBackUnchanged) {
    LoadSoundFile(wave.c_str(), 1);
    ASSERT_EQ(SoundExists(1), 1);
    SoundToBlock(1, 1);
    ASSERT_EQ(Error(), 0);
    const std::uint32_t header[] = {1, 2, 22050, 88200, 4, 16, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(PeekBlockDword(1, 4 * i), header[i]) << "field " << i;
    std::vector<std::uint8_t> bytes = BlockBytes(1), data = DataChunk();
    ASSERT_GT(data.size(), 20000u);  // a quarter second of 4-byte frames
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 28, bytes.end()), data);

    BlockToSound(2, 1);
    ASSERT_EQ(SoundExists(2), 1);
    SoundToBlock(2, 2);
    EXPECT_EQ(BlockBytes(2), bytes);

    // Both play the file's samples, after the mixer's start-up delay; its dither may move
    // each by a step.
    std::vector<std::int16_t> original = Played(1), fromBlock = Played(2);
    ASSERT_EQ(fromBlock.size(), original.size());
    std::vector<std::int16_t> samples(data.size() / 2);
    std::memcpy(samples.data(), data.data(), samples.size() * 2);
    std::size_t delay = Delay(original, samples);
    ASSERT_LT(delay, original.size() / 2);
    int fromFile = 0, betweenPlays = 0;
    for (std::size_t i = delay; i < original.size() && i - delay < samples.size(); ++i) {
        fromFile = std::max(fromFile, std::abs(original[i] - samples[i - delay]));
        betweenPlays = std::max(betweenPlays, std::abs(fromBlock[i] - original[i]));
    }
    EXPECT_LE(fromFile, 2);
    EXPECT_LE(betweenPlays, 2);

    // The checks, in their order.
    SoundToBlock(1, 0);
    EXPECT_EQ(Error(), 3001);
    *record().errorHandler = 0;
    SoundToBlock(1, 3);
    EXPECT_EQ(Error(), 3004);
    EXPECT_EQ(BlockBytes(1), bytes);  // a failed conversion leaves the block
}

}  // namespace
