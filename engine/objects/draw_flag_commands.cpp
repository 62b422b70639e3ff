// The commands that route objects into the draw passes (ghosts, screen-locked and top-most
// objects, camera masks, exclusion) and set up stencil shadows and mirrors.
#include <algorithm>

#include "quillon/object.h"
#include "render_manager.h"

namespace quillon::objects {
namespace {

constexpr std::int32_t kDefaultGhostMode = 2;
constexpr std::int32_t kHighestGhostMode = 5;

// Changes an object's own meshes, so an instance is left alone.
void SetGhost(std::int32_t object, bool on, std::int32_t mode) {
    ObjectRecord* record = FindOwnObject(object);
    if (record == nullptr || record->IsInstance()) return;
    // A mode outside 0 to 5 becomes the default: 7 turns into 2, while 5 stays.
    if (mode < 0 || mode > kHighestGhostMode) mode = kDefaultGhostMode;
    record->ghosted = on ? 1 : 0;
    for (Mesh* mesh : record->meshList) {
        mesh->ghost = on ? 1 : 0;
        // Switching off leaves the old mode in the mesh; switching on always writes one.
        if (on) mesh->ghostMode = mode;
    }
}

// The member pointer picks the field, so the five commands below share one rule: a flag of 1 sets
// it and every other value, 2 or -1 included, clears it.
void SetRecordFlag(std::int32_t object, std::uint8_t ObjectRecord::*member, std::int32_t flag) {
    if (ObjectRecord* record = FindObject(object)) record->*member = flag == 1 ? 1 : 0;
}

}  // namespace
}  // namespace quillon::objects

using namespace quillon::objects;

void GhostObjectOn(std::int32_t object) { SetGhost(object, true, kDefaultGhostMode); }
void GhostObjectOn(std::int32_t object, std::int32_t mode) { SetGhost(object, true, mode); }
void GhostObjectOff(std::int32_t object) { SetGhost(object, false, kDefaultGhostMode); }

void SetObjectScreenLock(std::int32_t object, std::int32_t flag) { SetRecordFlag(object, &ObjectRecord::screenLocked, flag); }
void SetObjectTopMost(std::int32_t object, std::int32_t flag) { SetRecordFlag(object, &ObjectRecord::topMost, flag); }
void SetObjectExclude(std::int32_t object, std::int32_t flag) { SetRecordFlag(object, &ObjectRecord::excluded, flag); }
void SetObjectShadow(std::int32_t object, std::int32_t flag) { SetRecordFlag(object, &ObjectRecord::castsShadow, flag); }
void SetObjectMirror(std::int32_t object, std::int32_t flag) { SetRecordFlag(object, &ObjectRecord::mirror, flag); }

void SetObjectCameraMask(std::int32_t object, std::uint32_t mask) {
    if (ObjectRecord* record = FindObject(object)) record->cameraMask = mask;
}

void SetShadowColor(std::uint32_t colour, std::int32_t layers, std::int32_t alpha) {
    ShadowSettings& s = Manager().shadow;
    s.colour = colour;
    // At least one layer: 0 or a negative count becomes 1.
    s.layers = std::max(layers, 1);
    // Kept within one byte's range: 300 becomes 255 and -5 becomes 0.
    s.alpha = std::clamp(alpha, 0, 255);
}

// Any number below -1 is stored as -1. The point set by the longer form is not touched.
void SetShadowLight(std::int32_t light) { Manager().shadow.light = std::max(light, -1); }

// Stores the point along with the light, whatever the light's number.
void SetShadowLight(std::int32_t light, float x, float y, float z) {
    ShadowSettings& s = Manager().shadow;
    s.light = std::max(light, -1);
    s.point[0] = x;
    s.point[1] = y;
    s.point[2] = z;
}

void SetMirrorColor(std::uint32_t argb) { Manager().mirror.colour = argb; }
// As with the object flags, only 1 switches it on.
void SetMirrorClip(std::int32_t flag) { Manager().mirror.clip = flag == 1; }
