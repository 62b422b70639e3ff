// Sounds on OpenAL Soft: files made by another program (sox) load and play, the commands'
// errors, and (in the sound.wave_output entry) what the mixed output holds.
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
#include "sound/sound_module.h"

namespace {

using namespace quillon;
namespace fs = std::filesystem;

// Drives the sound commands with files made on the spot in a temporary folder, then reads back the
// error code and the sound's state. Make has sox write a file and returns its path; a test loads
// that path under a sound number and questions the number from then on. ClearError and Error work
// on the one value behind the record's errorHandler, so a test clears it before a command whose
// code it wants to read. The process id in the folder's name keeps parallel test processes out of
// each other's files.
class SoundTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        folder = fs::temp_directory_path() / ("quillon-sound-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        fs::remove_all(folder);
        CoreTest::TearDown();
    }
    // A file made by sox: the format options, then what to make (a "synth ..." effect).
    std::string Make(const std::string& name, const std::string& arguments) {
        std::string path = (folder / name).string();
        // sox wants the output path between the format options and the effect, so the text is cut
        // just before " synth": "-c 1 synth 0.1 sine 300" becomes "-c 1 'path' synth 0.1 sine
        // 300". The arguments must contain " synth", since substr throws when handed npos.
        auto split = arguments.find(" synth");
        std::string command = "sox -n " + arguments.substr(0, split) + " '" + path + "'" + arguments.substr(split) + " 2>/dev/null";
        // A failed command marks the test as failed but does not stop it: the path is returned
        // even when no file was written.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    std::int32_t Error() { return *record().errorHandler; }
    void ClearError() { *record().errorHandler = 0; }
    fs::path folder;
};

TEST_F(SoundTest, FilesMadeByAnotherProgramLoad) {
    ASSERT_TRUE(sound::Ready());  // the output opens on first use
    struct Case {
        const char* name;
        const char* arguments;
        bool positional;
    } cases[] = {
        {"mono8.wav", "-r 11025 -b 8 -c 1 -e unsigned-integer synth 0.2 sine 440", true},
        {"stereo16.wav", "-r 22050 -b 16 -c 2 synth 0.2 sine 440", false},
        {"stereo44.wav", "-r 44100 -b 16 -c 2 synth 0.2 sine 440", false},
        {"adpcm.wav", "-r 22050 -c 1 -e ms-adpcm synth 0.2 sine 440", true},
    };
    std::int32_t number = 1;
    for (const Case& c : cases) {
        std::string path = Make(c.name, c.arguments);
        ClearError();
        LoadSoundFile(path.c_str(), number);
        EXPECT_EQ(Error(), 0) << c.name;
        EXPECT_EQ(SoundExists(number), 1) << c.name;
        if (c.positional) {
            // The offset keeps the positional copies, 101 and 104, clear of the plain numbers 1 to
            // 4.
            LoadPositionalSoundFile(path.c_str(), number + 100);
            EXPECT_EQ(IsSoundPositional(number + 100), 1) << c.name;
        }
        PlaySoundOnce(number);
        EXPECT_EQ(IsSoundPlaying(number), 1);
        ++number;
    }
    // Chunks after the data, and a RIFF size that is off by a few bytes.
    std::string path = Make("extra.wav", "-r 22050 -b 16 -c 1 synth 0.1 sine 300");
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two small chunks, 24 bytes in all: a LIST holding only its INFO tag, and a cue chunk with
    // four zero bytes. The string's own terminator is left out of the insert.
    const char list[] = "LIST\x04\0\0\0INFOcue \x04\0\0\0\0\0\0\0";
    bytes.insert(bytes.end(), list, list + sizeof list - 1);
    // Byte 4 is the low byte of the little-endian RIFF size. The header now claims 7 bytes more
    // than sox wrote, while the file has grown by 24, so the two disagree by 17.
    bytes[4] = static_cast<char>(bytes[4] + 7);
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the load.
    std::ofstream((folder / "odd.wav").string(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ClearError();
    LoadSoundFile((folder / "odd.wav").string().c_str(), 50);
    EXPECT_EQ(Error(), 0);
    EXPECT_EQ(GetSoundFrequency(50), 22050);

    // A stereo file is not positional; a file that is not RIFF, or an .ogg name, fails.
    ClearError();
    LoadPositionalSoundFile(Make("stereo.wav", "-r 22050 -b 16 -c 2 synth 0.1 sine 440").c_str(), 60);
    EXPECT_EQ(Error(), 3002);
    EXPECT_EQ(SoundExists(60), 0);
    std::ofstream((folder / "text.wav").string()) << "not a wave file at all";
    // All four cases share number 61, so each failed load has to leave it unused.
    for (std::string bad : {(folder / "text.wav").string(), (folder / "missing.wav").string(), std::string("music.OGG"),
                            std::string()}) {
        ClearError();
        LoadSoundFile(bad.c_str(), 61);
        EXPECT_EQ(Error(), 3002) << bad;
        EXPECT_EQ(SoundExists(61), 0);
    }
}

// The steps build on each other: sounds 1 and 22000000, loaded first, are what the error table
// relies on, and sound 2 lives on to the memory block part.
TEST_F(SoundTest, CommandsAndTheirErrors) {
    std::string path = Make("tone.wav", "-r 22050 -b 16 -c 1 synth 0.3 sine 440");
    LoadSoundFile(path.c_str(), 1);
    ClearError();
    LoadSoundFile(path.c_str(), 1);
    EXPECT_EQ(Error(), 3003);
    LoadSoundFile(path.c_str(), 22000000);
    EXPECT_EQ(SoundExists(22000000), 1);
    // Some rows break two rules and so fix the order of the checks. Loading "x.wav" as 0 gives the
    // number's error, not the file's; DuplicateSound(1, 7) has a used target and an absent source,
    // and reports the source.
    struct Case {
        void (*command)();
        std::int32_t code;
    } cases[] = {
        {[] { LoadSoundFile("x.wav", 0); }, 3001},         {[] { LoadSoundFile("x.wav", 22000001); }, 3001},
        {[] { PlaySoundOnce(5); }, 3004},                  {[] { PlaySoundOnce(1, 22000001); }, 3000},
        {[] { SetSoundVolumePercent(1, 101); }, 3005},     {[] { SetSoundVolumePercent(1, -1); }, 3005},
        {[] { SetSoundFrequency(1, 99); }, 3006},          {[] { SetSoundFrequency(1, 100001); }, 3006},
        {[] { SetSoundPanning(1, 10001); }, 3007},         {[] { SaveRecordedSound("x.wav", 1); }, 3008},
        {[] { DuplicateSound(1, 7); }, 3004},              {[] { DuplicateSound(22000000, 1); }, 3003},
        {[] { FreeSound(9); }, 3004},                      {[] { IsSoundPlaying(0); }, 3001},
    };
    for (const Case& c : cases) {
        ClearError();
        c.command();
        EXPECT_EQ(Error(), c.code);
    }
    SetSoundVolumePercent(1, 50);
    EXPECT_EQ(GetSoundVolumePercent(1), 50);
    SetSoundFrequency(1, 44100);
    EXPECT_EQ(GetSoundFrequency(1), 44100);
    SetSoundPanning(1, -2500);
    EXPECT_EQ(GetSoundPanning(1), -2500);

    PlaySoundLooped(1);
    PauseSoundPlayback(1);
    // The per-pass step must not take a paused sound for one that has ended: it still counts as
    // playing.
    core::RunPerPassHooks();
    EXPECT_EQ(IsSoundPlaying(1), 1);
    EXPECT_EQ(IsSoundPaused(1), 1);
    ResumeSoundPlayback(1);
    EXPECT_EQ(IsSoundPaused(1), 0);
    EXPECT_EQ(IsSoundLooping(1), 1);
    StopSoundPlayback(1);
    EXPECT_EQ(IsSoundPlaying(1), 0);

    DuplicateSound(2, 1);
    EXPECT_EQ(SoundExists(2), 1);
    PlaySoundOnce(2);
    FreeSound(1);  // the duplicate keeps its data
    EXPECT_EQ(IsSoundPlaying(2), 1);

    // Positional sounds: small moves are kept but not sent; the place reads back in caller units.
    LoadPositionalSoundFile(path.c_str(), 3);
    // A caller unit is a hundredth of a sent unit. Moving to 5 would send 0.05 and is held back,
    // so sentPosition stays 0; moving to 10 sends 0.1.
    PlaceSound(3, 5, 0, 0);
    EXPECT_FLOAT_EQ(GetSoundPlaceX(3), 5.0f);
    EXPECT_FLOAT_EQ(sound::State().bank.Find(3)->sentPosition[0], 0.0f);
    PlaceSound(3, 10, 0, 0);
    EXPECT_FLOAT_EQ(sound::State().bank.Find(3)->sentPosition[0], 0.1f);
    EXPECT_FLOAT_EQ(GetSoundPositionX(3), 0.1f);
    PlaceListener(100, 200, 300);
    TurnListener(0, 90, 0);
    EXPECT_FLOAT_EQ(GetListenerPlaceY(), 200.0f);
    EXPECT_FLOAT_EQ(GetListenerTurnY(), 90.0f);
    SetSoundDistanceRange(2.0f);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GetSoundPositionX(44), 0.0f);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Runtime Error: GetSoundPositionX - sound does not exist\n");

    // Memory blocks: the data out, and back in under another number.
    std::int32_t bits = 0, rate = 0, seconds = -1;
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint8_t format[18] = {};
    sound::GetSoundData(2, &bits, &rate, &seconds, &data, &size, 1, format);
    ASSERT_NE(data, nullptr);
    // Despite the variable's name this is a rate, bits per second: 22050 samples x 2 bytes x 8 =
    // 352800.
    EXPECT_EQ(bits, 22050 * 2 * 8);
    EXPECT_EQ(rate, 22050);
    // The 0.3 s length is cut to whole seconds; starting from -1 shows that the 0 was really
    // written.
    EXPECT_EQ(seconds, 0);
    // 0.3 s is 6615 samples, 13230 bytes. Multiplying before dividing keeps the integer sum exact.
    EXPECT_EQ(size, 22050u * 2u * 3u / 10u);
    sound::SetSoundData(9, data, size, format);
    sound::GetSoundData(2, nullptr, nullptr, nullptr, &data, nullptr, 0, nullptr);
    // The rate can only have come through the format block, as SetSoundData gets no other argument
    // that carries it.
    EXPECT_EQ(GetSoundFrequency(9), 22050);
}

}  // namespace

namespace {

// Loading on the game's thread while two musics stream and loop on theirs: every load
// succeeds and every sound is whole (the threads share OpenAL, whose error state is one).
TEST_F(SoundTest, LoadsSucceedWhileMusicStreams) {
    std::string tune = Make("tune.wav", "-r 22050 -b 16 -c 2 synth 0.15 sine 330");
    std::string tone = Make("tone.wav", "-r 22050 -b 16 -c 1 synth 0.05 sine 440");
    LoadMusicFile(tune.c_str(), 1);
    LoadMusicFile(tune.c_str(), 2);
    // The sum is 2 only if both musics loaded.
    ASSERT_EQ(MusicExists(1) + MusicExists(2), 2);
    PlayMusicLooped(1);
    PlayMusicLooped(2);
    for (int round = 0; round < 150; ++round) {
        ClearError();
        LoadSoundFile(tone.c_str(), 1);
        ASSERT_EQ(Error(), 0) << "round " << round;
        PlaySoundOnce(1);
        if (round % 10 == 0) core::RunPerPassHooks();
        // Frees the number for the next round's load, while the 50 ms tone has barely begun.
        FreeSound(1);
        // 150 pauses of 2 ms make at least 0.3 s, so the 0.15 s tunes have time to reach their end
        // and loop during the loads.
        usleep(2000);
    }
    EXPECT_EQ(IsMusicPlaying(1) + IsMusicPlaying(2), 2);
}

// Run in the sound.without_device entry, where OpenAL finds no output at all.
TEST_F(SoundTest, NoSoundDeviceMakesEveryCommandANoOp) {
    EXPECT_FALSE(sound::State().initialised);
    // The file is real, so a missing file cannot be why the sound does not exist afterwards.
    std::string path = Make("tone.wav", "-r 22050 -b 16 -c 1 synth 0.1 sine 440");
    ClearError();
    LoadSoundFile(path.c_str(), 1);
    PlaySoundOnce(1);
    PlaySoundLooped(1, 0, 10, 0);
    // 500 is out of range and sound 1 was never loaded, yet no error is raised: without a device
    // the arguments are not judged.
    SetSoundVolumePercent(1, 500);
    PlaceSound(1, 1, 2, 3);
    PlaceListener(1, 2, 3);
    TurnListener(10, 20, 30);
    StartSoundRecording(1);
    FinishSoundRecording();
    core::RunPerPassHooks();
    EXPECT_EQ(Error(), 0);
    EXPECT_EQ(SoundExists(1), 0);
    EXPECT_EQ(IsSoundPlaying(1), 0);
    EXPECT_EQ(GetSoundFrequency(1), 0);
    // The listener was placed at 1, 2, 3, but without a device the place is not reported back.
    EXPECT_EQ(GetListenerPlaceX(), 0.0f);
    EXPECT_EQ(GetSoundPositionX(1), 0.0f);
}

}  // namespace
