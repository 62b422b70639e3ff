// Loading a thousand one-second sounds (16-bit mono at 44100 Hz) from wave files, then
// playing two hundred at once: the time a load takes and the process's peak memory.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quillon.h"

namespace {

// Writes twenty short tones to a temporary folder, loads them over and over under a thousand sound
// numbers, starts the first two hundred and prints load time, counts and peak memory. WriteTone
// builds each wave file by hand, header first and then the samples, and ends the process if the
// file can't be opened. The tones must exist before the clock starts, so that writing them isn't
// timed.
void WriteTone(const std::string& path, double hertz) {
    constexpr int kRate = 44100;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::exit(1);
    // Writes the low byte first, whatever the machine's own byte order: put(88236, 4) gives AC 58
    // 01 00.
    auto put = [f](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
    };
    std::fwrite("RIFF", 1, 4, f);
    put(36 + kRate * 2, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(kRate, 4);
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    std::fwrite("data", 1, 4, f);
    put(kRate * 2, 4);
    // Going through int16_t and then uint16_t keeps the two's complement bits of negative samples:
    // -3000 becomes 62536, written as 48 F4.
    for (int i = 0; i < kRate; ++i) put(static_cast<std::uint16_t>(static_cast<std::int16_t>(3000 * std::sin(2 * M_PI * hertz * i / kRate))), 2);
    std::fclose(f);
}

}  // namespace

void GameMain() {
    constexpr int kSounds = 1000, kPlaying = 200;
    char folder[] = "/tmp/quillon-sound-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    for (int i = 0; i < 20; ++i) WriteTone(std::string(folder) + "/tone" + std::to_string(i) + ".wav", 200 + 20 * i);
    auto start = std::chrono::steady_clock::now();
    for (int sound = 1; sound <= kSounds; ++sound) {
        // The remainder spreads the numbers over the twenty files, fifty loads each; sound 20
        // takes tone0 and sound 21 tone1.
        LoadSoundFile((std::string(folder) + "/tone" + std::to_string(sound % 20) + ".wav").c_str(), sound);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int loaded = 0, playing = 0;
    for (int sound = 1; sound <= kSounds; ++sound) loaded += SoundExists(sound);
    for (int sound = 1; sound <= kPlaying; ++sound) PlaySoundOnce(sound);
    // Counted after every start, so a sound that stopped while later ones were starting is left
    // out.
    for (int sound = 1; sound <= kPlaying; ++sound) playing += IsSoundPlaying(sound);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("sounds loaded: %d of %d, playing at once: %d of %d\n", loaded, kSounds, playing, kPlaying);
    std::printf("load time per sound: %.3f ms (88 KB of PCM each)\n", seconds * 1000.0 / kSounds);
    // Linux gives ru_maxrss in kilobytes, hence one division by 1024. The PCM alone is 1000 x
    // 88200 bytes, about 84.1 MB.
    std::printf("peak resident memory: %.1f MB (the PCM alone: %.1f MB)\n", usage.ru_maxrss / 1024.0,
                kSounds * 88200.0 / (1024.0 * 1024.0));
    // rmdir removes just empty folders, so the files go first.
    for (int i = 0; i < 20; ++i) unlink((std::string(folder) + "/tone" + std::to_string(i) + ".wav").c_str());
    rmdir(folder);
}
