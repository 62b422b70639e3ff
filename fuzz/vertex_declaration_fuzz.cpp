// Vertex declarations come from games and files: whatever their elements, the description the
// object module edits vertices through and the layout the device draws with stay inside the
// vertex each describes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/vertex_layout.h"

using namespace quillon::platform::gfx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<VertexElement> elements(std::min<std::size_t>(size / sizeof(VertexElement), 65) + 1, kDeclarationEnd);
    std::memcpy(elements.data(), data, (elements.size() - 1) * sizeof(VertexElement));
    FvfParts parts = DescribeDeclaration(elements.data(), elements.size());
    auto inside = [&](int offset, int bytes) {
        if (offset >= 0 && static_cast<std::uint32_t>(offset + bytes) > parts.size) __builtin_trap();
    };
    inside(parts.position, parts.positionW ? 16 : 12);
    inside(parts.normal, 12);
    inside(parts.pointSize, 4);
    inside(parts.diffuse, 4);
    inside(parts.specular, 4);
    for (int set = 0; set < 8; ++set) {
        if (parts.texCoord[set] >= 0 && (parts.texSize[set] < 1 || parts.texSize[set] > 4)) __builtin_trap();
        inside(parts.texCoord[set], 4 * parts.texSize[set]);
    }
    std::vector<VertexElement> list;
    for (const VertexElement& e : elements) {
        if (e.stream == 0xFF) break;
        list.push_back(e);
    }
    VertexLayout layout = LayoutFromDeclaration(list);
    for (const Attribute& a : layout.attributes) {
        if (a.stream >= 16 || a.offset > layout.streamExtent[a.stream]) __builtin_trap();
    }
    return 0;
}
