// What the mixer puts out while sounds and music play, rendered on demand through OpenAL
// Soft's loopback device (so every sample is there, whatever the machine is doing): a tone's
// frequency, the volume's scale and the pan, loop points, positional sounds, a thousand
// sounds of which two hundred play at once, and MIDI music's notes and loops.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/core_fixture.h"
#include "platform/audio/audio.h"
#include "quillon/music.h"
#include "quillon/sound.h"
#include "sound/sound_module.h"

namespace {

using namespace quillon;
namespace fs = std::filesystem;
namespace audio = platform::audio;

constexpr int kRate = 44100;

struct Output {
    std::vector<std::int16_t> left, right;
    void Append(const std::vector<std::int16_t>& frames) {
        for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
            left.push_back(frames[i]);
            right.push_back(frames[i + 1]);
        }
    }
};

int Peak(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
    int peak = 0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

// The amplitude of the frequency in samples [from, to), in sample units: Goertzel's filter
// over a Hann window, so that strong tones nearby leak little into it.
double Amplitude(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to, double hertz) {
    to = std::min(to, samples.size());
    if (to <= from + 1) return 0;
    double w = 2 * M_PI * hertz / kRate, coefficient = 2 * std::cos(w), s1 = 0, s2 = 0, weights = 0;
    double n = static_cast<double>(to - from - 1);
    for (std::size_t i = from; i < to; ++i) {
        double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i - from) / n);
        weights += hann;
        double s0 = hann * samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / weights;
}

class RenderedOutputTest : public CoreTest {
protected:
    void SetUp() override {
        audio::UseRenderedOutput(kRate);
        CoreTest::SetUp();
        tone = (fs::temp_directory_path() / ("quillon-tone-" + std::to_string(getpid()) + ".wav")).string();
        ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 1 '" + tone + "' synth 2 sine 441 vol 0.5 2>/dev/null").c_str()), 0);
    }
    void TearDown() override {
        fs::remove(tone);
        CoreTest::TearDown();
        audio::UseRenderedOutput(0);
    }
    // Mixes the next milliseconds into out, running the per-frame step every 5 ms of it.
    void Render(int milliseconds) {
        for (int done = 0; done < milliseconds; done += 5) {
            out.Append(audio::RenderOutput(kRate / 200));
            core::RunPerPassHooks();
        }
    }
    // Plays for the time, then stops, and leaves a gap.
    void Play(int milliseconds) {
        PlaySoundOnce(1);
        Render(milliseconds);
        StopSoundPlayback(1);
        Render(200);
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
    Output out;
};

TEST_F(RenderedOutputTest, ToneVolumeAndPan) {
    LoadSoundFile(tone.c_str(), 1);
    ASSERT_EQ(SoundExists(1), 1);
    Play(500);
    SetSoundVolumePercent(1, 50);
    Play(500);
    SetSoundVolumePercent(1, 100);
    SetSoundPanning(1, 10000);
    Play(500);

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

TEST_F(RenderedOutputTest, LoopStartIsWhereTheRepeatBegins) {
    // Half a second at 300 Hz, then half a second at 900 Hz: the loop start is the middle.
    std::string low = tone + ".low.wav", high = tone + ".high.wav", both = tone + ".both.wav";
    ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 1 '" + low + "' synth 0.5 sine 300 vol 0.5 && sox -n -r 44100 -b 16 -c 1 '" +
                           high + "' synth 0.5 sine 900 vol 0.5 && sox '" + low + "' '" + high + "' '" + both + "'").c_str()),
              0);
    LoadSoundFile(both.c_str(), 1);
    PlaySoundLooped(1, 44100);  // bytes: half a second of 16-bit mono at 44100 Hz
    Render(2600);
    StopSoundPlayback(1);
    for (const std::string& file : {low, high, both}) fs::remove(file);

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

