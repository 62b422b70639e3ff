// Animated sprites cut from a picture strip, stepping through their frames on a millisecond
// clock, and the bounding-box collision queries.
#include <algorithm>
#include <cstring>
#include <vector>

#include "images/image_module.h"
#include "platform/window/window.h"
#include "quillon/image.h"
#include "quillon/sprite.h"
#include "sprite_module.h"

namespace quillon::sprites {
namespace {

// Shows a 0-based frame of an animated sprite.
void ShowFrame(SpriteRecord& s, std::int32_t frame) {
    // A frame past the last cell, or a sprite without a strip, changes nothing and raises no
    // error. Negative frames are not tested here, so callers must rule them out, as SetSpriteFrame
    // does with its unsigned comparison.
    if (!s.animated || s.framesAcross <= 0 || s.framesDown <= 0 || frame >= s.frameCount) return;
    s.previousFrame = frame;  // the frame shown, which GetSpriteFrame reports
    s.frame = frame;
    // The size becomes that of one cell. previousFrame must already be set at this point, because
    // PlaceTextureCoordinates picks the cell from it.
    s.width = s.frameWidth;
    s.height = s.frameHeight;
    PlaceTextureCoordinates(s);
}

// It starts inside out so that the first vertex replaces both ends: after a vertex at (10, 20) the
// box is that single point, and later vertices widen it.
struct Box {
    float minX = 100000, minY = 100000, maxX = -100000, maxY = -100000;
};

// The box is taken from the placed vertices, so position, scale, hot spot and angle are all
// included. It stays parallel to the screen: a 10 by 10 sprite turned by 45 degrees gets a box
// about 14.1 wide.
Box BoxOf(const SpriteRecord& s) {
    Box b;
    for (const SpriteVertex& v : s.vertices) {
        b.minX = std::min(b.minX, v.x);
        b.maxX = std::max(b.maxX, v.x);
        b.minY = std::min(b.minY, v.y);
        b.maxY = std::max(b.maxY, v.y);
    }
    return b;
}

bool Overlap(const SpriteRecord& a, const SpriteRecord& b) {
    // A sprite without a real image, such as the one SetSpriteMode creates with image -1, collides
    // with nothing. Visibility is not considered, so hidden sprites do collide.
    if (a.image <= 0 || b.image <= 0) return false;
    Box p = BoxOf(a), q = BoxOf(b);
    // Touching edges count. A sprite 10 wide at x 0 ends at 9.5, and one at x 10 begins at 9.5, so
    // the two overlap along x.
    return p.maxX >= q.minX && p.minX <= q.maxX && p.maxY >= q.minY && p.minY <= q.maxY;
}

// The collision result: the target's number when it touches, or for target 0 the first other
// sprite in bank order that does; 0 otherwise.
std::int32_t CollisionOf(std::int32_t number, const SpriteRecord& sprite, std::int32_t target) {
    // With a named target the result is just 1 or 0; the search below is what returns a sprite
    // number. A target that does not exist gives 0.
    if (target > 0) {
        const SpriteRecord* other = State().bank.Find(target);
        return other && Overlap(sprite, *other) ? 1 : 0;
    }
    for (const auto& node : State().bank) {
        // The sprite's own number is skipped, since it would always overlap itself.
        if (node.key != number && Overlap(sprite, *node.record)) return node.key;
    }
    return 0;
}

}  // namespace
}  // namespace quillon::sprites

using namespace quillon::sprites;

void CreateAnimatedSprite(std::int32_t sprite, const char* fileName, std::int32_t framesAcross,
                          std::int32_t framesDown, std::int32_t image) {
    if (sprite < kLowestSprite || sprite > kHighestSprite) {
        RaiseRuntimeError(301);
        return;
    }
    if (State().bank.Find(sprite)) {
        RaiseRuntimeError(321);
        return;
    }
    if (framesAcross < 1 || framesAcross > kHighestSprite) {
        RaiseRuntimeError(318);
        return;
    }
    if (framesDown < 1 || framesDown > kHighestSprite) {
        RaiseRuntimeError(319);
        return;
    }
    // Unsigned, so negative image numbers fail here along with those that are too high.
    if (static_cast<std::uint32_t>(image) > static_cast<std::uint32_t>(quillon::images::kHighestImage)) {
        RaiseRuntimeError(320);
        return;
    }
    // The image module passes the name through the media services itself.
    if (quillon::images::ImageExists(image)) DeleteImage(image);
    LoadImage(fileName, image, 1);
    // The sprite is created far off the screen; the game places it with a later SetSprite. If
    // creation fails, SetSprite raises its own error and the Find below returns null.
    SetSprite(sprite, -1000000, -1000000, image);
    SpriteRecord* s = State().bank.Find(sprite);
    if (s == nullptr) {
        RaiseRuntimeError(300);
        return;
    }
    s->animated = 1;
    // Whole-pixel division: a strip 100 wide with 3 frames across gives cells of 33.
    s->frameWidth = quillon::images::ImageWidth(image) / framesAcross;
    s->frameHeight = quillon::images::ImageHeight(image) / framesDown;
    s->uScale = quillon::images::GetImageUScale(image);
    s->vScale = quillon::images::GetImageVScale(image);
    s->frameCount = framesAcross * framesDown;
    s->frame = s->previousFrame = 0;
    s->framesAcross = framesAcross;
    s->framesDown = framesDown;
    // This needs the grid fields above, because ShowFrame ignores a sprite that has no frame
    // counts. SetSpriteSize follows to shrink the corners, laid out for the whole picture, to one
    // cell.
    SetSpriteFrame(sprite, 1);
    SetSpriteSize(sprite, s->frameWidth, s->frameHeight);
}

