// The built-in primitives, vertex by vertex: sphere, box and cube, pyramid, cylinder, cone,
// plane and triangle, and the empty object of a given format and size.
#include <cmath>
#include <cstring>
#include <new>

#include "object_module.h"
#include "platform/gfx/gfx_constants.h"
#include "quillon/object.h"

namespace quillon::objects {
namespace {

constexpr std::uint32_t kPrimitiveFormat = gfx::kFvfXyz | gfx::kFvfNormal | (1u << gfx::kFvfTexCountShift);  // 274
// Adds a colour to each vertex; PyramidMesh asks for this format.
constexpr std::uint32_t kColouredFormat = kPrimitiveFormat | gfx::kFvfDiffuse;                              // 338
constexpr std::int64_t kMostIndexedVertices = 65536;  // 16-bit indices reach no further
constexpr float kPi = 3.14159265f;
// The four bytes are equal, so the raw copy in Put gives the same colour in any byte order.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

Vec3 Normalised(Vec3 v) {
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged rather than as a division by zero; the cylinder's normals
    // need this at size 0.
    if (length == 0) return v;
    return {v.x / length, v.y / length, v.z / length};
}

// A zero-filled mesh of the format and sizes, or null when it cannot be had.
std::unique_ptr<Mesh> NewMesh(std::uint32_t fvf, std::int64_t vertexCount, std::int64_t indexCount) {
    std::uint32_t stride = gfx::DescribeFvf(fvf).size;
    // A stride of 0 means that the format yields no usable vertex.
    if (stride == 0 || vertexCount < 0 || indexCount < 0 || vertexCount > INT32_MAX || indexCount > INT32_MAX) {
        return nullptr;
    }
    // Only indexed meshes have this limit. Exactly 65536 vertices still pass, as the highest index
    // is then 65535.
    if (indexCount > 0 && vertexCount > kMostIndexedVertices) return nullptr;
    // Device buffers are measured in 32 bits: a larger mesh could never be drawn.
    if (vertexCount * stride > UINT32_MAX || indexCount * 2 > UINT32_MAX) return nullptr;
    try {
        auto mesh = std::make_unique<Mesh>();
        mesh->fvf = fvf;
        mesh->vertexStride = stride;
        mesh->vertexCount = static_cast<std::int32_t>(vertexCount);
        mesh->indexCount = static_cast<std::int32_t>(indexCount);
        mesh->vertexData.assign(static_cast<std::size_t>(vertexCount) * stride, 0);
        mesh->indexData.assign(static_cast<std::size_t>(indexCount), 0);
        // Builders that make a strip change this themselves, and each sets drawPrimitiveCount,
        // which depends on the layout.
        mesh->primitiveType = gfx::kTriangleList;
        mesh->drawVertexCount = mesh->vertexCount;
        return mesh;
    } catch (const std::bad_alloc&) {
        // Running out of memory ends as null too, so callers have a single failure to handle;
        // MakePrimitive turns it into the runtime error.
        return nullptr;
    }
}

struct VertexWriter {
    Mesh& mesh;
    // Initialised from the member above, so mesh must stay declared first.
    gfx::FvfParts parts = MeshParts(mesh);

