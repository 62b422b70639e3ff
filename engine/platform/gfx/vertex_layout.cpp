#include "vertex_layout.h"

#include <algorithm>

namespace quillon::platform::gfx {

VertexLayout LayoutFromFvf(std::uint32_t fvf) {
    VertexLayout layout;
    std::uint32_t offset = 0;
    auto add = [&](GLuint location, GLint size, GLenum type, GLboolean normalized, std::uint32_t bytes) {
        layout.attributes.push_back({location, size, type, normalized, offset, 0});
        offset += bytes;
    };
    std::uint32_t position = fvf & kFvfPositionMask;
    if (position == kFvfXyzRhw) {
        add(kAttrPosition, 4, GL_FLOAT, GL_FALSE, 16);
        layout.pretransformed = true;
    } else if (position == kFvfXyzw) {
        add(kAttrPosition, 4, GL_FLOAT, GL_FALSE, 16);
    } else if (position >= kFvfXyz) {
        add(kAttrPosition, 3, GL_FLOAT, GL_FALSE, 12);
        // Blend weights follow the position in the formats that carry them.
        std::uint32_t weights = position >= 0x6 && position <= 0xE ? (position - 0x4) / 2 : 0;
        if (weights > 0) add(kAttrBlendWeight, static_cast<GLint>(weights), GL_FLOAT, GL_FALSE, weights * 4);
    }
    if (fvf & kFvfNormal) {
        add(kAttrNormal, 3, GL_FLOAT, GL_FALSE, 12);
        layout.hasNormal = true;
    }
    if (fvf & kFvfPointSize) {
        add(kAttrPointSize, 1, GL_FLOAT, GL_FALSE, 4);
        layout.hasPointSize = true;
    }
    if (fvf & kFvfDiffuse) {
        add(kAttrDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
        layout.hasDiffuse = true;
    }
    if (fvf & kFvfSpecular) {
        add(kAttrSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
        layout.hasSpecular = true;
    }
    layout.texCoordCount = static_cast<int>(std::min<std::uint32_t>((fvf & kFvfTexCountMask) >> kFvfTexCountShift, 8));
    for (int i = 0; i < layout.texCoordCount; ++i) {
        std::uint32_t code = (fvf >> (16 + 2 * i)) & 3;
        int size = code == 0 ? 2 : code == 1 ? 3 : code == 2 ? 4 : 1;
        layout.texCoordSizes[i] = size;
        add(kAttrTexCoord0 + static_cast<GLuint>(i), size, GL_FLOAT, GL_FALSE, static_cast<std::uint32_t>(size) * 4);
    }
    layout.stride = offset;
    return layout;
}

VertexLayout LayoutFromDeclaration(const std::vector<VertexElement>& elements) {
    VertexLayout layout;
    for (const VertexElement& e : elements) {
        Attribute a;
        a.offset = e.offset;
        a.stream = e.stream;
        switch (e.type) {
            case 0: case 1: case 2: case 3: a.size = e.type + 1; a.type = GL_FLOAT; break;
            case 4: a.size = GL_BGRA; a.type = GL_UNSIGNED_BYTE; a.normalized = GL_TRUE; break;
            case 5: a.size = 4; a.type = GL_UNSIGNED_BYTE; break;
            case 6: a.size = 2; a.type = GL_SHORT; break;
            case 7: a.size = 4; a.type = GL_SHORT; break;
            case 8: a.size = 4; a.type = GL_UNSIGNED_BYTE; a.normalized = GL_TRUE; break;
            case 9: a.size = 2; a.type = GL_SHORT; a.normalized = GL_TRUE; break;
            case 10: a.size = 4; a.type = GL_SHORT; a.normalized = GL_TRUE; break;
            case 11: a.size = 2; a.type = GL_UNSIGNED_SHORT; a.normalized = GL_TRUE; break;
            case 12: a.size = 4; a.type = GL_UNSIGNED_SHORT; a.normalized = GL_TRUE; break;
            case 15: a.size = 2; a.type = GL_HALF_FLOAT; break;
            case 16: a.size = 4; a.type = GL_HALF_FLOAT; break;
            default: continue;
        }
        switch (e.usage) {
            case 0: if (e.usageIndex == 0) a.location = kAttrPosition; else continue; break;
            case 9: a.location = kAttrPosition; layout.pretransformed = true; break;
            case 1: a.location = kAttrBlendWeight; break;
            case 2: a.location = kAttrBlendIndices; break;
            case 3: a.location = kAttrNormal; layout.hasNormal = true; break;
            case 4: a.location = kAttrPointSize; layout.hasPointSize = true; break;
            case 5:
                if (e.usageIndex >= 8) continue;
                a.location = kAttrTexCoord0 + e.usageIndex;
                layout.texCoordCount = std::max(layout.texCoordCount, e.usageIndex + 1);
                layout.texCoordSizes[e.usageIndex] = a.size == GL_BGRA ? 4 : a.size;
                break;
            case 10:
                if (e.usageIndex > 1) continue;
                a.location = e.usageIndex == 0 ? kAttrDiffuse : kAttrSpecular;
                (e.usageIndex == 0 ? layout.hasDiffuse : layout.hasSpecular) = true;
                break;
            default: continue;
        }
        layout.attributes.push_back(a);
    }
    return layout;
}

}  // namespace quillon::platform::gfx