void SetSpriteFrame(std::int32_t sprite, std::int32_t frame) {
    // Frames are numbered from 1 outside and from 0 inside. 0 is let through unchanged, so 0 and 1
    // both show the first cell, while negative numbers fail the unsigned check below.
    if (frame > 0) --frame;
    SpriteRecord* s = Checked(sprite);
    if (s == nullptr) return;
    if (static_cast<std::uint32_t>(frame) > static_cast<std::uint32_t>(kHighestSprite)) {
        RaiseRuntimeError(501);
        return;
    }
    ShowFrame(*s, frame);
}

void PlaySprite(std::int32_t sprite, std::int32_t firstFrame, std::int32_t lastFrame, std::int32_t delay) {
    SpriteRecord* s = Checked(sprite);
    if (s == nullptr) return;
    if (firstFrame < 1 || firstFrame > kHighestSprite || lastFrame < 1 || lastFrame > kHighestSprite) {
        RaiseRuntimeError(501);
        return;
    }
    if (static_cast<std::uint32_t>(delay) > static_cast<std::uint32_t>(kHighestSprite)) {
        RaiseRuntimeError(316);
        return;
    }
    s->firstFrame = firstFrame - 1;
    s->lastFrame = lastFrame - 1;
    s->stepDelay = static_cast<std::uint32_t>(delay);
    // The first call only arms the animation at its first frame and shows nothing new. The game
    // must keep calling PlaySprite, as each later call advances at most one frame, however much
    // time has passed.
    if (!s->playing) {
        s->frame = firstFrame - 1;
        s->playing = true;
        return;
    }
    if (s->frame > s->frameCount) {
        RaiseRuntimeError(501);
        return;
    }
    // The step needs strictly more than the delay: with a delay of 50, a call after 50 ms returns
    // and one after 51 ms steps.
    s->now = quillon::platform::MillisecondClock();
    // Elapsed time as a difference, so that long delays and the clock's wrap-around neither
    // stall nor race the animation.
    if (s->now - s->lastStepTime <= s->stepDelay) return;
    if (s->animated) {
        // The frame is copied first because the field moves on to the next one below, while
        // previousFrame keeps the one on show.
        std::int32_t shown = s->frame;
        ShowFrame(*s, shown);
        s->width = s->frameWidth;
        s->height = s->frameHeight;
        s->previousFrame = shown;
        // Playing 2 to 4 is stored as 1 to 3, so the frames run 1, 2, 3, 1. A frame already past a
        // newly shortened range goes back to firstFrame.
        s->frame = shown < s->lastFrame ? shown + 1 : s->firstFrame;
    }
    s->lastStepTime = s->now;
}

std::int32_t GetSpriteCollision(std::int32_t sprite, std::int32_t target) {
    if (sprite < kLowestSprite || sprite > kHighestSprite || target > kHighestSprite) {
        RaiseRuntimeError(301);
        return 0;
    }
    SpriteRecord* s = State().bank.Find(sprite);
    // Here a missing target raises 302; GetSpriteHit checks only the sprite itself.
    if (s == nullptr || (target != 0 && State().bank.Find(target) == nullptr)) {
        RaiseRuntimeError(302);
        return 0;
    }
    return CollisionOf(sprite, *s, target);
}

std::int32_t GetSpriteHit(std::int32_t sprite, std::int32_t target) {
    if (sprite < kLowestSprite || sprite > kHighestSprite || target > kHighestSprite) {
        RaiseRuntimeError(301);
        return 0;
    }
    SpriteRecord* s = State().bank.Find(sprite);
    if (s == nullptr) {
        RaiseRuntimeError(302);
        return 0;
    }
    std::int32_t result = CollisionOf(sprite, *s, target);
    // Only the start of a contact is reported. If successive results are 0, 7, 7, 0, 7, the caller
    // sees 0, 7, 0, 0, 7. lastHit is one value per sprite, shared by all targets, so passing
    // straight from one contact to another reports nothing new.
    std::int32_t reported = result > 0 && s->lastHit == 0 ? result : 0;
    s->lastHit = result;
    return reported;
}
