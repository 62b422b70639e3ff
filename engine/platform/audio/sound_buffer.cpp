// Sound buffers: PCM in one OpenAL buffer shared between duplicates, and OpenAL sources lent
// from a pool to the buffers that are playing.
#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

#include "audio.h"
#include "audio_internal.h"

namespace quillon::platform::audio {
namespace {

// Plays PCM through OpenAL by lending a source to a sound for the time it plays. Create copies the
// PCM into an OpenAL buffer held in Data, which duplicates share. Play borrows a source from
// SourcePool, writes the stored settings to it and starts it; the setters store their value and
// touch OpenAL only while a source is lent. When a sound is stopped, or IsPlaying or Position
// finds it ended, ReleaseSource notes the position and gives the source back. The pool is shared
// by all buffers, so it is used under the lock from LockOpenAl.
constexpr float kPi = 3.14159265f;

// Gives 0 for anything but one or two channels, which Create takes as a refusal.
ALenum AlFormat(const WaveFormat& f) {
    if (f.channels == 1) return f.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    if (f.channels == 2) return f.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    return 0;
}

ALint StateOf(ALuint source) {
    // A failed query leaves the variable as it was, so such a source counts as ended and can be
    // reclaimed.
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

}  // namespace

// The data duplicates share. Destroyed with the OpenAL lock held.
struct SoundBuffer::Data {
    ALuint buffer = 0;
    WaveFormat format;
    std::vector<std::uint8_t> pcm;  // as loaded; the buffer holds its whole frames
    ~Data() {
        // Without a context there is no buffer left to delete. Sources must have let go of the
        // buffer first, since OpenAL refuses to delete one that is still attached.
        if (buffer && ContextReady()) alDeleteBuffers(1, &buffer);
    }
};

// Sources in use are lent to one buffer each. A source whose sound has ended goes back when
// its buffer next looks, or when the pool runs dry. All under the OpenAL lock.
class SourcePool {
public:
    // Tries a free slot, then a new source, then one whose sound has ended; 0 means that all are
    // busy. The source may still carry the last owner's settings, so the borrower has to write its
    // own.
    static ALuint Lend(SoundBuffer* owner) {
        for (Slot& slot : slots_) {
            if (slot.owner == nullptr) return Give(slot, owner);
        }
        // Clears an older error, so that the check below sees only what alGenSources did.
        alGetError();
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() == AL_NO_ERROR && source != 0) {
            slots_.push_back({source, nullptr});
            return Give(slots_.back(), owner);
        }
        // The device has no more: take back one whose sound has ended.
        for (Slot& slot : slots_) {
            // The first loop found no free slot, so the owner is not null here. The old owner
            // forgets the source and starts from 0 next time, as after any sound that played to
            // its end.
            if (StateOf(slot.source) == AL_STOPPED) {
                slot.owner->source_ = 0;
                slot.owner->position_ = 0;
                return Give(slot, owner);
            }
        }
        return 0;
    }

    static void TakeBack(ALuint source) {
        for (Slot& slot : slots_) {
            if (slot.source != source) continue;
            alSourceStop(source);
            // Detaching lets the buffer be deleted later; a source has to be stopped before its
            // buffer can be changed.
            alSourcei(source, AL_BUFFER, 0);
            slot.owner = nullptr;
            return;
        }
    }

