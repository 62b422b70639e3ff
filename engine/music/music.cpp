// The music module: numbered streamed musics, their commands, and the per-frame update that
// notices when one has ended.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/media_file.h"
#include "music_module.h"
#include "platform/media/cd_audio.h"
#include "quillon/music.h"

namespace quillon::music {
namespace {

// The module's one shared state. The bank maps music numbers to records; the other two fields are
// plain pointers handed in through SetErrorHandler and PassCoreData.
MusicState state;

// Raises 3501 itself, so a caller that gets false only has to return.
bool InRange(std::int32_t music) {
    if (music >= 1 && music <= kHighestMusic) return true;
    RaiseRuntimeError(3501);
    return false;
}

namespace media = platform::media;

// The second argument is the track to stop at: on a disc of 12 tracks, track 5 gives Play(5, 6)
// and track 12 gives Play(12, 0).
void PlayTrack(const MusicRecord& m) {
    int count = media::Cd().TrackCount();
    media::Cd().Play(m.track, m.track < count ? m.track + 1 : 0);  // the last track plays to the end
}

// Null means the error has already been raised: 3501 for a number out of range, 3504 for one with
// no music. Callers return quietly on null.
MusicRecord* Checked(std::int32_t music) {
    if (!InRange(music)) return nullptr;
    MusicRecord* record = state.bank.Find(music);
    if (record == nullptr) RaiseRuntimeError(3504);
    return record;
}

}  // namespace

MusicState& State() { return state; }

void Constructor(void* /*window*/) {}

void Destructor() {
    media::Cd().Stop();
    state.bank.Clear();
}

void SetErrorHandler(void* cell) { state.errorCell = static_cast<std::int32_t*>(cell); }

// LoadMusicFile hands this pointer on to WithMediaFile.
void PassCoreData(void* record) { state.core = static_cast<CoreRecord*>(record); }

void Update() {
    for (auto& node : state.bank) {
        MusicRecord& m = *node.record;
        // PauseMusic keeps the looping flag, so a paused music waits here unchanged until
        // ResumeMusic.
        if (m.paused) continue;
        if (m.kind == 1) {
            // The drive is asked for its mode only while the record counts as playing. A track
            // halted by StopMusic has that flag cleared and is not taken for one that ended.
            if (m.playing && media::Cd().Mode() == "stopped") {
                // PlayTrack has no looping option, so a looping track is started again here each
                // time the drive stops.
                if (m.looping) PlayTrack(m);
                else m.playing = false;
            }
            continue;
        }
        // A looping stream goes round by itself; only the others end.
        if (m.stream && m.stream->TakeEndEvent() && !m.looping) m.playing = false;
    }
}

}  // namespace quillon::music

using namespace quillon::music;

// A record joins the bank only after its stream has opened. Each failure before that raises its
// error and leaves the bank as it was.
void LoadMusicFile(const char* fileName, std::int32_t music) {
    MusicState& s = State();
    if (!InRange(music)) return;
    // Checked before the file is opened; the music already under this number is kept.
    if (s.bank.Find(music)) {
        RaiseRuntimeError(3503);
        return;
    }
    std::string name = fileName ? fileName : "";
    // An empty name never reaches Open: it gives a null stream and so 3502 below.
    auto stream = quillon::core::WithMediaFile(s.core, name, [&](const char* path) {
        return name.empty() ? nullptr : quillon::platform::media::MusicStream::Open(path);
    });
    if (!stream) {
        RaiseRuntimeError(3502);  // the number stays free
        return;
    }
    auto record = std::make_unique<MusicRecord>();
    record->stream = std::move(stream);
    s.bank.Add(music, std::move(record));
}

// The track comes first and the music number second. The track is checked against 1 to
// kHighestMusic, not against the disc, whose track count is read when it is played.
void BindCDTrack(std::int32_t track, std::int32_t music) {
    if (!InRange(music)) return;
    if (State().bank.Find(music)) {
        RaiseRuntimeError(3503);
        return;
    }
    if (track < 1 || track > kHighestMusic) {
        RaiseRuntimeError(3508);
        return;
    }
    auto record = std::make_unique<MusicRecord>();
    record->kind = 1;
    record->track = track;
    // A CD music reports volume 0 until SetMusicVolume is called, and speed 0 throughout, since
    // SetMusicSpeed refuses CD tracks.
    record->volume = record->speed = 0;
    State().bank.Add(music, std::move(record));
}

