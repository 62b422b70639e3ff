// The music module: numbered streamed musics, their commands, and the per-frame update that
// notices when one has ended.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "music_module.h"
#include "quillon/music.h"

namespace quillon::music {
namespace {

MusicState state;

bool InRange(std::int32_t music) {
    if (music >= 1 && music <= kHighestMusic) return true;
    RaiseRuntimeError(3501);
    return false;
}

MusicRecord* Checked(std::int32_t music) {
    if (!InRange(music)) return nullptr;
    MusicRecord* record = state.bank.Find(music);
    if (record == nullptr) RaiseRuntimeError(3504);
    return record;
}

}  // namespace

MusicState& State() { return state; }

void Constructor(void* /*window*/) {}

void Destructor() { state.bank.Clear(); }

void SetErrorHandler(void* cell) { state.errorCell = static_cast<std::int32_t*>(cell); }

void PassCoreData(void* record) { state.core = static_cast<CoreRecord*>(record); }

void Update() {
    for (auto& node : state.bank) {
        MusicRecord& m = *node.record;
        if (m.paused || !m.stream) continue;
        if (!m.stream->TakeEndEvent()) continue;
        if (m.looping) {
            m.stream->SeekToStart();
        } else {
            m.playing = false;
        }
    }
}

}  // namespace quillon::music

using namespace quillon::music;

void LoadMusicFile(const char* fileName, std::int32_t music) {
    MusicState& s = State();
    if (!InRange(music)) return;
    if (s.bank.Find(music)) {
        RaiseRuntimeError(3503);
        return;
    }
    std::string name = fileName ? fileName : "";
    std::vector<char> path(std::max<std::size_t>(260, name.size() + 1), '\0');
    std::memcpy(path.data(), name.data(), name.size());
    if (s.core && s.core->findMedia) s.core->findMedia(path.data(), path.size());
    if (s.core && s.core->decryptFile) s.core->decryptFile(path.data(), path.size());
    auto stream = name.empty() ? nullptr : quillon::platform::media::MusicStream::Open(path.data());
    if (s.core && s.core->encryptFile) s.core->encryptFile(path.data(), path.size());
    if (!stream) {
        RaiseRuntimeError(3502);  // the number stays free
        return;
    }
    auto record = std::make_unique<MusicRecord>();
    record->stream = std::move(stream);
    s.bank.Add(music, std::move(record));
}

void FreeMusic(std::int32_t music) {
    if (Checked(music)) State().bank.Remove(music);
}

void PlayMusic(std::int32_t music) {
    if (MusicRecord* m = Checked(music)) {
        m->stream->Run();
        m->playing = true;
        m->looping = false;
    }
}

void PlayMusicLooped(std::int32_t music) {
    if (MusicRecord* m = Checked(music)) {
        m->stream->Run();
        m->playing = true;
        m->looping = true;
    }
}

void StopMusic(std::int32_t music) {
    if (MusicRecord* m = Checked(music)) {
        m->playing = m->looping = false;
        m->stream->Stop();
    }
}

void PauseMusic(std::int32_t music) {
    if (MusicRecord* m = Checked(music)) {
        m->playing = false;
        m->paused = true;
        m->stream->Pause();
    }
}

void ResumeMusic(std::int32_t music) {
    if (MusicRecord* m = Checked(music)) {
        m->playing = true;
        m->paused = false;
        m->stream->Run();
    }
}

void SetMusicVolume(std::int32_t music, std::int32_t volume) {
    if (MusicRecord* m = Checked(music)) {
        m->volume = volume;
        m->stream->SetVolume(volume <= 0 ? -10000 : volume * 25 - 2500);
    }
}

void SetMusicSpeed(std::int32_t music, std::int32_t speed) {
    MusicRecord* m = Checked(music);
    if (m == nullptr) return;
    if (speed < 0) {
        RaiseRuntimeError(3506);
        return;
    }
    m->speed = speed;
    m->stream->Pause();
    m->stream->SetRate(speed / 100.0);
    m->stream->Run();
}

std::int32_t MusicExists(std::int32_t music) {
    if (!InRange(music)) return 0;
    return State().bank.Find(music) ? 1 : 0;
}

std::int32_t IsMusicPlaying(std::int32_t music) {
    MusicRecord* m = Checked(music);
    return m && m->playing ? 1 : 0;
}

std::int32_t IsMusicLooping(std::int32_t music) {
    MusicRecord* m = Checked(music);
    return m && m->looping ? 1 : 0;
}

std::int32_t IsMusicPaused(std::int32_t music) {
    MusicRecord* m = Checked(music);
    return m && m->paused ? 1 : 0;
}

std::int32_t GetMusicVolumePercent(std::int32_t music) {
    MusicRecord* m = Checked(music);
    return m ? m->volume : 0;
}

std::int32_t GetMusicRatePercent(std::int32_t music) {
    MusicRecord* m = Checked(music);
    return m ? m->speed : 0;
}
