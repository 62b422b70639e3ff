// Setting up a made object: its frame and mesh lists, bones and tracks bound to their frames,
// its animation length, bounds, a first transform, and the automatic camera.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/camera_module.h"
#include "object_module.h"
#include "platform/gfxutil/maths.h"

namespace quillon::objects {
namespace {

namespace maths = platform::gfxutil;

// Makes an object's record ready to draw. SetUpObject flattens the frame tree into frameList and
// meshList first, because the later steps walk those lists: bones and tracks are bound to frames
// by name, the animation length is worked out, and vertices that animation will change are copied.
// It then puts the object at the origin, unturned and at full size. The name search takes the
// first match in list order and gives null when none fits.
Frame* FrameNamed(ObjectRecord& record, const std::string& name) {
    for (Frame* frame : record.frameList) {
        if (frame->name == name) return frame;
    }
    return nullptr;
}

bool Animated(const Mesh& mesh, bool baked) {
    return baked || !mesh.bones.empty() || mesh.keyframeFrames.size() > 1;
}

}  // namespace

const Track* BakedTrack(const Object& data) {
    if (!data.animationSet) return nullptr;
    for (const Track* track = data.animationSet->tracks.get(); track; track = track->next.get()) {
        if (track->bakedAbsent == 0) return track;
    }
    return nullptr;
}

// Depth first, a child before its sibling; explicit stack, as trees may be deep.
void BuildFrameList(ObjectRecord& record) {
    // Cleared before the early return, so a record without a root frame ends with empty lists,
    // which SetUpObject takes as failure.
    record.frameList.clear();
    record.meshList.clear();
    if (!record.data || !record.data->rootFrame) return;
    std::vector<std::pair<Frame*, Frame*>> pending{{record.data->rootFrame.get(), nullptr}};
    while (!pending.empty()) {
        auto [frame, parent] = pending.back();
        pending.pop_back();
        frame->parent = parent;
        record.frameList.push_back(frame);
        if (frame->mesh) record.meshList.push_back(frame->mesh.get());
        // The stack gives back the last entry first, so the sibling goes in before the child. A
        // root with child A, A's child C and A's sibling B is listed as root, A, C, B. Glue limb
        // numbers index this list, so another order would renumber the limbs.
        if (frame->sibling) pending.push_back({frame->sibling.get(), parent});
        if (frame->child) pending.push_back({frame->child.get(), frame});
    }
}

void EnsureRestCopy(Mesh& mesh) {
    // Only the first call copies; a later one must not replace the rest pose with vertices already
    // animated.
    if (mesh.restVertexData.empty()) mesh.restVertexData = mesh.vertexData;
}

bool SetUpObject(std::int32_t number, ObjectRecord& record, float cameraRadius) {
    BuildFrameList(record);
    if (record.frameList.empty()) {
        RaiseRuntimeError(7018);
        RemoveObjectRecord(number);
        return false;
    }
    Object& data = *record.data;
    const Track* baked = BakedTrack(data);
    for (Mesh* mesh : record.meshList) {
        mesh->boneFrames.assign(mesh->bones.size(), nullptr);
        if (baked) continue;
        for (std::size_t b = 0; b < mesh->bones.size(); ++b) mesh->boneFrames[b] = FrameNamed(record, mesh->bones[b].name);
    }
    // A set without tracks is dropped, so the keyframe count below stands as the length. The baked
    // pointer cannot dangle here, since it is null when there are no tracks.
    if (data.animationSet && !data.animationSet->tracks) data.animationSet.reset();

    record.totalFrames = 0;
    for (Mesh* mesh : record.meshList) {
        record.totalFrames = std::max(record.totalFrames, static_cast<float>(mesh->keyframeFrames.size()));
    }
    if (data.animationSet) {
        for (Track* track = data.animationSet->tracks.get(); track; track = track->next.get()) {
            track->frame = FrameNamed(record, track->name);
        }
        record.totalFrames = static_cast<float>(data.animationSet->length);
        // Baked rows count from frame 0, so 31 rows give a last frame of 30; this replaces the
        // set's own length.
        if (baked) record.totalFrames = static_cast<float>(baked->bakedRows.size()) - 1;
    }
    record.loopEnd = record.totalFrames;

    // Only meshes that animation changes keep their vertices at rest beside the live ones.
    for (Mesh* mesh : record.meshList) {
        if (Animated(*mesh, baked != nullptr)) EnsureRestCopy(*mesh);
    }

    record.scaledCollisionRadius = 0.001f;
    record.frameDirty = 1;
    for (Frame* frame : record.frameList) {
        frame->animationMatrix = frame->restMatrix;
        UpdateOffsetMatrix(*frame);
    }
    ComputeBounds(record);

    record.previousPosition = record.position = {};
    record.translationMatrix = kIdentity;
    record.scale = {1, 1, 1};
    record.scaleMatrix = kIdentity;
    record.scaledRadius = record.radius;
    record.angles = {};
    // Cleared before RecomputeDirections, which would otherwise read the free-flight matrix
    // instead of the zeroed angles.
    record.freeFlight = 0;
    RecomputeDirections(record);
    RebuildWorldMatrix(record);
    record.collisionType = 1;

    // A negative camera radius stands for the object's own radius; 0 is passed on as it is.
    camera::PlaceAutomaticCamera(0, 0, 0, cameraRadius < 0 ? record.radius : cameraRadius);

    record.setUp = true;
    State().resortNeeded = true;
    record.sortSetting = State().sortSetting;
    return true;
}

}  // namespace quillon::objects
