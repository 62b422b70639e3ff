// Stencil shadows. Each caster mesh has a shadow mesh (made once, again after its vertices
// change, and closed); the volume program moves the vertices of faces turned from the light
// far away from it, and the volumes are counted where they lie behind the visible surface
// (depth fail): back faces add one, front faces take one away, so a pixel whose surface lies
// inside a volume keeps a count above zero wherever the eye stands, inside a volume too.
// Depth is clamped rather than clipped, so the far cap is never cut away by the far plane.
// Afterwards a screen quad of the shadow colour darkens those pixels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/camera_module.h"
#include "platform/gfxutil/maths.h"
#include "render_manager.h"
#include "shadow_mesh.h"

namespace quillon::objects {

struct ShadowVolume {
    ShadowVolume() = default;
    ShadowVolume(const ShadowVolume&) = delete;
    ShadowVolume& operator=(const ShadowVolume&) = delete;
    ~ShadowVolume() {
        if (vertices) vertices->Release();
        if (indices) indices->Release();
    }
    gfx::VertexBuffer* vertices = nullptr;
    gfx::IndexBuffer* indices = nullptr;
    std::uint32_t vertexCount = 0, triangleCount = 0;
    std::uint32_t builtFromVersion = 0;
    bool empty = true;  // the mesh casts nothing (no usable triangle)
};

void ShadowVolumeDeleter::operator()(ShadowVolume* volume) const { delete volume; }

namespace {

namespace maths = platform::gfxutil;

constexpr std::uint32_t kVolumeFormat = gfx::kFvfXyz | gfx::kFvfNormal;
constexpr float kVolumeSlopeBias = 0.1f;
// The volume lies a little behind the caster's own lit faces, which it starts on: a face seen
// head-on gets no slope bias, and its tie with the volume's near cap would darken it.
constexpr float kVolumeDepthBias = 0.00002f;
constexpr int kMaxLayers = 255;

// Registers of the volume program.
constexpr std::uint32_t kWorldRegister = 0;           // 4 rows
constexpr std::uint32_t kViewProjectionRegister = 4;  // 4 rows
constexpr std::uint32_t kNormalRegister = 8;          // 4 rows: the world's inverse transposed
constexpr std::uint32_t kLightRegister = 12;          // xyz, w 1 for a place, 0 for a direction
constexpr std::uint32_t kExtrusionRegister = 13;      // x: how far vertices move

constexpr const char* kVolumeProgram =
    "void main() {\n"
    "  vec4 world = mat4(vsFloat[0], vsFloat[1], vsFloat[2], vsFloat[3]) * vec4(aPosition.xyz, 1.0);\n"
    "  vec3 normal = (mat4(vsFloat[8], vsFloat[9], vsFloat[10], vsFloat[11]) * vec4(aNormal.xyz, 0.0)).xyz;\n"
    "  vec3 toLight = vsFloat[12].w > 0.5 ? vsFloat[12].xyz - world.xyz : -vsFloat[12].xyz;\n"
    "  if (dot(normal, toLight) < 0.0) world.xyz -= normalize(toLight) * vsFloat[13].x;\n"
    "  qPosition = mat4(vsFloat[4], vsFloat[5], vsFloat[6], vsFloat[7]) * vec4(world.xyz, 1.0);\n"
    "}\n";

gfx::VertexShader* volumeProgram = nullptr;

std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

gfx::VertexShader* VolumeProgram(gfx::Device& device) {
    if (volumeProgram == nullptr) device.CreateVertexShader(kVolumeProgram, &volumeProgram);
    return volumeProgram;
}

// The shadow mesh on the device, made again when the caster's vertices changed.
ShadowVolume* VolumeOf(gfx::Device& device, Mesh& mesh) {
    ShadowVolume* volume = mesh.shadowVolume.get();
    if (volume && volume->builtFromVersion == mesh.vertexVersion) return volume->empty ? nullptr : volume;
    mesh.shadowVolume.reset(new ShadowVolume);
    volume = mesh.shadowVolume.get();
    volume->builtFromVersion = mesh.vertexVersion;
    // Only triangles (lists, strips, fans) with a position first cast a shadow.
    bool positioned = (mesh.fvf & gfx::kFvfPositionMask) == gfx::kFvfXyz || (mesh.fvf & gfx::kFvfPositionMask) == gfx::kFvfXyzw;
    if (PrimitivesOf(mesh).TriangleCount() == 0 || !positioned || mesh.vertexStride == 0) return nullptr;
    ShadowMesh shadow;
    if (!BuildShadowMesh(mesh.vertexData.data(), mesh.vertexStride, PrimitivesOf(mesh), &shadow)) {
        return nullptr;
    }
    gfx::Caps caps = device.GetDeviceCaps();
    if (shadow.vertices.size() > caps.maxVertexIndex || shadow.indices.size() / 3 > caps.maxPrimitiveCount) return nullptr;
    auto vertexBytes = static_cast<std::uint32_t>(shadow.vertices.size() * sizeof(ShadowVertex));
    auto indexBytes = static_cast<std::uint32_t>(shadow.indices.size() * 4);
    void* target = nullptr;
    if (gfx::Failed(device.CreateVertexBuffer(vertexBytes, gfx::kUsageWriteOnly, kVolumeFormat, gfx::kPoolDefault, &volume->vertices)) ||
        gfx::Failed(device.CreateIndexBuffer(indexBytes, gfx::kUsageWriteOnly, gfx::kIndex32, gfx::kPoolDefault, &volume->indices))) {
        return nullptr;
    }
    if (gfx::Failed(volume->vertices->Lock(0, vertexBytes, &target, 0))) return nullptr;
    std::memcpy(target, shadow.vertices.data(), vertexBytes);
    volume->vertices->Unlock();
    if (gfx::Failed(volume->indices->Lock(0, indexBytes, &target, 0))) return nullptr;
    std::memcpy(target, shadow.indices.data(), indexBytes);
    volume->indices->Unlock();
    volume->vertexCount = static_cast<std::uint32_t>(shadow.vertices.size());
    volume->triangleCount = static_cast<std::uint32_t>(shadow.indices.size() / 3);
    volume->empty = false;
    return volume;
}

void SetRows(gfx::Device& device, std::uint32_t first, const gfx::Matrix& m) {
    device.SetVertexShaderConstantF(first, &m.m[0][0], 4);
}

// The light that casts: a place (w 1) or a direction (w 0); false when there is none.
bool ShadowLight(gfx::Device& device, float out[4]) {
    const ShadowSettings& s = Manager().shadow;
    if (s.light < 0) {
        std::copy(s.point, s.point + 3, out);
        out[3] = 1;
        return true;
    }
    gfx::Light light;
    bool enabled = false;
    if (gfx::Failed(device.GetLight(static_cast<std::uint32_t>(s.light), &light)) ||
        gfx::Failed(device.GetLightEnable(static_cast<std::uint32_t>(s.light), &enabled)) || !enabled) {
        return false;
    }
    if (light.type == gfx::kLightDirectional) {
        out[0] = light.direction.x;
        out[1] = light.direction.y;
        out[2] = light.direction.z;
        out[3] = 0;
        return out[0] != 0 || out[1] != 0 || out[2] != 0;
    }
    out[0] = light.position.x;
    out[1] = light.position.y;
    out[2] = light.position.z;
    out[3] = 1;
    return true;
}

void DrawCasterVolumes(gfx::Device& device, ObjectRecord& record) {
    ObjectRecord& source = record.Source();
    for (std::size_t limb = 0; limb < source.frameList.size(); ++limb) {
        if (!LimbShown(record, limb)) continue;
        Frame& frame = *source.frameList[limb];
        if (!frame.mesh || !frame.mesh->visible) continue;
        ShadowVolume* volume = VolumeOf(device, *frame.mesh);
        if (volume == nullptr) continue;
        Matrix16 world16 = frame.overrideFlag       ? frame.overrideMatrix
                           : record.identityWorld ? kIdentity
                           : record.IsInstance()  ? Multiply(frame.objectMatrix, record.worldMatrix)
                                                  : frame.combinedMatrix;
        gfx::Matrix world = ToDevice(world16), inverse;
        if (maths::MatrixInverse(world, &inverse) == 0) continue;
        SetRows(device, kWorldRegister, world);
        SetRows(device, kNormalRegister, maths::MatrixTranspose(inverse));
        device.SetStreamSource(0, volume->vertices, 0, sizeof(ShadowVertex));
        device.SetIndices(volume->indices);
        if (gfx::Failed(device.DrawIndexedPrimitive(gfx::kTriangleList, 0, 0, volume->vertexCount, 0, volume->triangleCount))) {
            continue;
        }
        if (CoreRecord* core = State().core) {
            core->polygonCount += volume->triangleCount;
            core->drawCallCount += 1;
        }
    }
}

}  // namespace

void DrawShadowVolumes(gfx::Device& device) {
    RenderManager& m = Manager();
    gfx::VertexShader* program = VolumeProgram(device);
    float light[4];
    if (program == nullptr || !ShadowLight(device, light)) return;
    gfx::Matrix view, projection;
    device.GetTransform(gfx::kTransformView, &view);
    device.GetTransform(gfx::kTransformProjection, &projection);
    SetRows(device, kViewProjectionRegister, maths::MatrixMultiply(view, projection));
    device.SetVertexShaderConstantF(kLightRegister, light, 1);
    const camera::CameraRecord* cam = camera::GetCameraRecord(std::max(camera::CameraIndex(), 0));
    // Far enough to leave every receiver the camera can see behind.
    float extrusion[4] = {(cam ? cam->farRange : 3000.0f) * 4, 0, 0, 0};
    device.SetVertexShaderConstantF(kExtrusionRegister, extrusion, 1);

    ResetCache(m.cache);
    device.SetVertexShader(program);
    device.SetPixelShader(nullptr);
    device.SetFVF(kVolumeFormat);
    device.SetRenderState(gfx::kRsColorWriteEnable, 0);
    device.SetRenderState(gfx::kRsZWriteEnable, 0);
    device.SetRenderState(gfx::kRsZEnable, gfx::kZbTrue);
    device.SetRenderState(gfx::kRsFogEnable, 0);
    device.SetRenderState(gfx::kRsAlphaBlendEnable, 0);
    device.SetRenderState(gfx::kRsAlphaTestEnable, 0);
    device.SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    device.SetRenderState(gfx::kRsFillMode, gfx::kFillSolid);
    device.SetRenderState(gfx::kRsSlopeScaleDepthBias, Bits(kVolumeSlopeBias));
    device.SetRenderState(gfx::kRsDepthBias, Bits(kVolumeDepthBias));
    device.SetRenderState(gfx::kRsDepthClamp, 1);
    StencilStates count;
    count.twoSided = true;
    count.depthFail = gfx::kStencilDecr;     // front faces
    count.ccwDepthFail = gfx::kStencilIncr;  // back faces
    // A reflection turns every winding over: front and back swap their counts.
    if (m.defaultCullMode == gfx::kCullClockwise) std::swap(count.depthFail, count.ccwDepthFail);
    SetStencil(device, count);
    // Casters out of view still cast into it.
    for (ObjectRecord* record : m.casters) {
        if (SeenByCamera(*record) && InPass(*record, Pass::kShadowVolumes) && record->visible) DrawCasterVolumes(device, *record);
    }
    device.SetVertexShader(nullptr);
    StencilOff(device);
    device.SetRenderState(gfx::kRsDepthClamp, 0);
    device.SetRenderState(gfx::kRsDepthBias, 0);
    device.SetRenderState(gfx::kRsSlopeScaleDepthBias, 0);
    device.SetRenderState(gfx::kRsColorWriteEnable, gfx::kColorWriteRed | gfx::kColorWriteGreen | gfx::kColorWriteBlue | gfx::kColorWriteAlpha);
    device.SetRenderState(gfx::kRsZWriteEnable, 1);
    ResetCache(m.cache);
}

void DarkenShadows(gfx::Device& device) {
    const ShadowSettings& s = Manager().shadow;
    float light[4];
    if (!ShadowLight(device, light)) return;
    int layers = std::clamp(s.layers, 1, kMaxLayers);
    int alpha = std::clamp(s.alpha, 0, 255);
    // Layer k darkens the pixels inside at least k volumes.
    for (int layer = 1; layer <= layers; ++layer) {
        std::uint32_t layerAlpha = static_cast<std::uint32_t>(alpha / layers);
        if (layers == 1) layerAlpha = static_cast<std::uint32_t>(alpha);
        StencilStates inside;
        inside.func = gfx::kCmpLessEqual;
        inside.ref = static_cast<std::uint32_t>(layer);
        SetStencil(device, inside);
        DrawScreenQuad(device, (layerAlpha << 24) | (s.colour & 0xFFFFFFu));
    }
    StencilOff(device);
}

void ReleaseShadowProgram() {
    if (volumeProgram) volumeProgram->Release();
    volumeProgram = nullptr;
}

}  // namespace quillon::objects
