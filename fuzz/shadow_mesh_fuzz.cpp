// Any vertices, indices and primitive types (lists, strips, fans) to the shadow mesh builder:
// a mesh from a model or from vertex
// editing may have faces without area, positions that are not numbers, indices past its
// vertices and edges shared by three faces or more. The mesh built must only ever name its own
// vertices, in whole triangles, with finite unit normals.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "objects/shadow_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // Few vertices, so that faces share edges; a stride of 12 to 32 bytes.
    std::size_t vertexCount = data[0] % 64;
    std::size_t stride = 12 + (data[1] % 21);
    bool indexed = data[2] & 1;
    // The primitive type from the next bits; the draw count sometimes short of what is there.
    std::size_t type = (data[2] >> 1) % 3;
    std::size_t drawn = data[2] & 0x80 ? data[2] & 0x3F : static_cast<std::size_t>(-1);
    data += 3;
    size -= 3;
    std::size_t vertexBytes = std::min(size, vertexCount * stride);
    vertexCount = vertexBytes / stride;
    std::vector<std::uint8_t> vertices(data, data + vertexCount * stride);
    data += vertexBytes;
    size -= vertexBytes;
    std::vector<std::uint16_t> indices(size / 2);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        std::uint16_t raw;
        std::memcpy(&raw, data + i * 2, 2);
        // Mostly within the vertices, sometimes past them.
        indices[i] = static_cast<std::uint16_t>(raw % (vertexCount + 2));
    }
    quillon::objects::ShadowMesh mesh;
    quillon::platform::gfxutil::Primitives primitives;
    primitives.type = 4 + type % 3;  // list, strip or fan
    primitives.indices = indexed ? indices.data() : nullptr;
    primitives.indexCount = indexed ? indices.size() : 0;
    primitives.vertexCount = vertexCount;
    primitives.primitiveCount = drawn;
    bool built = quillon::objects::BuildShadowMesh(vertices.data(), stride, primitives, &mesh);
    if (built != !mesh.vertices.empty()) std::abort();
    if (mesh.indices.size() % 3 != 0) std::abort();
    for (std::uint32_t index : mesh.indices) {
        if (index >= mesh.vertices.size()) std::abort();
    }
    for (const quillon::objects::ShadowVertex& v : mesh.vertices) {
        float length = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
        if (!std::isfinite(length) || std::fabs(length - 1.0f) > 1e-3f) std::abort();
        for (float p : v.position) {
            if (!std::isfinite(p)) std::abort();
        }
    }
    return 0;
}
