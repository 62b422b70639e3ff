// Playing, stopping, pausing and resuming sounds; volume, pan and frequency; positional
// sounds and the listener; and the queries.
#include <cmath>

#include "quillon/sound.h"
#include "sound_module.h"

namespace quillon::sound {
namespace {

// Stop comes first so that a sound already playing starts over at the given position. The record's
// flags are left alone here; the callers set them before calling.
void Restart(SoundRecord& s, std::uint32_t position, bool looping) {
    s.sound->Stop();
    s.sound->SetPosition(position);
    s.sound->Play(looping);
}

float Distance(const float a[3], const float b[3]) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The shared shape of the sound queries: Checked reports a bad number and the caller then gets
// T{}, a plain 0. A returned 0 can therefore be a real answer or a failed check.
template <typename T, typename F>
T Query(std::int32_t sound, F read) {
    SoundRecord* s = Checked(sound);
    return s ? read(*s) : T{};
}

}  // namespace
}  // namespace quillon::sound

using namespace quillon::sound;

void PlaySoundOnce(std::int32_t sound) {
    if (SoundRecord* s = Checked(sound)) {
        // Looping is cleared too, so a sound that was looping before does not loop again after a
        // later pause and resume.
        s->paused = s->looping = false;
        s->playing = true;
        Restart(*s, 0, false);
    }
}

void PlaySoundOnce(std::int32_t sound, std::int32_t bytePosition) {
    SoundRecord* s = Checked(sound);
    if (s == nullptr) return;
    // The unsigned comparison catches negative positions as well: -1 becomes 4294967295 and fails
    // with 3000. It runs before the flags change, so a refused call leaves the sound as it was.
    if (static_cast<std::uint32_t>(bytePosition) > static_cast<std::uint32_t>(kHighestSound)) {
        RaiseRuntimeError(3000);
        return;
    }
    s->paused = s->looping = false;
    s->playing = true;
    Restart(*s, static_cast<std::uint32_t>(bytePosition), false);
}

namespace {
// The common end of the PlaySoundLooped overloads. Playback begins at start, which need not be
// loopStart, and the looping flag set here is what ResumeSoundPlayback later hands to Play.
void Loop(std::int32_t sound, std::uint32_t loopStart, std::uint32_t loopEnd, std::uint32_t start) {
    SoundRecord* s = Checked(sound);
    if (s == nullptr) return;
    s->loopStart = loopStart;
    s->loopEnd = loopEnd;
    s->paused = false;
    s->playing = s->looping = true;
    Restart(*s, start, true);
}
}  // namespace

void PlaySoundLooped(std::int32_t sound) { Loop(sound, kNoLoopPoint, kNoLoopPoint, 0); }

void PlaySoundLooped(std::int32_t sound, std::int32_t loopStart) {
    // The cast turns -1 into 0xFFFFFFFF, which is kNoLoopPoint, so a loopStart of -1 is stored as
    // no loop point. The same holds for both loop points in the overloads below.
    Loop(sound, static_cast<std::uint32_t>(loopStart), kNoLoopPoint, 0);
}

void PlaySoundLooped(std::int32_t sound, std::int32_t loopStart, std::int32_t loopEnd) {
    Loop(sound, static_cast<std::uint32_t>(loopStart), static_cast<std::uint32_t>(loopEnd), 0);
}

void PlaySoundLooped(std::int32_t sound, std::int32_t loopStart, std::int32_t loopEnd, std::int32_t startPosition) {
    Loop(sound, static_cast<std::uint32_t>(loopStart), static_cast<std::uint32_t>(loopEnd), static_cast<std::uint32_t>(startPosition));
}

void StopSoundPlayback(std::int32_t sound) {
    if (SoundRecord* s = Checked(sound)) {
        // All three flags go down and the buffer is rewound, so resuming a stopped sound plays it
        // once from the beginning.
        s->playing = s->looping = s->paused = false;
        s->sound->Stop();
        s->sound->SetPosition(0);
    }
}

void PauseSoundPlayback(std::int32_t sound) {
    if (SoundRecord* s = Checked(sound)) {
        // Only the paused flag changes. playing and looping stay set, so IsSoundPlaying still
        // answers 1 during a pause, and the position is not rewound as it is in StopSoundPlayback.
        s->paused = true;
        s->sound->Stop();
    }
}

void ResumeSoundPlayback(std::int32_t sound) {
    if (SoundRecord* s = Checked(sound)) {
        s->paused = false;
        // A looping sound loops again when resumed.
        s->sound->Play(s->looping);
    }
}

