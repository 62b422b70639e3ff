// What OpenAL Soft's wave output writes while sounds play: the tone's frequency, the volume's
// scale and the pan. Run alone, with the output configured (the sound.wave_output entry).
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/core_fixture.h"
#include "platform/audio/wave_file.h"
#include "quillon/music.h"
#include "quillon/sound.h"

namespace {

using namespace quillon;
namespace fs = std::filesystem;

struct Output {
    std::vector<std::int16_t> left, right;
};

// The mixed output written so far (16-bit stereo), once the device is closed.
Output ReadOutput() {
    Output out;
    const char* path = std::getenv("QUILLON_WAVE_OUTPUT");
    if (path == nullptr) return out;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto wave = platform::audio::ReadWave(bytes.data(), bytes.size());
    if (!wave || wave->format.channels != 2 || wave->format.bitsPerSample != 16) return out;
    for (std::size_t i = wave->dataOffset; i + 4 <= wave->dataOffset + wave->dataSize; i += 4) {
        out.left.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
        out.right.push_back(static_cast<std::int16_t>(bytes[i + 2] | bytes[i + 3] << 8));
    }
    return out;
}

int Peak(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
    int peak = 0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

class WaveOutputTest : public CoreTest {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("QUILLON_WAVE_OUTPUT"), nullptr);
        CoreTest::SetUp();
        tone = (fs::temp_directory_path() / ("quillon-tone-" + std::to_string(getpid()) + ".wav")).string();
        ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 1 '" + tone + "' synth 2 sine 441 vol 0.5 2>/dev/null").c_str()), 0);
    }
    void TearDown() override {
        fs::remove(tone);
        CoreTest::TearDown();
    }
    // Plays for the time, then stops.
    void Play(int milliseconds) {
        PlaySoundOnce(1);
        usleep(static_cast<useconds_t>(milliseconds) * 1000);
        StopSoundPlayback(1);
        usleep(400 * 1000);  // a long gap: a mixer that falls behind catches up without losing it
    }
    // The runs of output where something sounds, as [first, last) sample ranges.
    static std::vector<std::pair<std::size_t, std::size_t>> Runs(const Output& out) {
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        std::size_t quiet = 0, start = 0;
        bool in = false;
        for (std::size_t i = 0; i < out.left.size(); ++i) {
            bool sounding = std::abs(out.left[i]) > 2 || std::abs(out.right[i]) > 2;
            if (sounding && !in) {
                in = true;
                start = i;
            }
            quiet = sounding ? 0 : quiet + 1;
            if (in && quiet > 2000) {
                runs.emplace_back(start, i - quiet);
                in = false;
            }
        }
        if (in) runs.emplace_back(start, out.left.size());
        return runs;
    }
    std::string tone;
};

TEST_F(WaveOutputTest, ToneVolumeAndPan) {
    LoadSoundFile(tone.c_str(), 1);
    ASSERT_EQ(SoundExists(1), 1);
    Play(500);
    SetSoundVolumePercent(1, 50);
    Play(500);
    SetSoundVolumePercent(1, 100);
    SetSoundPanning(1, 10000);
    Play(500);
    CloseEngineWindow();  // closes the device, which finishes the file

    Output out = ReadOutput();
    auto runs = Runs(out);
    ASSERT_EQ(runs.size(), 3u);
    // The tone's frequency, from the zero crossings of the middle of the first run.
    auto [first, end] = runs[0];
    std::size_t from = first + (end - first) / 4, to = first + 3 * (end - first) / 4;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) crossings += (out.left[i - 1] < 0) != (out.left[i] < 0);
    double hertz = crossings / 2.0 / (static_cast<double>(to - from) / 44100.0);
    EXPECT_NEAR(hertz, 441.0, 5.0);
    // Volume 50 is -48 dB: the amplitude scales by 10^(-4800 / 2000). The middle half of each
    // run leaves out the mixer's short fades at its ends.
    auto middle = [&](const std::vector<std::int16_t>& channel, std::pair<std::size_t, std::size_t> run) {
        std::size_t length = run.second - run.first;
        return static_cast<double>(Peak(channel, run.first + length / 4, run.first + 3 * length / 4));
    };
    double full = middle(out.left, runs[0]);
    double half = middle(out.left, runs[1]);
    EXPECT_NEAR(half / full, std::pow(10.0, -4800.0 / 2000.0), 0.2 * std::pow(10.0, -4800.0 / 2000.0));
    // Panned right: the left channel is silent.
    EXPECT_GT(middle(out.right, runs[2]), full / 2);
    EXPECT_LT(middle(out.left, runs[2]), full / 100);
}

// The share of 10 ms windows of the left channel whose tone is near hertz, over [from, to).
double ShareNear(const Output& out, std::size_t from, std::size_t to, double hertz) {
    int windows = 0, matching = 0;
    for (std::size_t w = from; w + 441 <= std::min(to, out.left.size()); w += 441, ++windows) {
        int crossings = 0;
        for (std::size_t i = w + 1; i < w + 441; ++i) crossings += (out.left[i - 1] < 0) != (out.left[i] < 0);
        double found = crossings / 2.0 / 0.01;
        matching += std::abs(found - hertz) < hertz / 4;
    }
    return windows ? static_cast<double>(matching) / windows : 0;
}

