/*
 * Turns the two descriptions of a vertex, a format code or a list of elements, into one
 * VertexLayout: GL attributes with slot, type, offset and stream, plus flags for the parts
 * present. A format code implies its offsets by the order of its parts, all in stream 0, whereas a
 * declaration states offset and stream for each element. Both ways end by measuring how far into a
 * vertex each stream's attributes reach. A VertexDeclaration builds its layout once, on
 * construction, and keeps it beside its elements.
 */
#include "vertex_layout.h"

#include <algorithm>

namespace quillon::platform::gfx {
namespace {

std::uint32_t AttributeBytes(const Attribute& a) {
    // GL_BGRA is an enum value in the place of a component count, so it must be caught before the
    // multiplication below; it stands for four bytes.
    if (a.size == GL_BGRA) return 4;
    std::uint32_t component = a.type == GL_FLOAT ? 4 : (a.type == GL_SHORT || a.type == GL_UNSIGNED_SHORT || a.type == GL_HALF_FLOAT) ? 2 : 1;
    return component * static_cast<std::uint32_t>(a.size);
}

// Takes the furthest end, not a sum, since elements may leave gaps, overlap or come in any order.
// A three-float position at 0 and a colour at 12 give an extent of 16.
void WorkOutExtents(VertexLayout& layout) {
    for (const Attribute& a : layout.attributes) {
        layout.streamExtent[a.stream] = std::max(layout.streamExtent[a.stream], a.offset + AttributeBytes(a));
    }
}

}  // namespace

// The running offset makes the order of the add calls the vertex's memory order; moving one would
// shift every part after it. With position, normal and diffuse, for example, the colour lies at 12
// + 12 = 24.
VertexLayout LayoutFromFvf(std::uint32_t fvf) {
    VertexLayout layout;
    std::uint32_t offset = 0;
    auto add = [&](std::uint32_t slot, GLint size, GLenum type, GLboolean normalized, std::uint32_t bytes) {
        layout.attributes.push_back({slot, size, type, normalized, offset, 0});
        offset += bytes;
    };
    std::uint32_t position = fvf & kFvfPositionMask;
    if (position == kFvfXyzRhw) {
        add(kSlotPosition, 4, GL_FLOAT, GL_FALSE, 16);
        layout.pretransformed = true;
    } else if (position == kFvfXyzw) {
        add(kSlotPosition, 4, GL_FLOAT, GL_FALSE, 16);
        layout.fourComponentPosition = true;
    } else if (position >= kFvfXyz) {
        add(kSlotPosition, 3, GL_FLOAT, GL_FALSE, 12);
        // Blend weights follow the position in the formats that carry them.
        std::uint32_t weights = position >= 0x6 && position <= 0xE ? (position - 0x4) / 2 : 0;
        if (weights > 0) add(kSlotBlendWeight, static_cast<GLint>(weights), GL_FLOAT, GL_FALSE, weights * 4);
    }
    if (fvf & kFvfNormal) {
        add(kSlotNormal, 3, GL_FLOAT, GL_FALSE, 12);
        layout.hasNormal = true;
    }
    if (fvf & kFvfPointSize) {
        add(kSlotPointSize, 1, GL_FLOAT, GL_FALSE, 4);
        layout.hasPointSize = true;
    }
    if (fvf & kFvfDiffuse) {
        layout.diffuseOffset = static_cast<int>(offset);
        add(kSlotDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
        layout.hasDiffuse = true;
    }
    if (fvf & kFvfSpecular) {
        add(kSlotSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
        layout.hasSpecular = true;
    }
    // Capped at 8 sets, which also keeps the size codes read below within the word: the last pair
    // starts at bit 30.
    layout.texCoordCount = static_cast<int>(std::min<std::uint32_t>((fvf & kFvfTexCountMask) >> kFvfTexCountShift, 8));
    for (int i = 0; i < layout.texCoordCount; ++i) {
        // Each set has two bits from bit 16 up, so set 1 uses bits 18 and 19. The codes 0, 1, 2
        // and 3 mean 2, 3, 4 and 1 floats.
        std::uint32_t code = (fvf >> (16 + 2 * i)) & 3;
        int size = code == 0 ? 2 : code == 1 ? 3 : code == 2 ? 4 : 1;
        layout.texCoordSizes[i] = size;
        add(kSlotTexCoord0 + static_cast<std::uint32_t>(i), size, GL_FLOAT, GL_FALSE, static_cast<std::uint32_t>(size) * 4);
    }
    layout.streamMask = 1;
    WorkOutExtents(layout);
    return layout;
}


// A continue inside either switch drops the whole element: it adds no attribute, no stream bit and
// no extent.
VertexLayout LayoutFromDeclaration(const std::vector<VertexElement>& elements) {
    VertexLayout layout;
    for (const VertexElement& e : elements) {
        Attribute a;
        a.offset = e.offset;
        // Keeps the stream within the 16 entries of streamExtent and the bits of streamMask.
        a.stream = e.stream & 15u;
        switch (e.type) {
            case kDeclFloat1: case kDeclFloat2: case kDeclFloat3: case kDeclFloat4:
                // Relies on the four float types being numbered in a row: kDeclFloat3 gives 3.
                a.size = e.type - kDeclFloat1 + 1;
                a.type = GL_FLOAT;
                break;
            case kDeclColor: a.size = GL_BGRA; a.type = GL_UNSIGNED_BYTE; a.normalized = GL_TRUE; break;
            case kDeclUbyte4: a.size = 4; a.type = GL_UNSIGNED_BYTE; break;
            case kDeclShort2: a.size = 2; a.type = GL_SHORT; break;
            case kDeclShort4: a.size = 4; a.type = GL_SHORT; break;
            case kDeclUbyte4N: a.size = 4; a.type = GL_UNSIGNED_BYTE; a.normalized = GL_TRUE; break;
            case kDeclShort2N: a.size = 2; a.type = GL_SHORT; a.normalized = GL_TRUE; break;
            case kDeclShort4N: a.size = 4; a.type = GL_SHORT; a.normalized = GL_TRUE; break;
            case kDeclUshort2N: a.size = 2; a.type = GL_UNSIGNED_SHORT; a.normalized = GL_TRUE; break;
            case kDeclUshort4N: a.size = 4; a.type = GL_UNSIGNED_SHORT; a.normalized = GL_TRUE; break;
            case kDeclFloat16x2: a.size = 2; a.type = GL_HALF_FLOAT; break;
            case kDeclFloat16x4: a.size = 4; a.type = GL_HALF_FLOAT; break;
            default: continue;
        }
        switch (e.usage) {
            case kUsagePosition: if (e.usageIndex == 0) a.slot = kSlotPosition; else continue; break;
            case kUsagePositionT: a.slot = kSlotPosition; layout.pretransformed = true; break;
            case kUsageBlendWeight: a.slot = kSlotBlendWeight; break;
            case kUsageBlendIndices: a.slot = kSlotBlendIndices; break;
            case kUsageNormal: if (e.usageIndex == 0) a.slot = kSlotNormal; else continue; layout.hasNormal = true; break;
            case kUsagePointSize: a.slot = kSlotPointSize; layout.hasPointSize = true; break;
            case kUsageTexCoord:
                if (e.usageIndex >= kStageCount) continue;
                a.slot = kSlotTexCoord0 + e.usageIndex;
                // The count is the highest index plus one, not the number of sets seen: sets 0 and
                // 3 alone give 4, and the sizes of 1 and 2 stay 0 until the loop at the end.
                layout.texCoordCount = std::max(layout.texCoordCount, e.usageIndex + 1);
                layout.texCoordSizes[e.usageIndex] = a.size == GL_BGRA ? 4 : a.size;
                break;
            case kUsageTangent: if (e.usageIndex == 0) a.slot = kSlotTangent; else continue; break;
            case kUsageBinormal: if (e.usageIndex == 0) a.slot = kSlotBinormal; else continue; break;
            case kUsageColor:
                if (e.usageIndex > 1) continue;
                a.slot = e.usageIndex == 0 ? kSlotDiffuse : kSlotSpecular;
                (e.usageIndex == 0 ? layout.hasDiffuse : layout.hasSpecular) = true;
                if (e.usageIndex == 0 && a.stream == 0) layout.diffuseOffset = static_cast<int>(a.offset);
                break;
            default: continue;
        }
        if (a.slot == kSlotPosition && a.size == 4 && !layout.pretransformed) layout.fourComponentPosition = true;
        layout.streamMask |= 1u << a.stream;
        layout.attributes.push_back(a);
    }
    // A texture coordinate set the declaration leaves out reads as the default.
    for (int i = 0; i < layout.texCoordCount; ++i) {
        // Size 4 makes the vertex stage use the attribute as it is, without filling in components.
        if (layout.texCoordSizes[i] == 0) layout.texCoordSizes[i] = 4;
    }
    WorkOutExtents(layout);
    return layout;
}

// The layout is built from elements_, as the parameter has been moved from by then. Members are
// initialised in the order they are declared, so elements_ must stay declared before layout_.
VertexDeclaration::VertexDeclaration(std::vector<VertexElement> elements)
    : elements_(std::move(elements)), layout_(std::make_unique<VertexLayout>(LayoutFromDeclaration(elements_))) {}

// Defined here, where VertexLayout is a complete type, as the unique_ptr needs to delete it.
VertexDeclaration::~VertexDeclaration() = default;

}  // namespace quillon::platform::gfx