void SetSoundPanning(std::int32_t sound, std::int32_t pan) {
    SoundRecord* s = Checked(sound);
    if (s == nullptr) return;
    // Both ends are allowed. As in the other setters, Checked runs first, so a bad sound number is
    // reported before a bad value.
    if (pan < -10000 || pan > 10000) {
        RaiseRuntimeError(3007);
        return;
    }
    s->sound->SetPan(pan);
}

void SetSoundFrequency(std::int32_t sound, std::int32_t frequency) {
    SoundRecord* s = Checked(sound);
    if (s == nullptr) return;
    // The range is tested while the value is still signed, so a negative frequency is refused
    // before the cast could turn it into a huge one.
    if (frequency < 100 || frequency > 100000) {
        RaiseRuntimeError(3006);
        return;
    }
    s->sound->SetFrequency(static_cast<std::uint32_t>(frequency));
}

void SetSoundVolumePercent(std::int32_t sound, std::int32_t volume) {
    SoundRecord* s = Checked(sound);
    if (s == nullptr) return;
    // The unsigned comparison refuses negative percentages together with those above 100.
    if (static_cast<std::uint32_t>(volume) > 100) {
        RaiseRuntimeError(3005);
        return;
    }
    // The percentage is kept because the buffer receives a converted level; GetSoundVolumePercent
    // returns this field and never converts back.
    s->volume = volume;
    // Linear from 0 at full volume down to -9600 at silence: 100 gives 0, 75 gives -2400, 50 gives
    // -4800 and 0 gives -9600.
    s->sound->SetVolume(static_cast<std::int32_t>(static_cast<float>(100 - volume) / 100.0f * -9600.0f));
}

void PlaceSound(std::int32_t sound, float x, float y, float z) {
    SoundRecord* s = Checked(sound);
    // A sound that is not positional is ignored without an error.
    if (s == nullptr || !s->is3D) return;
    // Positions are stored and sent at a hundredth of the caller's units, so 250 becomes 2.5. The
    // GetSoundPlace queries multiply by 100 again.
    s->position[0] = x / 100.0f;
    s->position[1] = y / 100.0f;
    s->position[2] = z / 100.0f;
    // Small moves are held back until they add up to more than 9 caller units. Two steps of 5
    // along x give 0.05, not sent, then 0.10, sent. Comparing with sentPosition rather than the
    // previous position is what lets slow movement accumulate.
    if (Distance(s->position, s->sentPosition) > 0.09f) {
        s->sound->SetPlace(s->position[0], s->position[1], s->position[2]);
        std::copy(std::begin(s->position), std::end(s->position), s->sentPosition);
    }
}

void PlaceListener(float x, float y, float z) {
    SoundState& st = State();
    if (!Ready()) return;
    st.listenerPosition[0] = x / 100.0f;
    st.listenerPosition[1] = y / 100.0f;
    st.listenerPosition[2] = z / 100.0f;
    quillon::platform::audio::SetListenerPlace(st.listenerPosition[0], st.listenerPosition[1], st.listenerPosition[2]);
}

void TurnListener(float x, float y, float z) {
    SoundState& st = State();
    if (!Ready()) return;
    // The angles are kept in degrees as given, with no wrapping, and the GetListenerTurn queries
    // return them unchanged.
    st.listenerAngles[0] = x;
    st.listenerAngles[1] = y;
    st.listenerAngles[2] = z;
    const float k = 0.017453292f;
    float cx = std::cos(x * k), sx = std::sin(x * k), cy = std::cos(y * k), sy = std::sin(y * k), cz = std::cos(z * k),
          sz = std::sin(z * k);
    // R = Rz . Ry . Rx for row vectors: turned about z, then y, then x.
    const float rz[3][3] = {{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}};
    const float ry[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
    const float rx[3][3] = {{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}};
    // Both products are summed in place with +=, so they must start at zero.
    float zy[3][3] = {}, r[3][3] = {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int n = 0; n < 3; ++n) zy[i][j] += rz[i][n] * ry[n][j];
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int n = 0; n < 3; ++n) r[i][j] += zy[i][n] * rx[n][j];
        }
    }
    // The rows of R are the turned axes: row 2 is the front and row 1 the top. With all angles 0
    // they are (0, 0, 1) and (0, 1, 0); with y at 90 the front becomes (1, 0, 0); with x at 90 it
    // becomes (0, -1, 0) and the top (0, 0, 1).
    const float front[3] = {r[2][0], r[2][1], r[2][2]}, top[3] = {r[1][0], r[1][1], r[1][2]};
    quillon::platform::audio::SetListenerOrientation(front, top);
}

