// A looping piece of music, a positional hum that the arrow keys move around the listener, and
// a blip (Space) panned to the hum's side. The tunes are written as wave files at start with
// the file commands, so the example needs nothing on disk. Escape ends the program.
#include <cmath>
#include <cstdio>

#include "quillon.h"

namespace {

constexpr std::int32_t kMusic = 1, kHum = 1, kBlip = 2;  // music; sounds
constexpr int kRate = 22050;

// A mono 16-bit wave file of notes (Hz, 0 for a rest), each the given length, softened at
// both ends so that they do not click.
void WriteTune(const char* name, const float* notes, int count, int noteMs) {
    if (FileExists(name)) RemoveFile(name);
    int perNote = kRate * noteMs / 1000, bytes = perNote * count * 2;
    OpenDataFileWrite(1, name);
    WriteFileLong(1, 0x46464952);  // "RIFF"
    WriteFileLong(1, 36 + bytes);
    WriteFileLong(1, 0x45564157);  // "WAVE"
    WriteFileLong(1, 0x20746D66);  // "fmt "
    WriteFileLong(1, 16);
    WriteFileWord(1, 1);  // PCM
    WriteFileWord(1, 1);  // mono
    WriteFileLong(1, kRate);
    WriteFileLong(1, kRate * 2);
    WriteFileWord(1, 2);
    WriteFileWord(1, 16);
    WriteFileLong(1, 0x61746164);  // "data"
    WriteFileLong(1, bytes);
    for (int n = 0; n < count; ++n) {
        for (int i = 0; i < perNote; ++i) {
            float fade = std::fmin(1.0f, std::fmin(static_cast<float>(i), static_cast<float>(perNote - i)) / 400.0f);
            float wave = std::sin(6.2832f * notes[n] * static_cast<float>(i) / kRate);
            WriteFileWord(1, static_cast<std::int32_t>(9000 * fade * wave) & 0xFFFF);
        }
    }
    CloseDataFile(1);
}

}  // namespace

void GameMain() {
    SetAppWindowTitle("Quillon sound and music");
    SetFrameRateLimit(60);
    const float melody[] = {262, 330, 392, 523, 392, 330, 294, 0};
    const float hum[] = {110, 110}, blip[] = {880};
    WriteTune("melody.wav", melody, 8, 250);
    WriteTune("hum.wav", hum, 2, 500);
    WriteTune("blip.wav", blip, 1, 120);
    LoadMusicFile("melody.wav", kMusic);
    SetMusicVolume(kMusic, 60);
    PlayMusicLooped(kMusic);
    LoadPositionalSoundFile("hum.wav", kHum);
    LoadSoundFile("blip.wav", kBlip);
    PlaceListener(0, 0, 0);
    SetSoundDistanceRange(20);
    PlaySoundLooped(kHum);
    float x = 4, z = 4;
    bool was[5] = {};
    std::printf("loop started\n");
    std::fflush(stdout);
    while (IsAppRunning()) {
        // Each press moves the hum one step (the screen's up is the listener's front).
        bool held[5] = {IsLeftArrowHeld() != 0, IsRightArrowHeld() != 0, IsUpArrowHeld() != 0, IsDownArrowHeld() != 0,
                        IsSpaceHeld() != 0};
        const float dx[4] = {-1, 1, 0, 0}, dz[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
            if (held[k] && !was[k]) {
                x += dx[k];
                z += dz[k];
                std::printf("hum at %.0f, %.0f\n", x, z);
            }
        }
        PlaceSound(kHum, x, 0, z);
        if (held[4] && !was[4]) {
            std::int32_t pan = static_cast<std::int32_t>(std::fmax(-10000.0f, std::fmin(10000.0f, x * 1000)));
            SetSoundPanning(kBlip, pan);
            SetSoundVolumePercent(kBlip, 90);
            PlaySoundOnce(kBlip);
            std::printf("blip panned %d\n", pan);
        }
        std::fflush(stdout);
        for (int k = 0; k < 5; ++k) was[k] = held[k];

        // A map seen from above: the listener in the middle, the hum as a dot, 20 pixels a step.
        ClearScreen(MakeColor(12, 30, 28));
        SetInk(MakeColor(60, 120, 110), 0);
        for (int r = 40; r <= 200; r += 40) DrawCircle(320, 240, r);
        SetInk(MakeColor(240, 240, 200), 0);
        DrawBox(314, 234, 326, 246);
        SetInk(MakeColor(255, 150, 60), 0);
        for (int r = 1; r <= 8; ++r) DrawCircle(320 + static_cast<int>(x * 20), 240 - static_cast<int>(z * 20), r);
        SetInk(MakeColor(255, 255, 255), 0);
        char line[96];
        std::snprintf(line, sizeof line, "music %s at %d%%   hum at (%.0f, %.0f)", IsMusicPlaying(kMusic) ? "playing" : "silent",
                      GetMusicVolumePercent(kMusic), x, z);
        DrawText(10, 10, line);
        DrawText(10, 456, "arrows move the hum, Space plays a blip panned to its side");
        PresentFrame();
    }
}
