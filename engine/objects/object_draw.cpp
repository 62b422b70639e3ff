// The plain draw: every visible object in creation order, each visible limb's mesh with its
// frame's world matrix, fill, culling, lighting, material and texture stages, from the shared
// vertex and index pools, into which meshes are copied once and again only after their
// vertices change.
#include <cstring>

#include "buffer_pools.h"
#include "camera/camera_module.h"
#include "object_module.h"
#include "platform/gfx/gfx_constants.h"

namespace quillon::objects {

namespace {

constexpr std::uint32_t kStageCount = 8;

// A mesh with culling off stays that way even when the camera reverses it. Otherwise the reversal
// swaps the two modes: direction 3 gives clockwise normally and counter-clockwise when reversed.
std::uint32_t CullMode(const Mesh& mesh, bool reversed) {
    if (!mesh.cull) return gfx::kCullNone;
    std::uint32_t mode = mesh.cullDirection == 3 ? gfx::kCullClockwise : gfx::kCullCounterClockwise;
    if (!reversed) return mode;
    return mode == gfx::kCullClockwise ? gfx::kCullCounterClockwise : gfx::kCullClockwise;
}

// The 17 values are four colours of four floats each, followed by the specular power at index 16.
gfx::Material ToMaterial(const MaterialValues& v) {
    gfx::Material m;
    m.diffuse = {v[0], v[1], v[2], v[3]};
    m.ambient = {v[4], v[5], v[6], v[7]};
    m.specular = {v[8], v[9], v[10], v[11]};
    m.emissive = {v[12], v[13], v[14], v[15]};
    m.power = v[16];
    return m;
}

// Textures take stages in list order, from 0; entries past the eighth are ignored. An entry whose
// texture is null still uses up its stage.
void SetStages(gfx::Device& device, const Mesh& mesh) {
    std::uint32_t used = 0;
    for (const TextureEntry& entry : mesh.textures) {
        if (used >= kStageCount) break;
        std::uint32_t stage = used++;
        device.SetTexture(stage, entry.texture);
        device.SetTextureStageState(stage, gfx::kTssColorOp, static_cast<std::uint32_t>(entry.colourOp));
        device.SetTextureStageState(stage, gfx::kTssColorArg1, static_cast<std::uint32_t>(entry.colourArg1));
        device.SetTextureStageState(stage, gfx::kTssColorArg2, static_cast<std::uint32_t>(entry.colourArg2));
        // Alpha is combined with the same operation and arguments as colour; the entry's colour
        // settings serve both.
        device.SetTextureStageState(stage, gfx::kTssAlphaOp, static_cast<std::uint32_t>(entry.colourOp));
        device.SetTextureStageState(stage, gfx::kTssAlphaArg1, static_cast<std::uint32_t>(entry.colourArg1));
        device.SetTextureStageState(stage, gfx::kTssAlphaArg2, static_cast<std::uint32_t>(entry.colourArg2));
        // Stage n reads texture coordinate set n, so a second texture needs a second set in the
        // vertices.
        device.SetTextureStageState(stage, gfx::kTssTexCoordIndex, stage);
        device.SetTextureStageState(stage, gfx::kTssTextureTransformFlags, gfx::kTtffDisable);
        device.SetSamplerState(stage, gfx::kSsAddressU, static_cast<std::uint32_t>(entry.addressU));
        device.SetSamplerState(stage, gfx::kSsAddressV, static_cast<std::uint32_t>(entry.addressV));
        device.SetSamplerState(stage, gfx::kSsMagFilter, static_cast<std::uint32_t>(entry.magFilter));
        device.SetSamplerState(stage, gfx::kSsMinFilter, static_cast<std::uint32_t>(entry.minFilter));
        device.SetSamplerState(stage, gfx::kSsMipFilter, static_cast<std::uint32_t>(entry.mipFilter));
        float bias = mesh.mipBias[stage];
        std::uint32_t biasBits;
        // The device takes the float's bit pattern in an integer. A plain cast would turn a bias
        // of 0.5 into 0 instead of 0x3F000000.
        std::memcpy(&biasBits, &bias, 4);
        device.SetSamplerState(stage, gfx::kSsMipMapLodBias, biasBits);
    }
    if (used == 0) {
        // No texture: the first stage passes the lit colour through.
        device.SetTexture(0, nullptr);
        device.SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopSelectArg1);
        device.SetTextureStageState(0, gfx::kTssColorArg1, gfx::kTaDiffuse);
        device.SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopSelectArg1);
        device.SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaDiffuse);
        used = 1;
    }
    // Disabling the first unused stage ends the chain there, so states left on later stages by an
    // earlier mesh have no effect. With all eight in use there is nothing to disable.
    if (used < kStageCount) {
        device.SetTextureStageState(used, gfx::kTssColorOp, gfx::kTopDisable);
        device.SetTextureStageState(used, gfx::kTssAlphaOp, gfx::kTopDisable);
    }
}