TEST_F(RenderedOutputTest, MusicVolume) {
    LoadMusicFile(tone.c_str(), 1);
    ASSERT_EQ(MusicExists(1), 1);
    auto play = [this] {
        PlayMusic(1);
        Render(500);
        StopMusic(1);
        Render(200);
    };
    play();
    SetMusicVolume(1, 50);  // 50 x 25 - 2500 = -1250 hundredths of a decibel
    play();

    auto runs = Runs(out);
    ASSERT_EQ(runs.size(), 2u);
    auto middle = [&](std::pair<std::size_t, std::size_t> run) {
        std::size_t length = run.second - run.first;
        return static_cast<double>(Peak(out.left, run.first + length / 4, run.first + 3 * length / 4));
    };
    double expected = std::pow(10.0, -1250.0 / 2000.0);
    EXPECT_NEAR(middle(runs[1]) / middle(runs[0]), expected, 0.2 * expected);
}

TEST_F(RenderedOutputTest, SpeedAndPlaceInSpace) {
    LoadSoundFile(tone.c_str(), 1);
    SetSoundFrequency(1, 88200);  // twice the file's rate: the 2 s tone lasts 1 s
    PlaySoundOnce(1);
    for (int i = 0; i < 30 && IsSoundPlaying(1); ++i) Render(100);
    EXPECT_EQ(IsSoundPlaying(1), 0);  // ended, as the per-frame step saw
    Render(200);
    LoadPositionalSoundFile(tone.c_str(), 2);
    SetSoundDistanceRange(1.0f);
    auto playAt = [this](float x, float z) {
        PlaceSound(2, x, 0, z);
        PlaySoundOnce(2);
        Render(400);
        StopSoundPlayback(2);
        Render(200);
    };
    playAt(0, 100);   // at the minimum distance, ahead
    playAt(0, 200);   // twice as far
    playAt(200, 0);   // to the right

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

// 16-bit mono PCM of a sine at the frequency, the amplitude, for the seconds.
std::vector<std::uint8_t> Sine(double hertz, double amplitude, double seconds) {
    std::vector<std::uint8_t> pcm;
    auto frames = static_cast<std::size_t>(seconds * kRate);
    for (std::size_t i = 0; i < frames; ++i) {
        auto v = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hertz * static_cast<double>(i) / kRate)));
        pcm.push_back(static_cast<std::uint8_t>(v & 0xFF));
        pcm.push_back(static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xFF));
    }
    return pcm;
}

// A thousand sounds load (more than the mixer has voices) and two hundred of them play at
// once, each heard at its own frequency; the others stay silent; the data reads back exact.
TEST_F(RenderedOutputTest, AThousandSoundsLoadAndTwoHundredPlayAtOnce) {
    const std::uint8_t format[18] = {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0, 0, 0};
    auto frequencyOf = [](int sound) { return sound <= 200 ? 200.0 + 20.0 * sound : 210.0 + 20.0 * (sound % 200); };
    std::vector<std::uint8_t> first;
    for (int sound = 1; sound <= 1000; ++sound) {
        std::vector<std::uint8_t> pcm = Sine(frequencyOf(sound), 120, 1.0);
        if (sound == 1) first = pcm;
        sound::SetSoundData(sound, pcm.data(), static_cast<std::uint32_t>(pcm.size()), format);
        ASSERT_EQ(SoundExists(sound), 1) << sound;
    }
    for (int sound = 1; sound <= 200; ++sound) PlaySoundOnce(sound);
    std::size_t begin = out.left.size();
    Render(500);
    for (int sound = 1; sound <= 200; ++sound) EXPECT_EQ(IsSoundPlaying(sound), 1) << sound;

    // 0.4 s from the middle: every playing tone is there at about the same strength, and the
    // frequencies of the sounds not playing (10 Hz beside them) are not.
    std::size_t from = begin + kRate / 20, to = from + kRate * 2 / 5;
    std::vector<double> heard;
    for (int sound = 1; sound <= 200; ++sound) heard.push_back(Amplitude(out.left, from, to, frequencyOf(sound)));
    std::vector<double> sorted = heard;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted[100];
    EXPECT_GT(median, 20.0);
    for (int sound = 1; sound <= 200; ++sound) {
        EXPECT_GT(heard[static_cast<std::size_t>(sound - 1)], median / 2) << "sound " << sound << " at " << frequencyOf(sound) << " Hz";
    }
    for (int sound : {201, 555, 1000}) EXPECT_LT(Amplitude(out.left, from, to, frequencyOf(sound)), median / 10) << sound;

    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint8_t got[18] = {};
    sound::GetSoundData(1, nullptr, nullptr, nullptr, &data, &size, 1, got);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + size), first);
    EXPECT_EQ(std::memcmp(got, format, 16), 0);
    sound::GetSoundData(1, nullptr, nullptr, nullptr, &data, &size, 0, got);  // frees it
}

