// The sprite commands beyond creating and deleting: size, scale, hot spot, mirror and flip,
// angle, visibility, image, tint and alpha, texture coordinates, priority, cloning, pasting,
// and the queries.
#include <cmath>

#include "images/image_module.h"
#include "quillon/sprite.h"
#include "sprite_module.h"

namespace quillon::sprites {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// Packs alpha, red, green and blue from the highest byte to the lowest and gives all four corners
// the same value: alpha 128 with pure red is 0x80FF0000. The parts are stored separately, so
// changing the alpha keeps the tint and the other way round.
void SetDiffuse(SpriteRecord& sprite) {
    auto byte = [](std::int32_t v) { return static_cast<std::uint32_t>(v) & 0xFFu; };
    std::uint32_t diffuse = byte(sprite.alpha) << 24 | byte(sprite.red) << 16 | byte(sprite.green) << 8 | byte(sprite.blue);
    for (SpriteVertex& v : sprite.vertices) v.diffuse = diffuse;
}

// Both ends are allowed. A NaN fails both comparisons and is refused.
bool ScaleInRange(float percent) { return percent >= 0.0f && percent <= 250000.0f; }

// A query's value, or the error value after the sprite checks fail.
template <typename F>
std::int32_t Query(std::int32_t number, std::int32_t onError, F read) {
    SpriteRecord* sprite = Checked(number);
    return sprite ? read(*sprite) : onError;
}

}  // namespace
}  // namespace quillon::sprites

using namespace quillon::sprites;

void SetSpriteSize(std::int32_t sprite, std::int32_t width, std::int32_t height) {
    SpriteRecord* s = Checked(sprite);
    if (s == nullptr) return;
    if (width < 0 || height < 0) {
        RaiseRuntimeError(312);
        return;
    }
    // A nonzero sizeWidth makes PlaceVertices use the explicit size and ignore the scale until a
    // scale command clears it. A width of 0 falls back to the scale branch, where the xScale of 0
    // gives a width of 0.
    s->sizeWidth = s->width = width;
    s->sizeHeight = s->height = height;
    s->xScale = static_cast<float>(width) / 100.0f;
    s->yScale = static_cast<float>(height) / 100.0f;
    PlaceAtStoredPosition(*s);
}

void SetSpriteScale(std::int32_t sprite, float percent) {
    SpriteRecord* s = Checked(sprite);
    if (s == nullptr) return;
    if (!ScaleInRange(percent)) {
        RaiseRuntimeError(311);
        return;
    }
    // Clearing the explicit size hands control back to the scale in PlaceVertices.
    s->sizeWidth = s->sizeHeight = 0;
    // SetSpriteSize overwrites width and height, so the natural size must be read again before
    // scaling. A picture 64 wide that was sized to 200 becomes 32 at 50 percent, not 100.
    RereadSize(*s);
    s->xScale = s->yScale = percent / 100.0f;
    PlaceAtStoredPosition(*s);
}

void SetSpriteScale(std::int32_t sprite, std::int32_t percent) { SetSpriteScale(sprite, static_cast<float>(percent)); }

void SetSpriteStretch(std::int32_t sprite, std::int32_t xPercent, std::int32_t yPercent) {
    SpriteRecord* s = Checked(sprite);
    if (s == nullptr) return;
    // Both percentages are checked before anything is stored, so a bad one leaves the sprite
    // unchanged.
    if (!ScaleInRange(static_cast<float>(xPercent)) || !ScaleInRange(static_cast<float>(yPercent))) {
        RaiseRuntimeError(311);
        return;
    }
    s->sizeWidth = s->sizeHeight = 0;
    s->xScale = static_cast<float>(xPercent) / 100.0f;
    s->yScale = static_cast<float>(yPercent) / 100.0f;
    PlaceAtStoredPosition(*s);
}

void SetSpriteOffset(std::int32_t sprite, std::int32_t x, std::int32_t y) {
    if (SpriteRecord* s = Checked(sprite)) {
        // The hot spot is the point of the sprite that lands on its position and about which it
        // turns. It is not limited, so it may lie outside the picture.
        s->hotSpotX = x;
        s->hotSpotY = y;
        PlaceAtStoredPosition(*s);
    }
}

void MirrorSprite(std::int32_t sprite) {
    if (SpriteRecord* s = Checked(sprite)) {
        // A toggle: a second call restores the picture. Only the texture coordinates are
        // exchanged, and the corners stay where they are.
        s->mirrored = !s->mirrored;
        PlaceTextureCoordinates(*s);
        PlaceAtStoredPosition(*s);
    }
}

void FlipSprite(std::int32_t sprite) {
    if (SpriteRecord* s = Checked(sprite)) {
        s->flipped = !s->flipped;
        PlaceTextureCoordinates(*s);
        PlaceAtStoredPosition(*s);
    }
}

