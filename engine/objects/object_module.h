// The object module's state and records beyond the file format's, its entry points for the
// core's module table, and the operations its files share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/bank_list.h"
#include "object_records.h"
#include "platform/gfx/gfx.h"
#include "platform/gfxutil/mesh_geometry.h"
#include "quillon/core.h"

namespace quillon::objects {

namespace gfx = platform::gfx;

constexpr std::int32_t kHighestObject = 22000000;
constexpr std::int32_t kHighestMesh = 22000000;
constexpr std::int32_t kHighestLimb = 22000000;
constexpr std::int32_t kHighestEffect = 65535;
constexpr float kDegrees = 0.017453292f;

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

class ExternalEffect;

// A numbered effect of the effect bank.
struct EffectRecord {
    std::shared_ptr<ExternalEffect> effect;
};

struct DeleteCallback {
    void (*function)(std::int32_t object, std::int32_t value) = nullptr;
    std::int32_t value = 0;
};

// A numbered object: the file's records (none for an instance) and everything the commands
// keep beside them.
struct ObjectRecord {
    std::unique_ptr<Object> data;
    std::vector<Frame*> frameList;  // depth first, child before sibling: the limb numbers
    std::vector<Mesh*> meshList;    // the meshes of the frame list, in its order
    bool setUp = false;

    Vec3 boundsMin, boundsMax, boundsCentre;
    float radius = 0, scaledRadius = 0;
    float collisionRadius = 0, scaledCollisionRadius = 0;
    std::int32_t collisionType = 0;

    Vec3 position, angles, scale{1, 1, 1};
    Vec3 look{0, 0, 1}, up{0, 1, 0}, right{1, 0, 0};
    Vec3 previousPosition;
    std::uint8_t positionChanged = 0;
    std::uint8_t freeFlight = 0;
    std::uint8_t pivotFixed = 0;
    std::uint8_t glued = 0;
    std::int32_t glueObject = 0, glueLimb = 0;
    std::uint8_t glueWithoutRotation = 0;
    std::uint8_t matrixLocked = 0;
    std::int32_t rotationOrder = 0;
    Matrix16 translationMatrix = kIdentity, rotationMatrix = kIdentity, rotationX = kIdentity,
             rotationY = kIdentity, rotationZ = kIdentity, scaleMatrix = kIdentity, scaleRotation = kIdentity,
             worldMatrix = kIdentity, freeFlightMatrix = kIdentity, pivotMatrix = kIdentity;

    std::uint8_t visible = 1;
    std::int32_t transparencyType = 0;
    std::uint8_t identityWorld = 0;
    float fieldOfView = 0;
    std::int32_t detailLevel = 0;
    std::uint8_t sortSetting = 0;

    std::uint8_t playing = 0, looping = 0, frameDirty = 0;
    float frame = 0, lastPosedFrame = -1, speed = 1;
    float loopStart = 0, loopEnd = 0, totalFrames = 0;
    std::uint8_t interpolating = 0;
    float fromFrame = 0, toFrame = 0, interpolationProgress = 0, interpolationRate = 1;
    std::uint8_t boundsDuringAnimation = 0;
    std::uint8_t boundsDirty = 1;      // the pose changed since the bounds were worked out
    std::uint8_t verticesPending = 0;  // the pose changed since the vertices followed it
    float posedTime = 0;               // the animation time the frames are posed at
    std::uint32_t glueStamp = 0;       // the update that last brought its glue up to date

    ObjectRecord* instanceSource = nullptr;
    std::int32_t instanceSourceNumber = 0;
    std::unordered_set<std::int32_t> instances;  // the objects that are instances of this one
    std::unordered_set<std::int32_t> followers;  // the objects glued to this one
    std::size_t orderSlot = 0;                   // its entry in the creation order
    std::vector<std::uint8_t> limbVisibility;  // an instance's, 255 visible, 0 hidden
    std::uint8_t instanceAlpha = 0;
    std::uint32_t instanceTextureFactor = 0;
    std::uint8_t instanceHasColour = 0;
    std::uint32_t instanceColour = 0;

    std::vector<DeleteCallback> callbacks;

