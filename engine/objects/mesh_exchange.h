// The mesh bank's exchange with memory blocks: a mesh's vertices handed out as a plain list,
// and a mesh made from such a list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon::objects {

struct MeshExport {
    std::uint32_t fvf = 0;
    std::uint32_t vertexSize = 0;
    std::uint32_t vertexCount = 0;
    std::vector<std::uint8_t> vertices;  // vertexCount x vertexSize bytes
};

// The mesh's vertices, an indexed triangle list expanded so that vertices 3k to 3k + 2 make
// triangle k. False after 7001 (number out of range) or 7003 (no such mesh).
bool ExportMesh(std::int32_t mesh, MeshExport* out);

// Replaces the numbered mesh with a triangle list of the vertices. False after 7001, or without
// an error when the vertex size is not the one the format implies or the data are too short
// for the count (no mesh is then kept under the number).
bool ImportMesh(std::int32_t mesh, std::uint32_t fvf, std::uint32_t vertexSize, const std::uint8_t* data,
                std::size_t dataSize, std::uint32_t vertexCount);

// The size of one vertex of the format, 0 when the format does not describe a vertex.
std::uint32_t VertexSizeOfFormat(std::uint32_t fvf);

}  // namespace quillon::objects
