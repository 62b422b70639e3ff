// Streamed music on OpenAL Soft's null output (which plays in real time): files made by
// another program (sox) play to their end, loop, pause, change speed; and the errors.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/core_fixture.h"
#include "music/music_module.h"
#include "platform/media/cd_audio.h"
#include "quillon/music.h"

namespace {

using namespace quillon;
namespace fs = std::filesystem;

class MusicTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        folder = fs::temp_directory_path() / ("quillon-music-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        CoreTest::TearDown();
        fs::remove_all(folder);
    }
    std::string Make(const std::string& name, double seconds) {
        std::string path = (folder / name).string();
        std::string command = "sox -n -r 22050 -c 2 '" + path + "' synth " + std::to_string(seconds) + " sine 440 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    // Runs frames (the per-pass hooks) until the music stops playing; answers the seconds taken.
    double PlayToEnd(std::int32_t music, double limit = 5.0) {
        auto start = std::chrono::steady_clock::now();
        auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
        while (IsMusicPlaying(music) && elapsed() < limit) {
            core::RunPerPassHooks();
            usleep(5000);
        }
        return elapsed();
    }
    std::int32_t Error() { return *record().errorHandler; }
    fs::path folder;
};

// Puts an ID3v2 tag (a title) in front of an MP3 file, as taggers do.
void AddId3Tag(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string audio((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string frame = std::string("TIT2\0\0\0\x05\0\0\0Tune", 15);
    std::string tag = std::string("ID3\x03\0\0\0\0\0", 10);
    tag[9] = static_cast<char>(frame.size());  // the size, seven bits a byte
    std::ofstream(path, std::ios::binary | std::ios::trunc) << tag << frame << audio;
}

TEST_F(MusicTest, FilesPlayToTheirEnd) {
    for (const char* name : {"tone.wav", "tone.ogg", "tone.flac", "tone.mp3"}) {
        std::string path = Make(name, 0.4);
        if (std::string(name).ends_with(".mp3")) AddId3Tag(path);
        LoadMusicFile(path.c_str(), 1);
        ASSERT_EQ(MusicExists(1), 1) << name;
        PlayMusic(1);
        EXPECT_GT(PlayToEnd(1), 0.2) << name;  // not before its end; a loaded machine may take longer
        EXPECT_EQ(IsMusicPlaying(1), 0);
        FreeMusic(1);
    }
}

// A standard MIDI file: one note of half a second (96 ticks at 120 beats a minute), in one
// track (format 0) or after a tempo track (format 1).
std::string WriteMidi(const fs::path& path, int format) {
    auto u32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    std::string tempo = std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7);
    std::string notes = std::string("\x00\x90\x45\x60\x60\x80\x45\x40", 8);
    std::string end = std::string("\x00\xFF\x2F\x00", 4);
    auto track = [&](const std::string& events) { return "MTrk" + u32(static_cast<std::uint32_t>(events.size())) + events; };
    std::string tracks = format == 0 ? track(tempo + notes + end) : track(tempo + end) + track(notes + end);
    std::string header = "MThd" + u32(6) + std::string{0, char(format), 0, char(format == 0 ? 1 : 2), 0, 96};
    std::ofstream(path, std::ios::binary) << header << tracks;
    return path.string();
}

TEST_F(MusicTest, MidiFilesOfBothFormats) {
    for (int format : {0, 1}) {
        std::string path = WriteMidi(folder / ("tune" + std::to_string(format) + ".mid"), format);
        *record().errorHandler = 0;
        LoadMusicFile(path.c_str(), 1);
        ASSERT_EQ(Error(), 0) << "format " << format;
        PlayMusic(1);
        EXPECT_GT(PlayToEnd(1), 0.2) << "format " << format;
        EXPECT_EQ(IsMusicPlaying(1), 0);
        FreeMusic(1);
    }
}

TEST_F(MusicTest, LoopingPausingAndSpeed) {
    std::string path = Make("short.wav", 0.3);
    LoadMusicFile(path.c_str(), 1);
    LoadMusicFile(path.c_str(), 2);
    PlayMusicLooped(1);
    PlayMusic(2);
    PauseMusic(1);
    EXPECT_GT(PlayToEnd(2), 0.1);  // music 2 ends while music 1 is paused
    EXPECT_EQ(IsMusicPlaying(2), 0);
    EXPECT_EQ(IsMusicPaused(1), 1);
    ResumeMusic(1);
    EXPECT_GT(PlayToEnd(1, 1.0), 0.95);  // looping: still playing a second later
    EXPECT_EQ(IsMusicLooping(1), 1);
    StopMusic(1);
    EXPECT_EQ(IsMusicPlaying(1), 0);

    std::string longer = Make("long.wav", 0.8);
    LoadMusicFile(longer.c_str(), 3);
    PlayMusic(3);
    double normal = PlayToEnd(3);
    SetMusicSpeed(3, 200);  // a stopped music starts, at twice the rate
    EXPECT_EQ(GetMusicRatePercent(3), 200);
    PlayMusic(3);
    double doubled = PlayToEnd(3);
    EXPECT_EQ(IsMusicPlaying(3), 0);
    EXPECT_LT(doubled, normal * 0.8) << "twice the rate ends sooner: " << doubled << " s against " << normal << " s";
    SetMusicVolume(3, 50);
    EXPECT_EQ(GetMusicVolumePercent(3), 50);
}

// A disc of five tracks that records what it is asked.
struct FakeDisc : platform::media::CdBackend {
    std::vector<std::string> calls;
    std::string mode = "stopped";
    int TrackCount() override { return 5; }
    void Play(int from, int to) override {
        calls.push_back("play " + std::to_string(from) + (to ? " to " + std::to_string(to) : ""));
        mode = "playing";
    }
    void Stop() override {
        calls.push_back("stop");
        mode = "stopped";
    }
    void Pause() override {
        calls.push_back("pause");
        mode = "paused";
    }
    void Resume() override {
        calls.push_back("resume");
        mode = "playing";
    }
    std::string Mode() override { return mode; }
    void SetVolume(int percent) override { calls.push_back("volume " + std::to_string(percent)); }
};

TEST_F(MusicTest, CdTracksOnAFakeDisc) {
    FakeDisc disc;
    platform::media::SetCdBackend(&disc);
    EXPECT_EQ(GetCDTrackCount(), 5);
    BindCDTrack(2, 1);
    BindCDTrack(5, 2);
    EXPECT_EQ(GetMusicVolumePercent(1), 0);
    PlayMusic(1);        // with an end: the next track
    PauseMusic(1);
    ResumeMusic(1);
    disc.mode = "stopped";
    core::RunPerPassHooks();
    EXPECT_EQ(IsMusicPlaying(1), 0);  // the track ended
    PlayMusicLooped(2);  // the last track: no end
    disc.mode = "stopped";
    core::RunPerPassHooks();  // looping: played again
    EXPECT_EQ(IsMusicPlaying(2), 1);
    SetMusicVolume(2, 40);
    ::testing::internal::CaptureStderr();
    SetMusicSpeed(2, 200);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Runtime Error: SetMusicSpeed - invalid pMediaPosition interface\n");
    FreeMusic(2);  // deleting a playing CD music stops its track
    EXPECT_EQ(disc.calls, (std::vector<std::string>{"play 2 to 3", "pause", "resume", "play 5", "play 5", "volume 40", "stop"}));
    *record().errorHandler = 0;
    BindCDTrack(0, 3);
    EXPECT_EQ(Error(), 3508);
    platform::media::SetCdBackend(nullptr);
    EXPECT_EQ(GetCDTrackCount(), 0);  // no drive here
}

TEST_F(MusicTest, Errors) {
    std::string path = Make("tone.wav", 0.1);
    LoadMusicFile(path.c_str(), 1);
    struct Case {
        void (*command)();
        std::int32_t code;
    } cases[] = {
        {[] { PlayMusic(0); }, 3501},           {[] { LoadMusicFile("x.wav", 22000001); }, 3501},
        {[] { PlayMusic(5); }, 3504},           {[] { SetMusicSpeed(1, -1); }, 3506},
        {[] { LoadMusicFile("/nonexistent.ogg", 7); }, 3502},
    };
    for (const Case& c : cases) {
        *record().errorHandler = 0;
        c.command();
        EXPECT_EQ(Error(), c.code);
    }
    *record().errorHandler = 0;
    LoadMusicFile(path.c_str(), 1);
    EXPECT_EQ(Error(), 3503);
    EXPECT_EQ(MusicExists(7), 0);
    std::string text = (folder / "text.mp3").string();
    std::system(("echo not music > '" + text + "'").c_str());
    *record().errorHandler = 0;
    LoadMusicFile(text.c_str(), 8);
    EXPECT_EQ(Error(), 3502);
    EXPECT_EQ(MusicExists(8), 0);
}

}  // namespace
