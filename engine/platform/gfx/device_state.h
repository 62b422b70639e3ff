// Internal to the graphics area: the device's state and the GL objects behind resources.
#pragma once

#include <epoxy/gl.h>

#include <cstring>
#include <unordered_map>

#include "gfx.h"

struct SDL_Window;

namespace quillon::platform::gfx {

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

// The key from which a fixed-function program is generated.
struct PipelineKey {
    std::array<std::uint32_t, 4 + kStageCount * 4> words{};
    bool operator==(const PipelineKey& other) const { return words == other.words; }
};
struct PipelineKeyHash {
    std::size_t operator()(const PipelineKey& key) const;
};

struct Program {
    GLuint name = 0;
    GLint viewport = -1;      // vec4 x, y, width, height
    GLint textureFactor = -1;
    GLint alphaRef = -1;
    GLint worldViewProjection = -1;
    GLint samplers[kStageCount] = {};
};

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

struct DeviceState {
    Device* self = nullptr;
    SDL_Window* window = nullptr;
    WindowHandle windowHandle = 0;
    void* context = nullptr;
    bool hasClipControl = false;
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
    std::unordered_map<std::uint32_t, Matrix> transforms;
    GammaRamp gamma;

    std::uint32_t fvf = 0;
    VertexDeclaration* declaration = nullptr;
    StreamSource streams[16];
    IndexBuffer* indices = nullptr;

    std::unordered_map<PipelineKey, Program, PipelineKeyHash> programs;
    GLuint vertexArray = 0;
    GLuint streamBuffer = 0;
    GLuint streamIndexBuffer = 0;
    Batch batch;
    bool drawDiffuseWhite = false;  // the draw being prepared has only white diffuse colours
    // Where the diffuse colour lies in pre-transformed vertices of whiteCheckFvf (-1: not such
    // vertices), for the white check on user-memory draws.
    std::uint32_t whiteCheckFvf = ~0u;
    int whiteCheckOffset = -1;
    bool renderStateDirty = true;
    std::uint64_t drawCalls = 0;
    bool enabledAttributes[16] = {};

    // Applied GL state, so that only changes reach GL.
    std::uint32_t appliedStates[kRenderStateCount] = {};
    bool appliedValid = false;
    GLuint boundProgram = 0;
};

const AdapterOverride* CurrentAdapterOverride();

// Turns a back buffer kept in the window into an off-screen one (for scaling, partial
// presents, or a depth-stencil surface the window cannot take).
void MakeBackBufferOffscreen(DeviceState& state);
bool IsWindowSurface(Surface* surface);
// The framebuffer height the rows of a window surface are counted from.
int WindowRows(DeviceState& state);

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

// Drawing.
void ApplyStates(DeviceState& state);
Program* ProgramFor(DeviceState& state, const PipelineKey& key);
PipelineKey KeyForDraw(DeviceState& state, std::uint32_t fvf);
void FlushBatch(DeviceState& state);
// Called before a render, sampler or texture stage state or a texture changes: keeps the open
// batch's states, so that the change does not end the batch by itself.
void KeepBatchStates(DeviceState& state);
void DropKeptStates(DeviceState& state);
Result DrawFromBuffers(DeviceState& state, std::uint32_t type, std::int32_t baseVertex, std::uint32_t first,
                       std::uint32_t primitiveCount, bool indexed);
void ReleaseGl(DeviceState& state);
void SetDefaultStates(DeviceState& state);

}  // namespace quillon::platform::gfx