    void Put(std::int32_t i, Vec3 position, Vec3 normal, float u, float v) {
        // The index is not checked; it must be below the mesh's vertexCount.
        std::uint8_t* p = &mesh.vertexData[static_cast<std::size_t>(i) * mesh.vertexStride];
        WriteVec3(p, position);
        // A negative offset marks a part that the format lacks. Its value is dropped, so one
        // builder can serve several formats.
        if (parts.normal >= 0) WriteVec3(p + parts.normal, normal);
        if (parts.diffuse >= 0) std::memcpy(p + parts.diffuse, &kWhite, 4);
        if (parts.texCoord0 >= 0) {
            float uv[2] = {u, v};
            std::memcpy(p + parts.texCoord0, uv, sizeof uv);
        }
    }
    Vec3 Position(std::int32_t i) const { return ReadVec3(&mesh.vertexData[static_cast<std::size_t>(i) * mesh.vertexStride]); }
    void Move(std::int32_t i, Vec3 position) { WriteVec3(&mesh.vertexData[static_cast<std::size_t>(i) * mesh.vertexStride], position); }
};

struct Primitive {
    const char* frameName;
    // Null when the builder failed; MakePrimitive raises the error for it.
    std::unique_ptr<Mesh> mesh;
    float cameraRadius = 0;
    bool twoSided = false;
    bool turnAround = false;
    bool sphere = false;
};

// A new object holding the primitive's mesh, set up, untextured, in the creation order.
void MakePrimitive(std::int32_t object, Primitive primitive, std::int32_t allocationError) {
    // Comes before the mesh test, so a refused object number decides the outcome even when the
    // mesh failed as well. The mesh was already built as an argument and is freed on return.
    if (!CheckNewObject(object)) return;
    if (!primitive.mesh) {
        RaiseRuntimeError(allocationError);
        return;
    }
    // Has to happen before the mesh moves into the frame below, which leaves primitive.mesh null.
    if (primitive.twoSided) primitive.mesh->cull = 0;
    auto record = std::make_unique<ObjectRecord>();
    record->data = std::make_unique<Object>();
    record->data->rootFrame = std::make_unique<Frame>();
    record->data->rootFrame->name = primitive.frameName;
    record->data->rootFrame->mesh = std::move(primitive.mesh);
    // The record is given away here, so everything after this line goes through the returned
    // pointer.
    ObjectRecord* stored = AddObject(object, std::move(record));
    // On failure the remaining steps are skipped: no texture, no collision type, no place in the
    // creation order and no turn.
    if (!SetUpObject(object, *stored, primitive.cameraRadius)) return;
    for (Mesh* mesh : stored->meshList) ApplyTexture(*mesh, 0, 0);
    // A sphere keeps whatever collision type its record already has.
    if (!primitive.sphere) stored->collisionType = 2;
    AppendToCreationOrder(object);
    if (primitive.turnAround) RotateObjectY(object, 180);
}

std::unique_ptr<Mesh> SphereMesh(float diameter, std::int32_t rows, std::int32_t columns) {
    // Also keeps the divisions by rows and columns below from dividing by zero.
    if (rows < 1 || columns < 1) return nullptr;
    // One more ring than rows and one more vertex than columns: 12 by 12 gives 13 * 13 = 169
    // vertices and 12 * 13 * 2 = 312 indices. The largest mesh that NewMesh accepts with equal
    // counts is 255 by 255, exactly 65536 vertices.
    std::int64_t vertexCount = (static_cast<std::int64_t>(rows) + 1) * (static_cast<std::int64_t>(columns) + 1);
    std::int64_t indexCount = static_cast<std::int64_t>(rows) * (static_cast<std::int64_t>(columns) + 1) * 2;
    auto mesh = NewMesh(kPrimitiveFormat, vertexCount, indexCount);
    if (!mesh) return nullptr;
    float r = diameter / 2;
    VertexWriter w{*mesh};
    std::int32_t k = 0;
    for (std::int32_t i = 0; i <= rows; ++i) {
        float phi = static_cast<float>(i) * kPi / static_cast<float>(rows);
        // The last column lies on the first again, but with u at 0 instead of 1, so the texture
        // can close without running backwards across the seam.
        for (std::int32_t j = 0; j <= columns; ++j, ++k) {
            float theta = static_cast<float>(j) * 2 * kPi / static_cast<float>(columns);
            Vec3 d{std::sin(theta) * std::sin(phi), std::cos(phi), std::cos(theta) * std::sin(phi)};
            w.Put(k, {d.x * r, d.y * r, d.z * r}, Normalised(d), 1.0f - static_cast<float>(j) / static_cast<float>(columns),
                  static_cast<float>(i) / static_cast<float>(rows));
        }
    }
    std::size_t n = 0;
    std::int32_t ringVertices = rows * (columns + 1);
    // A single strip covers all rows, pairing each vertex with the one below it in the next ring.
    // With 12 columns the first row ends on 12, 25 and the next starts with 13, 26. Vertices 25
    // and 13 are the two ends of the same ring and share a place, apart from rounding, so the
    // triangles joining the rows have no area. Each row adds an even number of indices, which
    // keeps the facing the same.
    for (std::int32_t v = 0; v < ringVertices; ++v) {
        mesh->indexData[n++] = static_cast<std::uint16_t>(v);
        mesh->indexData[n++] = static_cast<std::uint16_t>(v + columns + 1);
    }
    mesh->primitiveType = gfx::kTriangleStrip;
    // A strip gives a triangle for each index after the second: 310 for 312 indices.
    mesh->drawPrimitiveCount = mesh->indexCount - 2;
    return mesh;
}

std::unique_ptr<Mesh> BoxMesh(float width, float height, float depth, std::uint32_t fvf) {
    // Each of the 8 corners appears three times, because the three faces meeting there need their
    // own normals and texture coordinates.
    auto mesh = NewMesh(fvf, 24, 36);
    if (!mesh) return nullptr;
    float w = width / 2, h = height / 2, d = depth / 2;
    Vec3 m{-w, -h, -d}, M{w, h, d};
    struct Corner {
        Vec3 p;
        float u, v;
    };
    struct Face {
        Vec3 normal;
        Corner corners[4];
    };
    // The corners run round each face so that, with positive sizes, the cross product of the edges
    // from the first corner to the second and third points along the listed normal. A new order
    // must keep this, or the face turns its back.
    const Face faces[6] = {
        {{0, 0, -1}, {{{m.x, M.y, m.z}, 0, 0}, {{M.x, M.y, m.z}, 1, 0}, {{M.x, m.y, m.z}, 1, 1}, {{m.x, m.y, m.z}, 0, 1}}},
        {{0, 0, 1}, {{{m.x, M.y, M.z}, 1, 0}, {{m.x, m.y, M.z}, 1, 1}, {{M.x, m.y, M.z}, 0, 1}, {{M.x, M.y, M.z}, 0, 0}}},
        {{0, 1, 0}, {{{m.x, M.y, M.z}, 0, 0}, {{M.x, M.y, M.z}, 1, 0}, {{M.x, M.y, m.z}, 1, 1}, {{m.x, M.y, m.z}, 0, 1}}},
        {{0, -1, 0}, {{{m.x, m.y, M.z}, 0, 1}, {{m.x, m.y, m.z}, 0, 0}, {{M.x, m.y, m.z}, 1, 0}, {{M.x, m.y, M.z}, 1, 1}}},
        {{1, 0, 0}, {{{M.x, M.y, m.z}, 0, 0}, {{M.x, M.y, M.z}, 1, 0}, {{M.x, m.y, M.z}, 1, 1}, {{M.x, m.y, m.z}, 0, 1}}},
        {{-1, 0, 0}, {{{m.x, M.y, m.z}, 1, 0}, {{m.x, m.y, m.z}, 1, 1}, {{m.x, m.y, M.z}, 0, 1}, {{m.x, M.y, M.z}, 0, 0}}},
    };
    VertexWriter writer{*mesh};
    for (std::int32_t f = 0; f < 6; ++f) {
        std::int32_t b = 4 * f;
        for (std::int32_t c = 0; c < 4; ++c) {
            const Corner& corner = faces[f].corners[c];
            writer.Put(b + c, corner.p, faces[f].normal, corner.u, corner.v);
        }
        // Two triangles share the diagonal from corner 0 to corner 2: the second face, with b = 4,
        // gets 4, 5, 6 and 6, 7, 4.
        const std::int32_t order[6] = {b, b + 1, b + 2, b + 2, b + 3, b};
        for (std::int32_t i = 0; i < 6; ++i) mesh->indexData[static_cast<std::size_t>(6 * f + i)] = static_cast<std::uint16_t>(order[i]);
    }
    mesh->drawPrimitiveCount = 12;
    return mesh;
}

std::unique_ptr<Mesh> PyramidMesh(float size) {
    auto mesh = BoxMesh(size, size, size, kColouredFormat);
    if (!mesh) return nullptr;
    float s = size / 2;
    VertexWriter writer{*mesh};
    // Every corner at the top becomes the apex: the sides turn into triangles, the top
    // collapses into a point.
    for (std::int32_t i = 0; i < 24; ++i) {
        // The exact comparison holds because BoxMesh derives its top from the same size / 2. Only
        // positions move: the normals stay those of the box, and the two flattened top triangles
        // still count among the 12.
        if (writer.Position(i).y == s) writer.Move(i, {0, s, 0});
    }
    return mesh;
}

std::unique_ptr<Mesh> CylinderMesh(float size) {
    // 31 pairs of top and bottom vertices, the last pair closing the circle with its own u. Only
    // the side is built; the ends stay open.
    auto mesh = NewMesh(kPrimitiveFormat, 62, 0);
    if (!mesh) return nullptr;
    float r = size / 2;
    constexpr float kStep = 0.20943952f;  // 12 degrees
    VertexWriter writer{*mesh};
    for (std::int32_t j = 0; j <= 30; ++j) {
        float a = static_cast<float>(j) * kStep;
        float x = std::sin(a) * r, z = std::cos(a) * r;
        Vec3 normal = Normalised({x, 0, z});
        float u = 1.0f - static_cast<float>(j) / 30.0f;
        writer.Put(2 * j, {x, r, z}, normal, u, 0);
        writer.Put(2 * j + 1, {x, -r, z}, normal, u, 1);
    }
    mesh->primitiveType = gfx::kTriangleStrip;
    // 62 vertices in a strip give 62 - 2 triangles.
    mesh->drawPrimitiveCount = 60;
    return mesh;
}

std::unique_ptr<Mesh> ConeMesh(float size) {
    // 11 apex vertices and 12 round the base, so that each side has its own normal and u at the
    // tip. The base itself gets no triangles.
    auto mesh = NewMesh(kPrimitiveFormat, 23, 33);
    if (!mesh) return nullptr;
    float r = size / 2;
    // Every cone has the same slope; a cone of size 0 takes the normals of size 2 rather than
    // those of atan(0 / 0).
    float normalRadius = size == 0 ? 1.0f : r;
    // Since r is half the size the ratio is 2, giving about 63.4 degrees and a normalY of about
    // 0.295.
    float slopeDegrees = std::atan(size == 0 ? 2.0f : size / r) * 57.29578f;
    float normalY = (90.0f - slopeDegrees) / 90.0f;
    VertexWriter writer{*mesh};
    for (std::int32_t j = 0; j <= 11; ++j) {
        float a = static_cast<float>(j) * 2 * kPi / 11.0f;
        float x = std::sin(a) * r, z = std::cos(a) * r;
        Vec3 normal = Normalised({std::sin(a) * normalRadius, normalY, std::cos(a) * normalRadius});
        float u = 1.0f - static_cast<float>(j) / 11.0f;
        if (j < 11) {
            writer.Put(2 * j, {0, r, 0}, normal, u, 0);
            writer.Put(2 * j + 1, {x, -r, z}, normal, u, 1);
        } else {
            // The closing base vertex has no apex partner, so it takes slot 22 directly.
            writer.Put(22, {x, -r, z}, normal, 0, 1);
        }
    }
    std::size_t n = 0;
    for (std::int32_t j = 0; j < 10; ++j) {
        // Apex, base vertex, next base vertex: side 0 uses 0, 1, 3.
        for (std::int32_t index : {2 * j, 2 * j + 1, 2 * j + 3}) mesh->indexData[n++] = static_cast<std::uint16_t>(index);
    }
    // The last side stands apart because the pattern would ask for 20, 21, 23, and the last vertex
    // is 22.
    for (std::int32_t index : {20, 21, 22}) mesh->indexData[n++] = static_cast<std::uint16_t>(index);
    mesh->drawPrimitiveCount = 11;
    return mesh;
}

std::unique_ptr<Mesh> PlaneMesh(float width, float height) {
    auto mesh = NewMesh(kPrimitiveFormat, 6, 0);
    if (!mesh) return nullptr;
    float a = width / 2, b = height / 2;
    VertexWriter writer{*mesh};
    const Vec3 normal{0, 0, 1};
    // Two separate triangles without indices, so two of the corners are repeated. u falls as x
    // grows; the half turn that MakeObjectPlane asks for makes it rise with x.
    writer.Put(0, {-a, b, 0}, normal, 1, 0);
    writer.Put(1, {a, b, 0}, normal, 0, 0);
    writer.Put(2, {-a, -b, 0}, normal, 1, 1);
    writer.Put(3, {a, b, 0}, normal, 0, 0);
    writer.Put(4, {a, -b, 0}, normal, 0, 1);
    writer.Put(5, {-a, -b, 0}, normal, 1, 1);
    mesh->drawPrimitiveCount = 2;
    return mesh;
}

}  // namespace
}  // namespace quillon::objects

