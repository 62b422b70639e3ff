// Matrices and vectors on the records' row-major arrays, and vertex access by a mesh's format.
#include <cstring>

#include "object_module.h"
#include "platform/gfxutil/maths.h"

namespace quillon::objects {

namespace maths = platform::gfxutil;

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

Vec3 TransformPoint(const Vec3& v, const Matrix16& m) {
    return {v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
            v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]};
}

Vec3 TransformDirection(const Vec3& v, const Matrix16& m) {
    return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
            v.x * m[2] + v.y * m[6] + v.z * m[10]};
}

gfx::FvfParts MeshParts(const Mesh& mesh) {
    gfx::FvfParts parts = gfx::DescribeFvf(mesh.fvf);
    // Vertices laid out by a declaration keep their position first; the rest is unknown here.
    if (mesh.fvf == 0) parts = gfx::FvfParts{mesh.vertexStride, -1, -1, -1};
    return parts;
}

Vec3 ReadVec3(const std::uint8_t* p) {
    Vec3 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void WriteVec3(std::uint8_t* p, const Vec3& v) { std::memcpy(p, &v, sizeof v); }

void MarkVerticesChanged(Mesh& mesh) {
    mesh.verticesChanged = 1;
    ++mesh.vertexVersion;
}

void MarkIndicesChanged(Mesh& mesh) { ++mesh.indexVersion; }

}  // namespace quillon::objects