void FreeMusic(std::int32_t music) {
    MusicRecord* m = Checked(music);
    if (m == nullptr) return;
    if (m->kind == 1 && m->playing) media::Cd().Stop();  // its track does not play on without it
    State().bank.Remove(music);
}

namespace {
// Shared by PlayMusic and PlayMusicLooped. A stream is told to loop by itself; for a CD track the
// looping flag is all there is, and Update acts on it.
void Start(std::int32_t music, bool looping) {
    if (MusicRecord* m = Checked(music)) {
        if (m->kind == 1) {
            PlayTrack(*m);
        } else {
            // Set on every start, so a plain play after a looped one does not go on looping.
            m->stream->SetLooping(looping);
            m->stream->Run();
        }
        m->playing = true;
        m->looping = looping;
    }
}
}  // namespace

void PlayMusic(std::int32_t music) { Start(music, false); }

void PlayMusicLooped(std::int32_t music) { Start(music, true); }

void StopMusic(std::int32_t music) {
    if (MusicRecord* m = Checked(music)) {
        // Both flags go, or Update would find the drive stopped and start a looping track again.
        m->playing = m->looping = false;
        if (m->kind == 1) {
            media::Cd().Stop();
        } else {
            m->stream->SetLooping(false);
            m->stream->Stop();
        }
    }
}

// Only playing and paused change; looping stays, so a looped music still loops once resumed.
void PauseMusic(std::int32_t music) {
    if (MusicRecord* m = Checked(music)) {
        m->playing = false;
        m->paused = true;
        if (m->kind == 1) media::Cd().Pause();
        else m->stream->Pause();
    }
}

void ResumeMusic(std::int32_t music) {
    if (MusicRecord* m = Checked(music)) {
        m->playing = true;
        m->paused = false;
        if (m->kind == 1) media::Cd().Resume();
        else m->stream->Run();
    }
}

// The record keeps the volume as given. A stream gets volume * 25 - 2500: 100 gives 0, 50 gives
// -1250, 1 gives -2475, while 0 or less gives -10000 directly.
void SetMusicVolume(std::int32_t music, std::int32_t volume) {
    if (MusicRecord* m = Checked(music)) {
        m->volume = volume;
        // A CD track's own gain, never the machine's mixer.
        if (m->kind == 1) media::Cd().SetVolume(volume);
        else m->stream->SetVolume(volume <= 0 ? -10000 : volume * 25 - 2500);
    }
}

// Speed is a percentage of the normal rate: 100 becomes 1.0 and 50 becomes 0.5. A negative speed
// raises 3506 whatever the kind of music.
void SetMusicSpeed(std::int32_t music, std::int32_t speed) {
    MusicRecord* m = Checked(music);
    if (m == nullptr) return;
    if (speed < 0) {
        RaiseRuntimeError(3506);
        return;
    }
    if (m->kind == 1) {
        ShowRuntimeErrorMessage("SetMusicSpeed - invalid pMediaPosition interface");
        return;
    }
    m->speed = speed;
    m->stream->Pause();
    m->stream->SetRate(speed / 100.0);
    m->stream->Run();
}

// A free number in range gives 0 without an error, unlike the queries below, which raise 3504
// through Checked.
std::int32_t MusicExists(std::int32_t music) {
    if (!InRange(music)) return 0;
    return State().bank.Find(music) ? 1 : 0;
}

// Gives 0 for a paused music too, as PauseMusic clears the playing flag.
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

// The value last set, not one read back from the stream or the drive.
std::int32_t GetMusicVolumePercent(std::int32_t music) {
    MusicRecord* m = Checked(music);
    return m ? m->volume : 0;
}

std::int32_t GetMusicRatePercent(std::int32_t music) {
    MusicRecord* m = Checked(music);
    return m ? m->speed : 0;
}

std::int32_t GetCDTrackCount() { return quillon::platform::media::Cd().TrackCount(); }