// Draws one mesh from its place in the pools. It sets every state it depends on, since the
// previous mesh may have left different ones. A mesh without a draw record is skipped, so
// PrepareObject has to run first.
void DrawMesh(gfx::Device& device, Mesh& mesh, const Matrix16& world, bool reversedCulling) {
    if (!mesh.visible || mesh.drawPrimitiveCount <= 0 || !mesh.draw) return;
    const MeshDrawRecord& record = *mesh.draw;
    device.SetTransform(gfx::kTransformWorld, ToDevice(world));
    device.SetRenderState(gfx::kRsFillMode, mesh.wireframe ? gfx::kFillWireframe : gfx::kFillSolid);
    device.SetRenderState(gfx::kRsCullMode, CullMode(mesh, reversedCulling));
    device.SetRenderState(gfx::kRsLighting, mesh.lighting);
    device.SetRenderState(gfx::kRsZEnable, mesh.depthTest ? gfx::kZbTrue : gfx::kZbFalse);
    device.SetRenderState(gfx::kRsZWriteEnable, mesh.depthWrite);
    device.SetRenderState(gfx::kRsAlphaBlendEnable, 0);
    device.SetRenderState(gfx::kRsAlphaTestEnable, 0);
    static const MaterialValues kWhiteMaterial = DefaultMaterial();
    if (mesh.useMaterial) {
        // With a material, vertex colours are ignored. Without one, the vertex colour supplies the
        // diffuse part and the default material the rest.
        device.SetRenderState(gfx::kRsColorVertex, 0);
        device.SetRenderState(gfx::kRsDiffuseMaterialSource, gfx::kMcsMaterial);
        device.SetMaterial(ToMaterial(mesh.material));
    } else {
        device.SetRenderState(gfx::kRsColorVertex, 1);
        device.SetRenderState(gfx::kRsDiffuseMaterialSource, gfx::kMcsColor1);
        device.SetMaterial(ToMaterial(kWhiteMaterial));
    }
    SetStages(device, mesh);
    // Null shaders select the fixed-function pipeline, which is what reads the material, lighting
    // and stage states set above.
    device.SetVertexShader(nullptr);
    device.SetPixelShader(nullptr);
    if (mesh.fvf != 0) {
        device.SetFVF(mesh.fvf);
    } else {
        device.SetVertexDeclaration(record.declaration);
    }
    // The stream starts at the beginning of the shared buffer; the mesh's own position in it is
    // given by firstVertex in the draw call, counted in vertices of this stride.
    device.SetStreamSource(0, record.vertexPool->buffer, 0, mesh.vertexStride);
    auto primitives = static_cast<std::uint32_t>(mesh.drawPrimitiveCount);
    auto type = static_cast<std::uint32_t>(mesh.primitiveType);
    gfx::Result result;
    if (record.indexPool) {
        device.SetIndices(record.indexPool->buffer);
        // firstVertex is added to every index, so a mesh's indices stay relative to its own
        // vertices: with firstVertex 100, index 3 reads pool vertex 103.
        result = device.DrawIndexedPrimitive(type, static_cast<std::int32_t>(record.firstVertex), 0, record.vertexCount,
                                             record.firstIndex, primitives);
    } else {
        result = device.DrawPrimitive(type, record.firstVertex, primitives);
    }
    // A failed draw adds nothing to the counters shared through the core record.
    if (gfx::Failed(result)) return;
    if (CoreRecord* core = State().core) {
        core->polygonCount += primitives;
        core->drawCallCount += 1;
    }
}

