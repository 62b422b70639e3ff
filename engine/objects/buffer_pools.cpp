// Vertex and index pools: a mesh takes the first free range with room for it in the pools of its
// format, or a new pool of 65,535 vertices, what 16-bit indices reach (more when the mesh alone
// is larger). A pool the device cannot make is tried again at half the size, down to what the
// mesh needs.
#include "buffer_pools.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/gfx_constants.h"

namespace quillon::objects {
namespace {

constexpr std::uint32_t kPoolVertices = 65535;
// Three indices for each vertex of a full vertex pool: 196,605 indices, or 393,210 bytes at two
// bytes each.
constexpr std::uint32_t kPoolIndices = 3 * 65535;
// The most elements read from a mesh's declaration; the loop in MakeDeclaration ends here even if
// it meets no end marker.
constexpr std::size_t kDeclarationElements = 65;

// Held by pointer because draw records keep the address of their pool, which must not move when
// the vector grows.
std::vector<std::unique_ptr<VertexPool>> vertexPools;
std::vector<std::unique_ptr<IndexPool>> indexPools;

// The mesh's declaration as the device takes it, up to its end marker.
gfx::VertexDeclaration* MakeDeclaration(gfx::Device& device, const Mesh& mesh) {
    std::vector<gfx::VertexElement> elements;
    for (std::size_t i = 0; i < kDeclarationElements; ++i) {
        gfx::VertexElement e;
        // Each element takes eight bytes of the mesh's declaration.
        std::memcpy(&e, &mesh.declaration[i * 8], 8);
        if (e.stream == 0xFF) break;
        elements.push_back(e);
    }
    // The loop leaves the marker out, so it is added here in every case, also when the loop ran to
    // its limit.
    elements.push_back(gfx::kDeclarationEnd);
    gfx::VertexDeclaration* declaration = nullptr;
    if (gfx::Failed(device.CreateVertexDeclaration(elements.data(), &declaration))) return nullptr;
    return declaration;
}

// Offset and size are in bytes, so callers multiply element positions by the stride or by two.
// False means nothing was copied.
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

// On success *first is the mesh's first vertex within the returned pool; null means no buffer
// large enough could be made.
VertexPool* VertexPoolFor(gfx::Device& device, std::uint32_t fvf, std::uint32_t stride, std::uint32_t count,
                          std::uint32_t* first) {
    for (auto& pool : vertexPools) {
        // Take comes last because it claims the range: it must run only on a pool whose format and
        // stride already match.
        if (pool->fvf == fvf && pool->stride == stride && pool->free.Take(count, first)) return pool.get();
    }
    auto pool = std::make_unique<VertexPool>();
    pool->fvf = fvf;
    pool->stride = stride;
    // For 10,000 vertices the tries are 65,535, 32,767 and 16,383; the next, 8,191, is too small
    // and ends the search. For 100,000 there is one try, as 50,000 would not hold the mesh.
    for (pool->capacity = std::max(kPoolVertices, count);; pool->capacity /= 2) {
        // The test for 0 ends the loop when count is 0, where halving would never fall below
        // count.
        if (pool->capacity < count || pool->capacity == 0) return nullptr;
        // Worked out in 64 bits so a large stride cannot wrap round; a size beyond 32 bits counts
        // as a failed try and is halved.
        std::uint64_t bytes = static_cast<std::uint64_t>(pool->capacity) * stride;
        if (bytes <= UINT32_MAX && !gfx::Failed(device.CreateVertexBuffer(static_cast<std::uint32_t>(bytes), gfx::kUsageWriteOnly,
                                                                           fvf, gfx::kPoolDefault, &pool->buffer))) {
            break;
        }
    }
    pool->free = FreeRanges(pool->capacity);
    // Cannot fail: the new pool is one free range of at least count elements, so the mesh starts
    // at 0.
    pool->free.Take(count, first);
    vertexPools.push_back(std::move(pool));
    return vertexPools.back().get();
}

// Every index is 16 bits wide, so there is no format to match and any pool with room will do.
IndexPool* IndexPoolFor(gfx::Device& device, std::uint32_t count, std::uint32_t* first) {
    for (auto& pool : indexPools) {
        if (pool->free.Take(count, first)) return pool.get();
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
    pool->free = FreeRanges(pool->capacity);
    pool->free.Take(count, first);
    indexPools.push_back(std::move(pool));
    return indexPools.back().get();
}

// The stride must not be 0, which PlaceInPools checks first. The record is built aside and given
// to the mesh only when complete; on an early return its destructor hands back the ranges taken so
// far.
bool MakeRecord(gfx::Device& device, Mesh& mesh) {
    std::uint32_t stride = mesh.vertexStride;
    auto vertexCount = static_cast<std::uint32_t>(mesh.vertexData.size() / stride);
    auto indexCount = static_cast<std::uint32_t>(mesh.indexData.size());
    // More triangles than the device draws at once: refused.
    if (indexCount / 3 > device.GetDeviceCaps().maxPrimitiveCount) return false;
    auto record = std::unique_ptr<MeshDrawRecord, MeshDrawRecordDeleter>(new MeshDrawRecord);
    record->vertexPool = VertexPoolFor(device, mesh.fvf, stride, vertexCount, &record->firstVertex);
    if (record->vertexPool == nullptr) return false;
    // Set before any later step can fail, since the destructor gives back vertexCount elements.
    record->vertexCount = vertexCount;
    // A mesh without indices keeps a null indexPool, which the destructor and PlaceInPools both
    // test for.
    if (indexCount > 0) {
        record->indexPool = IndexPoolFor(device, indexCount, &record->firstIndex);
        if (record->indexPool == nullptr) return false;
        record->indexCount = indexCount;
        record->indexVersion = mesh.indexVersion;
        if (!Fill(record->indexPool->buffer, static_cast<std::size_t>(record->firstIndex) * 2, mesh.indexData.data(),
                  mesh.indexData.size() * 2)) {
            return false;
        }
    }
    // With no format code the layout is known only from the mesh's declaration.
    if (mesh.fvf == 0) {
        record->declaration = MakeDeclaration(device, mesh);
        if (record->declaration == nullptr) return false;
    }
    mesh.draw = std::move(record);
    // The vertices are not copied here; this flag makes PlaceInPools copy them into the new place.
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

FreeRanges::FreeRanges(std::uint32_t capacity) : freeCount_(capacity) {
    // A range of no elements is never stored, here or in Take and Give.
    if (capacity > 0) ranges_.emplace(0, capacity);
}

// Lowest position first: from one range of 100 at 0, taking 30 gives *first = 0 and leaves 70 at
// 30. When nothing fits, *first is not written.
bool FreeRanges::Take(std::uint32_t count, std::uint32_t* first) {
    for (auto it = ranges_.begin(); it != ranges_.end(); ++it) {
        if (it->second < count) continue;
        *first = it->first;
        // Read before the erase, which makes the iterator invalid. The rest goes in as a new entry
        // because its start, the map's key, has changed.
        std::uint32_t left = it->second - count;
        ranges_.erase(it);
        if (left > 0) ranges_.emplace(*first + count, left);
        freeCount_ -= count;
        return true;
    }
    return false;
}

// With 10 free at 0 and 10 free at 30, giving back 20 at 10 merges both ways into one range of 40
// at 0. The range given must be one that Take handed out.
void FreeRanges::Give(std::uint32_t first, std::uint32_t count) {
    if (count == 0) return;
    // Added before the merges below enlarge count, or the neighbours' elements would be counted
    // twice.
    freeCount_ += count;
    auto next = ranges_.lower_bound(first);
    // Merged with the range that ends where this one starts, and with the one that starts
    // where it ends.
    if (next != ranges_.begin()) {
        auto before = std::prev(next);
        if (before->first + before->second == first) {
            first = before->first;
            count += before->second;
            ranges_.erase(before);
        }
    }
    if (next != ranges_.end() && first + count == next->first) {
        count += next->second;
        ranges_.erase(next);
    }
    ranges_.emplace(first, count);
}

// Writes into the pools' free lists, so the pools must outlive the record.
MeshDrawRecord::~MeshDrawRecord() {
    if (vertexPool) vertexPool->free.Give(firstVertex, vertexCount);
    if (indexPool) indexPool->free.Give(firstIndex, indexCount);
    if (declaration) declaration->Release();
}

// Defined where MeshDrawRecord is complete, so its destructor runs and the ranges go back.
void MeshDrawRecordDeleter::operator()(MeshDrawRecord* record) const { delete record; }

// Counts are compared first, then the record is made, then indices and vertices are refilled. A
// version or flag is updated only after its copy succeeds, so a failed copy is tried again on the
// next call.
bool PlaceInPools(gfx::Device& device, Mesh& mesh) {
    std::size_t stride = mesh.vertexStride;
    if (stride == 0 || mesh.vertexData.empty() || mesh.vertexData.size() / stride > UINT32_MAX) return false;
    // A mesh whose vertex or index count changed takes new places.
    if (mesh.draw && (mesh.draw->vertexCount != mesh.vertexData.size() / stride ||
                      mesh.draw->indexCount != mesh.indexData.size())) {
        // Given back before new places are sought, so the mesh can take its own old range again.
        mesh.draw.reset();
    }
    if (!mesh.draw && !MakeRecord(device, mesh)) {
        mesh.draw.reset();
        return false;
    }
    // Indices changed in place go over the old ones.
    if (MeshDrawRecord& record = *mesh.draw; record.indexPool && record.indexVersion != mesh.indexVersion) {
        if (!Fill(record.indexPool->buffer, static_cast<std::size_t>(record.firstIndex) * 2, mesh.indexData.data(),
                  mesh.indexData.size() * 2)) {
            return false;
        }
        record.indexVersion = mesh.indexVersion;
    }
    if (mesh.verticesChanged) {
        MeshDrawRecord& record = *mesh.draw;
        // Whole vertices only: 100 bytes at a stride of 32 make 3 vertices, so 96 bytes are
        // copied.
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

PoolFigures PoolUsage() {
    PoolFigures f;
    for (const auto& pool : vertexPools) {
        f.vertexCapacity += pool->capacity;
        f.vertexFree += pool->free.FreeCount();
    }
    for (const auto& pool : indexPools) {
        f.indexCapacity += pool->capacity;
        f.indexFree += pool->free.FreeCount();
    }
    f.vertexPools = vertexPools.size();
    f.indexPools = indexPools.size();
    return f;
}

}  // namespace quillon::objects
