// The records of a 3D object as the object file stores them: a tree of frames (limbs) carrying
// meshes, with textures, subsets and bones, and an optional animation set of tracks and keys.
// Records own their members. Trees and chains may be as deep as a model makes them, so they
// are destroyed with explicit stacks, never by recursion whose depth follows the data.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillon::objects {

using Matrix16 = std::array<float, 16>;  // row-major, translation in the fourth row
constexpr Matrix16 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A material as the platform lays it out: diffuse, ambient, specular, emissive (r, g, b, a
// each), power.
using MaterialValues = std::array<float, 17>;
inline MaterialValues DefaultMaterial() { return {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

struct Frame;
// A program that draws a mesh in place of the device's own stages (special_effects.h).
class SpecialEffect;
struct MeshShaders;  // the shader slots a mesh draws with (shader_slots.h)
// What the renderer keeps of a mesh on the device (its buffers); made and freed by the draw.
struct MeshDrawRecord;
struct MeshDrawRecordDeleter {
    void operator()(MeshDrawRecord* record) const;
};
// A shadow caster's volume mesh and its device buffers; made and freed by the shadow pass.
struct ShadowVolume;
struct ShadowVolumeDeleter {
    void operator()(ShadowVolume* volume) const;
};

struct TextureEntry {
    std::string name;
    std::int32_t image = 0;
    std::int32_t stage = 0;
    std::int32_t colourOp = 2;
    std::int32_t colourArg1 = 0;
    std::int32_t colourArg2 = 0;
    std::int32_t addressU = 1;
    std::int32_t addressV = 1;
    std::int32_t magFilter = 2;
    std::int32_t minFilter = 2;
    std::int32_t mipFilter = 2;
    std::int32_t coordMode = 0;
    std::int32_t extra1 = 0;
    std::int32_t extra2 = 0;
    // The image's texture is looked up by number when drawn: the image bank owns it, and an
    // image deleted or loaded again under the number never leaves a stale pointer here.
};

struct Subset {
    std::string name;
    MaterialValues material{};
    std::int32_t startIndex = 0;
    std::int32_t subsetValue = 0;
    std::int32_t primitiveCount = 0;
    // Not stored: the subset's image, its texture looked up by number when drawn.
    std::int32_t image = 0;
};

struct Bone {
    std::string name;
    std::vector<std::uint32_t> vertexIndices;
    std::vector<float> weights;
    Matrix16 offsetMatrix = kIdentity;
};

struct Mesh {
    ~Mesh();
    std::uint32_t fvf = 0;
    std::uint32_t vertexStride = 0;
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
    std::vector<std::uint8_t> vertexData;  // vertexCount x vertexStride bytes
    std::vector<std::uint16_t> indexData;  // indexCount indices
    // What runtime animation keeps of the vertices before it changes them; saving restores it.
    std::vector<std::uint8_t> restVertexData;
    std::int32_t primitiveType = 4;
    std::int32_t drawVertexCount = 0;
    std::int32_t drawPrimitiveCount = 0;
    std::array<std::uint8_t, 520> declaration{};  // 65 elements of 8 bytes, when fvf is 0
    std::uint8_t effectFlag = 0;
    std::string effectFile;
    std::vector<Bone> bones;
    std::uint8_t useMaterial = 0;
    std::uint8_t useSubsets = 0;
    std::vector<TextureEntry> textures;
    std::vector<Subset> subsets;
    MaterialValues material = DefaultMaterial();
    std::uint8_t wireframe = 0, lighting = 1, cull = 1, fog = 1, ambient = 1, transparency = 0;
    std::int32_t alphaReference = 0;
    std::uint8_t ghost = 0, visible = 1, depthTest = 1, depthWrite = 1;
    std::int32_t ghostMode = 2;
    std::uint8_t depthBiasFlag = 0;
    float slopeScaleBias = 0;
    float depthBias = 0;
    // Vertex-animation keyframes: one frame record with its own mesh per animation frame.
    std::vector<std::unique_ptr<Frame>> keyframeFrames;
    std::uint8_t keepTransform = 0;
    std::int32_t reserved155 = 0;

    // Not stored in files.
    std::vector<Frame*> boneFrames;  // the frame each bone follows, bound at set-up
    std::int32_t cullDirection = 0;  // 2 counter-clockwise, 3 clockwise, else the default
    float mipBias[8] = {};
    std::uint8_t useTextureFactor = 0;
    std::uint32_t textureFactor = 0;
    std::uint8_t verticesChanged = 1;  // the device copy is out of date
    float pointSize = 0;               // a point list's size in hundredths; 0 draws 50
    std::uint32_t vertexVersion = 0;   // moves on with every change of the vertices
    std::uint32_t indexVersion = 0;    // moves on with every change of the indices
    // The box around the vertices in the mesh's own space, and the vertex version it is of.
    std::array<float, 3> boxMin{}, boxMax{};
    std::uint32_t boxVersion = 0;
    std::uint8_t boxKnown = 0, boxEmpty = 1;
    std::unique_ptr<MeshDrawRecord, MeshDrawRecordDeleter> draw;
    std::unique_ptr<ShadowVolume, ShadowVolumeDeleter> shadowVolume;
    std::shared_ptr<SpecialEffect> effect;  // shared by the meshes of an object
    // The vertices as they were before an effect first converted them, given back when the
    // mesh loses its effect.
    std::vector<std::uint8_t> preEffectVertexData;
    std::uint32_t preEffectFvf = 0, preEffectStride = 0;
    std::uint8_t preEffectKept = 0;
    std::shared_ptr<MeshShaders> shaders;  // null when no shader slot is attached
    // Whether every index names one of the mesh's own vertices, as of the index version and
    // vertex count checked; a mesh with one that does not is not drawn until it is mended.
    std::uint32_t checkedIndexVersion = 0xFFFFFFFFu;
    std::size_t checkedVertexCount = 0;
    bool indicesInRange = true;
};

// Called with every mesh as it is destroyed, so that what keeps a mesh by address lets it go;
// none by default.
extern void (*meshDestroyedHook)(const Mesh* mesh);

struct Frame {
    Frame() = default;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ~Frame();
    std::string name;
    std::unique_ptr<Frame> child;
    std::unique_ptr<Frame> sibling;
    Matrix16 restMatrix = kIdentity;
    std::array<float, 3> offsetPosition{0, 0, 0};
    std::array<float, 3> offsetScale{1, 1, 1};
    std::array<float, 3> offsetRotation{0, 0, 0};
    std::unique_ptr<Mesh> mesh;

    // Not stored in files.
    Frame* parent = nullptr;  // set when the frame list is built
    Matrix16 offsetMatrix = kIdentity;     // from the three offsets
    Matrix16 animationMatrix = kIdentity;  // the frame's transform at the current animation frame
    Matrix16 objectMatrix = kIdentity;     // the frame's place relative to the object
    Matrix16 combinedMatrix = kIdentity;   // the frame's world matrix
    std::uint8_t overrideFlag = 0;
    Matrix16 overrideMatrix = kIdentity;
    std::unique_ptr<Mesh> additionalMeshes[2];
    std::unique_ptr<Mesh> lowerDetailMeshes[2];
};

struct PositionKey {
    std::uint32_t time = 0;
    std::array<float, 3> value{}, slope{};
};
struct RotationKey {
    std::uint32_t time = 0;
    std::array<float, 4> quaternion{};
};
using ScaleKey = PositionKey;
struct MatrixKey {
    std::uint32_t time = 0;
    Matrix16 value{}, slope{};
};

struct Track {
    Track() = default;
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;
    ~Track();
    std::string name;
    std::int32_t interpolation = 1;
    std::vector<PositionKey> positionKeys;
    std::vector<RotationKey> rotationKeys;
    std::vector<ScaleKey> scaleKeys;
    std::vector<MatrixKey> matrixKeys;
    std::int32_t bakedAbsent = 1;
    std::vector<std::int32_t> bakedIndices;
    std::int32_t bakedColumns = 0;
    std::vector<std::vector<Matrix16>> bakedRows;  // one row per animation frame
    std::unique_ptr<Track> next;
    Frame* frame = nullptr;  // not stored: the frame the track animates, bound at set-up
};

struct AnimationSet {
    std::string name;
    std::uint32_t length = 0;
    std::unique_ptr<Track> tracks;
};

struct Object {
    std::unique_ptr<Frame> rootFrame;
    std::unique_ptr<AnimationSet> animationSet;
    std::vector<std::uint8_t> customData;
};

}  // namespace quillon::objects
