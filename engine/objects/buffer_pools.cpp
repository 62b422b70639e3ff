// Vertex and index pools: a mesh takes the first pool of its format with room for it, or a new
// one of 65,535 vertices, what 16-bit indices reach (more when the mesh alone is larger). A
// pool the device cannot make is tried again at half the size, down to what the mesh needs.
#include "buffer_pools.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/gfx_constants.h"

namespace quillon::objects {
namespace {

constexpr std::uint32_t kPoolVertices = 65535;
constexpr std::uint32_t kPoolIndices = 3 * 65535;
constexpr std::size_t kDeclarationElements = 65;

std::vector<std::unique_ptr<VertexPool>> vertexPools;
std::vector<std::unique_ptr<IndexPool>> indexPools;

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
bool Fill(Buffer* buffer, std::size_t offset, const void* bytes, std::size_t size) {
    void* target = nullptr;
    if (gfx::Failed(buffer->Lock(static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(size), &target, 0)) ||
        target == nullptr) {
        return false;
    }
    std::memcpy(target, bytes, size);
    buffer->Unlock();
    return true;
}

VertexPool* VertexPoolFor(gfx::Device& device, std::uint32_t fvf, std::uint32_t stride, std::uint32_t count) {
    for (auto& pool : vertexPools) {
        if (pool->fvf == fvf && pool->stride == stride && pool->capacity - pool->used >= count) return pool.get();
    }
    auto pool = std::make_unique<VertexPool>();
    pool->fvf = fvf;
    pool->stride = stride;
    for (pool->capacity = std::max(kPoolVertices, count);; pool->capacity /= 2) {
        if (pool->capacity < count || pool->capacity == 0) return nullptr;
        std::uint64_t bytes = static_cast<std::uint64_t>(pool->capacity) * stride;
        if (bytes <= UINT32_MAX && !gfx::Failed(device.CreateVertexBuffer(static_cast<std::uint32_t>(bytes), gfx::kUsageWriteOnly,
                                                                           fvf, gfx::kPoolDefault, &pool->buffer))) {
            break;
        }
    }
    vertexPools.push_back(std::move(pool));
    return vertexPools.back().get();
}

IndexPool* IndexPoolFor(gfx::Device& device, std::uint32_t count) {
    for (auto& pool : indexPools) {
        if (pool->capacity - pool->used >= count) return pool.get();
    }
    auto pool = std::make_unique<IndexPool>();
    for (pool->capacity = std::max(kPoolIndices, count);; pool->capacity /= 2) {
        if (pool->capacity < count || pool->capacity == 0) return nullptr;
        std::uint64_t bytes = static_cast<std::uint64_t>(pool->capacity) * 2;
        if (bytes <= UINT32_MAX && !gfx::Failed(device.CreateIndexBuffer(static_cast<std::uint32_t>(bytes), gfx::kUsageWriteOnly,
                                                                          gfx::kIndex16, gfx::kPoolDefault, &pool->buffer))) {
            break;
        }
    }
    indexPools.push_back(std::move(pool));
    return indexPools.back().get();
}

bool MakeRecord(gfx::Device& device, Mesh& mesh) {
    std::uint32_t stride = mesh.vertexStride;
    auto vertexCount = static_cast<std::uint32_t>(mesh.vertexData.size() / stride);
    auto indexCount = static_cast<std::uint32_t>(mesh.indexData.size());
    // More triangles than the device draws at once: refused.
    if (indexCount / 3 > device.GetDeviceCaps().maxPrimitiveCount) return false;
    auto record = std::unique_ptr<MeshDrawRecord, MeshDrawRecordDeleter>(new MeshDrawRecord);
    VertexPool* vertices = VertexPoolFor(device, mesh.fvf, stride, vertexCount);
    if (vertices == nullptr) return false;
    record->vertexPool = vertices;
    record->firstVertex = vertices->used;
    record->vertexCount = vertexCount;
    vertices->used += vertexCount;
    vertices->live += vertexCount;
    if (indexCount > 0) {
        IndexPool* indices = IndexPoolFor(device, indexCount);
        if (indices == nullptr) return false;
        record->indexPool = indices;
        record->firstIndex = indices->used;
        record->indexCount = indexCount;
        indices->used += indexCount;
        indices->live += indexCount;
        if (!Fill(indices->buffer, static_cast<std::size_t>(record->firstIndex) * 2, mesh.indexData.data(),
                  mesh.indexData.size() * 2)) {
            return false;
        }
    }
    if (mesh.fvf == 0) {
        record->declaration = MakeDeclaration(device, mesh);
        if (record->declaration == nullptr) return false;
    }
    mesh.draw = std::move(record);
    mesh.verticesChanged = 1;
    return true;
}

}  // namespace

VertexPool::~VertexPool() {
    if (buffer) buffer->Release();
}

IndexPool::~IndexPool() {
    if (buffer) buffer->Release();
}

// A pool whose meshes have all gone starts again from its beginning.
MeshDrawRecord::~MeshDrawRecord() {
    if (vertexPool) {
        vertexPool->live -= vertexCount;
        if (vertexPool->live == 0) vertexPool->used = 0;
    }
    if (indexPool) {
        indexPool->live -= indexCount;
        if (indexPool->live == 0) indexPool->used = 0;
    }
    if (declaration) declaration->Release();
}

void MeshDrawRecordDeleter::operator()(MeshDrawRecord* record) const { delete record; }

bool PlaceInPools(gfx::Device& device, Mesh& mesh) {
    std::size_t stride = mesh.vertexStride;
    if (stride == 0 || mesh.vertexData.empty() || mesh.vertexData.size() / stride > UINT32_MAX) return false;
    // A mesh whose size changed takes new places.
    if (mesh.draw && mesh.draw->vertexCount != mesh.vertexData.size() / stride) mesh.draw.reset();
    if (!mesh.draw && !MakeRecord(device, mesh)) {
        mesh.draw.reset();
        return false;
    }
    if (mesh.verticesChanged) {
        MeshDrawRecord& record = *mesh.draw;
        std::size_t bytes = static_cast<std::size_t>(record.vertexCount) * stride;
        if (!Fill(record.vertexPool->buffer, static_cast<std::size_t>(record.firstVertex) * stride, mesh.vertexData.data(), bytes)) {
            return false;
        }
        mesh.verticesChanged = 0;
    }
    return true;
}

void ReleasePools() {
    vertexPools.clear();
    indexPools.clear();
}

}  // namespace quillon::objects