void SetSoundDistanceRange(float distance) {
    if (!Ready()) return;
    for (auto& node : State().bank) {
        // This reaches only the positional sounds in the bank now. The distance is not stored, so
        // sounds loaded afterwards are not covered by this call. A distance of 2 gives a far limit
        // of 6000.
        if (node.record->is3D && node.record->sound) node.record->sound->SetDistances(distance, distance * 3000.0f);
    }
}

std::int32_t SoundExists(std::int32_t sound) {
    // A free number is an ordinary answer here, so Checked, which would raise 3004, is not used. A
    // number out of range still raises 3001 through InRange.
    if (!Ready() || !InRange(sound)) return 0;
    return State().bank.Find(sound) ? 1 : 0;
}

std::int32_t IsSoundPositional(std::int32_t sound) { return Query<std::int32_t>(sound, [](SoundRecord& s) { return s.is3D ? 1 : 0; }); }
std::int32_t IsSoundPlaying(std::int32_t sound) { return Query<std::int32_t>(sound, [](SoundRecord& s) { return s.playing ? 1 : 0; }); }
std::int32_t IsSoundLooping(std::int32_t sound) { return Query<std::int32_t>(sound, [](SoundRecord& s) { return s.looping ? 1 : 0; }); }
std::int32_t IsSoundPaused(std::int32_t sound) { return Query<std::int32_t>(sound, [](SoundRecord& s) { return s.paused ? 1 : 0; }); }
std::int32_t GetSoundPanning(std::int32_t sound) {
    // Positional sounds answer 0 without asking the buffer.
    return Query<std::int32_t>(sound, [](SoundRecord& s) { return s.is3D ? 0 : s.sound->Pan(); });
}
std::int32_t GetSoundFrequency(std::int32_t sound) {
    return Query<std::int32_t>(sound, [](SoundRecord& s) { return static_cast<std::int32_t>(s.sound->Frequency()); });
}
std::int32_t GetSoundVolumePercent(std::int32_t sound) { return Query<std::int32_t>(sound, [](SoundRecord& s) { return s.volume; }); }
float GetSoundPlaceX(std::int32_t sound) { return Query<float>(sound, [](SoundRecord& s) { return s.position[0] * 100.0f; }); }
float GetSoundPlaceY(std::int32_t sound) { return Query<float>(sound, [](SoundRecord& s) { return s.position[1] * 100.0f; }); }
float GetSoundPlaceZ(std::int32_t sound) { return Query<float>(sound, [](SoundRecord& s) { return s.position[2] * 100.0f; }); }

namespace {
float PositionOf(std::int32_t sound, int axis, const char* message) {
    if (!Ready()) return 0;
    // A number out of range and a free number are treated alike: both end in the message of the
    // calling command instead of error 3001 or 3004.
    SoundRecord* s = sound >= 1 && sound <= kHighestSound ? State().bank.Find(sound) : nullptr;
    if (s == nullptr) {
        ShowRuntimeErrorMessage(message);
        return 0;
    }
    // This is the stored value, a hundredth of what PlaceSound was given, whereas GetSoundPlaceX
    // and its siblings return caller units.
    return s->position[axis];
}
}  // namespace

float GetSoundPositionX(std::int32_t sound) { return PositionOf(sound, 0, "GetSoundPositionX - sound does not exist"); }
float GetSoundPositionY(std::int32_t sound) { return PositionOf(sound, 1, "GetSoundPositionY - sound does not exist"); }
float GetSoundPositionZ(std::int32_t sound) { return PositionOf(sound, 2, "GetSoundPositionZ - sound does not exist"); }
// The listener queries test initialised instead of calling Ready, so asking for a value does not
// open the output; until it is open they return 0.
float GetListenerPlaceX() { return State().initialised ? State().listenerPosition[0] * 100.0f : 0; }
float GetListenerPlaceY() { return State().initialised ? State().listenerPosition[1] * 100.0f : 0; }
float GetListenerPlaceZ() { return State().initialised ? State().listenerPosition[2] * 100.0f : 0; }
float GetListenerTurnX() { return State().initialised ? State().listenerAngles[0] : 0; }
float GetListenerTurnY() { return State().initialised ? State().listenerAngles[1] : 0; }
float GetListenerTurnZ() { return State().initialised ? State().listenerAngles[2] : 0; }
