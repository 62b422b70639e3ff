// The sound bank: the module's state and entry points, loading wave files, duplicating and
// freeing sounds, the per-frame step, recording, and the data memory blocks exchange.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/media_file.h"
#include "platform/gfxutil/texture_files.h"
#include "platform/window/window.h"
#include "quillon/sound.h"
#include "sound_module.h"

namespace quillon::sound {
namespace {

// Keeps sounds under numbers in one shared state that the entry points below work on. A load runs
// from file name through the media services to wave parsing, PCM data and a sound buffer, which
// the bank then owns. Memory blocks and finished recordings take the same route: they are written
// out as temporary wave files and handed to LoadInto. LoadInto does not open the output itself, so
// its callers go through Ready first. A load that fails raises a runtime error and adds nothing to
// the bank.
SoundState state;

// Leaves the latest step number in the core record, so a load that stops early shows how far it
// got. Does nothing until PassCoreData has supplied a record.
void Detail(std::int32_t step) {
    if (state.core) state.core->loadDetail = step;
}

// Runs a file name through the media services around the use of its bytes.
std::vector<std::uint8_t> ReadThroughMedia(const std::string& name, bool* found) {
    // The bytes are copied out inside the callback, so the path is not needed once WithMediaFile
    // returns. The caller sets found to false beforehand, which covers a callback that never runs.
    return core::WithMediaFile(state.core, name, [&](const char* path) {
        std::vector<std::uint8_t> bytes;
        *found = platform::gfxutil::ReadWholeFile(path, &bytes);
        return bytes;
    });
}

// The length test keeps the pointer from starting before the text; a name that is just ".OGG"
// still counts.
bool EndsWithOgg(const std::string& name) { return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".ogg") == 0; }

void WriteWaveFile(const std::string& path, const audio::WaveFormat& f, const std::uint8_t* data, std::uint32_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Wave files are little-endian whatever the host is.
    auto put = [&](std::uint32_t v, int bytes) {
        char le[4];
        // Shifting picks the low byte first: 0x0102 in two bytes goes out as 02, 01.
        for (int i = 0; i < bytes; ++i) le[i] = static_cast<char>(v >> (8 * i));
        out.write(le, bytes);
    };
    auto u32 = [&](std::uint32_t v) { put(v, 4); };
    auto u16 = [&](std::uint16_t v) { put(v, 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own eight bytes: 36 header bytes plus the data, so 1000 data
    // bytes give 1036 in a file of 1044.
    u32(size + 36);
    out.write("WAVEfmt ", 8);
    // The length of the six format fields that follow: 2 + 2 + 4 + 4 + 2 + 2.
    u32(16);
    u16(f.formatTag);
    u16(f.channels);
    u32(f.samplesPerSecond);
    u32(f.averageBytesPerSecond);
    u16(f.blockAlign);
    u16(f.bitsPerSample);
    out.write("data", 4);
    u32(size);
    out.write(reinterpret_cast<const char*>(data), size);
}

// The path depends only on the number, which is how SaveRecordedSound finds the file
// FinishSoundRecording wrote. Recording into the same number again replaces it.
std::string RecordingPath(std::int32_t sound) { return platform::PrivateTemporaryFolder() + "/tempfile" + std::to_string(sound) + ".wav"; }

}  // namespace

SoundState& State() { return state; }

bool InRange(std::int32_t sound) {
    if (sound >= 1 && sound <= kHighestSound) return true;
    RaiseRuntimeError(3001);
    return false;
}

// Tries to open the output once and remembers the outcome; after a failure later calls return
// false without retrying, until Constructor or Destructor clears outputTried.
bool Ready() {
    if (!state.outputTried) {
        state.outputTried = true;
        state.initialised = audio::OpenOutput();
        if (state.initialised) {
            const float front[3] = {0, 0, 1}, top[3] = {0, 1, 0};
            audio::SetListenerPlace(0, 0, 0);
            audio::SetListenerOrientation(front, top);
        }
    }
    return state.initialised;
}

// Readiness comes first, so without an output no error is raised. The returned pointer belongs to
// the bank and is good only until that number is removed.
SoundRecord* Checked(std::int32_t sound) {
    if (!Ready() || !InRange(sound)) return nullptr;
    SoundRecord* record = state.bank.Find(sound);
    if (record == nullptr || !record->sound) {
        RaiseRuntimeError(3004);
        return nullptr;
    }
    return record;
}


// The output opens when a sound first needs it, so a game without sound never touches the
// system's sound libraries.
void Constructor(void* /*window*/) {
    state.initialised = false;
    state.outputTried = false;
}

void Destructor() {
    // The sounds are released while the output is still open.
    state.bank.Clear();
    if (audio::Capturing()) audio::FinishCapture(nullptr);
    if (state.initialised) audio::CloseOutput();
    state.initialised = false;
    state.outputTried = false;
}

void SetErrorHandler(void* cell) { state.errorCell = static_cast<std::int32_t*>(cell); }

void PassCoreData(void* record) { state.core = static_cast<CoreRecord*>(record); }

// Raises 3001 for a number out of range, 3003 for one already taken and 3002 for a name or file it
// cannot use. It never replaces a sound, so callers that want that must remove the old one first.
bool LoadInto(const char* fileName, std::int32_t number, bool positional) {
    Detail(15001);
    std::string name = fileName ? fileName : "";
    if (!InRange(number)) return false;
    if (state.bank.Find(number)) {
        RaiseRuntimeError(3003);
        return false;
    }
    if (name.empty()) {
        RaiseRuntimeError(3002);
        return false;
    }
    Detail(15002);
    Detail(15003);
    Detail(15004);
    if (EndsWithOgg(name)) {
        RaiseRuntimeError(3002);
        return false;
    }
    Detail(15005);
    Detail(15006);
    bool found = false;
    std::vector<std::uint8_t> bytes = ReadThroughMedia(name, &found);
    auto wave = found ? audio::ReadWave(bytes.data(), bytes.size()) : std::nullopt;
    Detail(15007);
    // A positional sound must have one channel; a stereo file is refused, not mixed down.
    if (!wave || (positional && wave->format.channels != 1)) {
        RaiseRuntimeError(3002);
        return false;
    }
    Detail(15008);
    // Must run before the file's bytes are released, since it reads the samples from them.
    auto pcm = audio::PcmData(bytes.data(), bytes.size(), &*wave);
    bytes = {};  // the file's bytes go before the buffer is made: one copy of the sound at a time
    auto buffer = pcm ? audio::SoundBuffer::Create(wave->format, std::move(*pcm), positional) : nullptr;
    if (!buffer) {
        RaiseRuntimeError(3002);
        return false;
    }
    Detail(15022);
    if (positional) {
        Detail(15023);
        Detail(15024);
    }
    auto record = std::make_unique<SoundRecord>();
    record->sound = std::move(buffer);
    record->is3D = positional;
    state.bank.Add(number, std::move(record));
    Detail(15031);
    return true;
}

void PerFrame() {
    if (!state.initialised) return;  // nothing can play before the output opens
    for (auto& node : state.bank) {
        SoundRecord& s = *node.record;
        if (!s.sound || !s.playing) continue;
        if (s.looping && !s.paused) {
            std::uint32_t at = s.sound->Position();
            // With loop points 1000 and 5000, position 400 jumps forward to 1000 and 5200 goes
            // back to 1000; with only the end set, 5200 goes back to 0. The position is looked at
            // once per call, so the end is tested with > and not for an exact match.
            if (s.loopStart != kNoLoopPoint && at < s.loopStart) s.sound->SetPosition(s.loopStart);
            else if (s.loopEnd != kNoLoopPoint && at > s.loopEnd && s.loopStart != kNoLoopPoint) s.sound->SetPosition(s.loopStart);
            else if (s.loopEnd != kNoLoopPoint && at > s.loopEnd) s.sound->SetPosition(0);
        } else if (!s.looping && !s.paused && !s.sound->IsPlaying()) {
            // The sound ran out by itself. A paused sound is left out above and keeps its playing
            // flag.
            s.playing = false;
        }
    }
    // Changes to places take effect at once here; the listener needs no commit.
    if (++state.frameCount >= 2) state.frameCount = 0;
}

// Mode 1 copies the sound out into a block allocated here; another mode releases such a block and
// nulls the pointer. The data and size pointers are required for the copy, the other outputs may
// be null, and a missing sound leaves them all untouched.
void GetSoundData(std::int32_t sound, std::int32_t* bitsPerSecond, std::int32_t* samplesPerSecond, std::int32_t* seconds,
                  std::uint8_t** data, std::uint32_t* size, std::uint8_t mode, std::uint8_t format[18]) {
    if (mode != 1) {
        if (data) {
            std::free(*data);
            *data = nullptr;
        }
        return;
    }
    SoundRecord* s = state.bank.Find(sound);
    if (s == nullptr || !s->sound || !data || !size) return;
    const audio::WaveFormat& f = s->sound->Format();
    const std::vector<std::uint8_t>& pcm = s->sound->Pcm();
    if (format) {
        std::uint8_t* p = format;
        auto put = [&p](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) *p++ = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put(f.formatTag, 2);
        put(f.channels, 2);
        put(f.samplesPerSecond, 4);
        put(f.averageBytesPerSecond, 4);
        put(f.blockAlign, 2);
        put(f.bitsPerSample, 2);
        // The extension size, zero, fills the block to its 18 bytes.
        put(0, 2);
    }
    // For 16-bit stereo at 44100 Hz, 176400 bytes a second give 1411200 bits here and 88200 below,
    // which counts the samples of both channels.
    if (bitsPerSecond) *bitsPerSecond = static_cast<std::int32_t>(f.averageBytesPerSecond * 8);
    // Formats with no bits per sample or no rate give 0 rather than a division by zero.
    if (samplesPerSecond) *samplesPerSecond = f.bitsPerSample >= 8 ? static_cast<std::int32_t>(f.averageBytesPerSecond / (f.bitsPerSample / 8u)) : 0;
    // Whole seconds, rounded down: 264600 bytes at 176400 a second give 1.
    if (seconds) *seconds = f.averageBytesPerSecond ? static_cast<std::int32_t>(pcm.size() / f.averageBytesPerSecond) : 0;
    *size = static_cast<std::uint32_t>(pcm.size());
    *data = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(pcm.size(), 1)));
    // At least one byte is requested even for an empty sound, so null means the allocation failed.
    if (*data) std::memcpy(*data, pcm.data(), pcm.size());
}

