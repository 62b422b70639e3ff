// The machine's CD backend: no drive.
#include "cd_audio.h"

namespace quillon::platform::media {
namespace {

// Reports zero tracks and an empty mode; the playback calls do nothing.
class NoDrive : public CdBackend {
public:
    int TrackCount() override { return 0; }
    void Play(int, int) override {}
    void Stop() override {}
    void Pause() override {}
    void Resume() override {}
    std::string Mode() override { return {}; }
    void SetVolume(int) override {}
};

NoDrive noDrive;
// Never null, so Cd() can dereference it without a check.
CdBackend* current = &noDrive;

}  // namespace

CdBackend& Cd() { return *current; }

// The pointer is not owned: the object must outlive its use here.
void SetCdBackend(CdBackend* backend) { current = backend ? backend : &noDrive; }

}  // namespace quillon::platform::media