using namespace quillon::objects;

void MakeObjectSphere(std::int32_t object, float diameter) { MakeObjectSphere(object, diameter, 12, 12); }

void MakeObjectSphere(std::int32_t object, float diameter, std::int32_t rows, std::int32_t columns) {
    // 7029 is raised for any missing mesh, so also for rows or columns below 1 or too many
    // vertices.
    MakePrimitive(object, {"sphere", SphereMesh(diameter, rows, columns), diameter / 2, false, false, true}, 7029);
}

void MakeObjectBox(std::int32_t object, float width, float height, float depth) {
    // The camera radius is the mean of half the width and half the height: 20 by 10 gives 7.5. The
    // depth plays no part.
    MakePrimitive(object, {"box", BoxMesh(width, height, depth, kPrimitiveFormat), (width / 2 + height / 2) / 2}, 7002);
}

void MakeObjectCube(std::int32_t object, float size) { MakeObjectBox(object, size, size, size); }

void MakeObjectPyramid(std::int32_t object, float size) {
    MakePrimitive(object, {"pyramid", PyramidMesh(size), size / 2}, 7002);
}

void MakeObjectCylinder(std::int32_t object, float size) {
    MakePrimitive(object, {"cylinder", CylinderMesh(size), size}, 7002);
}

void MakeObjectCone(std::int32_t object, float size) { MakePrimitive(object, {"cone", ConeMesh(size), size}, 7002); }