void SetSoundData(std::int32_t sound, const std::uint8_t* data, std::uint32_t size, const std::uint8_t format[18]) {
    if (!Ready() || data == nullptr || format == nullptr) return;
    // LoadInto would refuse a number still in use with 3003.
    if (state.bank.Find(sound)) FreeSound(sound);
    auto u16 = [&](int at) { return static_cast<std::uint16_t>(format[at] | format[at + 1] << 8); };
    // Joins two 16-bit halves, low one first: bytes 44 AC 00 00 give 0xAC44, which is 44100.
    auto u32 = [&](int at) { return static_cast<std::uint32_t>(u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16); };
    audio::WaveFormat f;
    f.formatTag = u16(0);
    f.channels = u16(2);
    f.samplesPerSecond = u32(4);
    f.averageBytesPerSecond = u32(8);
    f.blockAlign = u16(12);
    f.bitsPerSample = u16(14);
    std::string folder = platform::PrivateTemporaryFolder();
    if (folder.empty()) return;
    std::string path = folder + "/tempfile.wav";
    std::remove(path.c_str());
    WriteWaveFile(path, f, data, size);
    if (LoadInto(path.c_str(), sound, false)) std::remove(path.c_str());
}

}  // namespace quillon::sound

using namespace quillon::sound;

