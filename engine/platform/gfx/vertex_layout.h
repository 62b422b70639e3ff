// Internal to the graphics area: where each vertex attribute lies in a vertex.
#pragma once

#include "device_state.h"

namespace quillon::platform::gfx {

enum AttributeLocation : GLuint {
    kAttrPosition = 0,
    kAttrNormal = 1,
    kAttrDiffuse = 2,
    kAttrSpecular = 3,
    kAttrTexCoord0 = 4,  // to 11
    kAttrPointSize = 12,
    kAttrBlendWeight = 13,
    kAttrBlendIndices = 14,
    kAttrCount = 15,
};

struct Attribute {
    GLuint location = 0;
    GLint size = 0;  // components, or GL_BGRA for colours
    GLenum type = GL_FLOAT;
    GLboolean normalized = GL_FALSE;
    std::uint32_t offset = 0;
    std::uint32_t stream = 0;
};

struct VertexLayout {
    std::vector<Attribute> attributes;
    std::uint32_t stride = 0;  // of stream 0 as the format describes it
    bool pretransformed = false;
    bool hasDiffuse = false;
    bool hasSpecular = false;
    bool hasNormal = false;
    bool hasPointSize = false;
    int texCoordCount = 0;
    int texCoordSizes[8] = {};
};

VertexLayout LayoutFromFvf(std::uint32_t fvf);
VertexLayout LayoutFromDeclaration(const std::vector<VertexElement>& elements);

}  // namespace quillon::platform::gfx
