// The music module's state and records, and its entry points for the core.
#pragma once

#include <cstdint>
#include <memory>

#include "core/bank_list.h"
#include "platform/media/media.h"
#include "quillon/core.h"

namespace quillon::music {

constexpr std::int32_t kHighestMusic = 22000000;

struct MusicRecord {
    int kind = 0;  // 0 a file, 1 a CD track
    std::unique_ptr<platform::media::MusicStream> stream;
    std::int32_t track = 0;
    std::int32_t reserved = 1;
    bool paused = false, playing = false, looping = false;
    std::int32_t volume = 100, speed = 100;
};

struct MusicState {
    core::BankList<MusicRecord> bank;
    CoreRecord* core = nullptr;
    std::int32_t* errorCell = nullptr;
};

MusicState& State();

void Constructor(void* window);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);
// Once a frame: a music that reached its end starts again when looping, else stops.
void Update();

}  // namespace quillon::music
