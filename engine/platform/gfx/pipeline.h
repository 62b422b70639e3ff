// Internal to the graphics area: the pipeline contract. Every draw runs a program made of a
// vertex stage and a pixel stage. Either stage is generated from a key of the state that
// shapes it (the fixed-function pipeline) or comes from a shader object made from GLSL text.
// The two meet through one fixed set of varyings, so any vertex stage pairs with any pixel
// stage; programs are linked per pair and cached by the two stages' ids.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "gfx.h"

namespace quillon::platform::gfx {

// Where each vertex element lands: one slot per usage the device knows. Slots below 16 are
// the GL attribute locations as well; the binormal is placed by the linker.
enum AttributeSlot : std::uint32_t {
    kSlotPosition = 0,
    kSlotBlendWeight = 1,
    kSlotBlendIndices = 2,
    kSlotNormal = 3,
    kSlotPointSize = 4,
    kSlotDiffuse = 5,
    kSlotSpecular = 6,
    kSlotTexCoord0 = 7,  // to kSlotTexCoord0 + 7
    kSlotTangent = 15,
    kSlotBinormal = 16,
    kSlotCount = 17,
};
constexpr int kFixedAttributeLocations = 16;
const char* AttributeName(std::uint32_t slot);

// Hashes a key's bytes. Keys are plain records of bytes with no padding, so equal bytes are
// equal keys.
template <typename Key>
struct KeyBytes {
    static_assert(std::has_unique_object_representations_v<Key>, "a key must have no padding");
    std::size_t operator()(const Key& key) const {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&key);
        std::size_t h = 1469598103934665603ull;
        for (std::size_t i = 0; i < sizeof key; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
        return h;
    }
};
template <typename Key>
bool SameKey(const Key& a, const Key& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What shapes a generated vertex stage.
struct VertexStageKey {
    enum : std::uint8_t { kPositionXyz = 0, kPositionXyzw = 1, kPositionTransformed = 2 };
    std::uint8_t position = kPositionXyz;
    std::uint8_t hasNormal = 0;
    std::uint8_t hasPointSize = 0;
    std::uint8_t hasDiffuse = 0;
    std::uint8_t hasSpecular = 0;
    std::uint8_t texCoordCount = 0;
    std::uint8_t texCoordSizes[kStageCount] = {};
    std::uint8_t pointScale = 0;       // point size scaled by distance from the eye
    std::uint8_t normalizeNormals = 0;
    std::uint8_t localViewer = 0;
    std::uint8_t points = 0;      // draws points: writes their size
    std::uint8_t clipPlanes = 0;  // user clip planes are on
    // Lighting: on for untransformed vertices while the lighting state is on. The active
    // lights' types, in order; the sources of the material's colours (MaterialSource: the
    // material, or the vertex's colour 1 or 2).
    std::uint8_t lighting = 0;
    std::uint8_t lightCount = 0;
    std::uint8_t lightTypes[kMaxActiveLights] = {};
    std::uint8_t diffuseSource = 0;
    std::uint8_t ambientSource = 0;
    std::uint8_t specularSource = 0;
    std::uint8_t emissiveSource = 0;
    std::uint8_t specularLighting = 0;  // specular highlights worked out
    // Fog: the vertex fog mode (FogMode) with its factor in qFog, or for table fog the eye
    // depth in qFog; distance rather than depth while range fog is on.
    std::uint8_t vertexFog = 0;
    std::uint8_t fogDepth = 0;
    std::uint8_t rangeFog = 0;
    std::uint8_t unused[2] = {};
    // The texture coordinates each stage gets: a vertex set or a generated vector, then the
    // stage's texture transform.
    struct Stage {
        std::uint8_t source = 0;          // the vertex's coordinate set
        std::uint8_t generation = 0;      // kTci... >> 16
        std::uint8_t transformCount = 0;  // 0: no transform
        std::uint8_t unused = 0;
    } stages[kStageCount];
    bool operator==(const VertexStageKey& other) const { return SameKey(*this, other); }
};

// What shapes a generated pixel stage.
struct PixelStageKey {
    enum : std::uint8_t { kNoTexture = 0, kTexture2d = 1, kTextureCube = 2 };
    struct Stage {
        std::uint8_t colourOp = 0;  // kTopDisable ends the stages
        std::uint8_t alphaOp = 0;
        std::uint8_t colourArgs[3] = {};  // argument 0, 1, 2
        std::uint8_t alphaArgs[3] = {};
        std::uint8_t toTemp = 0;
        std::uint8_t texture = kNoTexture;
        std::uint8_t projected = 0;  // divide the coordinates by this component (1 to 4), 0 none
        std::uint8_t unused = 0;
    } stages[kStageCount];
    std::uint8_t alphaFunction = 0;  // 0: no alpha test
    std::uint8_t specularAdd = 0;
    std::uint8_t flatShading = 0;
    // Every vertex's diffuse colour is opaque white (pre-transformed vertices), so it is a
    // constant rather than interpolated.
    std::uint8_t diffuseWhite = 0;
    std::uint8_t pointSprite = 0;  // points take their texture coordinates from the sprite
    // Fog: 0 none, 1 the factor in qFog, else 2 + the table mode worked out per pixel from the
    // depth in qFog.
    std::uint8_t fog = 0;
    std::uint8_t unused[2] = {};
    bool operator==(const PixelStageKey& other) const { return SameKey(*this, other); }
};

// The GLSL every vertex stage and every pixel stage starts with: the varyings, the inputs,
// the constant registers and the closing routines' uniforms.
std::string VertexContract();
std::string PixelContract();
// The routine every vertex stage ends with (quillonCloseVertex) and every pixel stage
// (quillonClosePixel).
std::string VertexClosing();
std::string PixelClosing();

// quillonFogFactor(mode, d) and the uFog uniform it reads.
std::string FogFactorFunction();

std::string GenerateVertexStage(const VertexStageKey& key);
std::string GeneratePixelStage(const PixelStageKey& key);
// A stage around GLSL text from outside: its main runs first, the closing routine after it.
std::string WrapVertexShader(const std::string& text);
std::string WrapPixelShader(const std::string& text);

// Compiles a stage; 0 and the log in *log when it does not compile.
GLuint CompileStage(GLenum type, const std::string& source, std::string* log);

// Groups of uniforms, each with a version the device moves on when one of its values changes:
// a program uploads a group only when its version differs from the one it last took.
enum UniformGroup : int {
    kGroupTarget = 0,     // viewport, target conventions
    kGroupTransforms,     // world-view-projection, world-view, normal matrix
    kGroupTextureMatrices,
    kGroupFactors,        // texture factor, stage constants, alpha reference
    kGroupPoints,
    kGroupClipPlanes,
    kGroupLighting,       // lights, material, global ambient
    kGroupFog,
    kGroupCount,
};

struct Program {
    GLuint name = 0;
    GLint viewport = -1;
    GLint conventions = -1;
    GLint worldViewProjection = -1;
    GLint worldView = -1;
    GLint normalMatrix = -1;
    GLint textureMatrices = -1;
    GLint textureFactor = -1;
    GLint stageConstants = -1;
    GLint alphaRef = -1;
    GLint alphaFunction = -1;
    GLint pointSize = -1;
    GLint pointScale = -1;
    GLint clipPlanes = -1;
    GLint lightPosition = -1, lightDirection = -1, lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1;
    GLint lightAttenuation = -1, lightSpot = -1;
    GLint materialDiffuse = -1, materialAmbient = -1, materialSpecular = -1, materialEmissive = -1;
    GLint materialPower = -1, globalAmbient = -1;
    GLint fog = -1, fogColour = -1;
    GLint samplers[kSamplerCount] = {};
    GLint attributeLocations[kSlotCount] = {};
    std::uint64_t seen[kGroupCount] = {};
};

}  // namespace quillon::platform::gfx
