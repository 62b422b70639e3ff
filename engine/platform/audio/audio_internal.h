// Internal to the audio area: what the sound buffers need of the output.
#pragma once

namespace quillon::platform::audio {

// True while an output context exists. The OpenAL lock must be held.
bool ContextReady();
// Whether the output can turn the two channels of a stereo voice.
bool HasStereoAngles();
// Deletes every pooled source; called under the lock just before the context goes.
void DeletePooledSources();

}  // namespace quillon::platform::audio
