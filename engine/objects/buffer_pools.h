// Meshes packed into shared device buffers: vertices of one format share a vertex pool, 16-bit
// indices an index pool, so that drawing one mesh after another rebinds nothing. A mesh's draw
// record holds its places in the pools; the place a mesh gives back is free for the next one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "object_module.h"

namespace quillon::objects {

// The free parts of a pool, by first element: taken first fit, given back merged with the
// free neighbours, so that a pool where meshes come and go never grows past what lives in it.
class FreeRanges {
public:
    explicit FreeRanges(std::uint32_t capacity = 0);
    // The first free range of at least count elements shrinks by it; false when none has room.
    bool Take(std::uint32_t count, std::uint32_t* first);
    void Give(std::uint32_t first, std::uint32_t count);
    std::uint32_t FreeCount() const { return freeCount_; }
    std::size_t RangeCount() const { return ranges_.size(); }

private:
    std::map<std::uint32_t, std::uint32_t> ranges_;  // first element -> count
    std::uint32_t freeCount_ = 0;
};

struct VertexPool {
    VertexPool() = default;
    VertexPool(const VertexPool&) = delete;
    VertexPool& operator=(const VertexPool&) = delete;
    ~VertexPool();
    gfx::VertexBuffer* buffer = nullptr;
    std::uint32_t fvf = 0, stride = 0;
    std::uint32_t capacity = 0;  // in vertices
    FreeRanges free;
};

struct IndexPool {
    IndexPool() = default;
    IndexPool(const IndexPool&) = delete;
    IndexPool& operator=(const IndexPool&) = delete;
    ~IndexPool();
    gfx::IndexBuffer* buffer = nullptr;
    std::uint32_t capacity = 0;  // in indices
    FreeRanges free;
};

struct MeshDrawRecord {
    MeshDrawRecord() = default;
    MeshDrawRecord(const MeshDrawRecord&) = delete;
    MeshDrawRecord& operator=(const MeshDrawRecord&) = delete;
    ~MeshDrawRecord();
    VertexPool* vertexPool = nullptr;
    std::uint32_t firstVertex = 0, vertexCount = 0;
    IndexPool* indexPool = nullptr;
    std::uint32_t firstIndex = 0, indexCount = 0;
    std::uint32_t indexVersion = 0;  // the mesh's index version the pool holds
    gfx::VertexDeclaration* declaration = nullptr;
};

// The mesh's places in the pools, made on first use, taken again when its vertex or index
// count changes, and refilled after its vertices or indices change; false when the device
// cannot hold it.
bool PlaceInPools(gfx::Device& device, Mesh& mesh);

// Frees every pool; every draw record must have gone first.
void ReleasePools();

// What the pools hold, for tests and benchmarks: elements allocated on the device and elements
// free in them, over every vertex and index pool.
struct PoolFigures {
    std::uint64_t vertexCapacity = 0, vertexFree = 0, indexCapacity = 0, indexFree = 0;
    std::size_t vertexPools = 0, indexPools = 0;
};
PoolFigures PoolUsage();

}  // namespace quillon::objects