// A standard MIDI file of one track at 120 beats a minute (96 ticks a beat): the notes, each
// (key, ticks) held for its ticks, one after another; the track ends with the last note.
std::string WriteMelody(const fs::path& path, const std::vector<std::pair<int, int>>& notes) {
    auto u32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto delta = [](int ticks) {  // variable-length quantity
        std::string out(1, static_cast<char>(ticks & 0x7F));
        for (ticks >>= 7; ticks > 0; ticks >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (ticks & 0x7F)));
        return out;
    };
    std::string events = std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7);
    for (auto [key, ticks] : notes) {
        events += std::string("\x00\x90", 2) + char(key) + char(0x60);
        events += delta(ticks) + std::string("\x80", 1) + char(key) + char(0x40);
    }
    events += std::string("\x00\xFF\x2F\x00", 4);
    std::string header = "MThd" + u32(6) + std::string{0, 0, 0, 1, 0, 96};
    std::ofstream(path, std::ios::binary) << header << "MTrk" << u32(static_cast<std::uint32_t>(events.size())) << events;
    return path.string();
}

// The synthesizer is heard: A4 (440 Hz) for half a second, then E5 (659 Hz).
TEST_F(RenderedOutputTest, MidiNotesAreHeardAtTheirPitch) {
    std::string path = WriteMelody(fs::path(tone).replace_extension(".mid"), {{69, 96}, {76, 96}});
    LoadMusicFile(path.c_str(), 1);
    ASSERT_EQ(MusicExists(1), 1);
    PlayMusic(1);
    Render(1200);
    fs::remove(path);
    auto runs = Runs(out);
    ASSERT_GE(runs.size(), 1u);
    std::size_t start = runs[0].first, half = kRate / 2;
    // The middle of each note's half second.
    double a1 = Amplitude(out.left, start + half / 4, start + 3 * half / 4, 440.0);
    double e1 = Amplitude(out.left, start + half / 4, start + 3 * half / 4, 659.26);
    double a2 = Amplitude(out.left, start + half + half / 4, start + half + 3 * half / 4, 440.0);
    double e2 = Amplitude(out.left, start + half + half / 4, start + half + 3 * half / 4, 659.26);
    EXPECT_GT(a1, 50.0);
    EXPECT_GT(a1, 4 * e1);
    EXPECT_GT(e2, 50.0);
    EXPECT_GT(e2, 4 * a2);
}

// A looping MIDI music goes round with no gap: a note held to the file's very end is
// followed at once by the first note again.
TEST_F(RenderedOutputTest, LoopingMidiHasNoGapAtTheLoop) {
    std::string path = WriteMelody(fs::path(tone).replace_extension(".mid"), {{60, 48}, {64, 48}});
    LoadMusicFile(path.c_str(), 1);
    fs::remove(path);  // the music keeps what it needs of its file
    ASSERT_EQ(MusicExists(1), 1);
    PlayMusicLooped(1);
    Render(1800);  // three and a half rounds of half a second
    EXPECT_EQ(IsMusicPlaying(1), 1);
    auto runs = Runs(out);
    ASSERT_GE(runs.size(), 1u);
    std::size_t start = runs[0].first;
    // The longest stretch of near-silence after the first note starts: at most 5 ms.
    std::size_t longest = 0, quiet = 0;
    for (std::size_t i = start; i < out.left.size(); ++i) {
        quiet = std::abs(out.left[i]) <= 2 && std::abs(out.right[i]) <= 2 ? quiet + 1 : 0;
        longest = std::max(longest, quiet);
    }
    EXPECT_LE(longest, static_cast<std::size_t>(kRate / 200));
    EXPECT_GT(out.left.size() - start, static_cast<std::size_t>(kRate * 3 / 2));
}

}  // namespace
