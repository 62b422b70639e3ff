// The update each camera's draw starts with: the objects regrouped by texture when objects came
// or went, the draw list culled against the camera's view, the shown objects posed and their
// changed meshes copied into the pools.
#include <algorithm>
#include <cmath>

#include "buffer_pools.h"
#include "platform/gfxutil/maths.h"
#include "render_manager.h"

namespace quillon::objects {
namespace {

namespace maths = platform::gfxutil;

std::int32_t FirstImage(ObjectRecord& record) {
    ObjectRecord& source = record.Source();
    if (source.meshList.empty() || source.meshList[0]->textures.empty()) return 0;
    return source.meshList[0]->textures[0].image;
}

// Creation order, grouped by the first image (highest first) so that objects sharing a
// texture follow each other; creation order within a group.
void RebuildTextureOrder() {
    ObjectState& s = State();
    RenderManager& m = Manager();
    std::vector<std::pair<std::int32_t, ObjectRecord*>> keyed;
    keyed.reserve(s.creationOrder.size());
    for (std::int32_t number : s.creationOrder) {
        if (ObjectRecord* record = PeekObject(number)) keyed.emplace_back(FirstImage(*record), record);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    m.textureOrder.clear();
    for (const auto& entry : keyed) m.textureOrder.push_back(entry.second);
    m.orderedCount = s.creationOrder.size();
    s.resortNeeded = false;
}

// The view's six planes in world space, each keeping its inside positive.
struct Frustum {
    float planes[6][4];
};

Frustum FrustumOf(const gfx::Matrix& viewProjection) {
    const auto& m = viewProjection.m;
    Frustum f{};
    auto column = [&](int c, float out[4]) {
        for (int r = 0; r < 4; ++r) out[r] = m[r][c];
    };
    float c0[4], c1[4], c2[4], c3[4];
    column(0, c0);
    column(1, c1);
    column(2, c2);
    column(3, c3);
    for (int i = 0; i < 4; ++i) {
        f.planes[0][i] = c3[i] + c0[i];
        f.planes[1][i] = c3[i] - c0[i];
        f.planes[2][i] = c3[i] + c1[i];
        f.planes[3][i] = c3[i] - c1[i];
        f.planes[4][i] = c2[i];
        f.planes[5][i] = c3[i] - c2[i];
    }
    return f;
}

bool SphereOutside(const Frustum& f, const Vec3& c, float radius) {
    for (const auto& p : f.planes) {
        float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -radius * length) return true;
    }
    return false;
}

// How much the world matrix stretches the bounding sphere at most: its longest axis row.
float LargestScale(const Matrix16& world) {
    float largest = 0;
    for (int row = 0; row < 3; ++row) {
        const float* r = &world[static_cast<std::size_t>(row) * 4];
        largest = std::max(largest, r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    }
    return std::sqrt(largest);
}

bool Candidate(const ObjectRecord& record) { return !record.excluded && record.visible && record.setUp; }

void UploadMeshes(gfx::Device& device, ObjectRecord& record) {
    ObjectRecord& source = record.Source();
    for (std::size_t limb = 0; limb < source.frameList.size(); ++limb) {
        if (!LimbShown(record, limb)) continue;
        ForEachFrameMesh(*source.frameList[limb], [&](Mesh& mesh) {
            if (mesh.visible) PlaceInPools(device, mesh);
        });
    }
}

}  // namespace

void UpdateForCamera() {
    ObjectState& s = State();
    RenderManager& m = Manager();
    gfx::Device& device = *s.device;
    ResetCache(m.cache);
    device.GetRenderState(gfx::kRsAmbient, &m.sceneAmbient);
    device.GetRenderState(gfx::kRsFogColor, &m.sceneFogColour);
    m.currentFieldOfView = 0;
    if (s.resortNeeded || m.orderedCount != s.creationOrder.size()) RebuildTextureOrder();
    gfx::Matrix view, projection;
    device.GetTransform(gfx::kTransformView, &view);
    device.GetTransform(gfx::kTransformProjection, &projection);
    Frustum frustum = FrustumOf(maths::MatrixMultiply(view, projection));
    m.drawList.clear();
    // Posed first, then glue followed in the order targets come before their followers, so that
    // a follower is drawn where its target is drawn this frame; then culled by the bounds of
    // that pose.
    for (ObjectRecord* record : m.textureOrder) {
        if (Candidate(*record)) PoseObject(*record);
    }
    std::uint32_t stamp = ++s.glueStamp;
    for (ObjectRecord* record : m.textureOrder) {
        if (Candidate(*record) && record->glued) FollowGlue(*record, stamp);
    }
    m.casters.clear();
    for (ObjectRecord* record : m.textureOrder) {
        if (!Candidate(*record)) continue;
        RefreshBounds(*record);
        if (record->castsShadow) m.casters.push_back(record);
        if (!record->screenLocked && !record->identityWorld && record->radius > 0) {
            Vec3 centre = TransformPoint(record->boundsCentre, record->worldMatrix);
            if (SphereOutside(frustum, centre, record->radius * LargestScale(record->worldMatrix))) continue;
        }
        m.drawList.push_back(record);
    }
    for (ObjectRecord* record : m.drawList) {
        AnimateVertices(*record);
        UploadMeshes(device, *record);
    }
    for (ObjectRecord* record : m.casters) AnimateVertices(*record);
}

}  // namespace quillon::objects
