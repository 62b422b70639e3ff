// Internal to the graphics area: where each vertex element lies in a vertex and which
// attribute slot it feeds.
#pragma once

#include <epoxy/gl.h>

#include <vector>

#include "gfx.h"
#include "pipeline.h"

namespace quillon::platform::gfx {

struct Attribute {
    std::uint32_t slot = 0;  // AttributeSlot
    GLint size = 0;          // components, or GL_BGRA for colours
    GLenum type = GL_FLOAT;
    GLboolean normalized = GL_FALSE;
    std::uint32_t offset = 0;
    std::uint32_t stream = 0;
};

struct VertexLayout {
    std::vector<Attribute> attributes;
    std::uint32_t streamMask = 0;  // the streams the elements read
    std::uint32_t streamExtent[16] = {};  // the bytes of a vertex each stream's elements reach
    bool pretransformed = false;
    bool fourComponentPosition = false;
    bool hasDiffuse = false;
    bool hasSpecular = false;
    bool hasNormal = false;
    bool hasPointSize = false;
    int texCoordCount = 0;
    int texCoordSizes[kStageCount] = {};
    // Where the diffuse colour lies in stream 0, -1 without one.
    int diffuseOffset = -1;
};

VertexLayout LayoutFromFvf(std::uint32_t fvf);
VertexLayout LayoutFromDeclaration(const std::vector<VertexElement>& elements);

}  // namespace quillon::platform::gfx
