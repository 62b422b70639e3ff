// Music streamed from files into OpenAL: decoded by libsndfile (WAV, OGG Vorbis, FLAC, MP3)
// or rendered from MIDI by FluidSynth, a piece at a time on a streaming thread, so that long pieces are never held whole and the
// game's frame waits never starve the output.
#pragma once

#include <memory>
#include <string>

namespace quillon::platform::media {

class MusicStream {
public:
    // Null when the file cannot be decoded or there is no sound output.
    static std::unique_ptr<MusicStream> Open(const std::string& path);
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    void Run();          // plays on from where it is
    // A looping stream goes back to its start inside the streaming thread, with no gap and
    // no end event; the others end and raise one.
    void SetLooping(bool looping);
    void Pause();        // stops where it is
    void Stop();         // stops and goes back to the start
    void SetVolume(int hundredthsOfDecibel);  // 0 full, -10000 silent
    void SetRate(double rate);                // 1 normal, 2 twice as fast
    // True once for each time the music reached its end since the last call.
    bool TakeEndEvent();

private:
    struct State;
    explicit MusicStream(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace quillon::platform::media