// Whether the limb is drawn for this object (an instance keeps its own limb bytes).
bool LimbShown(const ObjectRecord& record, std::size_t limb) {
    // A limb past the end of an instance's limbVisibility counts as shown. For an object that is
    // not an instance this is always true, and the mesh's own visible flag decides.
    return !record.IsInstance() || limb >= record.limbVisibility.size() || record.limbVisibility[limb] != 0;
}

// Before anything is drawn: the pose of the frame, and every changed mesh copied into its
// pool, so that each pool goes to the device once.
void PrepareObject(gfx::Device& device, ObjectRecord& record) {
    if (record.glued) {
        // A glue whose target has gone ends; a live one follows the target's latest place.
        if (PeekObject(record.glueObject) == nullptr) record.glued = 0;
        // Also runs when the glue has just ended, so the matrix is rebuilt with glued already
        // cleared.
        RebuildWorldMatrix(record);
    }
    AnimateObject(record);
    ObjectRecord& source = record.Source();
    for (std::size_t limb = 0; limb < source.frameList.size(); ++limb) {
        Mesh* mesh = source.frameList[limb]->mesh.get();
        // An instance places its source's meshes itself, so it can be drawn even while the source
        // is hidden. Hidden meshes are left out here and skipped again in DrawMesh.
        if (mesh && mesh->visible && LimbShown(record, limb)) PlaceInPools(device, *mesh);
    }
}

void DrawObject(gfx::Device& device, ObjectRecord& record, bool reversedCulling) {
    ObjectRecord& source = record.Source();
    for (std::size_t limb = 0; limb < source.frameList.size(); ++limb) {
        if (!LimbShown(record, limb)) continue;
        Frame& frame = *source.frameList[limb];
        if (!frame.mesh) continue;
        // The first match wins: identityWorld, then the limb's override, then the object's own
        // place. The frames belong to the source, so an override set there moves the limb in its
        // instances too, while an instance has to combine objectMatrix with its own worldMatrix.
        Matrix16 world = record.identityWorld ? kIdentity
                         : frame.overrideFlag    ? frame.overrideMatrix
                         : record.IsInstance()   ? Multiply(frame.objectMatrix, record.worldMatrix)
                                                 : frame.combinedMatrix;
        DrawMesh(device, *frame.mesh, world, reversedCulling);
    }
}

}  // namespace

// Works in two passes over the visible objects: all are prepared, then all are drawn. With no
// camera record, culling is not reversed.
void DrawObjects() {
    ObjectState& state = State();
    if (state.device == nullptr) return;
    const camera::CameraRecord* camera = camera::GetCameraRecord(camera::CameraIndex());
    bool reversedCulling = camera && camera->reverseCulling;
    // The list lives in the state so its storage is reused each frame. It holds bare pointers, so
    // no object may be deleted between the two passes.
    std::vector<ObjectRecord*>& shown = state.drawList;
    shown.clear();
    for (std::int32_t number : state.creationOrder) {
        // Deleted objects leave a 0 in creationOrder until it is compacted, and PeekObject returns
        // null for that.
        ObjectRecord* record = PeekObject(number);
        if (record == nullptr || !record->visible || !record->setUp) continue;
        shown.push_back(record);
        PrepareObject(*state.device, *record);
    }
    for (ObjectRecord* record : shown) DrawObject(*state.device, *record, reversedCulling);
    // Leave the device as the 2D modules expect it.
    state.device->SetRenderState(gfx::kRsCullMode, gfx::kCullCounterClockwise);
    state.device->SetRenderState(gfx::kRsFillMode, gfx::kFillSolid);
}

// Draw records point into the pools, so they are dropped before the pools are released. Until a
// mesh is placed again, DrawMesh skips it.
void ReleaseDrawRecords() {
    for (auto& node : State().bank) {
        for (Frame* frame : node.record->frameList) ForEachFrameMesh(*frame, [](Mesh& mesh) { mesh.draw.reset(); });
    }
    ReleasePools();
}

}  // namespace quillon::objects
