// The plain draw: every visible object in creation order, each visible limb's mesh with its
// frame's world matrix, fill, culling, lighting, material and texture stages, from vertex and
// index buffers made once per mesh and refilled only after its vertices change.
#include <cstring>

#include "camera/camera_module.h"
#include "object_module.h"
#include "platform/gfx/gfx_constants.h"

namespace quillon::objects {

struct MeshDrawRecord {
    gfx::VertexBuffer* vertices = nullptr;
    gfx::IndexBuffer* indices = nullptr;
    gfx::VertexDeclaration* declaration = nullptr;
    std::uint32_t vertexBytes = 0;
    ~MeshDrawRecord() {
        if (vertices) vertices->Release();
        if (indices) indices->Release();
        if (declaration) declaration->Release();
    }
};

void MeshDrawRecordDeleter::operator()(MeshDrawRecord* record) const { delete record; }

namespace {

constexpr std::uint32_t kStageCount = 8;
constexpr std::size_t kDeclarationElements = 65;

// The mesh's declaration as the device takes it, up to its end marker.
gfx::VertexDeclaration* MakeDeclaration(gfx::Device& device, const Mesh& mesh) {
    std::vector<gfx::VertexElement> elements;
    for (std::size_t i = 0; i < kDeclarationElements; ++i) {
        gfx::VertexElement e;
        std::memcpy(&e, &mesh.declaration[i * 8], 8);
        if (e.stream == 0xFF) break;
        elements.push_back(e);
    }
    elements.push_back(gfx::kDeclarationEnd);
    gfx::VertexDeclaration* declaration = nullptr;
    if (gfx::Failed(device.CreateVertexDeclaration(elements.data(), &declaration))) return nullptr;
    return declaration;
}

template <typename Buffer>
bool Fill(Buffer* buffer, const void* bytes, std::size_t size) {
    void* target = nullptr;
    if (gfx::Failed(buffer->Lock(0, static_cast<std::uint32_t>(size), &target, 0)) || target == nullptr) return false;
    std::memcpy(target, bytes, size);
    buffer->Unlock();
    return true;
}

// The mesh's buffers, made on first use and refilled after its vertices change; false when
// the device cannot hold it.
bool Upload(gfx::Device& device, Mesh& mesh) {
    std::size_t vertexBytes = mesh.vertexData.size();
    std::size_t indexBytes = mesh.indexData.size() * sizeof(std::uint16_t);
    if (vertexBytes == 0 || vertexBytes > UINT32_MAX || indexBytes > UINT32_MAX) return false;
    if (!mesh.draw) {
        auto record = std::unique_ptr<MeshDrawRecord, MeshDrawRecordDeleter>(new MeshDrawRecord);
        if (gfx::Failed(device.CreateVertexBuffer(static_cast<std::uint32_t>(vertexBytes), gfx::kUsageWriteOnly, mesh.fvf,
                                                  gfx::kPoolManaged, &record->vertices))) {
            return false;
        }
        record->vertexBytes = static_cast<std::uint32_t>(vertexBytes);
        if (indexBytes > 0 &&
            (gfx::Failed(device.CreateIndexBuffer(static_cast<std::uint32_t>(indexBytes), gfx::kUsageWriteOnly, gfx::kIndex16,
                                                  gfx::kPoolManaged, &record->indices)) ||
             !Fill(record->indices, mesh.indexData.data(), indexBytes))) {
            return false;
        }
        if (mesh.fvf == 0) record->declaration = MakeDeclaration(device, mesh);
        mesh.draw = std::move(record);
        mesh.verticesChanged = 1;
    }
    if (mesh.verticesChanged) {
        if (mesh.draw->vertexBytes != vertexBytes) {
            mesh.draw.reset();
            return Upload(device, mesh);
        }
        if (!Fill(mesh.draw->vertices, mesh.vertexData.data(), vertexBytes)) return false;
        mesh.verticesChanged = 0;
    }
    return true;
}

std::uint32_t CullMode(const Mesh& mesh, bool reversed) {
    if (!mesh.cull) return gfx::kCullNone;
    std::uint32_t mode = mesh.cullDirection == 3 ? gfx::kCullClockwise : gfx::kCullCounterClockwise;
    if (!reversed) return mode;
    return mode == gfx::kCullClockwise ? gfx::kCullCounterClockwise : gfx::kCullClockwise;
}

gfx::Material ToMaterial(const MaterialValues& v) {
    gfx::Material m;
    m.diffuse = {v[0], v[1], v[2], v[3]};
    m.ambient = {v[4], v[5], v[6], v[7]};
    m.specular = {v[8], v[9], v[10], v[11]};
    m.emissive = {v[12], v[13], v[14], v[15]};
    m.power = v[16];
    return m;
}

void SetStages(gfx::Device& device, const Mesh& mesh) {
    std::uint32_t used = 0;
    for (const TextureEntry& entry : mesh.textures) {
        if (used >= kStageCount) break;
        std::uint32_t stage = used++;
        device.SetTexture(stage, entry.texture);
        device.SetTextureStageState(stage, gfx::kTssColorOp, static_cast<std::uint32_t>(entry.colourOp));
        device.SetTextureStageState(stage, gfx::kTssColorArg1, static_cast<std::uint32_t>(entry.colourArg1));
        device.SetTextureStageState(stage, gfx::kTssColorArg2, static_cast<std::uint32_t>(entry.colourArg2));
        device.SetTextureStageState(stage, gfx::kTssAlphaOp, static_cast<std::uint32_t>(entry.colourOp));
        device.SetTextureStageState(stage, gfx::kTssAlphaArg1, static_cast<std::uint32_t>(entry.colourArg1));
        device.SetTextureStageState(stage, gfx::kTssAlphaArg2, static_cast<std::uint32_t>(entry.colourArg2));
        device.SetTextureStageState(stage, gfx::kTssTexCoordIndex, stage);
        device.SetTextureStageState(stage, gfx::kTssTextureTransformFlags, gfx::kTtffDisable);
        device.SetSamplerState(stage, gfx::kSsAddressU, static_cast<std::uint32_t>(entry.addressU));
        device.SetSamplerState(stage, gfx::kSsAddressV, static_cast<std::uint32_t>(entry.addressV));
        device.SetSamplerState(stage, gfx::kSsMagFilter, static_cast<std::uint32_t>(entry.magFilter));
        device.SetSamplerState(stage, gfx::kSsMinFilter, static_cast<std::uint32_t>(entry.minFilter));
        device.SetSamplerState(stage, gfx::kSsMipFilter, static_cast<std::uint32_t>(entry.mipFilter));
        float bias = mesh.mipBias[stage];
        std::uint32_t biasBits;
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
    if (used < kStageCount) {
        device.SetTextureStageState(used, gfx::kTssColorOp, gfx::kTopDisable);
        device.SetTextureStageState(used, gfx::kTssAlphaOp, gfx::kTopDisable);
    }
}

void DrawMesh(gfx::Device& device, Mesh& mesh, const Matrix16& world, bool reversedCulling) {
    if (!mesh.visible || mesh.drawPrimitiveCount <= 0) return;
    if (!Upload(device, mesh)) return;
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
        device.SetRenderState(gfx::kRsColorVertex, 0);
        device.SetRenderState(gfx::kRsDiffuseMaterialSource, gfx::kMcsMaterial);
        device.SetMaterial(ToMaterial(mesh.material));
    } else {
        device.SetRenderState(gfx::kRsColorVertex, 1);
        device.SetRenderState(gfx::kRsDiffuseMaterialSource, gfx::kMcsColor1);
        device.SetMaterial(ToMaterial(kWhiteMaterial));
    }
    SetStages(device, mesh);
    device.SetVertexShader(nullptr);
    device.SetPixelShader(nullptr);
    if (mesh.fvf != 0) {
        device.SetFVF(mesh.fvf);
    } else if (mesh.draw->declaration) {
        device.SetVertexDeclaration(mesh.draw->declaration);
    } else {
        return;
    }
    device.SetStreamSource(0, mesh.draw->vertices, 0, mesh.vertexStride);
    auto primitives = static_cast<std::uint32_t>(mesh.drawPrimitiveCount);
    auto type = static_cast<std::uint32_t>(mesh.primitiveType);
    gfx::Result result;
    if (mesh.draw->indices) {
        device.SetIndices(mesh.draw->indices);
        result = device.DrawIndexedPrimitive(type, 0, 0, static_cast<std::uint32_t>(mesh.vertexCount), 0, primitives);
    } else {
        result = device.DrawPrimitive(type, 0, primitives);
    }
    if (gfx::Failed(result)) return;
    if (CoreRecord* core = State().core) {
        core->polygonCount += primitives;
        core->drawCallCount += 1;
    }
}

void DrawObject(gfx::Device& device, ObjectRecord& record, bool reversedCulling) {
    if (record.glued) {
        // A glue whose target has gone ends; a live one follows the target's latest place.
        if (PeekObject(record.glueObject) == nullptr) record.glued = 0;
        RebuildWorldMatrix(record);
    }
    AnimateObject(record);
    ObjectRecord& source = record.Source();
    for (std::size_t limb = 0; limb < source.frameList.size(); ++limb) {
        if (record.IsInstance() && limb < record.limbVisibility.size() && record.limbVisibility[limb] == 0) continue;
        Frame& frame = *source.frameList[limb];
        if (!frame.mesh) continue;
        Matrix16 world = record.identityWorld ? kIdentity
                         : frame.overrideFlag    ? frame.overrideMatrix
                         : record.IsInstance()   ? Multiply(frame.objectMatrix, record.worldMatrix)
                                                 : frame.combinedMatrix;
        DrawMesh(device, *frame.mesh, world, reversedCulling);
    }
}

}  // namespace

void DrawObjects() {
    ObjectState& state = State();
    if (state.device == nullptr) return;
    const camera::CameraRecord* camera = camera::GetCameraRecord(camera::CameraIndex());
    bool reversedCulling = camera && camera->reverseCulling;
    for (std::int32_t number : state.creationOrder) {
        ObjectRecord* record = PeekObject(number);
        if (record == nullptr || !record->visible || !record->setUp) continue;
        DrawObject(*state.device, *record, reversedCulling);
    }
    // Leave the device as the 2D modules expect it.
    state.device->SetRenderState(gfx::kRsCullMode, gfx::kCullCounterClockwise);
    state.device->SetRenderState(gfx::kRsFillMode, gfx::kFillSolid);
}

void ReleaseDrawRecords() {
    for (auto& node : State().bank) {
        for (Frame* frame : node.record->frameList) {
            Mesh* meshes[] = {frame->mesh.get(), frame->additionalMeshes[0].get(), frame->additionalMeshes[1].get(),
                              frame->lowerDetailMeshes[0].get(), frame->lowerDetailMeshes[1].get()};
            for (Mesh* mesh : meshes) {
                if (mesh) mesh->draw.reset();
            }
        }
    }
}

}  // namespace quillon::objects