    // Routing into the draw passes.
    std::uint8_t ghosted = 0;       // blended by a ghost mode: drawn in the sorted pass
    std::uint8_t screenLocked = 0;  // drawn with an identity view, over the scene
    std::uint8_t topMost = 0;       // drawn last, after a depth clear
    std::uint8_t excluded = 0;      // left out of every pass
    std::uint8_t castsShadow = 0;
    std::uint8_t mirror = 0;        // a mirror surface
    std::uint32_t cameraMask = 0xFFFFFFFFu;  // bit n: seen by camera n

    bool IsInstance() const { return instanceSource != nullptr; }
    // The object whose frames and meshes this one draws and animates.
    ObjectRecord& Source() { return instanceSource ? *instanceSource : *this; }
};

struct ObjectState {
    core::BankList<ObjectRecord> bank;
    std::int32_t bankCapacity = 0;  // the growth rule's figure, reported to callers
    // Object numbers in the order they were made; a deleted object's entry is 0 until the
    // once-a-frame compaction, so that deleting costs the same however many objects there are.
    std::vector<std::int32_t> creationOrder;
    std::size_t deadInOrder = 0;
    core::BankList<Mesh> meshBank;
    std::int32_t meshBankCapacity = 0;
    core::BankList<EffectRecord> effects;
    std::string effectError;  // why the last effect load failed
    std::uint32_t glueStamp = 0;     // moves on with every update that follows glue
    bool acceptInstances = false;  // commands that refuse instances accept them while on
    bool resortNeeded = true;
    std::uint8_t sortSetting = 0;
    std::vector<std::int32_t> deleting;  // objects whose deletion is under way
    std::string temporaryFolder;         // for ".mdl" textures, made on demand
    gfx::Device* device = nullptr;
    CoreRecord* core = nullptr;
    std::int32_t* errorCell = nullptr;
};
ObjectState& State();

// Module entry points.
void Constructor(void* displayLibrary, void* imageLibrary, void* extraLibrary, void* objectLibrary);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);
void RefreshD3D(int mode);
// The player's step, once per frame before the cameras (the draw's entry points, once per
// camera pass, are in render_manager.h).
void AdvanceAnimations();
bool ObjectOrientation(std::int32_t object, float look[3], float up[3], float right[3], float angles[3],
                       std::uint8_t* freeFlight, std::uint8_t* orderXYZ, float freeFlightMatrix[16]);

// Number checks: each raises its runtime error and answers null (or false) on failure.
bool CheckNewObject(std::int32_t object);  // 7006, 7007
ObjectRecord* FindObject(std::int32_t object);  // instances allowed: 7006, 7008
// Instances refused: an instance fails without an error unless instances are accepted.
ObjectRecord* FindOwnObject(std::int32_t object);
Frame* FindLimb(ObjectRecord& record, std::int32_t limb);  // 7021, 7023
ObjectRecord* PeekObject(std::int32_t object);  // no errors
bool CheckEffectNumber(std::int32_t effect);     // 7721
bool EffectExists(std::int32_t effect);
// The mesh without its effect, its vertices as they were before the effect converted them.
void RemoveMeshEffect(Mesh& mesh);
// A mesh's effect after a model loaded: the bank's effect of that file when there is one, else
// one loaded for the mesh; false when it could not be loaded or attached.
bool AttachModelEffect(Mesh& mesh, const std::string& modelFolder);

// The bank.
ObjectRecord* AddObject(std::int32_t object, std::unique_ptr<ObjectRecord> record);
void AppendToCreationOrder(std::int32_t object);
// Drops the creation order's entries of deleted objects (once a frame).
void CompactCreationOrder();
void RemoveObjectRecord(std::int32_t object);
// The glue's follower lists: a follower added to its target's, or taken off it.
void LinkFollower(ObjectRecord& follower, std::int32_t followerNumber);
void UnlinkFollower(ObjectRecord& follower, std::int32_t followerNumber);
void DeleteObjectNow(std::int32_t object);
Mesh* FindMesh(std::int32_t mesh);  // 7001, 7003
void StoreMesh(std::int32_t number, std::unique_ptr<Mesh> mesh);
std::unique_ptr<Mesh> CopyMesh(Mesh& mesh);  // null when it cannot be copied