TEST_F(WaveOutputTest, LoopStartIsWhereTheRepeatBegins) {
    // Half a second at 300 Hz, then half a second at 900 Hz: the loop start is the middle.
    std::string low = tone + ".low.wav", high = tone + ".high.wav", both = tone + ".both.wav";
    ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 1 '" + low + "' synth 0.5 sine 300 vol 0.5 && sox -n -r 44100 -b 16 -c 1 '" +
                           high + "' synth 0.5 sine 900 vol 0.5 && sox '" + low + "' '" + high + "' '" + both + "'").c_str()),
              0);
    LoadSoundFile(both.c_str(), 1);
    PlaySoundLooped(1, 44100);  // bytes: half a second of 16-bit mono at 44100 Hz
    for (int step = 0; step < 520; ++step) {  // the per-frame step, every 5 ms for 2.6 s
        core::RunPerPassHooks();
        usleep(5000);
    }
    StopSoundPlayback(1);
    CloseEngineWindow();
    for (const std::string& file : {low, high, both}) fs::remove(file);

    Output out = ReadOutput();
    auto runs = Runs(out);
    ASSERT_GE(runs.size(), 1u);
    std::size_t start = runs[0].first;
    // From the first per-frame step on the cursor is never left below the loop start: only
    // the second half sounds, over and over; each wrap may let a few milliseconds of the
    // start through before the next step moves the cursor back.
    std::size_t end = runs.back().second;
    ASSERT_GT(end - start, 88200u);  // two seconds and more: several repeats
    EXPECT_GT(ShareNear(out, start, end, 900), 0.85);
    EXPECT_LT(ShareNear(out, start, end, 300), 0.1);
}

TEST_F(WaveOutputTest, MusicVolume) {
    LoadMusicFile(tone.c_str(), 1);
    ASSERT_EQ(MusicExists(1), 1);
    auto play = [] {
        PlayMusic(1);
        usleep(500 * 1000);
        StopMusic(1);
        usleep(400 * 1000);
    };
    play();
    SetMusicVolume(1, 50);  // 50 x 25 - 2500 = -1250 hundredths of a decibel
    play();
    CloseEngineWindow();

    Output out = ReadOutput();
    auto runs = Runs(out);
    ASSERT_EQ(runs.size(), 2u);
    auto middle = [&](std::pair<std::size_t, std::size_t> run) {
        std::size_t length = run.second - run.first;
        return static_cast<double>(Peak(out.left, run.first + length / 4, run.first + 3 * length / 4));
    };
    double expected = std::pow(10.0, -1250.0 / 2000.0);
    EXPECT_NEAR(middle(runs[1]) / middle(runs[0]), expected, 0.2 * expected);
}

TEST_F(WaveOutputTest, SpeedAndPlaceInSpace) {
    LoadSoundFile(tone.c_str(), 1);
    SetSoundFrequency(1, 88200);  // twice the file's rate: the 2 s tone lasts 1 s
    PlaySoundOnce(1);
    for (int i = 0; i < 30 && IsSoundPlaying(1); ++i) {
        usleep(100 * 1000);
        PumpMessages();
        core::RunPerPassHooks();
    }
    EXPECT_EQ(IsSoundPlaying(1), 0);  // ended, as the per-frame step saw
    usleep(400 * 1000);
    LoadPositionalSoundFile(tone.c_str(), 2);
    SetSoundDistanceRange(1.0f);
    auto playAt = [](float x, float z) {
        PlaceSound(2, x, 0, z);
        PlaySoundOnce(2);
        usleep(400 * 1000);
        StopSoundPlayback(2);
        usleep(400 * 1000);
    };
    playAt(0, 100);   // at the minimum distance, ahead
    playAt(0, 200);   // twice as far
    playAt(200, 0);   // to the right
    CloseEngineWindow();

    Output out = ReadOutput();
    auto runs = Runs(out);
    ASSERT_EQ(runs.size(), 4u);
    double seconds = static_cast<double>(runs[0].second - runs[0].first) / 44100.0;
    EXPECT_NEAR(seconds, 1.0, 0.05);
    auto middle = [&](const std::vector<std::int16_t>& channel, std::pair<std::size_t, std::size_t> run) {
        std::size_t length = run.second - run.first;
        return static_cast<double>(Peak(channel, run.first + length / 4, run.first + 3 * length / 4));
    };
    double near = middle(out.left, runs[1]) + middle(out.right, runs[1]);
    double far = middle(out.left, runs[2]) + middle(out.right, runs[2]);
    EXPECT_NEAR(far / near, 0.5, 0.05);
    EXPECT_GT(middle(out.right, runs[3]), 2 * middle(out.left, runs[3]));
}

}  // namespace
