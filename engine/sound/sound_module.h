// The sound module's state and records, its entry points for the core, and the data
// operations memory blocks use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/bank_list.h"
#include "platform/audio/audio.h"
#include "quillon/core.h"

namespace quillon::sound {

namespace audio = platform::audio;

constexpr std::int32_t kHighestSound = 22000000;
constexpr std::uint32_t kNoLoopPoint = 0xFFFFFFFFu;

struct SoundRecord {
    std::unique_ptr<audio::SoundBuffer> sound;
    bool is3D = false;
    bool playing = false, looping = false, paused = false;
    std::int32_t volume = 100;
    std::int32_t reserved = 100;
    bool recorded = false;
    std::uint32_t loopStart = kNoLoopPoint, loopEnd = kNoLoopPoint;
    float position[3] = {};
    float sentPosition[3] = {};
};

struct SoundState {
    core::BankList<SoundRecord> bank;
    bool initialised = false;  // the output is open
    bool outputTried = false;  // it is opened on first use, once
    float listenerPosition[3] = {};
    float listenerAngles[3] = {};
    int frameCount = 0;
    std::int32_t recordingSound = 0;
    CoreRecord* core = nullptr;
    std::int32_t* errorCell = nullptr;
};

SoundState& State();

// Opens the output on the first call that needs it; false (every command a no-op) without one.
bool Ready();

// False after runtime error 3001 when the number is outside 1 to kHighestSound.
bool InRange(std::int32_t sound);
// The sound when the output works and the number is in range and in use; null after 3001
// or 3004 (or silently without an output).
SoundRecord* Checked(std::int32_t sound);

void Constructor(void* window);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);
void PerFrame();

// Loads a wave file into a free number; false (after its runtime error) when it fails.
bool LoadInto(const char* fileName, std::int32_t number, bool positional);

// Memory-block operations. The format is the 18-byte wave format block.
void GetSoundData(std::int32_t sound, std::int32_t* bitsPerSecond, std::int32_t* samplesPerSecond, std::int32_t* seconds,
                  std::uint8_t** data, std::uint32_t* size, std::uint8_t mode, std::uint8_t format[18]);
void SetSoundData(std::int32_t sound, const std::uint8_t* data, std::uint32_t size, const std::uint8_t format[18]);

}  // namespace quillon::sound