// The track that carries baked vertex matrices, null when there is none.
const Track* BakedTrack(const Object& data);
// Every mesh a frame carries: its own, the two additional and the two lower-detail ones.
template <typename Use>
void ForEachFrameMesh(Frame& frame, Use use) {
    Mesh* meshes[] = {frame.mesh.get(), frame.additionalMeshes[0].get(), frame.additionalMeshes[1].get(),
                      frame.lowerDetailMeshes[0].get(), frame.lowerDetailMeshes[1].get()};
    for (Mesh* mesh : meshes) {
        if (mesh) use(*mesh);
    }
}

// Set-up of a made object: false (after 7018 for the objects that raise it) when it cannot be set up,
// the slot then cleared. A radius below 0 asks for the object's own.
bool SetUpObject(std::int32_t number, ObjectRecord& record, float cameraRadius);
void BuildFrameList(ObjectRecord& record);
// The frames' places at rest, then the bounds through them.
void ComputeBounds(ObjectRecord& record);
// Bounds are the union of each limb's mesh boxes through the limb's current place in the
// object: worked out again when the pose, the limbs or any vertices changed (an instance takes
// its source's).
void RefreshBounds(ObjectRecord& record);
// The mesh's box in its own space, worked out again when its vertices changed.
void UpdateMeshBox(Mesh& mesh);
// The folder part of a file name, with its separator ("" for none): where a file's neighbours
// (textures, effects, includes) are looked for.
std::string FolderOf(const std::string& name);
// Whether every index names one of the mesh's own vertices (worked out again after changes).
bool IndicesInRange(Mesh& mesh);
// The mesh's primitives as its draw asks for them, for walking its triangles.
platform::gfxutil::Primitives PrimitivesOf(const Mesh& mesh);

// The transform chain.
void RebuildWorldMatrix(ObjectRecord& record);
// A glued object brought up to date with its target, posed, and the target with its own
// target first, however long the chain (a loop of glues stops where it closes). Objects the
// stamp already brought up to date are left as they are.
void FollowGlue(ObjectRecord& record, std::uint32_t stamp);
void RecomputeDirections(ObjectRecord& record);
Matrix16 EulerRotation(const ObjectRecord& record);
void ApplyScale(ObjectRecord& record, Vec3 factors);

// Animation: the frames posed at the current animation frame (true when the pose changed),
// the vertices following the pose for an object about to be drawn, and both.
bool PoseObject(ObjectRecord& record);
void AnimateVertices(ObjectRecord& record);
void AnimateObject(ObjectRecord& record);
void UpdateOffsetMatrix(Frame& frame);
void EnsureRestCopy(Mesh& mesh);

// Textures.
void ApplyTexture(Mesh& mesh, std::int32_t stage, std::int32_t image);
void LoadMeshTextures(Mesh& mesh, const std::string& folder, std::int32_t mode, std::int32_t imageFlags);

// Matrices on the records' row-major arrays.
Matrix16 Multiply(const Matrix16& a, const Matrix16& b);
gfx::Matrix ToDevice(const Matrix16& m);
Matrix16 FromDevice(const gfx::Matrix& m);
Vec3 TransformPoint(const Vec3& v, const Matrix16& m);
Vec3 TransformDirection(const Vec3& v, const Matrix16& m);

// Vertex access by the mesh's format.
gfx::FvfParts MeshParts(const Mesh& mesh);
Vec3 ReadVec3(const std::uint8_t* p);
void WriteVec3(std::uint8_t* p, const Vec3& v);
void MarkVerticesChanged(Mesh& mesh);
// After the indices changed in place (a changed count is seen without it).
void MarkIndicesChanged(Mesh& mesh);

// Frees the device buffers of every mesh of every object, the pools they lie in, the shadow
// meshes and the draw's programs (before a reset, or before the device goes).
void ReleaseDrawRecords();

// The banks' capacities as the growth rule reports them.
std::int32_t ObjectBankCapacity();
std::int32_t MeshBankCapacity();

}  // namespace quillon::objects

// Looked up by the image module: every mesh drops a deleted image's texture.
void ClearObjectsOfTextureRef(quillon::platform::gfx::Texture* texture);