    static void DeleteAll() {
        for (Slot& slot : slots_) {
            // Owners outlive the context, so their handles are cleared; a later Play then borrows
            // afresh instead of using a deleted source.
            if (slot.owner) slot.owner->source_ = 0;
            alSourceStop(slot.source);
            alDeleteSources(1, &slot.source);
        }
        slots_.clear();
    }

private:
    struct Slot {
        ALuint source;
        SoundBuffer* owner;
    };
    static ALuint Give(Slot& slot, SoundBuffer* owner) {
        slot.owner = owner;
        return slot.source;
    }
    static inline std::vector<Slot> slots_;
};

void DeletePooledSources() { SourcePool::DeleteAll(); }

std::unique_ptr<SoundBuffer> SoundBuffer::Create(const WaveFormat& format, std::vector<std::uint8_t> pcm, bool positional) {
    auto lock = LockOpenAl();
    ALenum alFormat = AlFormat(format);
    // OpenAL places only mono sounds in space, so a positional buffer must have one channel.
    if (!ContextReady() || alFormat == 0 || format.samplesPerSecond == 0 || (positional && format.channels != 1)) {
        return nullptr;
    }
    // The mixer takes whole frames only; the PCM is kept as given.
    std::size_t usable = pcm.size() - pcm.size() % std::max<std::size_t>(format.blockAlign, 1);
    if (usable == 0) return nullptr;
    auto data = std::make_shared<Data>();
    data->format = format;
    alGetError();
    alGenBuffers(1, &data->buffer);
    if (alGetError() != AL_NO_ERROR) {
        // Zeroed so that the destructor of Data does not delete a buffer that was not made.
        data->buffer = 0;
        return nullptr;
    }
    alBufferData(data->buffer, alFormat, pcm.data(), static_cast<ALsizei>(usable), static_cast<ALsizei>(format.samplesPerSecond));
    // Returning here destroys data, which deletes the buffer. The lock was declared earlier, so it
    // is still held then.
    if (alGetError() != AL_NO_ERROR) return nullptr;
    data->pcm = std::move(pcm);
    return std::unique_ptr<SoundBuffer>(new SoundBuffer(std::move(data), positional));
}

SoundBuffer::SoundBuffer(std::shared_ptr<Data> data, bool positional)
    : data_(std::move(data)), positional_(positional), frequency_(data_->format.samplesPerSecond) {}

// The PCM is shared, not copied. Source, position and looping are left out, so the copy plays
// independently of this buffer.
std::unique_ptr<SoundBuffer> SoundBuffer::Duplicate() const {
    auto copy = std::unique_ptr<SoundBuffer>(new SoundBuffer(data_, positional_));
    copy->pan_ = pan_;
    copy->volume_ = volume_;
    copy->frequency_ = frequency_;
    std::copy(std::begin(place_), std::end(place_), copy->place_);
    copy->minimumDistance_ = minimumDistance_;
    copy->maximumDistance_ = maximumDistance_;
    return copy;
}

SoundBuffer::~SoundBuffer() {
    auto lock = LockOpenAl();
    if (source_ && ContextReady()) SourcePool::TakeBack(source_);
    // Dropped by hand while the lock is held: as a member it would go only after the lock was
    // released, and the last owner deletes the OpenAL buffer. The source goes back first because
    // it is attached to that buffer.
    data_.reset();
}

// Needs a lent source that is neither playing nor paused, because OpenAL refuses to change
// AL_BUFFER otherwise.
void SoundBuffer::ApplySettings() {
    alSourcei(source_, AL_BUFFER, static_cast<ALint>(data_->buffer));
    alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
    alSourcef(source_, AL_GAIN, GainOf(volume_));
    ApplyPitch();
    ApplyPlacement();
}

void SoundBuffer::ApplyPitch() {
    // Pitch is the wanted rate over the recorded one: 44100 for data at 22050 gives 2.0. The lower
    // clamp keeps a frequency of 0 valid, as OpenAL wants a pitch above zero.
    float pitch = static_cast<float>(frequency_) / static_cast<float>(std::max<std::uint32_t>(data_->format.samplesPerSecond, 1));
    alSourcef(source_, AL_PITCH, std::clamp(pitch, 0.0001f, 100.0f));
}

void SoundBuffer::ApplyPlacement() {
    if (positional_) {
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcef(source_, AL_ROLLOFF_FACTOR, 1.0f);
        alSourcef(source_, AL_REFERENCE_DISTANCE, minimumDistance_);
        alSourcef(source_, AL_MAX_DISTANCE, maximumDistance_);
        alSource3f(source_, AL_POSITION, place_[0], place_[1], -place_[2]);  // ahead is -z here
        return;
    }
    // Heard as it is, from where the pan puts it.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    // No rolloff, so the distance of the panned position does not change the loudness.
    alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
    float turn = static_cast<float>(pan_) / 10000.0f;  // -1 left to 1 right
    if (data_->format.channels == 1) {
        float angle = turn * kPi / 2;
        // The source sits on a unit circle around the listener: a pan of 5000 gives 45 degrees and
        // about (0.71, 0, -0.71), ahead and to the right.
        alSource3f(source_, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
        return;
    }
    alSource3f(source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
    // The stereo pair's angles (counter-clockwise, radians) start at +-30 degrees.
    float left = kPi / 6, right = -kPi / 6;
    // Both angles move towards the side panned to, in proportion. At turn 0.5 left goes from 30 to
    // -30 degrees and right from -30 to -60; at 1 both are at -90, fully right.
    if (turn > 0) {
        left += (-kPi / 2 - left) * turn;
        right += (-kPi / 2 - right) * turn;
    } else if (turn < 0) {
        left += (kPi / 2 - left) * -turn;
        right += (kPi / 2 - right) * -turn;
    }
    const ALfloat angles[2] = {left, right};
    // Without this support a stereo voice keeps its normal angles and the pan is not heard.
    if (HasStereoAngles()) alSourcefv(source_, AL_STEREO_ANGLES, angles);
}

// The position has to be read before TakeBack, which stops the source and loses the offset. In the
// initial state position_ is left as it was.
void SoundBuffer::ReleaseSource() {
    if (source_ == 0) return;
    ALint state = StateOf(source_);
    if (state == AL_PLAYING || state == AL_PAUSED) {
        ALint offset = 0;
        alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
        position_ = static_cast<std::uint32_t>(std::max(offset, 0));
    } else if (state == AL_STOPPED) {
        position_ = 0;  // played to its end
    }
    SourcePool::TakeBack(source_);
    source_ = 0;
}

std::uint32_t SoundBuffer::Clamped(std::uint32_t bytes) const {
    std::uint32_t block = std::max<std::uint32_t>(data_->format.blockAlign, 1);
    // Counts whole frames only. With 10 bytes and a block of 4 the size is 8, so a request for 9
    // is cut to 7 and then down to the frame start at 4. Empty data gives 0.
    std::uint32_t size = static_cast<std::uint32_t>(data_->pcm.size() - data_->pcm.size() % block);
    bytes = std::min(bytes, std::max<std::uint32_t>(size, 1) - 1);
    return bytes - bytes % block;
}

// False when there is no context or no source to borrow; the looping choice is kept even then.
bool SoundBuffer::Play(bool looping) {
    auto lock = LockOpenAl();
    if (!ContextReady()) return false;
    looping_ = looping;
    if (source_ == 0) {
        source_ = SourcePool::Lend(this);
        if (source_ == 0) return false;
    } else {
        ALint state = StateOf(source_);
        // A sound already playing goes on from where it is; only its looping changes.
        if (state == AL_PLAYING) {
            alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
            return true;
        }
        if (state == AL_STOPPED) position_ = 0;
        // Makes sure the source is in a state where ApplySettings may attach the buffer.
        alSourceStop(source_);
    }
    ApplySettings();
    // Set after ApplySettings, since the offset refers to the buffer attached there.
    alSourcei(source_, AL_BYTE_OFFSET, static_cast<ALint>(position_));
    alSourcePlay(source_);
    return true;
}

void SoundBuffer::Stop() {
    auto lock = LockOpenAl();
    ReleaseSource();
}

bool SoundBuffer::IsPlaying() {
    auto lock = LockOpenAl();
    if (source_ == 0) return false;
    if (StateOf(source_) == AL_PLAYING) return true;
    // Asking also gives the source back, so polling finished sounds refills the pool.
    ReleaseSource();
    return false;
}

std::uint32_t SoundBuffer::Position() {
    auto lock = LockOpenAl();
    if (source_ == 0) return position_;
    ALint state = StateOf(source_);
    if (state != AL_PLAYING && state != AL_PAUSED) {
        // A sound that reached its end reports 0, as ReleaseSource has just reset the position.
        ReleaseSource();
        return position_;
    }
    ALint offset = 0;
    alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
    return static_cast<std::uint32_t>(std::max(offset, 0));
}

void SoundBuffer::SetPosition(std::uint32_t bytes) {
    auto lock = LockOpenAl();
    position_ = Clamped(bytes);
    if (source_ == 0) return;
    ALint state = StateOf(source_);
    if (state == AL_PLAYING || state == AL_PAUSED) {
        alSourcei(source_, AL_BYTE_OFFSET, static_cast<ALint>(position_));
    } else {
        // ReleaseSource sets the position to 0 for an ended sound, which would lose the one just
        // asked for.
        std::uint32_t kept = position_;
        ReleaseSource();
        position_ = kept;
    }
}

void SoundBuffer::SetVolume(std::int32_t hundredthsOfDecibel) {
    auto lock = LockOpenAl();
    volume_ = hundredthsOfDecibel;
    if (source_) alSourcef(source_, AL_GAIN, GainOf(volume_));
}

void SoundBuffer::SetPan(std::int32_t pan) {
    auto lock = LockOpenAl();
    // Stored for positional buffers too, though their placement ignores it.
    pan_ = std::clamp(pan, -10000, 10000);
    if (source_ && !positional_) ApplyPlacement();
}

void SoundBuffer::SetFrequency(std::uint32_t hertz) {
    auto lock = LockOpenAl();
    // Stored unclamped; ApplyPitch limits the resulting ratio.
    frequency_ = hertz;
    if (source_) ApplyPitch();
}

void SoundBuffer::SetPlace(float x, float y, float z) {
    if (!positional_) return;
    auto lock = LockOpenAl();
    place_[0] = x;
    place_[1] = y;
    place_[2] = z;
    // Same flip of z as in ApplyPlacement; the two must agree, or a sound would jump when played
    // again.
    if (source_) alSource3f(source_, AL_POSITION, x, y, -z);
}

void SoundBuffer::SetDistances(float minimum, float maximum) {
    if (!positional_) return;
    auto lock = LockOpenAl();
    minimumDistance_ = minimum;
    maximumDistance_ = maximum;
    if (source_) {
        alSourcef(source_, AL_REFERENCE_DISTANCE, minimum);
        alSourcef(source_, AL_MAX_DISTANCE, maximum);
    }
}

const WaveFormat& SoundBuffer::Format() const { return data_->format; }

// Includes any trailing partial frame. The reference lasts as long as some buffer sharing the
// data.
const std::vector<std::uint8_t>& SoundBuffer::Pcm() const { return data_->pcm; }

}  // namespace quillon::platform::audio
