// Meshes packed into shared device buffers: vertices of one format share a vertex pool, 16-bit
// indices an index pool, so that drawing one mesh after another rebinds nothing. A mesh's draw
// record holds its places in the pools; a pool whose meshes have all gone is filled again from
// its start.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "object_module.h"

namespace quillon::objects {

struct VertexPool {
    VertexPool() = default;
    VertexPool(const VertexPool&) = delete;
    VertexPool& operator=(const VertexPool&) = delete;
    ~VertexPool();
    gfx::VertexBuffer* buffer = nullptr;
    std::uint32_t fvf = 0, stride = 0;
    std::uint32_t capacity = 0, used = 0, live = 0;  // in vertices
};

struct IndexPool {
    IndexPool() = default;
    IndexPool(const IndexPool&) = delete;
    IndexPool& operator=(const IndexPool&) = delete;
    ~IndexPool();
    gfx::IndexBuffer* buffer = nullptr;
    std::uint32_t capacity = 0, used = 0, live = 0;  // in indices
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
    gfx::VertexDeclaration* declaration = nullptr;
};

// The mesh's places in the pools, made on first use and refilled after its vertices change;
// false when the device cannot hold it.
bool PlaceInPools(gfx::Device& device, Mesh& mesh);

// Frees every pool; every draw record must have gone first.
void ReleasePools();

}  // namespace quillon::objects
