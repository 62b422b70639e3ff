// OpenAL Soft behind the sound buffers: one context, one source per buffer, buffers shared
// between duplicates.
#include "audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

namespace quillon::platform::audio {
namespace {

ALCdevice* device = nullptr;
ALCcontext* context = nullptr;
int users = 0;  // the output stays open while anything that opened it still plays
ALCdevice* capture = nullptr;
std::uint32_t captureLimit = 0;  // samples
std::vector<std::int16_t> captured;
constexpr ALCuint kCaptureRate = 22050;

ALenum AlFormat(const WaveFormat& f) {
    if (f.channels == 1) return f.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    if (f.channels == 2) return f.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    return 0;
}

constexpr float kPi = 3.14159265f;

}  // namespace

struct SoundBuffer::Data {
    ALuint buffer = 0;
    WaveFormat format;
    ~Data() {
        if (buffer && context) alDeleteBuffers(1, &buffer);
    }
};

bool OpenOutput() {
    if (context) {
        ++users;
        return true;
    }
    device = alcOpenDevice(nullptr);
    if (device == nullptr) return false;
    context = alcCreateContext(device, nullptr);
    if (context == nullptr || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        context = nullptr;
        device = nullptr;
        return false;
    }
    // Distances as the sound module gives them: gain = minimum / distance beyond the minimum.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(1.0f);
    users = 1;
    return true;
}

void CloseOutput() {
    if (context == nullptr || --users > 0) return;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
}

bool OutputOpen() { return context != nullptr; }

float GainOf(std::int32_t hundredthsOfDecibel) {
    hundredthsOfDecibel = std::clamp(hundredthsOfDecibel, -10000, 0);
    return hundredthsOfDecibel <= -10000 ? 0.0f : std::pow(10.0f, static_cast<float>(hundredthsOfDecibel) / 2000.0f);
}

std::unique_ptr<SoundBuffer> SoundBuffer::Create(const WaveFormat& format, const std::vector<std::uint8_t>& pcm,
                                                 bool positional) {
    ALenum alFormat = AlFormat(format);
    if (!context || alFormat == 0 || pcm.empty() || format.samplesPerSecond == 0 || (positional && format.channels != 1)) {
        return nullptr;
    }
    auto data = std::make_shared<Data>();
    data->format = format;
    alGetError();
    alGenBuffers(1, &data->buffer);
    // Whole frames only.
    std::size_t usable = pcm.size() - pcm.size() % std::max<std::size_t>(format.blockAlign, 1);
    alBufferData(data->buffer, alFormat, pcm.data(), static_cast<ALsizei>(usable), static_cast<ALsizei>(format.samplesPerSecond));
    if (alGetError() != AL_NO_ERROR || usable == 0) return nullptr;
    auto sound = std::unique_ptr<SoundBuffer>(new SoundBuffer(std::move(data), positional));
    return sound->source_ ? std::move(sound) : nullptr;
}

SoundBuffer::SoundBuffer(std::shared_ptr<Data> data, bool positional) : data_(std::move(data)), positional_(positional) {
    alGetError();
    alGenSources(1, &source_);
    if (alGetError() != AL_NO_ERROR) {
        source_ = 0;
        return;
    }
    alSourcei(source_, AL_BUFFER, static_cast<ALint>(data_->buffer));
    frequency_ = data_->format.samplesPerSecond;
    if (positional_) {
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcef(source_, AL_REFERENCE_DISTANCE, 1.0f);
        alSourcef(source_, AL_MAX_DISTANCE, 1.0e9f);
        alSourcef(source_, AL_ROLLOFF_FACTOR, 1.0f);
    } else {
        // Heard as it is, from straight ahead, until panned.
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
    }
}

std::unique_ptr<SoundBuffer> SoundBuffer::Duplicate() const {
    auto copy = std::unique_ptr<SoundBuffer>(new SoundBuffer(data_, positional_));
    if (copy->source_ == 0) return nullptr;
    copy->SetFrequency(frequency_);
    copy->SetPan(pan_);
    return copy;
}

SoundBuffer::~SoundBuffer() {
    if (source_ && context) {
        alSourceStop(source_);
        alDeleteSources(1, &source_);
    }
}

void SoundBuffer::Play(bool looping) {
    alSourcei(source_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    alSourcePlay(source_);
}

void SoundBuffer::Stop() {
    // Pausing keeps the offset where stopping would rewind it.
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourcePause(source_);
}

bool SoundBuffer::IsPlaying() const {
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

std::uint32_t SoundBuffer::Position() const {
    ALint offset = 0;
    alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
    return static_cast<std::uint32_t>(std::max(offset, 0));
}

void SoundBuffer::SetPosition(std::uint32_t bytes) {
    ALint size = 0;
    alGetBufferi(data_->buffer, AL_SIZE, &size);
    std::uint32_t block = std::max<std::uint32_t>(data_->format.blockAlign, 1);
    bytes = std::min(bytes, static_cast<std::uint32_t>(std::max(size, 1) - 1));
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) alSourcePause(source_);  // an offset holds only on a source that is not stopped
    alSourcei(source_, AL_BYTE_OFFSET, static_cast<ALint>(bytes - bytes % block));
}

void SoundBuffer::SetVolume(std::int32_t hundredthsOfDecibel) { alSourcef(source_, AL_GAIN, GainOf(hundredthsOfDecibel)); }

void SoundBuffer::SetPan(std::int32_t pan) {
    pan_ = std::clamp(pan, -10000, 10000);
    if (positional_) return;
    float turn = static_cast<float>(pan_) / 10000.0f;  // -1 left to 1 right
    if (data_->format.channels == 1) {
        float angle = turn * kPi / 2;
        alSource3f(source_, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
    } else {
        // The stereo pair's angles (counter-clockwise, radians) start at +-30 degrees.
        float left = kPi / 6, right = -kPi / 6;
        if (turn > 0) {
            left += (-kPi / 2 - left) * turn;
            right += (-kPi / 2 - right) * turn;
        } else if (turn < 0) {
            left += (kPi / 2 - left) * -turn;
            right += (kPi / 2 - right) * -turn;
        }
        const ALfloat angles[2] = {left, right};
        if (alIsExtensionPresent("AL_EXT_STEREO_ANGLES")) alSourcefv(source_, AL_STEREO_ANGLES, angles);
    }
}

void SoundBuffer::SetFrequency(std::uint32_t hertz) {
    frequency_ = hertz;
    float pitch = static_cast<float>(hertz) / static_cast<float>(std::max<std::uint32_t>(data_->format.samplesPerSecond, 1));
    alSourcef(source_, AL_PITCH, std::clamp(pitch, 0.0001f, 100.0f));
}

void SoundBuffer::SetPlace(float x, float y, float z) {
    if (positional_) alSource3f(source_, AL_POSITION, x, y, -z);  // ahead is -z here
}

void SoundBuffer::SetDistances(float minimum, float maximum) {
    if (!positional_) return;
    alSourcef(source_, AL_REFERENCE_DISTANCE, minimum);
    alSourcef(source_, AL_MAX_DISTANCE, maximum);
}

const WaveFormat& SoundBuffer::Format() const { return data_->format; }

void SetListenerPlace(float x, float y, float z) {
    if (context) alListener3f(AL_POSITION, x, y, -z);
}

void SetListenerOrientation(const float front[3], const float top[3]) {
    if (context == nullptr) return;
    const ALfloat orientation[6] = {front[0], front[1], -front[2], top[0], top[1], -top[2]};
    alListenerfv(AL_ORIENTATION, orientation);
}

bool StartCapture(std::uint32_t milliseconds) {
    if (capture) return false;
    captureLimit = static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds) * kCaptureRate / 1000);
    capture = alcCaptureOpenDevice(nullptr, kCaptureRate, AL_FORMAT_MONO16, static_cast<ALCsizei>(std::max<std::uint32_t>(captureLimit, kCaptureRate)));
    if (capture == nullptr) return false;
    captured.clear();
    alcCaptureStart(capture);
    return true;
}

bool Capturing() { return capture != nullptr; }

std::vector<std::uint8_t> FinishCapture(WaveFormat* format) {
    std::vector<std::uint8_t> bytes;
    if (capture == nullptr) return bytes;
    ALCint available = 0;
    alcGetIntegerv(capture, ALC_CAPTURE_SAMPLES, 1, &available);
    available = std::min<ALCint>(available, static_cast<ALCint>(captureLimit));
    captured.resize(static_cast<std::size_t>(std::max(available, 0)));
    if (available > 0) alcCaptureSamples(capture, captured.data(), available);
    alcCaptureStop(capture);
    alcCaptureCloseDevice(capture);
    capture = nullptr;
    if (format) {
        *format = WaveFormat{};
        format->channels = 1;
        format->samplesPerSecond = kCaptureRate;
        format->bitsPerSample = 16;
        format->blockAlign = 2;
        format->averageBytesPerSecond = kCaptureRate * 2;
    }
    bytes.resize(captured.size() * 2);
    std::copy(reinterpret_cast<const std::uint8_t*>(captured.data()), reinterpret_cast<const std::uint8_t*>(captured.data()) + bytes.size(), bytes.begin());
    return bytes;
}

}  // namespace quillon::platform::audio
