// Objects from meshes, empty meshes, files, clones and instances; saving and deleting; the mesh
// bank's export and import for memory blocks.
#include <algorithm>
#include <cstring>

#include "core/media_file.h"
#include "images/image_module.h"
#include "mesh_exchange.h"
#include "object_files.h"
#include "object_format.h"
#include "object_module.h"
#include "platform/gfx/gfx_constants.h"
#include "platform/window/window.h"
#include "quillon/object.h"

namespace quillon::objects {
// Makes, saves and deletes numbered objects, and moves bank meshes to and from flat vertex lists.
// Objects made from a mesh, a file or a clone share one order: check the number, build a record,
// hand it to AddObject, run SetUpObject, and join the creation order only once set-up succeeded.
// Copies go through SerialiseObject and ParseObject, after which CopyRuntimeAppearance adds what
// the bytes leave out. An instance has no data of its own: it points at its source's record and is
// listed in the source's instances.
std::string FolderOf(const std::string& name) {
    std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

namespace {

// What the file does not store is carried across by hand.
void CopyRuntimeAppearance(const Mesh& from, Mesh& to) {
    // Textures and subsets are paired by position; the shorter list sets the limit, so a copy with
    // fewer entries is never written past its end.
    for (std::size_t i = 0; i < std::min(from.textures.size(), to.textures.size()); ++i) {
        to.textures[i].image = from.textures[i].image;
    }
    for (std::size_t i = 0; i < std::min(from.subsets.size(), to.subsets.size()); ++i) {
        to.subsets[i].image = from.subsets[i].image;
    }
    to.cullDirection = from.cullDirection;
    std::copy(std::begin(from.mipBias), std::end(from.mipBias), std::begin(to.mipBias));
    to.useTextureFactor = from.useTextureFactor;
    to.textureFactor = from.textureFactor;
}

}  // namespace

// A mesh copied through the format's writer and reader, so every stored member comes along.
std::unique_ptr<Mesh> CopyMesh(Mesh& mesh) {
    // The writer takes a whole object, so the mesh is wrapped in a throwaway one with a single
    // frame. The mesh is not const because writing may put its rest vertices back.
    Object carrier;
    carrier.rootFrame = std::make_unique<Frame>();
    // The carrier only borrows the caller's mesh. The release straight after writing must come
    // before any return, or the carrier's destructor would delete a mesh it does not own.
    carrier.rootFrame->mesh.reset(&mesh);
    std::vector<std::uint8_t> bytes;
    bool written = SerialiseObject(carrier, &bytes);
    (void)carrier.rootFrame->mesh.release();
    if (!written) return nullptr;
    std::unique_ptr<Object> copy = ParseObject(bytes.data(), bytes.size());
    if (!copy || !copy->rootFrame || !copy->rootFrame->mesh) return nullptr;
    std::unique_ptr<Mesh> result = std::move(copy->rootFrame->mesh);
    CopyRuntimeAppearance(mesh, *result);
    return result;
}

// Fills out with an unindexed vertex list. A bad or empty mesh number raises its error and leaves
// out untouched.
bool ExportMesh(std::int32_t number, MeshExport* out) {
    if (number < 1 || number > kHighestMesh) {
        RaiseRuntimeError(7001);
        return false;
    }
    Mesh* mesh = State().meshBank.Find(number);
    if (mesh == nullptr) {
        RaiseRuntimeError(7003);
        return false;
    }
    out->fvf = mesh->fvf;
    out->vertexSize = mesh->vertexStride;
    std::size_t stride = mesh->vertexStride;
    const std::vector<std::uint8_t>& vertices = mesh->vertexData;
    // Whole vertices only: 100 bytes at a stride of 32 give 3. A stride of 0 gives 0 instead of
    // dividing by it.
    std::size_t available = stride ? vertices.size() / stride : 0;
    out->vertices.clear();
    platform::gfxutil::Primitives primitives = PrimitivesOf(*mesh);
    if (primitives.TriangleCount() > 0) {
        // Each triangle's three vertices in turn, whatever the mesh's primitive type.
        platform::gfxutil::ForEachTriangle(primitives, [&](std::size_t a, std::size_t b, std::size_t c) {
            // A triangle with even one index past the data is dropped whole, so the list stays in
            // threes.
            if (a >= available || b >= available || c >= available) return;
            // Shared vertices are repeated: a quad of 4 vertices and 6 indices comes out as 6
            // vertices.
            for (std::size_t index : {a, b, c}) {
                out->vertices.insert(out->vertices.end(), vertices.begin() + static_cast<std::ptrdiff_t>(index * stride),
                                     vertices.begin() + static_cast<std::ptrdiff_t>((index + 1) * stride));
            }
        });
    } else {
        // Without triangles the vertices go out in stored order, less any incomplete one at the
        // end.
        out->vertices.assign(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(available * stride));
    }
    out->vertexCount = stride ? static_cast<std::uint32_t>(out->vertices.size() / stride) : 0;
    return true;
}

// The size ImportMesh requires of its vertexSize argument for the same format.
std::uint32_t VertexSizeOfFormat(std::uint32_t fvf) { return gfx::DescribeFvf(fvf).size; }

// Stores the data as an unindexed triangle list. Only a bad number raises an error; other refusals
// just return false.
bool ImportMesh(std::int32_t number, std::uint32_t fvf, std::uint32_t vertexSize, const std::uint8_t* data,
                std::size_t dataSize, std::uint32_t vertexCount) {
    if (number < 1 || number > kHighestMesh) {
        RaiseRuntimeError(7001);
        return false;
    }
    // The old mesh goes before the data is checked, so a refused import leaves the number empty.
    State().meshBank.Remove(number);
    std::uint32_t stride = gfx::DescribeFvf(fvf).size;
    // Multiplied in 64 bits: 200,000,000 vertices of 32 bytes make 6,400,000,000, which would wrap
    // in 32 bits and could pass the size check below.
    std::uint64_t bytes = static_cast<std::uint64_t>(vertexCount) * vertexSize;
    if (stride == 0 || vertexSize != stride || bytes > dataSize || vertexCount > INT32_MAX) return false;
    auto mesh = std::make_unique<Mesh>();
    mesh->fvf = fvf;
    mesh->vertexStride = stride;
    mesh->vertexCount = static_cast<std::int32_t>(vertexCount);
    mesh->vertexData.assign(data, data + bytes);
    mesh->primitiveType = gfx::kTriangleList;
    mesh->drawVertexCount = mesh->vertexCount;
    // Rounds down: 7 vertices draw 2 triangles, and the seventh stays in the data undrawn.
    mesh->drawPrimitiveCount = mesh->vertexCount / 3;
    StoreMesh(number, std::move(mesh));
    return true;
}

}  // namespace quillon::objects

using namespace quillon::objects;

void MakeObjectFromMesh(std::int32_t object, std::int32_t mesh, std::int32_t image) {
    if (!CheckNewObject(object)) return;
    Mesh* source = FindMesh(mesh);
    if (source == nullptr) return;
    // The object gets its own copy, so the bank's mesh can be replaced or removed without touching
    // it.
    std::unique_ptr<Mesh> copy = CopyMesh(*source);
    if (!copy) return RaiseRuntimeError(7002);
    auto record = std::make_unique<ObjectRecord>();
    record->data = std::make_unique<Object>();
    record->data->rootFrame = std::make_unique<Frame>();
    record->data->rootFrame->name = "mesh";
    record->data->rootFrame->mesh = std::move(copy);
    ObjectRecord* stored = AddObject(object, std::move(record));
    // When set-up fails the slot is already cleared, so stored must not be used after this return.
    // The -1 asks for the object's own radius.
    if (!SetUpObject(object, *stored, -1)) return;
    for (Mesh* m : stored->meshList) ApplyTexture(*m, 0, image);
    AppendToCreationOrder(object);
}

void LoadObject(const char* fileName, std::int32_t object) { LoadObject(fileName, object, 0, 0); }

void LoadObject(const char* fileName, std::int32_t object, std::int32_t textureMode) {
    LoadObject(fileName, object, textureMode, 0);
}

void LoadObject(const char* fileName, std::int32_t object, std::int32_t textureMode, std::int32_t imageFlags) {
    if (!CheckNewObject(object)) return;
    std::string name = fileName ? fileName : "";
    std::int32_t error = 0;
    // The loader may be given a different path from name, so the folders below are worked out from
    // name. The error comes back through the captured variable.
    std::unique_ptr<Object> data = quillon::core::WithMediaFile(
        State().core, name, [&](const char* path) { return LoadObjectFile(path, &error); });
    if (!data) return RaiseRuntimeError(error != 0 ? error : 7018);
    auto record = std::make_unique<ObjectRecord>();
    record->data = std::move(data);
    ObjectRecord* stored = AddObject(object, std::move(record));
    if (!SetUpObject(object, *stored, -1)) return;
    // The object counts as made from here on: missing textures or effects do not undo the load.
    AppendToCreationOrder(object);
    std::string folder = FolderOf(name);
    // Textures of an MDL file are looked for in the private temporary folder, while its effects
    // are still looked for beside the file.
    if (Extension(name) == "MDL") {
        std::string temporary = quillon::platform::PrivateTemporaryFolder();
        folder = temporary.empty() ? std::string() : temporary + "/";
    }
    for (Mesh* mesh : stored->meshList) LoadMeshTextures(*mesh, folder, textureMode, imageFlags);
    // Meshes that name an effect file get it; one that cannot be had leaves the mesh without.
    bool effectsAttached = true;
    for (Mesh* mesh : stored->meshList) {
        // The attach call stands left of the && so that it runs for every such mesh, even after an
        // earlier one failed. The error is then raised once, after the loop.
        if (mesh->effectFlag && !mesh->effectFile.empty()) effectsAttached = AttachModelEffect(*mesh, FolderOf(name)) && effectsAttached;
    }
    if (!effectsAttached) RaiseRuntimeError(7703);
}

void SaveObject(const char* fileName, std::int32_t object) {
    ObjectRecord* record = FindOwnObject(object);
    if (record == nullptr || !record->data) return;
    switch (SaveObjectFile(fileName ? fileName : "", *record->data)) {
        case SaveResult::kSaved: return;
        case SaveResult::kExists: return RaiseRuntimeError(106);
        case SaveResult::kNotObjectFileName:
        case SaveResult::kWriteFailed: return RaiseRuntimeError(7030);
    }
}

void DeleteObject(std::int32_t object) { DeleteObjectNow(object); }

void DeleteObjects(std::int32_t first, std::int32_t last) {
    if (first == 0 || last == 0 || last < first) return;
    std::vector<std::int32_t> numbers;
    // The numbers are gathered before anything is deleted, so the bank is not changed while it is
    // being walked. Walking the bank also keeps a range such as 1 to 22000000 cheap when few
    // objects exist.
    for (auto& node : State().bank) {
        if (node.key >= first && node.key <= last) numbers.push_back(node.key);
    }
    // Deletes in ascending order, whatever order the bank yields.
    std::sort(numbers.begin(), numbers.end());
    for (std::int32_t number : numbers) DeleteObjectNow(number);
}

void CloneObject(std::int32_t object, std::int32_t source) { CloneObject(object, source, 0); }

// The clone owns copies of every frame, mesh and track, made through the writer and reader.
// Shared animation keeps the clone's own copy of the tracks: they hold the same keys, and a
// clone never points into a source that may be deleted before it.
void CloneObject(std::int32_t object, std::int32_t source, std::int32_t /*shareAnimation*/) {
    if (!CheckNewObject(object)) return;
    ObjectRecord* found = FindObject(source);
    if (found == nullptr) return;
    // Cloning an instance copies the object behind it, so the result is a full object and not
    // another instance.
    ObjectRecord& from = found->Source();
    if (!from.data) return;
    from.frameDirty = 1;  // writing puts its vertices back at rest until it is next animated
    std::vector<std::uint8_t> bytes;
    if (!SerialiseObject(*from.data, &bytes)) return RaiseRuntimeError(7018);
    std::unique_ptr<Object> data = ParseObject(bytes.data(), bytes.size());
    if (!data) return RaiseRuntimeError(7018);
    auto record = std::make_unique<ObjectRecord>();
    record->data = std::move(data);
    ObjectRecord* stored = AddObject(object, std::move(record));
    if (!SetUpObject(object, *stored, -1)) return;
    stored->boundsMin = from.boundsMin;
    stored->boundsMax = from.boundsMax;
    stored->boundsCentre = from.boundsCentre;
    // A new record starts at scale 1, so the scaled radius begins equal to the source's unscaled
    // one.
    stored->radius = stored->scaledRadius = from.radius;
    for (std::size_t i = 0; i < std::min(stored->meshList.size(), from.meshList.size()); ++i) {
        CopyRuntimeAppearance(*from.meshList[i], *stored->meshList[i]);
    }
    AppendToCreationOrder(object);
}

void InstanceObject(std::int32_t object, std::int32_t source) {
    if (!CheckNewObject(object)) return;
    ObjectRecord* from = FindObject(source);
    // An instance cannot be the source of another, which lets Source() reach the real data in a
    // single step. The refusal raises no error.
    if (from == nullptr || from->IsInstance()) return;
    auto record = std::make_unique<ObjectRecord>();
    // A plain pointer that owns nothing; the source's instances set, filled below, is the way back
    // from source to instance.
    record->instanceSource = from;
    record->instanceSourceNumber = source;
    record->boundsMin = from->boundsMin;
    record->boundsMax = from->boundsMax;
    record->boundsCentre = from->boundsCentre;
    record->radius = record->scaledRadius = from->radius;
    record->collisionRadius = from->collisionRadius;
    record->scaledCollisionRadius = from->scaledCollisionRadius;
    record->pivotFixed = from->pivotFixed;
    record->pivotMatrix = from->pivotMatrix;
    // One byte for each limb of the source, all visible at first, so limbs can be hidden here
    // without affecting the source.
    record->limbVisibility.assign(from->frameList.size(), 255);
    record->collisionType = from->collisionType;
    ObjectRecord* stored = AddObject(object, std::move(record));
    from->instances.insert(object);
    RecomputeDirections(*stored);
    RebuildWorldMatrix(*stored);
    // Set by hand because an instance does not go through SetUpObject; its bounds and radii were
    // copied above instead.
    stored->setUp = true;
    AppendToCreationOrder(object);
}
