// Meshes from models and vertex editing may be anything: whatever the format, stride, counts,
// primitive type, indices, vertices and segment, the segment test reads only the mesh's own
// data and answers a fraction of the segment, or nothing.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfxutil/mesh_rays.h"

using namespace quillon::platform::gfxutil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 + 24 + 1) return 0;
    std::size_t stride = 1 + data[0] % 48, offset = data[1] % 40;
    Primitives p;
    p.type = 1 + data[2] % 6;
    bool indexed = data[3] & 1;
    p.primitiveCount = data[3] & 2 ? data[3] >> 2 : static_cast<std::size_t>(-1);
    Vector3 from, to;
    std::memcpy(&from, data + 4, 12);
    std::memcpy(&to, data + 16, 12);
    data += 28;
    size -= 28;
    std::size_t vertexBytes = std::min(size, static_cast<std::size_t>(data[0]) * stride);
    std::vector<std::uint8_t> vertices(data, data + vertexBytes);
    std::vector<std::uint16_t> indices((size - vertexBytes) / 2);
    if (!indices.empty()) std::memcpy(indices.data(), data + vertexBytes, indices.size() * 2);
    p.vertexCount = vertexBytes / stride;
    p.indices = indexed ? indices.data() : nullptr;
    p.indexCount = indexed ? indices.size() : 0;
    float along = -1;
    if (SegmentMeetsMesh(from, to, vertices.data(), vertices.size(), stride, offset, p, &along)) {
        if (!(along >= 0.0f && along <= 1.0f)) __builtin_trap();
    }
    return 0;
}