void SetSpriteAngle(std::int32_t sprite, float angle) {
    if (SpriteRecord* s = Checked(sprite)) {
        // The angle is stored without wrapping, so 450 is read back as 450 by GetSpriteAngle. It
        // is in degrees, like the tables behind PlaceVertices.
        s->angle = angle;
        PlaceAtStoredPosition(*s);
    }
}

void MoveSprite(std::int32_t sprite, float distance) {
    if (SpriteRecord* s = Checked(sprite)) {
        float radians = s->angle * kDegreesToRadians;
        // Angle 0 points up the screen and 90 to the right. At 30 degrees a distance of 10 adds 5
        // to x and takes about 8.66 from y. The fractions stay in x and y, so many short moves add
        // up correctly, and a negative distance moves backward.
        s->x += std::sin(radians) * distance;
        s->y -= std::cos(radians) * distance;
        PlaceAtStoredPosition(*s);
    }
}

void HideSprite(std::int32_t sprite) {
    if (SpriteRecord* s = Checked(sprite)) s->visible = false;
}

void ShowSprite(std::int32_t sprite) {
    if (SpriteRecord* s = Checked(sprite)) s->visible = true;
}

void HideAllSprites() {
    // This affects the sprites in the bank at this moment and stores no setting for later ones.
    for (auto& node : State().bank) node.record->visible = false;
}

void ShowAllSprites() {
    for (auto& node : State().bank) node.record->visible = true;
}

void SetSpriteImage(std::int32_t sprite, std::int32_t image) {
    SpriteRecord* s = Checked(sprite);
    if (s == nullptr) return;
    if (image < quillon::images::kLowestImage || image > quillon::images::kHighestImage) {
        RaiseRuntimeError(501);
        return;
    }
    // Unlike TakeImage this leaves width and height alone, so the new picture is shown in the
    // present corners. The texture coordinates must be redone because the new image may have other
    // texture scales.
    s->image = image;
    s->texture = quillon::images::GetImageTexture(image);
    s->uScale = quillon::images::GetImageUScale(image);
    s->vScale = quillon::images::GetImageVScale(image);
    PlaceTextureCoordinates(*s);
}

void SetSpriteAlpha(std::int32_t sprite, std::int32_t alpha) {
    SpriteRecord* s = Checked(sprite);
    if (s == nullptr) return;
    // The unsigned comparison refuses negative values too, so the mask in SetDiffuse never cuts a
    // stored alpha.
    if (static_cast<std::uint32_t>(alpha) > 255) {
        RaiseRuntimeError(314);
        return;
    }
    s->alpha = alpha;
    SetDiffuse(*s);
}

void SetSpriteDiffuse(std::int32_t sprite, std::int32_t red, std::int32_t green, std::int32_t blue) {
    SpriteRecord* s = Checked(sprite);
    if (s == nullptr) return;
    // All three parts are checked before the first is stored, so an error never leaves a mixed
    // tint.
    if (static_cast<std::uint32_t>(red) > 255 || static_cast<std::uint32_t>(green) > 255 || static_cast<std::uint32_t>(blue) > 255) {
        RaiseRuntimeError(315);
        return;
    }
    s->red = red;
    s->green = green;
    s->blue = blue;
    SetDiffuse(*s);
}

void SetSpriteTextureCoord(std::int32_t sprite, std::int32_t vertex, float u, float v) {
    SpriteRecord* s = Checked(sprite);
    if (s == nullptr) return;
    if (static_cast<std::uint32_t>(vertex) > 3) {
        RaiseRuntimeError(317);
        return;
    }
    // Vertices 0 to 3 are top left, top right, bottom left and bottom right. The values last until
    // PlaceTextureCoordinates next runs, for instance on a mirror, a flip, a new image or a new
    // frame.
    s->vertices[vertex].u = u;
    s->vertices[vertex].v = v;
}

void SetSpritePriority(std::int32_t sprite, std::int32_t priority) {
    if (SpriteRecord* s = Checked(sprite)) {
        s->priority = priority;
        // The highest priority only rises here. Lowering or deleting the top sprite does not
        // reduce it, so it is an upper bound rather than the exact maximum.
        State().highestPriority = std::max(State().highestPriority, priority);
    }
}

void CloneSprite(std::int32_t sprite, std::int32_t newSprite) {
    SpriteRecord* s = Checked(sprite);
    if (s == nullptr) return;
    if (newSprite < kLowestSprite || newSprite > kHighestSprite) {
        RaiseRuntimeError(301);
        return;
    }
    if (State().bank.Find(newSprite)) {
        RaiseRuntimeError(321);
        return;
    }
    // The whole record is copied, including position, vertices, animation state and lastHit, so
    // the clone starts exactly on top of its source. Later changes to one record do not alter the
    // fields of the other.
    State().bank.Add(newSprite, std::make_unique<SpriteRecord>(*s));
}

