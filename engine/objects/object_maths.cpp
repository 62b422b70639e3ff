// Matrices and vectors on the records' row-major arrays, and vertex access by a mesh's format.
#include <cstring>

#include "object_module.h"
#include "platform/gfxutil/maths.h"

namespace quillon::objects {

namespace maths = platform::gfxutil;

// Does the matrix and vector arithmetic for records and finds where a mesh's vertex parts lie.
// ToDevice and FromDevice copy the elements unchanged, which lets Multiply use the graphics
// library's routine. The vertex helpers work on raw bytes.
gfx::Matrix ToDevice(const Matrix16& m) {
    gfx::Matrix out;
    std::memcpy(out.m, m.data(), sizeof out.m);
    return out;
}

Matrix16 FromDevice(const gfx::Matrix& m) {
    Matrix16 out;
    std::memcpy(out.data(), m.m, sizeof m.m);
    return out;
}

Matrix16 Multiply(const Matrix16& a, const Matrix16& b) {
    return FromDevice(maths::MatrixMultiply(ToDevice(a), ToDevice(b)));
}

// Points are row vectors with the translation in elements 12 to 14; there is no divide by w.
Vec3 TransformPoint(const Vec3& v, const Matrix16& m) {
    return {v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
            v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]};
}

// Leaves the translation out and does not normalise, so a scale changes the length.
Vec3 TransformDirection(const Vec3& v, const Matrix16& m) {
    return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
            v.x * m[2] + v.y * m[6] + v.z * m[10]};
}

gfx::FvfParts MeshParts(const Mesh& mesh) {
    if (mesh.fvf != 0) return gfx::DescribeFvf(mesh.fvf);
    // A declaration's elements, 8 bytes each as the file stores them.
    constexpr std::size_t kElements = sizeof mesh.declaration / sizeof(gfx::VertexElement);
    gfx::VertexElement elements[kElements];
    std::memcpy(elements, mesh.declaration.data(), sizeof elements);
    gfx::FvfParts parts = gfx::DescribeDeclaration(elements, kElements);
    // The mesh's own stride replaces the size worked out from the declaration.
    parts.size = mesh.vertexStride;
    if (parts.position < 0) parts.position = 0;  // vertices keep their position first
    return parts;
}

Vec3 ReadVec3(const std::uint8_t* p) {
    Vec3 v;
    // Copied bytewise because p need not be aligned for floats.
    std::memcpy(&v, p, sizeof v);
    return v;
}

void WriteVec3(std::uint8_t* p, const Vec3& v) { std::memcpy(p, &v, sizeof v); }

void MarkVerticesChanged(Mesh& mesh) {
    mesh.verticesChanged = 1;
    // The count lets users of the vertices notice every change.
    ++mesh.vertexVersion;
}

void MarkIndicesChanged(Mesh& mesh) { ++mesh.indexVersion; }

}  // namespace quillon::objects
