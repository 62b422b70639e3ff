// The output device on OpenAL Soft: opened on first use, quietly; the lock every OpenAL call
// runs under; rendered output for tests; the listener and recording.
#include "audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "audio_internal.h"

namespace quillon::platform::audio {
namespace {

// Keeps one output device and context for the process, counted by users: OpenOutput creates them
// or adds a user, and CloseOutput tears them down with the last. With a rendered rate set, the
// device is a loopback one that produces sound only when RenderOutput asks, topping up the
// registered streams before each piece. Recording is separate, with its own device held from
// StartCapture to FinishCapture. This mutex guards the devices, context and their settings, while
// the feeder map has a lock of its own.
std::mutex openAl;
ALCdevice* device = nullptr;
ALCcontext* context = nullptr;
int users = 0;  // the output stays open while anything that opened it still plays
// Stops later opens before they probe for devices again; UseRenderedOutput clears it for a new
// try.
bool openFailed = false;
bool stereoAngles = false;
ALCdevice* capture = nullptr;
std::uint32_t captureLimit = 0;  // samples
std::vector<std::int16_t> captured;
constexpr ALCuint kCaptureRate = 22050;

std::uint32_t renderedRate = 0;  // 0: a real device
LPALCRENDERSAMPLESSOFT renderSamples = nullptr;

// Held while feeders run, and separate from openAl because streams take that lock themselves. It
// isn't recursive, so a feeder must not add or remove feeders.
std::mutex feedersLock;
std::map<const void*, std::function<void()>> feeders;

// Whether the user asked for OpenAL's own log, seen before the engine turns it off.
bool UserWantsOpenAlLog() {
    // The static keeps the first answer. Without it, the value OpenOutput sets itself would later
    // pass for the user's wish.
    static const bool asked = std::getenv("ALSOFT_LOGLEVEL") != nullptr;
    return asked;
}

// The system's sound libraries print their own complaints while devices are probed and
// closed; a game's standard error is not the place for them. Unless the user asked for
// OpenAL's log (ALSOFT_LOGLEVEL), standard error points at /dev/null for those calls.
class QuietStandardError {
public:
    QuietStandardError() {
        if (UserWantsOpenAlLog()) return;
        // Text already buffered has to reach the real standard error before the descriptor is
        // switched.
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // On failure nothing stays redirected, and -1 tells the destructor there is nothing to
        // restore.
        if (saved_ < 0 || null < 0 || dup2(null, STDERR_FILENO) < 0) {
            if (null >= 0) close(null);
            if (saved_ >= 0) close(saved_);
            saved_ = -1;
            return;
        }
        close(null);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        // Flushed while still pointing at /dev/null, so that text buffered in between doesn't
        // appear after the restore.
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

void SayNoOutput() {
    const char* setting = std::getenv("QUILLON_LOG_ERRORS");
    if (setting && std::strcmp(setting, "1") == 0) {
        std::fputs("Quillon: no sound output could be opened; sounds and music stay silent\n", stderr);
    }
}

ALCdevice* OpenDevice() {
    if (renderedRate == 0) return alcOpenDevice(nullptr);
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    // Without both extension functions there is no rendered output, and OpenOutput treats the null
    // as a missing device.
    return openLoopback && renderSamples ? openLoopback(nullptr) : nullptr;
}

}  // namespace

std::unique_lock<std::mutex> LockOpenAl() { return std::unique_lock<std::mutex>(openAl); }

bool ContextReady() { return context != nullptr; }
bool HasStereoAngles() { return stereoAngles; }

bool OpenOutput() {
    auto lock = LockOpenAl();
    if (context) {
        ++users;
        return true;
    }
    if (openFailed) return false;
    // OpenAL's own log stays off unless asked for; its mixer may warn at any time.
    if (!UserWantsOpenAlLog()) setenv("ALSOFT_LOGLEVEL", "0", 0);
    // Optional so that it can end early: SayNoOutput writes to standard error and would otherwise
    // be silenced too.
    std::optional<QuietStandardError> quiet(std::in_place);
    device = OpenDevice();
    if (device) {
        // Pairs of name and value closed by 0, passed on only for a rendered output; a real device
        // picks its own format.
        const ALCint rendered[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                   ALC_FREQUENCY, static_cast<ALCint>(renderedRate), 0};
        context = alcCreateContext(device, renderedRate ? rendered : nullptr);
        if (context == nullptr || !alcMakeContextCurrent(context)) {
            if (context) alcDestroyContext(context);
            alcCloseDevice(device);
            context = nullptr;
            device = nullptr;
        }
    }
    quiet.reset();
    if (context == nullptr) {
        openFailed = true;
        SayNoOutput();
        return false;
    }
    // Distances as the sound module gives them: gain = minimum / distance beyond the minimum.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(1.0f);
    stereoAngles = alIsExtensionPresent("AL_EXT_STEREO_ANGLES");
    users = 1;
    return true;
}

void CloseOutput() {
    auto lock = LockOpenAl();
    // Without a context the count isn't touched, so a surplus close can't push it below zero.
    if (context == nullptr || --users > 0) return;
    QuietStandardError quiet;
    // Teardown runs from the inside out: sources need their context, and a context must be gone
    // before its device closes.
    DeletePooledSources();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
}

void UseRenderedOutput(std::uint32_t rate) {
    auto lock = LockOpenAl();
    renderedRate = rate;
    openFailed = false;
}

std::vector<std::int16_t> RenderOutput(std::size_t frames) {
    constexpr std::size_t kPiece = 512;  // frames mixed between two top-ups of the streams
    std::vector<std::int16_t> out;
    out.reserve(frames * 2);
    while (frames > 0) {
        {
            // The inner scope releases this lock before openAl is taken, and openAl is released at
            // the end of each round, so feeders can take it.
            std::lock_guard<std::mutex> guard(feedersLock);
            for (auto& [owner, feed] : feeders) feed();
        }
        std::size_t piece = std::min(frames, kPiece);
        std::size_t at = out.size();
        // New samples start at zero, so a piece stays silent when no rendered output is open. For
        // 1200 frames the pieces are 512, 512 and 176, giving 2400 samples.
        out.resize(at + piece * 2);
        auto lock = LockOpenAl();
        if (device && renderSamples && renderedRate) renderSamples(device, out.data() + at, static_cast<ALCsizei>(piece));
        frames -= piece;
    }
    return out;
}

void AddStreamFeeder(const void* owner, std::function<void()> feed) {
    std::lock_guard<std::mutex> guard(feedersLock);
    feeders[owner] = std::move(feed);
}

void RemoveStreamFeeder(const void* owner) {
    std::lock_guard<std::mutex> guard(feedersLock);
    feeders.erase(owner);
}

float GainOf(std::int32_t hundredthsOfDecibel) {
    hundredthsOfDecibel = std::clamp(hundredthsOfDecibel, -10000, 0);
    // Dividing by 2000 turns hundredths of a decibel into an amplitude exponent: -2000 gives 0.1.
    // The lowest volume would still give 0.00001, so it is made exactly 0.
    return hundredthsOfDecibel <= -10000 ? 0.0f : std::pow(10.0f, static_cast<float>(hundredthsOfDecibel) / 2000.0f);
}

void SetListenerPlace(float x, float y, float z) {
    auto lock = LockOpenAl();
    // The engine's z points ahead while OpenAL looks along negative z, hence the flipped sign here
    // and in the orientation.
    if (context) alListener3f(AL_POSITION, x, y, -z);
}

void SetListenerOrientation(const float front[3], const float top[3]) {
    auto lock = LockOpenAl();
    if (context == nullptr) return;
    const ALfloat orientation[6] = {front[0], front[1], -front[2], top[0], top[1], -top[2]};
    alListenerfv(AL_ORIENTATION, orientation);
}

bool StartCapture(std::uint32_t milliseconds) {
    auto lock = LockOpenAl();
    if (capture) return false;
    // Widened to 64 bits because the product passes 32 bits beyond about 194 seconds; 2000 ms
    // gives 44100 samples.
    captureLimit = static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds) * kCaptureRate / 1000);
    QuietStandardError quiet;
    // The device buffer holds at least one second, even for 500 ms with its limit of 11025
    // samples; FinishCapture trims to the limit.
    capture = alcCaptureOpenDevice(nullptr, kCaptureRate, AL_FORMAT_MONO16,
                                   static_cast<ALCsizei>(std::max<std::uint32_t>(captureLimit, kCaptureRate)));
    if (capture == nullptr) return false;
    captured.clear();
    alcCaptureStart(capture);
    return true;
}

bool Capturing() {
    auto lock = LockOpenAl();
    return capture != nullptr;
}

std::vector<std::uint8_t> FinishCapture(WaveFormat* format) {
    auto lock = LockOpenAl();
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
    for (std::size_t i = 0; i < captured.size(); ++i) {
        // Low byte first whatever the machine's own order: sample 0x1234 becomes 34 12.
        bytes[i * 2] = static_cast<std::uint8_t>(captured[i] & 0xFF);
        bytes[i * 2 + 1] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(captured[i]) >> 8) & 0xFF);
    }
    return bytes;
}

}  // namespace quillon::platform::audio
