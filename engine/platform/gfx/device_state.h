// Internal to the graphics area: the device's state and the GL objects behind resources.
#pragma once

#include <epoxy/gl.h>

#include <cstring>
#include <map>
#include <unordered_map>

#include "gfx.h"
#include "pipeline.h"
#include "vertex_layout.h"

struct SDL_Window;

namespace quillon::platform::gfx {

// What resources know of their device: its state while it lives, null once it is gone (its GL
// context, and every GL object in it, went with it). Resources hold it shared, so they may be
// released before or after the device.
struct DeviceLink {
    DeviceState* state = nullptr;
};

// The internal format of every colour texture and render target. Colour is kept as B, G, R, A
// bytes throughout; given unsized, the driver may store it in that very order, so uploads,
// read-backs and the copy to the window need no swizzle (a sized GL_RGBA8 makes some drivers
// store R, G, B, A and convert every time).
constexpr GLint kColourTextureFormat = GL_RGBA;

// Where a surface's pixels live.
struct Surface::Backing {
    // kWindow and kWindowDepth are the window's own colour and depth-stencil buffers, which the
    // back buffer and its depth-stencil surface use while they match the window.
    enum Kind { kTextureLevel, kRenderTarget, kDepthStencil, kSystemMemory, kWindow, kWindowDepth } kind = kSystemMemory;
    GLuint texture = 0;       // colour texture (texture level, render target) or depth texture
    GLenum target = GL_TEXTURE_2D;  // or a cube face
    GLint level = 0;
    Texture* owner = nullptr; // the texture a level belongs to (not counted)
    std::vector<std::uint8_t> cpu;  // the pixels in the format's byte layout, while valid
    std::uint32_t pitch = 0;
    bool cpuValid = false;    // cpu holds the current pixels
    bool gpuStale = false;    // cpu holds changes not yet uploaded
};

// Converts rows of a format to B, G, R, A bytes and back. False for formats without a
// conversion (block-compressed and depth formats).
bool ToBgra8(std::uint32_t format, const std::uint8_t* source, std::uint8_t* bgra, std::size_t pixels);
bool FromBgra8(std::uint32_t format, const std::uint8_t* bgra, std::uint8_t* destination, std::size_t pixels);
GLenum CompressedGlFormat(std::uint32_t format);
std::uint32_t SurfacePitch(std::uint32_t format, std::uint32_t width);
std::uint32_t SurfaceRows(std::uint32_t format, std::uint32_t height);

// The states a batch's draws were made under, kept when one of them changes while the batch is
// open: a draw that comes with the same states again still joins the batch, and the batch is
// sent with these. Textures are counted while kept.
struct KeptStates {
    std::uint32_t renderStates[kRenderStateCount];
    std::uint32_t samplerStates[kSamplerCount][kSamplerStateCount];
    std::uint32_t stageStates[kStageCount][kStageStateCount];
    Texture* textures[kSamplerCount];
};

// A run of user-memory draws that share every state, sent as one GL draw.
struct Batch {
    bool open = false;
    // Every vertex so far is pre-transformed with an opaque white diffuse colour, which then
    // needs no interpolating: the pixel stage takes white as a constant.
    bool diffuseWhite = false;
    bool statesKept = false;
    KeptStates kept;
    GLenum mode = GL_TRIANGLES;
    std::uint32_t stride = 0;
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint32_t> indices;
    std::uint32_t vertexCount = 0;
};

struct StreamSource {
    VertexBuffer* buffer = nullptr;
    std::uint32_t offset = 0;
    std::uint32_t stride = 0;
};

// The constant registers as the shaders' uniform blocks lay them out: every element of an
// array takes 16 bytes, a boolean its first four.
struct VertexConstantBlock {
    float floats[kVertexShaderFloatRegisters][4];
    std::int32_t integers[kShaderIntegerRegisters][4];
    std::uint32_t booleans[kShaderBooleanRegisters][4];
};
struct PixelConstantBlock {
    float floats[kPixelShaderFloatRegisters][4];
    std::int32_t integers[kShaderIntegerRegisters][4];
    std::uint32_t booleans[kShaderBooleanRegisters][4];
};
enum ConstantBlockBinding : GLuint { kVertexConstantBinding = 0, kPixelConstantBinding = 1 };

// A compiled stage in a stage cache, or a shader object's.
struct StageEntry {
    GLuint shader = 0;
    std::uint32_t id = 0;
};

// The matrices the device keeps in slots of their own, and those worked out from them.
struct Transforms {
    Matrix view;
    Matrix projection;
    Matrix texture[kStageCount];
    Matrix world[4];  // world matrices 0 to 3; the rest are kept in `others`
    std::unordered_map<std::uint32_t, Matrix> others;
    // Worked out before a draw when one of world, view or projection changed.
    bool derivedDirty = true;
    Matrix worldView;
    Matrix worldViewProjection;
    float normalMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct DeviceState {
    Device* self = nullptr;
    std::shared_ptr<DeviceLink> link;
    SDL_Window* window = nullptr;
    WindowHandle windowHandle = 0;
    void* context = nullptr;
    bool hasClipControl = false;
    std::uint32_t dedicatedMemoryMB = 0;  // asked once when the device is made
    PresentParameters parameters;
    std::uint32_t behaviour = 0;
    Caps caps;
    bool inScene = false;
    // The back buffer is the window's own buffer (rows bottom-up) rather than an off-screen one.
    bool direct = false;
    bool targetIsWindow = false;      // what the draw framebuffer is bound to now
    GLuint standInDepth = 0;          // depth-stencil for off-screen targets while the window's is set
    std::uint32_t standInWidth = 0, standInHeight = 0;
    // What the window shows, kept once parts of the back buffer are presented on their own,
    // so that the rest of the window keeps what it showed before.
    GLuint windowImage = 0;
    GLuint windowImageFramebuffer = 0;
    int windowImageWidth = 0;
    int windowImageHeight = 0;

    Surface* backBuffer = nullptr;
    Surface* autoDepthStencil = nullptr;
    Surface* renderTarget = nullptr;
    Surface* depthStencil = nullptr;
    GLuint drawFramebuffer = 0;
    GLuint readFramebuffer = 0;
    bool framebufferDirty = true;

    std::uint32_t renderStates[kRenderStateCount] = {};
    std::uint32_t samplerStates[kSamplerCount][kSamplerStateCount] = {};
    std::uint32_t stageStates[kStageCount][kStageStateCount] = {};
    Texture* textures[kSamplerCount] = {};
    GLuint samplers[kSamplerCount] = {};
    bool samplerDirty[kSamplerCount] = {};
    Viewport viewport;
    Rect scissor;
    Transforms transforms;
    float clipPlanes[kMaxClipPlanes][4] = {};
    // Lights by index (ordered, so that the lowest enabled ones are found first) and the ones
    // that light the scene, worked out again when a light is set or enabled.
    struct LightSlot {
        Light light;
        bool enabled = false;
    };
    std::map<std::uint32_t, LightSlot> lights;
    std::vector<Light> activeLights;
    Material material;
    GammaRamp gamma;

    std::uint32_t fvf = 0;
    VertexDeclaration* declaration = nullptr;
    // The layout of the current vertex format or declaration (a declaration keeps its own).
    const VertexLayout* layout = nullptr;
    std::unordered_map<std::uint32_t, VertexLayout> fvfLayouts;
    StreamSource streams[16];
    IndexBuffer* indices = nullptr;

    // Shaders and their constants.
    VertexShader* vertexShader = nullptr;
    PixelShader* pixelShader = nullptr;
    VertexConstantBlock vertexConstants{};
    PixelConstantBlock pixelConstants{};
    GLuint constantBuffers[2] = {};
    bool constantsDirty[2] = {true, true};

    // The stage caches and the programs linked from them, by (vertex id << 32 | pixel id).
    std::unordered_map<VertexStageKey, StageEntry, KeyBytes<VertexStageKey>> vertexStages;
    std::unordered_map<PixelStageKey, StageEntry, KeyBytes<PixelStageKey>> pixelStages;
    std::unordered_map<std::uint64_t, Program> programs;
    std::uint32_t nextStageId = 1;
    // The program of the last draw, and what chose it; a draw looks again only when a state
    // that shapes a stage changed (pipelineDirty), or the draw differs in what it adds.
    Program* program = nullptr;
    bool pipelineDirty = true;
    bool programDiffuseWhite = false;
    bool programPoints = false;
    // Versions of the uniform groups (UniformGroup); a program uploads a group whose version
    // is not the one it last took.
    std::uint64_t versions[kGroupCount] = {1, 1, 1, 1, 1, 1, 1, 1};

    GLuint vertexArray = 0;
    GLuint streamBuffer = 0;
    GLuint streamIndexBuffer = 0;
    Batch batch;
    bool drawDiffuseWhite = false;  // the draw being prepared has only white diffuse colours
    bool drawPoints = false;        // the draw being prepared draws points
    bool renderStateDirty = true;
    std::uint64_t drawCalls = 0;
    std::uint64_t shaderCompiles = 0;
    std::uint64_t programLinks = 0;

    // What GL has now, so that only changes reach it.
    std::uint32_t appliedStates[kRenderStateCount] = {};
    bool appliedValid = false;
    bool appliedDepthTest = false;
    float appliedDepthUnits = 0;
    GLuint boundProgram = 0;
    GLuint boundIndexBuffer = 0;  // the vertex array's element buffer
    GLuint boundTextures[kSamplerCount] = {};
    bool samplerBound[kSamplerCount] = {};
    bool enabledAttributes[32] = {};
    // The attribute pointers set last: which layout, program locations and streams.
    struct AppliedAttributes {
        const VertexLayout* layout = nullptr;
        GLint locations[kSlotCount] = {};
        GLuint buffers[16] = {};
        std::uint32_t offsets[16] = {};
        std::uint32_t strides[16] = {};
    } attributes;
};

// The GL side of vertex and index buffers.
struct BufferAccess {
    static GLuint GlName(const Buffer& buffer) { return buffer.glName_; }
    // Uploads the bytes if they changed since the last upload; for index buffers also works
    // out the smallest and largest index.
    static void Upload(Buffer& buffer, GLenum target, std::uint32_t indexFormat);
    static std::uint32_t Size(const Buffer& buffer) { return static_cast<std::uint32_t>(buffer.data_.size()); }
    static const std::uint8_t* Bytes(const Buffer& buffer) { return buffer.data_.data(); }
    static std::uint32_t SmallestIndex(const Buffer& buffer) { return buffer.smallestIndex_; }
    static std::uint32_t LargestIndex(const Buffer& buffer) { return buffer.largestIndex_; }
};

const AdapterOverride* CurrentAdapterOverride();

// Turns a back buffer kept in the window into an off-screen one (for scaling, partial
// presents, or a depth-stencil surface the window cannot take).
void MakeBackBufferOffscreen(DeviceState& state);
bool IsWindowSurface(Surface* surface);
// The framebuffer height the rows of a window surface are counted from.
int WindowRows(DeviceState& state);

// Binds a texture to work on it (uploads, read-backs, new levels), on a unit of its own, so
// that the units drawing samples from keep what BindTextures bound there.
constexpr GLuint kUpdateUnit = kSamplerCount;
inline void BindForUpdate(GLenum target, GLuint name) {
    glActiveTexture(GL_TEXTURE0 + kUpdateUnit);
    glBindTexture(target, name);
}

// Makes the device's GL context current (there is one device, but tests create several).
void MakeCurrent(DeviceState& state);

// Surfaces.
Surface* NewSurface(Device* device, const SurfaceDesc& desc);
void EnsureCpuCopy(DeviceState& state, Surface* surface);
void UploadCpuCopy(DeviceState& state, Surface* surface);
void ReadColourPixels(DeviceState& state, Surface* surface, const Rect& rect, std::uint8_t* bgra);
// Binds surface (colour) to the read framebuffer; false for surfaces without GL pixels.
bool BindForReading(DeviceState& state, Surface* surface);
void ApplyFramebuffer(DeviceState& state);

// State application (state_apply.cpp).
void ApplyStates(DeviceState& state);
void BindTextures(DeviceState& state);
void SetDefaultStates(DeviceState& state);
// Marks that a state shaping the stages changed.
inline void PipelineChanged(DeviceState& state) { state.pipelineDirty = true; }
inline void Bump(DeviceState& state, UniformGroup group) { ++state.versions[group]; }

// Lights, material and fog (lighting.cpp).
void UploadLighting(DeviceState& state, Program& program);
void UploadFog(DeviceState& state, Program& program);

// Transforms (transforms.cpp).
void UpdateDerivedTransforms(DeviceState& state);

// Programs (programs.cpp): chooses the draw's program, binds it and brings its uniforms up
// to date.
void UseProgram(DeviceState& state);
std::uint32_t StageIdOf(DeviceState& state, const VertexStageKey& key);
std::uint32_t StageIdOf(DeviceState& state, const PixelStageKey& key);
// Deletes the programs linked with a stage of this id.
void ForgetStage(DeviceState& state, std::uint32_t id);
void ReleasePrograms(DeviceState& state);

// Drawing.
// Everything a draw needs before its GL call: framebuffer, states, program, textures.
void PrepareDraw(DeviceState& state);
// Points the attributes of the layout's elements at their streams' buffers, stream 0 at
// buffer0 with its offset and stride, unless they point there already.
void SetAttributes(DeviceState& state, GLuint buffer0, std::uint32_t offset0, std::uint32_t stride0);
// The states were exchanged wholesale (a batch's kept states): everything is looked at again.
void StatesReplaced(DeviceState& state);
void FlushBatch(DeviceState& state);
// Adds an accepted draw to the test's draw log, when one is set.
void LogDraw(const DeviceState& state, std::uint32_t type, std::uint32_t primitiveCount, bool indexed);
// Called before a render, sampler or texture stage state or a texture changes: keeps the open
// batch's states, so that the change does not end the batch by itself.
void KeepBatchStates(DeviceState& state);
void DropKeptStates(DeviceState& state);
Result DrawFromBuffers(DeviceState& state, std::uint32_t type, std::int32_t baseVertex, std::uint32_t first,
                       std::uint32_t primitiveCount, bool indexed);
void ReleaseGl(DeviceState& state);
// GL enumerations for the device's values.
GLenum GlPrimitive(std::uint32_t type);
std::uint32_t VertexCount(std::uint32_t type, std::uint32_t primitiveCount);
bool EndPixelsNeeded(const DeviceState& state, GLenum mode);

// The current context's adapter memory in megabytes, 0 when no source reports it.
std::uint32_t QueryDedicatedMemoryMB();

}  // namespace quillon::platform::gfx
