// Internal to the media area: sources of 16-bit interleaved samples for a music stream.
#pragma once

#include <memory>
#include <string>

namespace quillon::platform::media {

class Decoder {
public:
    virtual ~Decoder() = default;
    // Writes up to frames frames; answers how many (0 at the end).
    virtual long Read(short* out, long frames) = 0;
    virtual void Rewind() = 0;
    virtual int Channels() const = 0;
    virtual int Rate() const = 0;
};

// Audio files through libsndfile; null when the file is not one it reads.
std::unique_ptr<Decoder> OpenAudioFile(const std::string& path);
// Standard MIDI files rendered by FluidSynth with the General MIDI sound font; null when
// the file is not MIDI or no sound font is installed.
std::unique_ptr<Decoder> OpenMidiFile(const std::string& path);

}  // namespace quillon::platform::media
