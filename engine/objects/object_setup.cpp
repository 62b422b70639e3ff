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
        if (frame->sibling) pending.push_back({frame->sibling.get(), parent});
        if (frame->child) pending.push_back({frame->child.get(), frame});
    }
}

// The frames' places relative to the object at rest, then every vertex through them.
void ComputeBounds(ObjectRecord& record) {
    bool any = false;
    Vec3 low, high;
    for (Frame* frame : record.frameList) {
        Matrix16 local = Multiply(frame->offsetMatrix, frame->animationMatrix);
        frame->objectMatrix = frame->parent ? Multiply(local, frame->parent->objectMatrix) : local;
        if (!frame->mesh) continue;
        const Mesh& mesh = *frame->mesh;
        std::size_t stride = mesh.vertexStride;
        if (stride < 12) continue;
        std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(mesh.vertexCount, 0)),
                                                  mesh.vertexData.size() / stride);
        for (std::size_t i = 0; i < count; ++i) {
            Vec3 p = TransformPoint(ReadVec3(&mesh.vertexData[i * stride]), frame->objectMatrix);
            if (!any) {
                low = high = p;
                any = true;
                continue;
            }
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
    }
    record.boundsMin = low;
    record.boundsMax = high;
    record.boundsCentre = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    Vec3 half{(high.x - low.x) / 2, (high.y - low.y) / 2, (high.z - low.z) / 2};
    record.radius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
}

void EnsureRestCopy(Mesh& mesh) {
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
    record.freeFlight = 0;
    RecomputeDirections(record);
    RebuildWorldMatrix(record);
    record.collisionType = 1;

    camera::PlaceAutomaticCamera(0, 0, 0, cameraRadius < 0 ? record.radius : cameraRadius);

    record.setUp = true;
    State().resortNeeded = true;
    record.sortSetting = State().sortSetting;
    return true;
}

}  // namespace quillon::objects
