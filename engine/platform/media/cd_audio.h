// Audio CD tracks behind a small backend: the machine's (no drive is known to this build, so
// it has no tracks and never plays) or one that tests put in its place.
#pragma once

#include <string>

namespace quillon::platform::media {

class CdBackend {
public:
    virtual ~CdBackend() = default;
    virtual int TrackCount() = 0;
    // Plays from the start of track from to the start of track to (0: to the end of the disc).
    virtual void Play(int from, int to) = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual std::string Mode() = 0;  // "playing", "paused", "stopped", or "" without a drive
    virtual void SetVolume(int percent) = 0;  // the tracks' own gain
};

CdBackend& Cd();
// Replaces the backend (tests); null restores the machine's.
void SetCdBackend(CdBackend* backend);

}  // namespace quillon::platform::media
