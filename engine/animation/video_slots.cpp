// Video slots 1 to 32. No video decoder is built in: loads end in 2002 and leave their slot
// empty, so every other command finds none (2004) after checking the slot number (2001).
#include <string>

#include "animation_module.h"
#include "core/media_file.h"
#include "quillon/animation.h"
#include "quillon/core.h"

namespace quillon::animation {
namespace {

// Keeps a table of slot records and answers the video commands from it. Most commands go through
// Used, which checks the slot number, then the in-use flag, and raises one error at the first
// check that fails. Nothing here sets that flag, so the commands end in an error and the queries
// give 0. OpenVideoSlot, LoadVideoFile and VideoExists need only a number in range, so they work
// on an empty slot too. The core record has to arrive through PassCoreData before a load, which
// hands it to the media services.
constexpr std::int32_t kSlots = 32;
constexpr std::int32_t kHighestImage = 22000000;

// The defaults describe an empty slot, so assigning Slot{} is how a slot is freed or reset.
struct Slot {
    bool inUse = false;
    bool playing = false, paused = false, looping = false;
    std::int32_t volume = 0, speed = 0;
};

// One entry more than kSlots, so that a slot number from 1 to 32 is the index itself; entry 0 is
// not reachable by a command.
Slot slots[kSlots + 1];
CoreRecord* core = nullptr;

void ClearSlots() {
    for (Slot& slot : slots) slot = Slot{};
}

// Raises 2001 itself, so callers just return on false and must not raise a second error.
bool InRange(std::int32_t animation) {
    if (animation >= 1 && animation <= kSlots) return true;
    RaiseRuntimeError(2001);
    return false;
}

// The slot's video, or null after 2001 or 2004.
Slot* Used(std::int32_t animation) {
    if (!InRange(animation)) return nullptr;
    // The lookup is done only after the range check, which keeps the index inside the array.
    if (!slots[animation].inUse) {
        RaiseRuntimeError(2004);
        return nullptr;
    }
    return &slots[animation];
}

}  // namespace

void Constructor(void* /*instance*/) { ClearSlots(); }

void Destructor() {
    ClearSlots();
    core = nullptr;
}

void SetErrorHandler(void* /*cell*/) {}

void PassCoreData(void* record) { core = static_cast<CoreRecord*>(record); }

void PerPass() {}

}  // namespace quillon::animation

using namespace quillon::animation;

// The slot is emptied before the file is tried, so whatever it held is gone even though the load
// fails.
void LoadVideoFile(const char* fileName, std::int32_t animation) {
    if (!InRange(animation)) return;
    slots[animation] = Slot{};
    // The name goes through the media services as any load's does; nothing can decode it.
    quillon::core::WithMediaFile(core, fileName ? fileName : "", [](const char*) { return false; });
    RaiseRuntimeError(2002);
}

// Empties the slot without asking whether it was in use, so unlike FreeVideo it raises no 2004.
void OpenVideoSlot(std::int32_t animation) {
    if (InRange(animation)) slots[animation] = Slot{};
}

void FreeVideo(std::int32_t animation) {
    if (Slot* slot = Used(animation)) *slot = Slot{};
}

// The play commands call Used for its errors alone and drop the pointer; the position arguments
// are left unnamed because nothing reads them.
void PlayVideoOnce(std::int32_t animation) { Used(animation); }
void PlayVideoOnce(std::int32_t animation, std::int32_t, std::int32_t) { Used(animation); }
void PlayVideoOnce(std::int32_t animation, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { Used(animation); }
void PlayVideoLooped(std::int32_t animation) { Used(animation); }
void PlayVideoLooped(std::int32_t animation, std::int32_t, std::int32_t) { Used(animation); }
void PlayVideoLooped(std::int32_t animation, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { Used(animation); }

void PlayVideoIntoImage(std::int32_t image, std::int32_t animation, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t) {
    // The slot is checked before the image number, so a bad slot gives 2001 or 2004 and never 501
    // as well.
    if (Used(animation) == nullptr) return;
    if (image < 1 || image > kHighestImage) RaiseRuntimeError(501);
}

void PlaceVideo(std::int32_t animation, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { Used(animation); }
void StopVideo(std::int32_t animation) { Used(animation); }
void PauseVideo(std::int32_t animation) { Used(animation); }
void ResumeVideo(std::int32_t animation) { Used(animation); }
void SetVideoVolume(std::int32_t animation, std::int32_t) { Used(animation); }
void SetVideoSpeed(std::int32_t animation, std::int32_t) { Used(animation); }

// An empty slot is a valid answer here, so this tests the flag directly rather than through Used,
// which would raise 2004. Only a number outside 1 to 32 raises an error.
std::int32_t VideoExists(std::int32_t animation) { return InRange(animation) && slots[animation].inUse ? 1 : 0; }

// The three state queries give 0 both for a flag that is off and for a slot that failed the check;
// the raised error is what tells them apart.
std::int32_t IsVideoPlaying(std::int32_t animation) {
    Slot* slot = Used(animation);
    return slot && slot->playing ? 1 : 0;
}

std::int32_t IsVideoPaused(std::int32_t animation) {
    Slot* slot = Used(animation);
    return slot && slot->paused ? 1 : 0;
}

std::int32_t IsVideoLooping(std::int32_t animation) {
    Slot* slot = Used(animation);
    return slot && slot->looping ? 1 : 0;
}

// A slot never plays, so its place on the screen is empty.
std::int32_t GetVideoLeft(std::int32_t animation) { return Used(animation), 0; }
// The comma runs Used for its error, then gives 0 whatever it returned.
std::int32_t GetVideoTop(std::int32_t animation) { return Used(animation), 0; }
std::int32_t GetVideoWidth(std::int32_t animation) { return Used(animation), 0; }
std::int32_t GetVideoHeight(std::int32_t animation) { return Used(animation), 0; }

// Volume and speed come from the slot record, with 0 after an error.
std::int32_t GetVideoVolume(std::int32_t animation) {
    Slot* slot = Used(animation);
    return slot ? slot->volume : 0;
}

std::int32_t GetVideoSpeed(std::int32_t animation) {
    Slot* slot = Used(animation);
    return slot ? slot->speed : 0;
}
