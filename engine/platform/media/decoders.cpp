// The decoders behind music streams: libsndfile for audio files, FluidSynth for MIDI.
#include "decoders.h"

#include <fluidsynth.h>
#include <sndfile.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace quillon::platform::media {
namespace {

class AudioFile : public Decoder {
public:
    AudioFile(SNDFILE* file, const SF_INFO& info) : file_(file), info_(info) {}
    ~AudioFile() override { sf_close(file_); }
    long Read(short* out, long frames) override { return static_cast<long>(sf_readf_short(file_, out, frames)); }
    void Rewind() override { sf_seek(file_, 0, SEEK_SET); }
    int Channels() const override { return info_.channels; }
    int Rate() const override { return info_.samplerate; }

private:
    SNDFILE* file_;
    SF_INFO info_;
};

constexpr int kMidiRate = 44100;

// The General MIDI sound font: QUILLON_SOUND_FONT, else the system's default.
std::string SoundFont() {
    if (const char* chosen = std::getenv("QUILLON_SOUND_FONT"); chosen && *chosen) return chosen;
    for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                             "/usr/share/sounds/sf2/FluidR3_GM.sf2"}) {
        if (std::ifstream(path).good()) return path;
    }
    return {};
}

// The synthesizer and its sound font are made once for the music's life; the file's bytes
// are kept in memory (a decrypted file is gone once the music is loaded), and going back to
// the start makes only a new player over them.
class MidiFile : public Decoder {
public:
    explicit MidiFile(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
    ~MidiFile() override {
        ClosePlayer();
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }
    bool Start(const std::string& font) {
        settings_ = new_fluid_settings();
        if (settings_ == nullptr) return false;
        fluid_settings_setnum(settings_, "synth.sample-rate", kMidiRate);
        fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
        synth_ = new_fluid_synth(settings_);
        if (synth_ == nullptr || fluid_synth_sfload(synth_, font.c_str(), 1) == FLUID_FAILED) return false;
        return StartPlayer();
    }
    long Read(short* out, long frames) override {
        // The music ends with its last event; the player itself reports done only later.
        if (player_ == nullptr || fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING) return 0;
        int total = fluid_player_get_total_ticks(player_);  // known once the player has read the file
        if (total > 0 && fluid_player_get_current_tick(player_) >= total) return 0;
        fluid_synth_write_s16(synth_, static_cast<int>(frames), out, 0, 2, out, 1, 2);
        return frames;
    }
    // Notes still sounding at the end ring on into the next round, as they would in a loop.
    void Rewind() override { StartPlayer(); }
    int Channels() const override { return 2; }
    int Rate() const override { return kMidiRate; }

private:
    bool StartPlayer() {
        ClosePlayer();
        player_ = new_fluid_player(synth_);
        if (player_ == nullptr || fluid_player_add_mem(player_, bytes_.data(), bytes_.size()) != FLUID_OK) return false;
        return fluid_player_play(player_) == FLUID_OK;
    }
    void ClosePlayer() {
        if (player_ == nullptr) return;
        fluid_player_stop(player_);
        delete_fluid_player(player_);
        player_ = nullptr;
    }
    std::vector<char> bytes_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_player_t* player_ = nullptr;
};

}  // namespace

std::unique_ptr<Decoder> OpenAudioFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return nullptr;
    if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0) {
        sf_close(file);
        return nullptr;
    }
    return std::make_unique<AudioFile>(file, info);
}

std::unique_ptr<Decoder> OpenMidiFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "MThd", 4) != 0) return nullptr;
    std::string font = SoundFont();
    if (font.empty()) return nullptr;
    auto midi = std::make_unique<MidiFile>(std::move(bytes));
    if (!midi->Start(font)) return nullptr;
    return midi;
}

}  // namespace quillon::platform::media
