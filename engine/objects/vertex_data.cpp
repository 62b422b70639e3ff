// Vertex data editing: one mesh at a time (a limb's or one of the mesh bank's) is locked, its
// vertices read and written part by part through where its format or declaration keeps them,
// its indices set, another mesh appended or ranges cut out, and it is unlocked.
#include <algorithm>
#include <cstring>
#include <limits>

#include "object_module.h"
#include "platform/gfxutil/mesh_geometry.h"
#include "quillon/object.h"

namespace quillon::objects {
namespace {

// A single file-wide lock names the mesh being edited; setters, getters and range edits act on it,
// and do nothing or answer 0 while there is none. Setters and getters ask Parts for a byte offset
// and go through Part, which checks lock, vertex and range before handing out a pointer. Vertex
// and index writes mark the mesh as changed at once, while appending and cutting also rewrite its
// counts and end in Renewed. A lock therefore comes first, edits follow, and UnlockVertexData
// finishes according to the lock's mode.
constexpr std::size_t kMostVertices = 65536;  // 16-bit indices

struct VertexLock {
    // Borrowed, not owned: LetGo clears it when the mesh is destroyed.
    Mesh* mesh = nullptr;
    std::int32_t object = 0;  // 0 for a mesh of the mesh bank
    // Read when a limb's mesh is unlocked: 2 copies the vertices into the rest data, 1 marks them
    // as changed, other values ask for a resort.
    std::int32_t mode = 0;
};
VertexLock lock;

// A locked mesh that goes takes the lock with it.
void LetGo(const Mesh* mesh) {
    if (lock.mesh == mesh) lock = VertexLock();
}
// The comma expression installs the hook while globals are initialised; the constant exists just
// to have something to initialise.
const bool hooked = (meshDestroyedHook = &LetGo, true);

std::size_t VertexCount(const Mesh& mesh) {
    if (mesh.vertexStride == 0) return 0;
    // The declared count is held to what the bytes cover: a count of 12 with 320 bytes at stride
    // 32 gives 10, and a negative count gives 0.
    return std::min<std::size_t>(static_cast<std::size_t>(std::max(mesh.vertexCount, 0)), mesh.vertexData.size() / mesh.vertexStride);
}

// The locked mesh's vertex at a byte offset inside it, null when there is no lock, no such
// vertex or no such part.
std::uint8_t* Part(std::int32_t vertex, int offset, int bytes) {
    if (lock.mesh == nullptr || vertex < 0 || offset < 0) return nullptr;
    Mesh& mesh = *lock.mesh;
    if (static_cast<std::size_t>(vertex) >= VertexCount(mesh)) return nullptr;
    std::size_t at = static_cast<std::size_t>(vertex) * mesh.vertexStride + static_cast<std::size_t>(offset);
    // The part has to end inside its own vertex, not just inside the buffer: at stride 32 a
    // 12-byte part may start at 20, but at 24 it would run into the next vertex.
    if (static_cast<std::size_t>(offset) + static_cast<std::size_t>(bytes) > mesh.vertexStride) return nullptr;
    return &mesh.vertexData[at];
}

void WriteFloats(std::int32_t vertex, int offset, std::initializer_list<float> values) {
    // Asking for the whole run at once makes the write all or nothing. A null answer also covers a
    // missing lock, so lock.mesh can be dereferenced below.
    std::uint8_t* at = Part(vertex, offset, static_cast<int>(values.size() * 4));
    if (at == nullptr) return;
    std::memcpy(at, values.begin(), values.size() * 4);
    MarkVerticesChanged(*lock.mesh);
}

float ReadFloat(std::int32_t vertex, int offset, int index) {
    // The sign is tested before the index is added, since an offset of -1 with index 1 would
    // become 3 and pass Part's own test.
    std::uint8_t* at = offset < 0 ? nullptr : Part(vertex, offset + 4 * index, 4);
    float value = 0;
    if (at) std::memcpy(&value, at, 4);
    return value;
}

gfx::FvfParts Parts() { return lock.mesh ? MeshParts(*lock.mesh) : gfx::FvfParts(); }

// The primitives a type draws from n vertices or indices.
std::int32_t PrimitivesFrom(std::int32_t type, std::size_t n) {
    auto count = static_cast<std::int32_t>(std::min<std::size_t>(n, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
    switch (type) {
        case gfx::kPointList: return count;
        case gfx::kLineList: return count / 2;
        case gfx::kLineStrip: return std::max(count - 1, 0);
        // After the first two, each vertex adds a triangle: 6 give 4, and fewer than 3 give 0
        // rather than a negative count.
        case gfx::kTriangleStrip:
        case gfx::kTriangleFan: return std::max(count - 2, 0);
        // Triangle lists and unknown types end up here; a remainder is dropped, so 7 gives 2.
        default: return count / 3;
    }
}

// The mesh's triangles as list indices (its own vertices only).
std::vector<std::uint16_t> ListIndices(const Mesh& mesh) {
    std::vector<std::uint16_t> indices;
    std::size_t vertices = VertexCount(mesh);
    platform::gfxutil::ForEachTriangle(PrimitivesOf(mesh), [&](std::size_t a, std::size_t b, std::size_t c) {
        // One bad corner drops the whole triangle, which keeps the list's length a multiple of
        // three.
        if (a >= vertices || b >= vertices || c >= vertices) return;
        // The cast needs vertex numbers below 65536, which AddMeshToVertexData ensures by testing
        // the joined count before it calls.
        for (std::size_t v : {a, b, c}) indices.push_back(static_cast<std::uint16_t>(v));
    });
    return indices;
}

// A changed mesh takes a new place in the pools and the draw lists are made again.
void Renewed(Mesh& mesh) {
    mesh.draw.reset();
    MarkVerticesChanged(mesh);
    MarkIndicesChanged(mesh);
    State().resortNeeded = true;
}

}  // namespace

// The answer is cached against the index version and vertex count, and the full scan runs again
// when either differs. Code that edits indexData has to move the version on, or a stale answer
// comes back. An empty index list counts as in range.
bool IndicesInRange(Mesh& mesh) {
    std::size_t vertices = VertexCount(mesh);
    if (mesh.checkedIndexVersion != mesh.indexVersion || mesh.checkedVertexCount != vertices) {
        mesh.checkedIndexVersion = mesh.indexVersion;
        mesh.checkedVertexCount = vertices;
        mesh.indicesInRange = std::all_of(mesh.indexData.begin(), mesh.indexData.end(), [&](std::uint16_t i) { return i < vertices; });
    }
    return mesh.indicesInRange;
}

}  // namespace quillon::objects

using namespace quillon::objects;

void LockVertexDataForLimb(std::int32_t object, std::int32_t limb) { LockVertexDataForLimb(object, limb, 1); }

// A failed lookup leaves an earlier lock in force, so later edits still reach that earlier mesh. A
// successful one replaces the earlier lock without running its unlock step.
void LockVertexDataForLimb(std::int32_t object, std::int32_t limb, std::int32_t mode) {
    ObjectRecord* record = FindOwnObject(object);
    if (record == nullptr) return;
    Frame* frame = FindLimb(*record, limb);
    if (frame == nullptr || !frame->mesh) return;
    lock = VertexLock{frame->mesh.get(), object, mode};
}

void LockVertexDataForMesh(std::int32_t mesh) {
    Mesh* found = FindMesh(mesh);
    if (found == nullptr) return;
    // Object 0 makes UnlockVertexData skip the mode step and just clear the lock.
    lock = VertexLock{found, 0, 0};
}

void UnlockVertexData() {
    if (lock.mesh && lock.object != 0) {
        Mesh& mesh = *lock.mesh;
        if (lock.mode == 2) {
            mesh.restVertexData = mesh.vertexData;  // animation starts from the edited vertices
            MarkVerticesChanged(mesh);
        } else if (lock.mode == 1) {
            MarkVerticesChanged(mesh);
        } else {
            State().resortNeeded = true;
        }
    }
    lock = VertexLock();
}

void SetVertexDataPosition(std::int32_t vertex, float x, float y, float z) { WriteFloats(vertex, Parts().position, {x, y, z}); }
void SetVertexDataNormals(std::int32_t vertex, float x, float y, float z) { WriteFloats(vertex, Parts().normal, {x, y, z}); }
void SetVertexDataSize(std::int32_t vertex, float size) { WriteFloats(vertex, Parts().pointSize, {size}); }

void SetVertexDataDiffuse(std::int32_t vertex, std::uint32_t colour) {
    std::uint8_t* at = Part(vertex, Parts().diffuse, 4);
    if (at == nullptr) return;
    std::memcpy(at, &colour, 4);
    MarkVerticesChanged(*lock.mesh);
}

void SetVertexDataUV(std::int32_t vertex, float u, float v) { SetVertexDataUV(vertex, 0, u, v); }

void SetVertexDataUV(std::int32_t vertex, std::int32_t set, float u, float v) {
    // Tested first because the set number indexes the layout's arrays directly.
    if (set < 0 || set > 7) return;
    gfx::FvfParts parts = Parts();
    int offset = parts.texCoord[set];
    // A one-value set has no v.
    if (parts.texSize[set] >= 2) WriteFloats(vertex, offset, {u, v});
    else WriteFloats(vertex, offset, {u});
}

void SetIndexData(std::int32_t index, std::int32_t value) {
    // Only existing entries can be set; the index list never grows here.
    if (lock.mesh == nullptr || index < 0 || static_cast<std::size_t>(index) >= lock.mesh->indexData.size()) return;
    if (value < 0 || value > 0xFFFF) return;  // indices are 16-bit
    lock.mesh->indexData[static_cast<std::size_t>(index)] = static_cast<std::uint16_t>(value);
    lock.mesh->draw.reset();  // indices reach the pool when the mesh is placed again
    MarkIndicesChanged(*lock.mesh);
}

float GetVertexDataPositionX(std::int32_t vertex) { return ReadFloat(vertex, Parts().position, 0); }
float GetVertexDataPositionY(std::int32_t vertex) { return ReadFloat(vertex, Parts().position, 1); }
float GetVertexDataPositionZ(std::int32_t vertex) { return ReadFloat(vertex, Parts().position, 2); }
float GetVertexDataNormalsX(std::int32_t vertex) { return ReadFloat(vertex, Parts().normal, 0); }
float GetVertexDataNormalsY(std::int32_t vertex) { return ReadFloat(vertex, Parts().normal, 1); }
float GetVertexDataNormalsZ(std::int32_t vertex) { return ReadFloat(vertex, Parts().normal, 2); }

std::uint32_t GetVertexDataDiffuse(std::int32_t vertex) {
    // A missing lock, vertex or colour part gives 0, which a caller can't tell from a stored 0.
    std::uint8_t* at = Part(vertex, Parts().diffuse, 4);
    std::uint32_t colour = 0;
    if (at) std::memcpy(&colour, at, 4);
    return colour;
}

float GetVertexDataU(std::int32_t vertex) { return GetVertexDataU(vertex, 0); }
float GetVertexDataV(std::int32_t vertex) { return GetVertexDataV(vertex, 0); }

float GetVertexDataU(std::int32_t vertex, std::int32_t set) {
    if (set < 0 || set > 7) return 0;
    return ReadFloat(vertex, Parts().texCoord[set], 0);
}

float GetVertexDataV(std::int32_t vertex, std::int32_t set) {
    if (set < 0 || set > 7) return 0;
    gfx::FvfParts parts = Parts();
    // At a one-value set the next four bytes belong to something else, so v is answered as 0
    // instead of being read.
    return parts.texSize[set] >= 2 ? ReadFloat(vertex, parts.texCoord[set], 1) : 0.0f;
}

std::int32_t GetIndexData(std::int32_t index) {
    if (lock.mesh == nullptr || index < 0 || static_cast<std::size_t>(index) >= lock.mesh->indexData.size()) return 0;
    return lock.mesh->indexData[static_cast<std::size_t>(index)];
}

void AddMeshToVertexData(std::int32_t meshNumber) {
    Mesh* added = FindMesh(meshNumber);
    if (added == nullptr || lock.mesh == nullptr || added == lock.mesh) return;
    Mesh& mesh = *lock.mesh;
    // Vertices are converted between formats; declaration meshes are not.
    if (mesh.fvf == 0 || added->fvf == 0 || mesh.vertexStride == 0 || added->vertexStride == 0) return;
    std::size_t own = VertexCount(mesh), more = VertexCount(*added);
    // Tested before anything is built, so the shifted indices fit 16 bits: 65536 vertices end at
    // index 65535.
    if (own + more > kMostVertices) return;
    std::vector<std::uint8_t> converted(more * mesh.vertexStride);
    // Conversion writes to a separate buffer, so a failure leaves the locked mesh as it was.
    if (more > 0 && !quillon::platform::gfxutil::ConvertVertices(added->vertexData.data(), added->fvf, converted.data(), mesh.fvf, more)) return;
    // Both as indexed triangle lists, whatever they were drawn as.
    std::vector<std::uint16_t> indices = ListIndices(mesh), addedIndices = ListIndices(*added);
    // The added vertices follow the mesh's own, so their indices move up by that count: after 4
    // vertices, triangle 0 1 2 becomes 4 5 6.
    for (std::uint16_t i : addedIndices) indices.push_back(static_cast<std::uint16_t>(i + own));
    // Spare bytes past the counted vertices are cut off first; otherwise the new vertices would
    // not start at number own.
    mesh.vertexData.resize(own * mesh.vertexStride);
    mesh.vertexData.insert(mesh.vertexData.end(), converted.begin(), converted.end());
    // Rest data, where the mesh has it, gains the same vertices so that both arrays keep one
    // numbering.
    if (!mesh.restVertexData.empty()) {
        mesh.restVertexData.resize(own * mesh.vertexStride);
        mesh.restVertexData.insert(mesh.restVertexData.end(), converted.begin(), converted.end());
    }
    // Indices and primitive type change together, and only after ListIndices has read the old ones
    // under the old type.
    mesh.indexData = std::move(indices);
    mesh.primitiveType = gfx::kTriangleList;
    mesh.vertexCount = mesh.drawVertexCount = static_cast<std::int32_t>(own + more);
    mesh.indexCount = static_cast<std::int32_t>(mesh.indexData.size());
    // Divides evenly, as ListIndices adds three indices per triangle.
    mesh.drawPrimitiveCount = mesh.indexCount / 3;
    Renewed(mesh);
}

// Both ranges exclude their end and may be empty; negative, reversed or overlong ones change
// nothing. Vertices and indices are cut independently, so the index range has to cover the
// triangles that used the cut vertices: an index left pointing into the vertex range keeps its
// number, which then names another vertex or none.
void DeleteMeshFromVertexData(std::int32_t first, std::int32_t end, std::int32_t firstIndex, std::int32_t endIndex) {
    if (lock.mesh == nullptr) return;
    Mesh& mesh = *lock.mesh;
    std::size_t vertices = VertexCount(mesh);
    if (first < 0 || firstIndex < 0 || end < first || endIndex < firstIndex || static_cast<std::size_t>(end) > vertices ||
        static_cast<std::size_t>(endIndex) > mesh.indexData.size()) {
        return;
    }
    std::size_t stride = mesh.vertexStride;
    auto cut = [&](std::vector<std::uint8_t>& data) {
        // Rest data too short for the counted vertices is left whole, since erasing could run past
        // its end.
        if (data.size() < vertices * stride) return;
        data.erase(data.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(first) * stride),
                   data.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(end) * stride));
    };
    cut(mesh.vertexData);
    if (!mesh.restVertexData.empty()) cut(mesh.restVertexData);
    mesh.indexData.erase(mesh.indexData.begin() + firstIndex, mesh.indexData.begin() + endIndex);
    auto removed = static_cast<std::uint16_t>(end - first);
    for (std::uint16_t& index : mesh.indexData) {
        // Vertices after the cut have slid down and their indices follow: with 4 up to 6 cut,
        // index 7 becomes 5 while 3 stays.
        if (index >= end) index = static_cast<std::uint16_t>(index - removed);
    }
    std::size_t left = vertices - static_cast<std::size_t>(end - first);
    mesh.vertexCount = mesh.drawVertexCount = static_cast<std::int32_t>(left);
    mesh.indexCount = static_cast<std::int32_t>(mesh.indexData.size());
    // An unindexed mesh draws what its vertices make.
    mesh.drawPrimitiveCount = PrimitivesFrom(mesh.primitiveType, mesh.indexData.empty() ? left : mesh.indexData.size());
    Renewed(mesh);
}
