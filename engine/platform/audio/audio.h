// Sound output on OpenAL Soft in the shape the sound module expects: one output device with
// one listener, sound buffers that play PCM data (duplicates share it), volume in hundredths
// of a decibel, pan, frequency, positional sounds, and recording from the capture device.
//
// OpenAL sources are few (a device offers a few hundred), so a sound holds one only while it
// plays: its settings live in the sound and are applied whenever it takes a source from the
// pool. Every OpenAL call of the engine runs under one lock, so that the error state the
// calls share is never read by one thread for another's call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/wave_file.h"

namespace quillon::platform::audio {

// Opens the default output device on first use; false (and no sound at all) when there is
// none, which is then remembered and said once on standard error under QUILLON_LOG_ERRORS=1.
// Each successful open is matched by a close; the device closes with the last.
bool OpenOutput();
void CloseOutput();

// Tests: the next output opened renders only when asked (RenderOutput), as 16-bit stereo at
// the rate, instead of playing on a device in real time.
void UseRenderedOutput(std::uint32_t rate);
// Mixes the next frames of a rendered output: interleaved left and right samples. Music
// streams are topped up between pieces, as their threads would in real time.
std::vector<std::int16_t> RenderOutput(std::size_t frames);

// Held around every OpenAL call (the media area's streams take it too).
std::unique_lock<std::mutex> LockOpenAl();
// Music streams register how they top up their queues, for rendered output.
void AddStreamFeeder(const void* owner, std::function<void()> feed);
void RemoveStreamFeeder(const void* owner);

// The gain for a volume in hundredths of a decibel: 1 at 0 (and above), 0 at -10000 and below.
float GainOf(std::int32_t hundredthsOfDecibel);

class SoundBuffer {
public:
    // A buffer of 8- or 16-bit PCM, mono or stereo. Positional buffers take mono data and are
    // placed in space; the others can be panned. Null when the data or the device will not do.
    // The buffer keeps the PCM (Pcm) for those who read it back.
    static std::unique_ptr<SoundBuffer> Create(const WaveFormat& format, std::vector<std::uint8_t> pcm, bool positional);
    // Another voice playing the same data, with this one's settings.
    std::unique_ptr<SoundBuffer> Duplicate() const;
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // Starts from the current position; false when no source could be had.
    bool Play(bool looping);
    void Stop();  // keeps the play position
    bool IsPlaying();
    std::uint32_t Position();  // in bytes of the data
    void SetPosition(std::uint32_t bytes);
    void SetVolume(std::int32_t hundredthsOfDecibel);  // 0 full, -10000 silent
    // Hundredths of a decibel taken off the other side: -10000 left only, 10000 right only.
    // The law: a mono voice is placed at pan / 10000 x 90 degrees from straight ahead; a stereo
    // voice's two channels both move that way, reaching the side together at +-10000.
    void SetPan(std::int32_t pan);
    std::int32_t Pan() const { return pan_; }
    void SetFrequency(std::uint32_t hertz);
    std::uint32_t Frequency() const { return frequency_; }
    bool Positional() const { return positional_; }
    // Positional buffers: place in space (x right, y up, z ahead of an unturned listener) and
    // set the distance within which the gain is full and beyond which it falls no further.
    void SetPlace(float x, float y, float z);
    void SetDistances(float minimum, float maximum);
    const WaveFormat& Format() const;
    const std::vector<std::uint8_t>& Pcm() const;

private:
    struct Data;
    friend class SourcePool;
    SoundBuffer(std::shared_ptr<Data> data, bool positional);
    void ApplySettings();    // everything the sound keeps, onto its source
    void ApplyPitch();       // the frequency against the data's own rate
    void ApplyPlacement();   // its place in space, or where its pan puts it
    void ReleaseSource();    // keeps the position
    std::uint32_t Clamped(std::uint32_t bytes) const;

    std::shared_ptr<Data> data_;
    std::uint32_t source_ = 0;
    bool positional_ = false;
    bool looping_ = false;
    std::int32_t pan_ = 0;
    std::int32_t volume_ = 0;
    std::uint32_t frequency_ = 0;
    std::uint32_t position_ = 0;
    float place_[3] = {};
    float minimumDistance_ = 1.0f, maximumDistance_ = 1.0e9f;
};

// The listener: place, and turn by front and top vectors (same axes as SetPlace).
void SetListenerPlace(float x, float y, float z);
void SetListenerOrientation(const float front[3], const float top[3]);

// Recording from the default capture device as 16-bit mono at 22050 Hz, polled.
bool StartCapture(std::uint32_t milliseconds);
// Ends the capture and answers what was recorded (empty when nothing was).
std::vector<std::uint8_t> FinishCapture(WaveFormat* format);
bool Capturing();

}  // namespace quillon::platform::audio
