// The passes of each camera: opaque objects in texture order, shadow volumes, the transparent
// ones sorted far to near, the shadows darkened and the mirrors marked, then the screen-locked
// and top-most ones; a second camera pass draws the reflection while a mirror is shown. Each
// pass walks the draw list and takes the objects the camera's mask lets through.
#include <algorithm>
#include <cmath>

#include "buffer_pools.h"
#include "camera/camera_module.h"
#include "external_effect.h"
#include "platform/gfxutil/maths.h"
#include "render_manager.h"
#include "special_effects.h"

namespace quillon::objects {
namespace {

namespace maths = platform::gfxutil;

RenderManager manager;

// The field of view screen-locked objects are drawn with, in degrees.
constexpr float kScreenLockFieldOfView = 61.962135f;
constexpr std::int32_t kWaterType = 5;

bool SortedType(std::int32_t type) { return type == 2 || type == 3 || type == kWaterType || type == 6; }
bool Late(const ObjectRecord& r) { return r.screenLocked || r.topMost; }
bool Blended(const ObjectRecord& r) { return r.ghosted || SortedType(r.transparencyType); }

gfx::Device* Device() { return State().device; }

const camera::CameraRecord* CurrentCamera() { return camera::GetCameraRecord(std::max(camera::CameraIndex(), 0)); }

void DrawPass(gfx::Device& device, Pass pass) {
    for (ObjectRecord* record : manager.drawList) {
        if (SeenByCamera(*record) && InPass(*record, pass)) DrawObject(device, *record);
    }
}

// Far to near by distance from the camera; water at the far range, and what lies below the
// water before it, so that submerged objects show through the surface.
void SortTransparent() {
    const camera::CameraRecord* cam = CurrentCamera();
    float eye[3] = {0, 0, 0};
    float far = 3000.0f;
    if (cam) {
        std::copy(cam->position, cam->position + 3, eye);
        far = cam->farRange;
    }
    if (manager.mirror.inPass) {
        // The reflection is seen from the eye's image behind the mirror.
        const float* p = manager.mirror.plane;
        float side = p[0] * eye[0] + p[1] * eye[1] + p[2] * eye[2] + p[3];
        for (int i = 0; i < 3; ++i) eye[i] -= 2 * side * p[i];
    }
    auto& sorted = manager.sorted;
    sorted.clear();
    bool water = false;
    float waterLevel = 0;
    for (ObjectRecord* record : manager.drawList) {
        if (!SeenByCamera(*record) || !InPass(*record, Pass::kTransparent)) continue;
        if (record->transparencyType == kWaterType) {
            waterLevel = water ? std::min(waterLevel, record->position.y) : record->position.y;
            water = true;
            sorted.emplace_back(far, record);
            continue;
        }
        const Matrix16& w = record->worldMatrix;
        float dx = w[12] - eye[0], dy = w[13] - eye[1], dz = w[14] - eye[2];
        sorted.emplace_back(std::sqrt(dx * dx + dy * dy + dz * dz), record);
    }
    if (water) {
        for (auto& [key, record] : sorted) {
            if (record->transparencyType == kWaterType) continue;
            float top = record->position.y + record->boundsMax.y * record->scale.y;
            if (top < waterLevel) key += far;
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
}

// Screen-locked objects see the screen, not the world: an identity view and a fixed field of
// view, put back after them.
struct ScreenLock {
    gfx::Device& device;
    gfx::Matrix view, projection;
    explicit ScreenLock(gfx::Device& d) : device(d) {
        d.GetTransform(gfx::kTransformView, &view);
        d.GetTransform(gfx::kTransformProjection, &projection);
        d.SetTransform(gfx::kTransformView, maths::MatrixIdentity());
        SetFieldOfView(d, kScreenLockFieldOfView);
    }
    ~ScreenLock() {
        device.SetTransform(gfx::kTransformView, view);
        device.SetTransform(gfx::kTransformProjection, projection);
    }
    ScreenLock(const ScreenLock&) = delete;
    ScreenLock& operator=(const ScreenLock&) = delete;
};

void ClearDepth(gfx::Device& device) { device.Clear(0, nullptr, gfx::kClearZBuffer, 0, 1.0f, 0); }

// Whether any object is a shadow caster or a mirror: the core's special mode (a mirror wins),
// and a second camera pass for the reflection. Shadows are drawn in the first pass either way.
void UpdateSpecialMode() {
    ObjectState& s = State();
    bool shadows = false, mirrors = false;
    for (std::int32_t number : s.creationOrder) {
        ObjectRecord* record = PeekObject(number);
        if (record == nullptr || !record->visible) continue;
        shadows = shadows || record->castsShadow;
        mirrors = mirrors || record->mirror;
    }
    manager.castersExist = shadows;
    if (s.core == nullptr) return;
    s.core->specialMode = mirrors ? 2 : shadows ? 1 : 0;
    s.core->cameraPassCount = mirrors ? 2 : 1;
}

}  // namespace

RenderManager& Manager() { return manager; }

bool SeenByCamera(const ObjectRecord& record) {
    int cameraNumber = std::max(camera::CameraIndex(), 0);
    return cameraNumber >= 32 || (record.cameraMask & (1u << cameraNumber)) != 0;
}

bool InPass(const ObjectRecord& r, Pass pass) {
    switch (pass) {
        case Pass::kOpaque: return !r.mirror && !Blended(r) && !Late(r);
        case Pass::kMirrorSurfaces: return r.mirror != 0;
        case Pass::kShadowVolumes: return r.castsShadow != 0;
        case Pass::kTransparent: return !r.mirror && Blended(r) && !Late(r);
        case Pass::kOverlay: return !r.mirror && Late(r);
    }
    return false;
}

bool ShadowsInUse() { return manager.castersExist; }

bool MirrorInUse() {
    CoreRecord* core = State().core;
    return core && core->specialMode == 2;
}

void PreDrawObjects() {
    gfx::Device* device = Device();
    CoreRecord* core = State().core;
    if (device == nullptr || core == nullptr) return;
    if (core->cameraPass == 0) {
        UpdateSpecialMode();
        manager.mirror.inPass = false;
        manager.defaultCullMode = gfx::kCullCounterClockwise;
        const camera::CameraRecord* cam = CurrentCamera();
        if (cam && cam->reverseCulling) manager.defaultCullMode = gfx::kCullClockwise;
        if (ShadowsInUse()) device->Clear(0, nullptr, gfx::kClearStencil, 0, 1.0f, 0);
    } else if (core->cameraPass == 1 && MirrorInUse()) {
        BeginMirrorPass(*device);
    }
}

void DrawObjects() {
    gfx::Device* device = Device();
    if (device == nullptr) return;
    UpdateForCamera();
    DrawPass(*device, Pass::kOpaque);
    if (!manager.mirror.inPass && ShadowsInUse()) DrawShadowVolumes(*device);
    RestoreSceneStates(*device);
}

void DrawTransparentObjects() {
    gfx::Device* device = Device();
    if (device == nullptr) return;
    ResetCache(manager.cache);
    SortTransparent();
    for (const auto& entry : manager.sorted) DrawObject(*device, *entry.second);
    RestoreSceneStates(*device);
}

void PostDrawObjects() {
    gfx::Device* device = Device();
    if (device == nullptr) return;
    if (manager.mirror.inPass) {
        EndMirrorPass(*device);
        return;
    }
    if (ShadowsInUse()) DarkenShadows(*device);
    // The mirror's pixels are marked once the scene in front of it is drawn: what covers the
    // mirror keeps its place over the reflection.
    if (MirrorInUse()) MarkMirrorSurfaces(*device);
}

void DrawOverlayObjects() {
    gfx::Device* device = Device();
    CoreRecord* core = State().core;
    // Screen-locked and top-most objects are not reflected.
    if (device == nullptr || (core && core->cameraPass != 0)) return;
    ResetCache(manager.cache);
    bool mirror = MirrorInUse();
    if (mirror) UnmarkUnderOverlays(*device, true);
    bool first = true;
    for (ObjectRecord* record : manager.drawList) {
        if (!SeenByCamera(*record) || !InPass(*record, Pass::kOverlay) || record->topMost) continue;
        if (first) ClearDepth(*device);
        first = false;
        ScreenLock lock(*device);
        DrawObject(*device, *record);
    }
    first = true;
    for (ObjectRecord* record : manager.drawList) {
        if (!SeenByCamera(*record) || !record->topMost || record->mirror) continue;
        if (first) ClearDepth(*device);
        first = false;
        if (record->screenLocked) {
            ScreenLock lock(*device);
            DrawObject(*device, *record);
        } else {
            DrawObject(*device, *record);
        }
    }
    if (mirror) UnmarkUnderOverlays(*device, false);
    RestoreSceneStates(*device);
}

void ReleaseRenderResources() {
    ReleaseShadowProgram();
    ReleaseEffectPrograms();
    ReleaseExternalEffects();
    for (auto& node : State().bank) {
        for (Frame* frame : node.record->frameList) ForEachFrameMesh(*frame, [](Mesh& mesh) { mesh.shadowVolume.reset(); });
    }
}

void ReleaseDrawRecords() {
    for (auto& node : State().bank) {
        for (Frame* frame : node.record->frameList) ForEachFrameMesh(*frame, [](Mesh& mesh) { mesh.draw.reset(); });
    }
    ReleasePools();
    ReleaseRenderResources();
    manager.drawList.clear();
    manager.casters.clear();
    manager.sorted.clear();
    manager.textureOrder.clear();
    manager.orderedCount = static_cast<std::size_t>(-1);
}

void ResetRenderManager() {
    ReleaseDrawRecords();
    manager.shadow = ShadowSettings();
    manager.mirror = MirrorSettings();
    manager.castersExist = false;
    if (CoreRecord* core = State().core) {
        core->specialMode = 0;
        core->cameraPassCount = 1;
    }
}

}  // namespace quillon::objects