void MakeObjectPlane(std::int32_t object, float width, float height) {
    // The two flags turn culling off and rotate the finished object by 180 degrees about Y.
    MakePrimitive(object, {"plane", PlaneMesh(width, height), (width / 2 + height / 2) / 2, true, true}, 7002);
}

void MakeObjectPlane(std::int32_t object, std::int32_t size) {
    MakeObjectPlane(object, static_cast<float>(size), static_cast<float>(size));
}

void MakeObjectTriangle(std::int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, float x3,
                        float y3, float z3) {
    auto mesh = NewMesh(kPrimitiveFormat, 3, 0);
    // A failed mesh is passed on as null, so that MakePrimitive reports it like any other.
    if (mesh) {
        VertexWriter writer{*mesh};
        // The normal is fixed and does not follow the corners given. Culling is off, so the
        // triangle shows whichever way they run.
        const Vec3 normal{0, 0, -1};
        writer.Put(0, {x1, y1, z1}, normal, 0, 0);
        writer.Put(1, {x2, y2, z2}, normal, 1, 0);
        writer.Put(2, {x3, y3, z3}, normal, 1, 1);
        mesh->drawPrimitiveCount = 1;
    }
    MakePrimitive(object, {"triangle", std::move(mesh), x2 - x1, true}, 7002);
}

void MakeObjectEmpty(std::int32_t object, std::int32_t vertexFormat, std::int32_t vertexCount, std::int32_t indexCount) {
    // The vertices and indices stay zero. A format without a size or a negative count gives null,
    // and so error 7002.
    auto mesh = NewMesh(static_cast<std::uint32_t>(vertexFormat), vertexCount, indexCount);
    // Counts whole triangles only: 36 indices give 12, and a mesh without indices gets 0.
    if (mesh) mesh->drawPrimitiveCount = indexCount / 3;
    MakePrimitive(object, {"mesh", std::move(mesh), 100}, 7002);
}
