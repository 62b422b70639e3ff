// Mirrors. The camera's first pass marks the mirror surfaces' pixels in the stencil buffer
// (their depth and colour left alone); a second pass draws the scene again, reflected across
// the first mirror's plane, inside the mark only, and lays the mirror's colour over it.
#include <algorithm>

#include "camera/camera_module.h"
#include "platform/gfxutil/maths.h"
#include "render_manager.h"

namespace quillon::objects {
namespace {

namespace maths = platform::gfxutil;

constexpr std::uint32_t kMirrorMark = 1;
constexpr std::uint32_t kClipPlaneMirror = 1;  // clip plane 0's enable bit
constexpr std::uint32_t kAllColours =
    gfx::kColorWriteRed | gfx::kColorWriteGreen | gfx::kColorWriteBlue | gfx::kColorWriteAlpha;

std::uint32_t savedClipPlanes = 0;

const camera::CameraRecord* CurrentCamera() { return camera::GetCameraRecord(std::max(camera::CameraIndex(), 0)); }

// The mirror's plane through its place, across its look direction, turned so that the
// camera's side is the one kept.
void TakePlane(const ObjectRecord& mirror) {
    MirrorSettings& s = Manager().mirror;
    const Matrix16& w = mirror.worldMatrix;
    maths::Vector3 point{w[12], w[13], w[14]};
    maths::Vector3 normal = maths::Normalize(maths::Vector3{mirror.look.x, mirror.look.y, mirror.look.z});
    float d = -maths::Dot(normal, point);
    const camera::CameraRecord* cam = CurrentCamera();
    if (cam) {
        maths::Vector3 eye{cam->position[0], cam->position[1], cam->position[2]};
        if (maths::Dot(normal, eye) + d < 0) {
            normal = maths::Scale(normal, -1);
            d = -d;
        }
    }
    s.plane[0] = normal.x;
    s.plane[1] = normal.y;
    s.plane[2] = normal.z;
    s.plane[3] = d;
    if (CoreRecord* core = State().core) {
        core->mirrorPoint[0] = point.x;
        core->mirrorPoint[1] = point.y;
        core->mirrorPoint[2] = point.z;
    }
}

void StencilTestEqualMark(gfx::Device& device) {
    StencilStates inside;
    inside.func = gfx::kCmpEqual;
    inside.ref = kMirrorMark;
    SetStencil(device, inside);
}

}  // namespace

void MarkMirrorSurfaces(gfx::Device& device) {
    RenderManager& m = Manager();
    bool first = true;
    for (ObjectRecord* record : m.drawList) {
        if (!SeenByCamera(*record) || !InPass(*record, Pass::kMirrorSurfaces) || !record->visible) continue;
        if (first) {
            TakePlane(*record);
            device.Clear(0, nullptr, gfx::kClearStencil, 0, 1.0f, 0);
            StencilStates mark;
            mark.ref = kMirrorMark;
            mark.fail = gfx::kStencilZero;
            mark.pass = gfx::kStencilReplace;
            SetStencil(device, mark);
            device.SetRenderState(gfx::kRsColorWriteEnable, 0);
            m.marking = true;
            first = false;
        }
        DrawObject(device, *record);
    }
    if (first) return;
    m.marking = false;
    StencilOff(device);
    device.SetRenderState(gfx::kRsColorWriteEnable, kAllColours);
    device.SetRenderState(gfx::kRsZWriteEnable, 1);
    ResetCache(m.cache);
}

void BeginMirrorPass(gfx::Device& device) {
    RenderManager& m = Manager();
    MirrorSettings& s = m.mirror;
    s.inPass = true;
    device.GetTransform(gfx::kTransformView, &s.savedView);
    maths::Plane plane{s.plane[0], s.plane[1], s.plane[2], s.plane[3]};
    device.SetTransform(gfx::kTransformView, maths::MatrixMultiply(maths::MatrixReflect(plane), s.savedView));
    m.defaultCullMode = m.defaultCullMode == gfx::kCullClockwise ? gfx::kCullCounterClockwise : gfx::kCullClockwise;
    device.Clear(0, nullptr, gfx::kClearZBuffer, 0, 1.0f, 0);
    device.GetRenderState(gfx::kRsClipPlaneEnable, &savedClipPlanes);
    if (s.clip) {
        device.SetClipPlane(0, s.plane);
        device.SetRenderState(gfx::kRsClipPlaneEnable, savedClipPlanes | kClipPlaneMirror);
    }
    StencilTestEqualMark(device);
    // What the first pass drew behind the mirror gives way to the backdrop the reflection
    // is seen against.
    const camera::CameraRecord* cam = CurrentCamera();
    DrawScreenQuad(device, 0xFF000000u | (cam ? cam->backdropColour : 0u));
    StencilTestEqualMark(device);
}

void UnmarkUnderOverlays(gfx::Device& device, bool on) {
    if (!on) {
        StencilOff(device);
        return;
    }
    // Whatever an overlay covers leaves the mark: the reflection drawn next keeps off it.
    StencilStates unmark;
    unmark.fail = unmark.depthFail = unmark.pass = gfx::kStencilZero;
    SetStencil(device, unmark);
}

void EndMirrorPass(gfx::Device& device) {
    RenderManager& m = Manager();
    MirrorSettings& s = m.mirror;
    StencilTestEqualMark(device);
    DrawScreenQuad(device, s.colour);
    device.SetRenderState(gfx::kRsClipPlaneEnable, savedClipPlanes);
    StencilOff(device);
    device.SetRenderState(gfx::kRsZWriteEnable, 1);
    device.SetRenderState(gfx::kRsAlphaBlendEnable, 0);
    m.defaultCullMode = m.defaultCullMode == gfx::kCullClockwise ? gfx::kCullCounterClockwise : gfx::kCullClockwise;
    device.SetRenderState(gfx::kRsCullMode, gfx::kCullCounterClockwise);
    device.SetTransform(gfx::kTransformView, s.savedView);
    s.inPass = false;
    ResetCache(m.cache);
}

}  // namespace quillon::objects