void PasteSprite(std::int32_t sprite, std::int32_t x, std::int32_t y) {
    SpriteRecord* s = Checked(sprite);
    if (s == nullptr) return;
    // Only the vertices move to the pasted place; the stored x and y are not touched, which is
    // what allows the return below.
    PlaceVertices(*s, static_cast<float>(x), static_cast<float>(y));
    bool visible = s->visible;
    // The flag is raised just for this drawing and then put back, so pasting a hidden sprite does
    // not leave it shown.
    s->visible = true;
    SpriteRecord* list[] = {s};
    RenderList(list, 1);
    s->visible = visible;
    // Without this the collision queries, which read the vertices, would find the sprite at the
    // pasted place.
    PlaceAtStoredPosition(*s);
}

std::int32_t GetSpriteExist(std::int32_t sprite) {
    // A free number is a valid question here, so the test is made directly instead of through
    // Checked, which would raise 302.
    if (sprite < kLowestSprite || sprite > kHighestSprite) {
        RaiseRuntimeError(301);
        return 0;
    }
    return State().bank.Find(sprite) ? 1 : 0;
}

std::int32_t GetSpriteX(std::int32_t sprite) {
    // Cut toward zero like the drawn position, so 10.7 gives 10. -1 is both the error value and a
    // possible position, so it does not prove a failure.
    return Query(sprite, -1, [](SpriteRecord& s) { return static_cast<std::int32_t>(s.x); });
}

std::int32_t GetSpriteY(std::int32_t sprite) {
    return Query(sprite, -1, [](SpriteRecord& s) { return static_cast<std::int32_t>(s.y); });
}

std::int32_t GetSpriteImage(std::int32_t sprite) {
    return Query(sprite, -1, [](SpriteRecord& s) { return s.image; });
}

std::int32_t GetSpriteWidth(std::int32_t sprite) {
    return Query(sprite, -1, [](SpriteRecord& s) {
        // The query refreshes the record's width and height from the image, or from the cell of an
        // animation, so the scale is applied to the natural size: 64 at 1.5 gives 96.
        RereadSize(s);
        return s.sizeWidth != 0 ? s.sizeWidth : static_cast<std::int32_t>(static_cast<float>(s.width) * s.xScale);
    });
}

std::int32_t GetSpriteHeight(std::int32_t sprite) {
    return Query(sprite, -1, [](SpriteRecord& s) {
        RereadSize(s);
        // The test is on sizeWidth for the height as well, matching the way PlaceVertices chooses
        // between size and scale.
        return s.sizeWidth != 0 ? s.sizeHeight : static_cast<std::int32_t>(static_cast<float>(s.height) * s.yScale);
    });
}

std::int32_t GetSpriteScaleX(std::int32_t sprite) {
    // The fraction of a percentage is dropped: a scale set as 12.5 is read back as 12.
    return Query(sprite, -1, [](SpriteRecord& s) { return static_cast<std::int32_t>(s.xScale * 100.0f); });
}

std::int32_t GetSpriteScaleY(std::int32_t sprite) {
    return Query(sprite, -1, [](SpriteRecord& s) { return static_cast<std::int32_t>(s.yScale * 100.0f); });
}

std::int32_t GetSpriteMirrored(std::int32_t sprite) {
    // The error value is 0 here, the same as for a sprite that is not mirrored, whereas most other
    // queries return -1.
    return Query(sprite, 0, [](SpriteRecord& s) { return s.mirrored ? 1 : 0; });
}

std::int32_t GetSpriteFlipped(std::int32_t sprite) {
    return Query(sprite, 0, [](SpriteRecord& s) { return s.flipped ? 1 : 0; });
}

std::int32_t GetSpriteOffsetX(std::int32_t sprite) {
    return Query(sprite, -1, [](SpriteRecord& s) { return s.hotSpotX; });
}

std::int32_t GetSpriteOffsetY(std::int32_t sprite) {
    return Query(sprite, -1, [](SpriteRecord& s) { return s.hotSpotY; });
}

float GetSpriteAngle(std::int32_t sprite) {
    SpriteRecord* s = Checked(sprite);
    return s ? s->angle : 0.0f;
}

std::int32_t GetSpriteAlpha(std::int32_t sprite) {
    return Query(sprite, -1, [](SpriteRecord& s) { return s.alpha; });
}

std::int32_t GetSpriteRed(std::int32_t sprite) {
    return Query(sprite, -1, [](SpriteRecord& s) { return s.red; });
}

std::int32_t GetSpriteGreen(std::int32_t sprite) {
    return Query(sprite, -1, [](SpriteRecord& s) { return s.green; });
}

std::int32_t GetSpriteBlue(std::int32_t sprite) {
    return Query(sprite, -1, [](SpriteRecord& s) { return s.blue; });
}

std::int32_t GetSpriteFrame(std::int32_t sprite) {
    // previousFrame is the cell on show, while frame may already hold the next one during
    // PlaySprite. It is numbered from 1, and a sprite without animation answers with its image
    // number.
    return Query(sprite, -1, [](SpriteRecord& s) { return s.animated ? s.previousFrame + 1 : s.image; });
}

std::int32_t GetSpriteVisible(std::int32_t sprite) {
    return Query(sprite, -1, [](SpriteRecord& s) { return s.visible ? 1 : 0; });
}
