// A streaming thread per music keeps a queue of OpenAL buffers filled from a decoder; the
// game's thread only starts, pauses, rewinds and polls. Decoding runs under the stream's own
// lock; OpenAL calls also take the audio area's lock, always in that order.
#include <AL/al.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "decoders.h"
#include "media.h"
#include "platform/audio/audio.h"

namespace quillon::platform::media {

namespace {
constexpr int kBufferCount = 4;
constexpr long kFramesPerBuffer = 8192;
}  // namespace

struct MusicStream::State {
    std::unique_ptr<Decoder> decoder;
    ALuint source = 0;
    ALuint buffers[kBufferCount] = {};
    std::mutex lock;
    bool running = false;    // the game wants it to play
    bool looping = false;    // at the end of the file, decoding goes on from its start
    bool finished = false;   // the decoder has given everything since the last rewind
    bool endEvent = false;
    bool atEnd = false;      // everything has been heard; the music stays "running" as a graph would
    std::atomic<bool> quit{false};
    std::thread worker;
    std::vector<short> samples;
    std::vector<ALuint> idle;  // buffers not queued: played, or left over at the end of the file

    // Decodes the next piece (going round to the start when looping) into samples; answers
    // the frames, 0 at the end.
    long Decode() {
        const int channels = decoder->Channels();
        samples.resize(static_cast<std::size_t>(kFramesPerBuffer * channels));
        long frames = decoder->Read(samples.data(), kFramesPerBuffer);
        if (frames <= 0 && looping) {
            decoder->Rewind();
            frames = decoder->Read(samples.data(), kFramesPerBuffer);
        }
        return std::max(frames, 0L);
    }

    // Decodes into a free buffer and queues it; false at the end. Stream lock held.
    bool Fill(ALuint buffer) {
        long frames = Decode();
        if (frames == 0) return false;
        const int channels = decoder->Channels();
        ALenum format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        auto al = audio::LockOpenAl();
        alBufferData(buffer, format, samples.data(), static_cast<ALsizei>(frames * channels * 2), decoder->Rate());
        alSourceQueueBuffers(source, 1, &buffer);
        return true;
    }

    // Queues fresh buffers from the start of the file. Stream lock held.
    void Restart() {
        {
            auto al = audio::LockOpenAl();
            alSourceStop(source);
            alSourcei(source, AL_BUFFER, 0);
        }
        decoder->Rewind();
        finished = false;
        atEnd = false;
        idle.assign(std::begin(buffers), std::end(buffers));
        FillIdle();
    }

    // Queues decoded pieces in every idle buffer until the decoder ends. Stream lock held.
    void FillIdle() {
        while (!idle.empty() && !finished) {
            if (Fill(idle.back())) idle.pop_back();
            else finished = true;
        }
    }

    // Refills what the source has played and notices the end. Stream lock held.
    void Service() {
        if (!running) return;
        std::vector<ALuint> played;
        {
            auto al = audio::LockOpenAl();
            ALint processed = 0;
            alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
            played.resize(static_cast<std::size_t>(std::max(processed, 0)));
            if (!played.empty()) alSourceUnqueueBuffers(source, static_cast<ALsizei>(played.size()), played.data());
        }
        idle.insert(idle.end(), played.begin(), played.end());
        FillIdle();
        auto al = audio::LockOpenAl();
        ALint state = AL_STOPPED, queued = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        if (state != AL_PLAYING && !atEnd) {
            if (finished && queued == 0) {
                atEnd = true;
                endEvent = true;
            } else if (queued > 0) {
                alSourcePlay(source);  // ran dry while the decoder caught up
            }
        }
    }

    void Loop() {
        while (!quit) {
            {
                std::lock_guard<std::mutex> guard(lock);
                Service();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

std::unique_ptr<MusicStream> MusicStream::Open(const std::string& path) {
    // A music holds the output open for as long as it lives.
    if (!audio::OpenOutput()) return nullptr;
    auto state = std::make_unique<State>();
    state->decoder = OpenMidiFile(path);
    if (!state->decoder) state->decoder = OpenAudioFile(path);
    bool usable = state->decoder != nullptr;
    if (usable) {
        auto al = audio::LockOpenAl();
        alGetError();
        alGenSources(1, &state->source);
        alGenBuffers(kBufferCount, state->buffers);
        usable = alGetError() == AL_NO_ERROR;
        if (usable) {
            alSourcei(state->source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(state->source, AL_ROLLOFF_FACTOR, 0.0f);
        }
    }
    if (!usable) {
        state->decoder.reset();
        audio::CloseOutput();
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->Restart();
    }
    State* raw = state.get();
    state->worker = std::thread([raw] { raw->Loop(); });
    audio::AddStreamFeeder(raw, [raw] {
        std::lock_guard<std::mutex> guard(raw->lock);
        raw->Service();
    });
    return std::unique_ptr<MusicStream>(new MusicStream(std::move(state)));
}

MusicStream::MusicStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

MusicStream::~MusicStream() {
    audio::RemoveStreamFeeder(state_.get());
    state_->quit = true;
    if (state_->worker.joinable()) state_->worker.join();
    {
        auto al = audio::LockOpenAl();
        alSourceStop(state_->source);
        alSourcei(state_->source, AL_BUFFER, 0);
        alDeleteSources(1, &state_->source);
        alDeleteBuffers(kBufferCount, state_->buffers);
    }
    state_->decoder.reset();
    audio::CloseOutput();
}

void MusicStream::Run() {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->atEnd) state_->Restart();  // run after the end plays it again
    state_->running = true;
    auto al = audio::LockOpenAl();
    alSourcePlay(state_->source);
}

void MusicStream::SetLooping(bool looping) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->looping = looping;
    // A file shorter than the queue has ended its decoding already: go round from here.
    if (looping && !state_->atEnd) state_->finished = false;
}

void MusicStream::Pause() {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->running = false;
    auto al = audio::LockOpenAl();
    alSourcePause(state_->source);
}

void MusicStream::Stop() {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->running = false;
    state_->Restart();
}

void MusicStream::SetVolume(int hundredthsOfDecibel) {
    auto al = audio::LockOpenAl();
    alSourcef(state_->source, AL_GAIN, audio::GainOf(hundredthsOfDecibel));
}

void MusicStream::SetRate(double rate) {
    auto al = audio::LockOpenAl();
    alSourcef(state_->source, AL_PITCH, static_cast<float>(std::clamp(rate, 0.01, 100.0)));
}

bool MusicStream::TakeEndEvent() {
    std::lock_guard<std::mutex> guard(state_->lock);
    bool ended = state_->endEvent;
    state_->endEvent = false;
    return ended;
}

}  // namespace quillon::platform::media