void LoadSoundFile(const char* fileName, std::int32_t sound) {
    // Without an output the load is skipped silently, with no runtime error.
    if (Ready()) LoadInto(fileName, sound, false);
}

void LoadPositionalSoundFile(const char* fileName, std::int32_t sound) {
    if (Ready()) LoadInto(fileName, sound, true);
}

// The copy takes over the source's volume, loop points and place, but not its play state.
void DuplicateSound(std::int32_t newSound, std::int32_t sourceSound) {
    SoundState& s = State();
    SoundRecord* source = Checked(sourceSound);
    if (source == nullptr || !InRange(newSound)) return;
    if (s.bank.Find(newSound)) {
        RaiseRuntimeError(3003);
        return;
    }
    auto copy = std::make_unique<SoundRecord>();
    copy->is3D = source->is3D;
    copy->volume = source->volume;
    copy->loopStart = source->loopStart;
    copy->loopEnd = source->loopEnd;
    std::copy(std::begin(source->position), std::end(source->position), copy->position);
    // The source is stopped and rewound before it is duplicated, and stays so even when
    // duplication fails with 3021.
    source->sound->Stop();
    source->sound->SetPosition(0);
    source->playing = source->paused = false;
    copy->sound = source->sound->Duplicate();
    if (!copy->sound) {
        RaiseRuntimeError(3021);
        return;
    }
    s.bank.Add(newSound, std::move(copy));
}

void FreeSound(std::int32_t sound) {
    if (Checked(sound)) State().bank.Remove(sound);
}

void StartSoundRecording(std::int32_t sound) { StartSoundRecording(sound, 5000); }

void StartSoundRecording(std::int32_t sound, std::int32_t milliseconds) {
    SoundState& s = State();
    if (!Ready() || !InRange(sound)) return;
    // Remembered because FinishSoundRecording takes no number.
    s.recordingSound = sound;
    s.bank.Remove(sound);
    // A negative length becomes 0; cast directly, -1 would turn into over four billion
    // milliseconds.
    audio::StartCapture(static_cast<std::uint32_t>(std::max(milliseconds, 0)));
}

void FinishSoundRecording() {
    SoundState& s = State();
    if (!Ready() || !audio::Capturing()) return;
    audio::WaveFormat format;
    std::vector<std::uint8_t> samples = audio::FinishCapture(&format);
    std::string folder = quillon::platform::PrivateTemporaryFolder();
    if (samples.empty() || folder.empty()) return;
    std::string path = RecordingPath(s.recordingSound);
    WriteWaveFile(path, format, samples.data(), static_cast<std::uint32_t>(samples.size()));
    // A sound may have been loaded under this number during the capture, and LoadInto would then
    // refuse it.
    s.bank.Remove(s.recordingSound);
    // The temporary file is kept, since SaveRecordedSound copies from it.
    if (LoadInto(path.c_str(), s.recordingSound, false)) s.bank.Find(s.recordingSound)->recorded = true;
}

void SaveRecordedSound(const char* fileName, std::int32_t sound) {
    SoundRecord* record = Checked(sound);
    if (record == nullptr) return;
    std::string path = RecordingPath(sound);
    // A recording whose temporary file has gone can no longer be saved, so it drops its mark and
    // gets 3008 like a sound that was never recorded.
    if (record->recorded && access(path.c_str(), R_OK) != 0) record->recorded = false;
    if (!record->recorded || fileName == nullptr) {
        RaiseRuntimeError(3008);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
}
