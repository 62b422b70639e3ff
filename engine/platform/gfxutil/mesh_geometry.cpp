// Normals, tangent frames and vertex format conversion for effects.
#include "mesh_geometry.h"

#include <cmath>
#include <cstring>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_constants.h"

namespace quillon::platform::gfxutil {
namespace {

// Where a format keeps each part: byte offsets, -1 where it has none; coordinate set sizes.
struct Parts {
    // A size of 0 marks a format without a position, and ConvertVertices refuses such a format.
    std::uint32_t size = 0;
    int normal = -1, diffuse = -1, specular = -1;
    int texCoord[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int texSize[8] = {};
    int positionSize = 12;
};

// Walks the format's bits in the order the parts lie in a vertex, moving offset past each part it
// finds. A three-float position, a normal and one two-float coordinate set give normal 12,
// texCoord[0] 24 and size 32.
Parts PartsOf(std::uint32_t fvf) {
    Parts p;
    std::uint32_t position = fvf & gfx::kFvfPositionMask;
    if (position == 0) return p;
    std::uint32_t offset = position == gfx::kFvfXyzRhw || position == gfx::kFvfXyzw ? 16 : 12;
    // Formats with blend weights (one to five) keep them between the position and the normal.
    if (position > gfx::kFvfXyzRhw && position != gfx::kFvfXyzw) offset = 12 + 4 * ((position - gfx::kFvfXyzRhw) / 2);
    // Blend weights count as part of the position here, so ConvertVertices copies them along with
    // it.
    p.positionSize = static_cast<int>(offset);
    if (fvf & gfx::kFvfNormal) {
        p.normal = static_cast<int>(offset);
        offset += 12;
    }
    // The point size only moves the offset. Its place is not recorded, so a conversion leaves it
    // zero in the target.
    if (fvf & gfx::kFvfPointSize) offset += 4;
    if (fvf & gfx::kFvfDiffuse) {
        p.diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & gfx::kFvfSpecular) {
        p.specular = static_cast<int>(offset);
        offset += 4;
    }
    // The count field has room for more than eight sets, while the arrays in Parts hold eight.
    std::uint32_t sets = std::min<std::uint32_t>((fvf & gfx::kFvfTexCountMask) >> gfx::kFvfTexCountShift, 8);
    for (std::uint32_t i = 0; i < sets; ++i) {
        // Each set has two bits, from bit 16 upwards, and the codes do not follow the sizes: 0 is
        // two floats, 1 three, 2 four and 3 one.
        std::uint32_t code = (fvf >> (16 + 2 * i)) & 3;
        int floats = code == 0 ? 2 : code == 1 ? 3 : code == 2 ? 4 : 1;
        p.texCoord[i] = static_cast<int>(offset);
        p.texSize[i] = floats;
        offset += static_cast<std::uint32_t>(floats) * 4;
    }
    p.size = offset;
    return p;
}

Vector3 AnySquareTo(const Vector3& n) {
    Vector3 axis = std::fabs(n.x) < 0.9f ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
    return Normalize(Cross(Cross(n, axis), n));
}

}  // namespace

// Faces are joined by vertex number, not by place: two vertices at the same point with different
// numbers get separate normals.
std::vector<Vector3> SmoothNormals(const std::vector<Vector3>& positions, const Primitives& triangles) {
    std::vector<Vector3> sums(positions.size(), Vector3{0, 0, 0});
    ForEachTriangle(triangles, [&](std::size_t a, std::size_t b, std::size_t c) {
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) return;
        // The cross product's length is twice the area: larger faces weigh more.
        Vector3 face = Cross(Subtract(positions[b], positions[a]), Subtract(positions[c], positions[a]));
        // One NaN or infinity added here would spoil the sums of all three corners, and with them
        // what the neighbouring faces gave.
        if (!std::isfinite(face.x) || !std::isfinite(face.y) || !std::isfinite(face.z)) return;
        for (std::size_t v : {a, b, c}) sums[v] = Add(sums[v], face);
    });
    for (Vector3& n : sums) {
        float length = Length(n);
        // The length is also zero where opposite faces cancel each other out.
        n = length > 0 && std::isfinite(length) ? Scale(n, 1 / length) : Vector3{0, 1, 0};
    }
    return sums;
}

// Works in two passes: the first adds each triangle's u and v directions to its corners, the
// second turns the sums into a unit tangent and a binormal for each vertex. The normals are
// expected to be of unit length, since the projection below does not divide by their length.
void TangentFrames(const std::vector<Vector3>& positions, const std::vector<Vector3>& normals,
                   const std::vector<Vector2>& coordinates, const Primitives& triangles, std::vector<Vector3>* tangents,
                   std::vector<Vector3>* binormals) {
    std::size_t n = positions.size();
    std::vector<Vector3> uSum(n, Vector3{0, 0, 0}), vSum(n, Vector3{0, 0, 0});
    ForEachTriangle(triangles, [&](std::size_t a, std::size_t b, std::size_t c) {
        if (a >= n || b >= n || c >= n || a >= coordinates.size() || b >= coordinates.size() || c >= coordinates.size()) return;
        Vector3 e1 = Subtract(positions[b], positions[a]), e2 = Subtract(positions[c], positions[a]);
        // A triangle without area (a strip's joins, a seam's doubled vertices) has no surface
        // to give a direction, whatever its coordinates say.
        float area = Length(Cross(e1, e2));
        // The limit grows with the squared edges, so the test does not depend on the mesh's scale.
        // Edges (1, 0, 0) and (0, 1, 0) give 1 against 0.00002 and pass. The negated comparison
        // also turns away NaN.
        if (!(area > 1e-5f * (Dot(e1, e1) + Dot(e2, e2))) || !std::isfinite(area)) return;
        Vector2 t1 = Subtract(coordinates[b], coordinates[a]), t2 = Subtract(coordinates[c], coordinates[a]);
        // Solves e1 = t1.x * u + t1.y * v and e2 = t2.x * u + t2.y * v for u and v. With e1 = (1,
        // 0, 0), e2 = (0, 1, 0), t1 = (2, 0) and t2 = (0, 2) the determinant is 4, u is (0.5, 0,
        // 0) and v is (0, 0.5, 0).
        float determinant = t1.x * t2.y - t2.x * t1.y;
        // A zero determinant means the coordinates squeeze the triangle onto a line or a point, so
        // u and v have no solution.
        if (determinant == 0 || !std::isfinite(determinant)) return;
        float r = 1 / determinant;
        Vector3 u = Scale(Subtract(Scale(e1, t2.y), Scale(e2, t1.y)), r);
        Vector3 v = Scale(Subtract(Scale(e2, t1.x), Scale(e1, t2.x)), r);
        for (std::size_t corner : {a, b, c}) {
            uSum[corner] = Add(uSum[corner], u);
            vSum[corner] = Add(vSum[corner], v);
        }
    });
    tangents->assign(n, Vector3{1, 0, 0});
    binormals->assign(n, Vector3{0, 1, 0});
    for (std::size_t i = 0; i < n; ++i) {
        Vector3 normal = i < normals.size() ? normals[i] : Vector3{0, 1, 0};
        // Gram-Schmidt: the tangent without its part along the normal.
        Vector3 t = Subtract(uSum[i], Scale(normal, Dot(normal, uSum[i])));
        float length = Length(t);
        // Nothing is left of the sum when no triangle counted, when the directions cancelled out,
        // or when u ran along the normal.
        t = length > 1e-12f && std::isfinite(length) ? Scale(t, 1 / length) : AnySquareTo(normal);
        Vector3 b = Cross(normal, t);
        // The binormal keeps the side v runs to, so mirrored coordinates stay mirrored.
        if (Dot(b, vSum[i]) < 0) b = Scale(b, -1);
        (*tangents)[i] = t;
        (*binormals)[i] = b;
    }
}

// Both buffers are tightly packed, with the size PartsOf works out as the stride, and must hold
// count vertices. They must not overlap, because each target vertex is cleared before its source
// is read.
bool ConvertVertices(const std::uint8_t* from, std::uint32_t fromFormat, std::uint8_t* to, std::uint32_t toFormat,
                     std::size_t count) {
    Parts a = PartsOf(fromFormat), b = PartsOf(toFormat);
    if (a.size == 0 || b.size == 0) return false;
    const std::uint32_t white = 0xFFFFFFFFu;
    for (std::size_t v = 0; v < count; ++v) {
        const std::uint8_t* in = from + v * a.size;
        std::uint8_t* out = to + v * b.size;
        std::memset(out, 0, b.size);
        // Bytes are copied as they are, without any transform. From 12 to 16 bytes the fourth
        // float stays zero; from 16 to 12 it is dropped.
        std::memcpy(out, in, static_cast<std::size_t>(std::min(a.positionSize, b.positionSize)));
        if (b.normal >= 0 && a.normal >= 0) std::memcpy(out + b.normal, in + a.normal, 12);
        if (b.diffuse >= 0) std::memcpy(out + b.diffuse, a.diffuse >= 0 ? in + a.diffuse : reinterpret_cast<const std::uint8_t*>(&white), 4);
        if (b.specular >= 0 && a.specular >= 0) std::memcpy(out + b.specular, in + a.specular, 4);
        for (int set = 0; set < 8; ++set) {
            if (b.texCoord[set] < 0 || a.texCoord[set] < 0) continue;
            // A three-float set copied into a two-float one loses its third float; the other way
            // round the third stays zero.
            std::memcpy(out + b.texCoord[set], in + a.texCoord[set], static_cast<std::size_t>(std::min(a.texSize[set], b.texSize[set])) * 4);
        }
    }
    return true;
}

}  // namespace quillon::platform::gfxutil
