// Object files: the reader on any bytes. Whatever loads has every draw inside its mesh's data
// and writes back into bytes that load again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "objects/object_format.h"

namespace {

using namespace quillon::objects;

bool Inside(const Mesh& m) {
    // Multiplied in 64 bits so a large count and stride can't wrap to a small size: 65536 times
    // 65536 would be 0 in 32 bits.
    if (m.vertexData.size() != static_cast<std::uint64_t>(m.vertexCount) * m.vertexStride) return false;
    for (std::uint16_t index : m.indexData) {
        if (index >= m.vertexCount) return false;
    }
    return m.drawVertexCount <= m.vertexCount;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<Object> object = ParseObject(data, size);
    if (!object) return 0;
    // A list of frames still to visit instead of recursion, so a long sibling chain can't use up
    // the call stack here. The pointers are borrowed from object, which outlives the walk.
    std::vector<Frame*> pending;
    if (object->rootFrame) pending.push_back(object->rootFrame.get());
    while (!pending.empty()) {
        Frame* f = pending.back();
        pending.pop_back();
        if (f->child) pending.push_back(f->child.get());
        if (f->sibling) pending.push_back(f->sibling.get());
        if (f->mesh) {
            if (!Inside(*f->mesh)) __builtin_trap();
            // These frames hang off the mesh, not off child or sibling, and an entry may be null.
            for (auto& k : f->mesh->keyframeFrames) {
                if (k) pending.push_back(k.get());
            }
        }
    }
    std::vector<std::uint8_t> bytes;
    // A refusal to serialise is accepted; only bytes that were written must load again.
    if (SerialiseObject(*object, &bytes) && !ParseObject(bytes.data(), bytes.size())) __builtin_trap();
    return 0;
}
