// Where a vertex keeps its parts, from a flexible vertex format code or a declaration, without
// anything of GL: the object module edits vertices through it.
#include <algorithm>

#include "gfx.h"

namespace quillon::platform::gfx {
namespace {

// The platform's byte sizes and value counts of the declaration types 0 to 16.
constexpr int kTypeBytes[17] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};

}  // namespace

FvfParts DescribeFvf(std::uint32_t fvf) {
    FvfParts parts;
    std::uint32_t position = fvf & kFvfPositionMask;
    if (position == 0) return parts;
    // The position is an enumeration: xyz, pre-transformed xyzw, xyz with 1 to 5 blend
    // weights, or xyzw.
    int offset = 0;
    parts.position = 0;
    if (position == kFvfXyzRhw) {
        parts.positionW = parts.pretransformed = true;
        offset = 16;
    } else if (position == kFvfXyzw) {
        parts.positionW = true;
        offset = 16;
    } else if (position >= 0x006 && position <= 0x00E) {
        parts.blendWeights = static_cast<int>((position - 0x006) / 2 + 1);
        offset = 12 + 4 * parts.blendWeights;
    } else if (position == kFvfXyz) {
        offset = 12;
    } else {
        return FvfParts();
    }
    auto take = [&](std::uint32_t bit, int* at, int bytes) {
        if (!(fvf & bit)) return;
        *at = offset;
        offset += bytes;
    };
    take(kFvfNormal, &parts.normal, 12);
    take(kFvfPointSize, &parts.pointSize, 4);
    take(kFvfDiffuse, &parts.diffuse, 4);
    take(kFvfSpecular, &parts.specular, 4);
    std::uint32_t sets = std::min<std::uint32_t>((fvf & kFvfTexCountMask) >> kFvfTexCountShift, 8);
    for (std::uint32_t i = 0; i < sets; ++i) {
        std::uint32_t code = (fvf >> (16 + 2 * i)) & 3;
        int values = code == 0 ? 2 : code == 1 ? 3 : code == 2 ? 4 : 1;
        parts.texCoord[i] = offset;
        parts.texSize[i] = values;
        offset += values * 4;
    }
    parts.texCoord0 = parts.texCoord[0];
    parts.size = static_cast<std::uint32_t>(offset);
    return parts;
}

FvfParts DescribeDeclaration(const VertexElement* elements, std::size_t count) {
    FvfParts parts;
    int tangent = -1, binormal = -1, tangentValues = 0, binormalValues = 0;
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < count && elements[i].stream != 0xFF; ++i) {
        const VertexElement& e = elements[i];
        if (e.stream != 0 || e.type > 16) continue;
        int at = e.offset;
        size = std::max<std::uint32_t>(size, e.offset + static_cast<std::uint32_t>(kTypeBytes[e.type]));
        // Parts are read and written as floats (colours as 32-bit values): other types are
        // left out, so that no part reaches past its element.
        bool floats = e.type <= kDeclFloat4;
        int values = floats ? e.type - kDeclFloat1 + 1 : 0;
        bool colour = e.type == kDeclColor || e.type == kDeclUbyte4 || e.type == kDeclUbyte4N;
        switch (e.usage) {
            case kUsagePosition:
            case kUsagePositionT:
                if (e.usageIndex != 0 || values < 3) break;
                parts.position = at;
                parts.pretransformed = e.usage == kUsagePositionT && values == 4;
                parts.positionW = values == 4;
                break;
            case kUsageNormal: if (e.usageIndex == 0 && values >= 3) parts.normal = at; break;
            case kUsagePointSize: if (floats) parts.pointSize = at; break;
            case kUsageColor:
                if (colour && e.usageIndex == 0) parts.diffuse = at;
                if (colour && e.usageIndex == 1) parts.specular = at;
                break;
            case kUsageTexCoord:
                if (floats && e.usageIndex < 8) parts.texCoord[e.usageIndex] = at, parts.texSize[e.usageIndex] = values;
                break;
            case kUsageTangent: if (floats && e.usageIndex == 0) tangent = at, tangentValues = values; break;
            case kUsageBinormal: if (floats && e.usageIndex == 0) binormal = at, binormalValues = values; break;
            default: break;
        }
    }
    if (tangent >= 0 && parts.texCoord[1] < 0) parts.texCoord[1] = tangent, parts.texSize[1] = tangentValues;
    if (binormal >= 0 && parts.texCoord[2] < 0) parts.texCoord[2] = binormal, parts.texSize[2] = binormalValues;
    parts.texCoord0 = parts.texCoord[0];
    parts.size = size;
    return parts;
}

}  // namespace quillon::platform::gfx
