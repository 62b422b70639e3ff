// The built-in effects: their programs (GLSL on the device, compiled once per kind), the
// vertex formats they read and the values they are given for each draw.
#include "special_effects.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "platform/gfx/gfx_constants.h"
#include "platform/gfxutil/maths.h"
#include "platform/gfxutil/mesh_geometry.h"

namespace quillon::objects {
namespace {

namespace maths = platform::gfxutil;

// Registers every built-in program reads.
constexpr std::uint32_t kWorldViewProjection = 0;  // 4 rows
constexpr std::uint32_t kWorld = 4;                // 4 rows
constexpr std::uint32_t kNormalMatrix = 8;         // 4 rows: the world's inverse transposed
constexpr std::uint32_t kLight = 12;               // towards the light (w 0) or its place (w 1)
constexpr std::uint32_t kEye = 13;
constexpr std::uint32_t kLightColour = 14;
// The last vertex register the built-in programs are given. Start saves and End restores exactly 0
// to 15, so a register added past this needs larger saves in both.
constexpr std::uint32_t kAmbient = 15;

// The world-space place, normal and the unit vectors towards the light and the eye.
constexpr const char* kCommonVertex =
    "vec3 worldPlace() { return (mat4(vsFloat[4], vsFloat[5], vsFloat[6], vsFloat[7]) * vec4(aPosition.xyz, 1.0)).xyz; }\n"
    "vec3 toWorld(vec3 v) { return normalize((mat4(vsFloat[8], vsFloat[9], vsFloat[10], vsFloat[11]) * vec4(v, 0.0)).xyz); }\n"
    "vec3 towardsLight(vec3 p) { return normalize(vsFloat[12].w > 0.5 ? vsFloat[12].xyz - p : vsFloat[12].xyz); }\n"
    "vec4 clipPlace() { return mat4(vsFloat[0], vsFloat[1], vsFloat[2], vsFloat[3]) * vec4(aPosition.xyz, 1.0); }\n";

// Expresses the direction to the light in the vertex's tangent frame, so the pixel program can dot
// it straight with the map's normal. Interpolation shortens that vector, which is why the pixel
// program normalizes it again.
constexpr const char* kBumpVertex =
    "void main() {\n"
    "  vec3 p = worldPlace();\n"
    "  vec3 n = toWorld(aNormal.xyz), t = toWorld(aTexCoord1.xyz), b = toWorld(aTexCoord2.xyz);\n"
    "  vec3 l = towardsLight(p);\n"
    "  qTexCoord0 = vec4(aTexCoord0.xy, 0.0, 1.0);\n"
    "  qTexCoord1 = vec4(dot(t, l), dot(b, l), dot(n, l), 0.0);\n"
    "  qDiffuse = vec4(1.0);\n"
    "  qPosition = clipPlace();\n"
    "}\n";
// The normal map's texels hold x, y, z from -1..1 as 0..1, z towards the viewer of the map.
constexpr const char* kBumpPixel =
    "uniform sampler2D qSampler0;\n"
    "uniform sampler2D qSampler1;\n"
    "void main() {\n"
    "  vec4 base = texture(qSampler0, qTexCoord0.xy);\n"
    "  vec3 n = normalize(texture(qSampler1, qTexCoord0.xy).xyz * 2.0 - 1.0);\n"
    "  float lit = max(dot(n, normalize(qTexCoord1.xyz)), 0.0);\n"
    "  qColour = vec4(base.rgb * clamp(psFloat[1].rgb + psFloat[0].rgb * lit, 0.0, 1.0), base.a);\n"
    "}\n";

// Each dot product becomes the u of a lookup and v stays at 0.5, so an image is read as a
// one-dimensional ramp along its middle row. Faces turned away clamp to 0 and read the left end.
constexpr const char* kCartoonVertex =
    "void main() {\n"
    "  vec3 p = worldPlace();\n"
    "  vec3 n = toWorld(aNormal.xyz);\n"
    "  vec3 v = normalize(vsFloat[13].xyz - p);\n"
    "  qTexCoord0 = vec4(clamp(dot(n, towardsLight(p)), 0.0, 1.0), 0.5, 0.0, 1.0);\n"
    "  qTexCoord1 = vec4(clamp(dot(n, v), 0.0, 1.0), 0.5, 0.0, 1.0);\n"
    "  qDiffuse = aDiffuse;\n"
    "  qPosition = clipPlace();\n"
    "}\n";
constexpr const char* kCartoonPixel =
    "uniform sampler2D qSampler0;\n"
    "uniform sampler2D qSampler1;\n"
    "void main() {\n"
    "  qColour = texture(qSampler0, qTexCoord0.xy) * texture(qSampler1, qTexCoord1.xy) * qDiffuse;\n"
    "}\n";

constexpr const char* kRainbowVertex =
    "void main() {\n"
    "  vec3 p = worldPlace();\n"
    "  qTexCoord0 = vec4(clamp(dot(toWorld(aNormal.xyz), normalize(vsFloat[13].xyz - p)), 0.0, 1.0), 0.5, 0.0, 1.0);\n"
    "  qPosition = clipPlace();\n"
    "}\n";
constexpr const char* kRainbowPixel =
    "uniform sampler2D qSampler0;\n"
    "void main() { qColour = texture(qSampler0, qTexCoord0.xy); }\n";

// Position, normal and three coordinate sets: the picture's, then the tangent and binormal.
constexpr std::uint32_t kTexCoordSize3 = 1;
// Each set's size code takes two bits from bit 16 up, so shifts 18 and 20 give sets 1 and 2 three
// floats, while set 0 keeps code 0, two floats. A vertex is 12 + 12 + 8 + 12 + 12 = 56 bytes.
constexpr std::uint32_t kBumpFormat = gfx::kFvfXyz | gfx::kFvfNormal | (3u << gfx::kFvfTexCountShift) |
                                      (kTexCoordSize3 << 18) | (kTexCoordSize3 << 20);
constexpr std::uint32_t kCartoonFormat = gfx::kFvfXyz | gfx::kFvfNormal | gfx::kFvfDiffuse;  // 82
constexpr std::uint32_t kRainbowFormat = gfx::kFvfXyz | gfx::kFvfNormal;                     // 18

struct ProgramPair {
    gfx::VertexShader* vertex = nullptr;
    gfx::PixelShader* pixel = nullptr;
    bool failed = false;
};
// Keyed by the address of the vertex text, not its contents, so each kind must pass the same
// constant every time. The map owns one reference to each program.
std::map<const char*, ProgramPair> programs;

// Compiles on first use and remembers a failure too, so a kind that cannot compile is not tried
// again at each draw until ReleaseEffectPrograms empties the map.
ProgramPair& ProgramsFor(gfx::Device& device, const char* vertexText, const char* pixelText) {
    ProgramPair& pair = programs[vertexText];
    if (pair.vertex || pair.failed) return pair;
    std::string text = std::string(kCommonVertex) + vertexText;
    if (gfx::Failed(device.CreateVertexShader(text, &pair.vertex)) || gfx::Failed(device.CreatePixelShader(pixelText, &pair.pixel))) {
        // The vertex program may exist when the pixel one fails; it is released so that a failed
        // pair holds nothing.
        if (pair.vertex) pair.vertex->Release();
        pair = ProgramPair();
        pair.failed = true;
    }
    return pair;
}

// Fills four registers from first. GLSL's mat4 takes them as columns, so the matrix arrives
// transposed and the programs' matrix * vector equals the row vector * matrix order used on this
// side.
void SetRows(gfx::Device& device, std::uint32_t first, const gfx::Matrix& m) {
    device.SetVertexShaderConstantF(first, &m.m[0][0], 4);
}

// Splits 0xAARRGGBB into red, green, blue, alpha from 0 to 1: 0xFF804020 gives about 0.502, 0.251,
// 0.125 and 1.
void ColourOf(std::uint32_t argb, float out[4]) {
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

maths::Vector3 Read3(const std::uint8_t* p) {
    maths::Vector3 v;
    std::memcpy(&v, p, 12);
    return v;
}

}  // namespace

// Clamping matters for the ramp lookups: at a coordinate of 1, a wrapping, filtered sample would
// blend in the ramp's opposite end. Stages the mesh has no entry for are passed over.
void SpecialEffect::BindToMesh(Mesh& mesh) {
    for (std::uint32_t stage = 0; stage < gfx::kStageCount; ++stage) {
        if (!(sampledStages & (1u << stage)) || stage >= mesh.textures.size()) continue;
        TextureEntry& entry = mesh.textures[stage];
        entry.addressU = gfx::kAddressClamp;
        entry.addressV = gfx::kAddressClamp;
    }
}

// Works in a separate buffer and swaps it in at the end, so a failed conversion leaves the mesh as
// it was. Vertex count and order stay the same, which keeps the mesh's indices valid. The stride
// test also guards the division below.
void SpecialEffect::PrepareMesh(Mesh& mesh) {
    if (noMeshChange || format_ == 0 || mesh.vertexStride == 0) return;
    std::uint32_t stride = gfx::DescribeFvf(format_).size;
    std::size_t count = mesh.vertexData.size() / mesh.vertexStride;
    bool hadNormals = (mesh.fvf & gfx::kFvfNormal) != 0;
    gfx::FvfParts before = gfx::DescribeFvf(mesh.fvf);
    std::vector<std::uint8_t> converted(count * stride);
    if (!maths::ConvertVertices(mesh.vertexData.data(), mesh.fvf, converted.data(), format_, count)) return;
    gfx::FvfParts after = gfx::DescribeFvf(format_);
    maths::Primitives triangles = PrimitivesOf(mesh);
    std::vector<maths::Vector3> positions(count), normals;
    for (std::size_t v = 0; v < count; ++v) positions[v] = Read3(&converted[v * stride]);
    // A mesh without normals gets smooth ones even when the effect did not ask for them, since the
    // built-in programs all read a normal.
    if (generateNormals_ || !hadNormals) {
        normals = maths::SmoothNormals(positions, triangles);
        for (std::size_t v = 0; v < count; ++v) std::memcpy(&converted[v * stride + static_cast<std::size_t>(after.normal)], &normals[v], 12);
    } else {
        for (std::size_t v = 0; v < count; ++v) normals.push_back(Read3(&converted[v * stride + static_cast<std::size_t>(after.normal)]));
    }
    if (tangents_) {
        // Coordinates come from the old data at its old stride and offset; a mesh with none gets
        // zeros for every vertex.
        std::vector<maths::Vector2> uv(count, maths::Vector2{0, 0});
        if (before.texCoord0 >= 0) {
            for (std::size_t v = 0; v < count; ++v) std::memcpy(&uv[v], &mesh.vertexData[v * mesh.vertexStride + static_cast<std::size_t>(before.texCoord0)], 8);
        }
        std::vector<maths::Vector3> tangents, binormals;
        maths::TangentFrames(positions, normals, uv, triangles, &tangents, &binormals);
        // The tangent and binormal follow the picture's two coordinates.
        for (std::size_t v = 0; v < count; ++v) {
            // In the bump format the picture's coordinates start at byte 24, so the tangent goes
            // to 32 and the binormal to 44, ending at the stride of 56.
            std::uint8_t* at = &converted[v * stride + static_cast<std::size_t>(after.texCoord0) + 8];
            std::memcpy(at, &tangents[v], 12);
            std::memcpy(at + 12, &binormals[v], 12);
        }
    }
    bool hadRest = !mesh.restVertexData.empty();
    // Kept only the first time: a second effect on the same mesh would otherwise store the first
    // one's converted vertices as the original.
    if (!mesh.preEffectKept) {
        mesh.preEffectVertexData = mesh.vertexData;
        mesh.preEffectFvf = mesh.fvf;
        mesh.preEffectStride = mesh.vertexStride;
        mesh.preEffectKept = 1;
    }
    mesh.vertexData = std::move(converted);
    mesh.fvf = format_;
    mesh.vertexStride = stride;
    // The rest copy has to share the new format and stride, or it would be read with the wrong
    // layout.
    if (hadRest) mesh.restVertexData = mesh.vertexData;
    mesh.draw.reset();  // another format: another place in the pools
    MarkVerticesChanged(mesh);
}

// Every successful Start needs its End before the next one, or the saved registers would be
// overwritten with the effect's own values. When the programs failed it returns before saving, and
// End then does nothing.
int SpecialEffect::Start(gfx::Device& device, const Mesh& /*mesh*/) {
    ProgramPair& pair = ProgramsFor(device, vertexText_, pixelText_);
    vertexProgram = pair.vertex;
    pixelProgram = pair.pixel;
    if (pair.failed) return 0;
    // The registers belong to the game too: End gives them back.
    device.GetVertexShaderConstantF(0, &savedVertexRegisters_[0][0], 16);
    device.GetPixelShaderConstantF(0, &savedPixelRegisters_[0][0], 2);
    registersSaved_ = true;
    gfx::Matrix world, view, projection, inverse;
    device.GetTransform(gfx::kTransformWorld, &world);
    device.GetTransform(gfx::kTransformView, &view);
    device.GetTransform(gfx::kTransformProjection, &projection);
    SetRows(device, kWorldViewProjection, maths::MatrixMultiply(maths::MatrixMultiply(world, view), projection));
    SetRows(device, kWorld, world);
    // Normals need the inverse transposed to stay perpendicular under uneven scaling: a world
    // stretched by 2 along x halves a normal's x before it is normalized. A world with no inverse,
    // such as one scaled to zero, falls back to identity.
    if (maths::MatrixInverse(world, &inverse) == 0) inverse = maths::MatrixIdentity();
    SetRows(device, kNormalMatrix, maths::MatrixTranspose(inverse));
    // Light 0, as the device has it.
    float light[4] = {0, 1, 0, 0}, lightColour[4] = {0, 0, 0, 0};
    gfx::Light l;
    bool enabled = false;
    // With light 0 absent or off the defaults stand: black, so bump shows ambient only, and
    // straight up, so N.L still has a direction that can be normalized.
    if (!gfx::Failed(device.GetLight(0, &l)) && !gfx::Failed(device.GetLightEnable(0, &enabled)) && enabled) {
        if (l.type == gfx::kLightDirectional) {
            // The device's direction runs the way the light travels; the programs want the way
            // back, so (0, -1, 0) becomes (0, 1, 0).
            light[0] = -l.direction.x, light[1] = -l.direction.y, light[2] = -l.direction.z, light[3] = 0;
        } else {
            // Point and spot lights alike count as a place; range, falloff and cone play no part
            // in these programs.
            light[0] = l.position.x, light[1] = l.position.y, light[2] = l.position.z, light[3] = 1;
        }
        lightColour[0] = l.diffuse.r, lightColour[1] = l.diffuse.g, lightColour[2] = l.diffuse.b, lightColour[3] = 1;
    }
    device.SetVertexShaderConstantF(kLight, light, 1);
    device.SetVertexShaderConstantF(kLightColour, lightColour, 1);
    std::uint32_t ambientColour = 0;
    device.GetRenderState(gfx::kRsAmbient, &ambientColour);
    float ambient[4];
    ColourOf(ambientColour, ambient);
    device.SetVertexShaderConstantF(kAmbient, ambient, 1);
    // The bump pixel program reads its light colour and ambient from these two pixel registers,
    // apart from the vertex ones.
    device.SetPixelShaderConstantF(0, lightColour, 1);
    device.SetPixelShaderConstantF(1, ambient, 1);
    // The eye: the view's inverse carries it in its last row.
    float eye[4] = {0, 0, 0, 1};
    // A view with no inverse leaves the eye at the world's origin.
    if (maths::MatrixInverse(view, &inverse) != 0) {
        eye[0] = inverse.m[3][0], eye[1] = inverse.m[3][1], eye[2] = inverse.m[3][2];
    }
    device.SetVertexShaderConstantF(kEye, eye, 1);
    return 1;
}

bool SpecialEffect::BeginPass(gfx::Device& /*device*/, int /*pass*/) { return false; }

void SpecialEffect::EndPass(gfx::Device& /*device*/) {}

// Clearing the flag makes a repeated End do nothing, so old values cannot overwrite registers set
// since.
void SpecialEffect::End(gfx::Device& device) {
    if (!registersSaved_) return;
    device.SetVertexShaderConstantF(0, &savedVertexRegisters_[0][0], 16);
    device.SetPixelShaderConstantF(0, &savedPixelRegisters_[0][0], 2);
    registersSaved_ = false;
}

// Passing false keeps the mesh's own normals where it has them; tangents are worked out either
// way.
BumpMapping::BumpMapping(bool generateNormals) {
    format_ = kBumpFormat;
    generateNormals_ = generateNormals;
    tangents_ = true;
    sampledStages = 0x3;
    vertexText_ = kBumpVertex;
    pixelText_ = kBumpPixel;
}

CartoonMapping::CartoonMapping() {
    format_ = kCartoonFormat;
    sampledStages = 0x3;
    vertexText_ = kCartoonVertex;
    pixelText_ = kCartoonPixel;
}

RainbowMapping::RainbowMapping() {
    format_ = kRainbowFormat;
    sampledStages = 0x3;
    vertexText_ = kRainbowVertex;
    pixelText_ = kRainbowPixel;
}

// Effects only borrow these pointers, so their vertexProgram and pixelProgram must not be used
// after this until Start has run again. Remembered failures are dropped as well, giving each kind
// a fresh attempt.
void ReleaseEffectPrograms() {
    for (auto& [text, pair] : programs) {
        if (pair.vertex) pair.vertex->Release();
        if (pair.pixel) pair.pixel->Release();
    }
    programs.clear();
}

}  // namespace quillon::objects
