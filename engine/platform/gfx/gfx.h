// Graphics: a rendering interface and device in the shape the modules expect (adapters,
// display modes, a device with scenes, states, textures, surfaces, buffers and draws), on
// OpenGL. Numeric codes (formats, states, primitive types, results) are the ones games and
// data files use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gfx_constants.h"
#include "platform/window/window.h"

namespace quillon::platform::gfx {

// Results.
using Result = std::uint32_t;
constexpr Result kOk = 0;
constexpr Result kInvalidCall = 0x8876086Cu;
constexpr Result kNotAvailable = 0x8876086Au;
constexpr Result kOutOfVideoMemory = 0x8876017Cu;
constexpr Result kDeviceLost = 0x88760868u;
constexpr Result kDeviceNotReset = 0x88760869u;
constexpr Result kOutOfMemory = 0x8007000Eu;
constexpr Result kNotFound = 0x88760866u;
inline bool Failed(Result r) { return (r & 0x80000000u) != 0; }

// Formats.
enum Format : std::uint32_t {
    kFormatUnknown = 0,
    kR8G8B8 = 20,
    kA8R8G8B8 = 21,
    kX8R8G8B8 = 22,
    kR5G6B5 = 23,
    kX1R5G5B5 = 24,
    kA1R5G5B5 = 25,
    kA4R4G4B4 = 26,
    kR3G3B2 = 27,
    kA8 = 28,
    kA8R3G3B2 = 29,
    kX4R4G4B4 = 30,
    kA2B10G10R10 = 31,
    kA8B8G8R8 = 32,
    kX8B8G8R8 = 33,
    kG16R16 = 34,
    kA2R10G10B10 = 35,
    kA8P8 = 40,
    kP8 = 41,
    kL8 = 50,
    kA8L8 = 51,
    kA4L4 = 52,
    kV8U8 = 60,
    kL6V5U5 = 61,
    kX8L8V8U8 = 62,
    kQ8W8V8U8 = 63,
    kV16U16 = 64,
    kD16Lockable = 70,
    kD32 = 71,
    kD15S1 = 73,
    kD24S8 = 75,
    kD24X8 = 77,
    kD24X4S4 = 79,
    kD16 = 80,
    kIndex16 = 101,
    kIndex32 = 102,
    kDxt1 = 0x31545844u,
    kDxt2 = 0x32545844u,
    kDxt3 = 0x33545844u,
    kDxt4 = 0x34545844u,
    kDxt5 = 0x35545844u,
};

// Bits per pixel of a colour format as display code compares them (0 for others).
int FormatBitsPerPixel(std::uint32_t format);
bool IsDepthFormat(std::uint32_t format);
bool IsCompressedFormat(std::uint32_t format);
// Colour formats the device can convert to and from its own pixels.
bool IsConvertibleFormat(std::uint32_t format);
// Bytes per pixel in memory (0 for block-compressed formats).
int FormatBytesPerPixel(std::uint32_t format);

// Where a flexible vertex format puts its parts: the vertex size (0 for a format without a
// position) and the byte offsets of the normal, the diffuse colour and the first texture
// coordinates (-1 where the format has none).
// Where a vertex keeps each of its parts, in bytes from its start (-1 where it has none):
// worked out from a flexible vertex format code or from a declaration's stream 0.
struct FvfParts {
    std::uint32_t size = 0;
    int position = -1;
    bool positionW = false;      // a fourth position value: pre-transformed rhw, or xyzw
    bool pretransformed = false;
    int blendWeights = 0;        // floats between the position and the normal
    int normal = -1;
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    int texCoord0 = -1;          // the same as texCoord[0]
    int texCoord[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int texSize[8] = {};         // values in each set
};
FvfParts DescribeFvf(std::uint32_t fvf);
struct VertexElement;
// The same from declaration elements (up to the end marker): tangents land in coordinate set
// 1 and binormals in set 2 when the declaration has no such set of its own.
FvfParts DescribeDeclaration(const VertexElement* elements, std::size_t count);


struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refreshRate = 0;
    std::uint32_t format = 0;
};

struct AdapterIdentifier {
    std::string driver;
    std::string description;
    std::string deviceName;
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
};

struct Caps {
    std::uint32_t maxTextureWidth = 0;
    std::uint32_t maxTextureHeight = 0;
    std::uint32_t maxVolumeExtent = 0;
    std::uint32_t maxTextureAspectRatio = 0;
    std::uint32_t maxVertexIndex = 0;
    std::uint32_t maxPrimitiveCount = 0;
    std::uint32_t maxUserClipPlanes = 0;
    std::uint32_t maxActiveLights = 0;
    std::uint32_t maxSimultaneousTextures = 0;
    std::uint32_t maxTextureBlendStages = 0;
    std::uint32_t maxStreams = 0;
    std::uint32_t maxAnisotropy = 0;
    float maxPointSize = 0;
    std::uint32_t vertexShaderVersion = 0;  // 0xFFFE0000 | major << 8 | minor
    std::uint32_t pixelShaderVersion = 0;   // 0xFFFF0000 | major << 8 | minor
    float pixelShader1xMaxValue = 0;        // ps_1_x arithmetic keeps within +- this
    std::uint32_t textureCaps = 0;
    std::uint32_t rasterCaps = 0;
    std::uint32_t devCaps = 0;
    std::uint32_t stencilCaps = 0;
};

struct PresentParameters {
    std::uint32_t backBufferWidth = 0;
    std::uint32_t backBufferHeight = 0;
    std::uint32_t backBufferFormat = 0;
    std::uint32_t backBufferCount = 0;
    std::uint32_t multiSampleType = 0;
    std::uint32_t multiSampleQuality = 0;
    std::uint32_t swapEffect = 0;  // 1 discard, 2 flip, 3 copy
    WindowHandle deviceWindow = 0;
    std::uint32_t windowed = 0;
    std::uint32_t enableAutoDepthStencil = 0;
    std::uint32_t autoDepthStencilFormat = 0;
    std::uint32_t flags = 0;  // 1 lockable back buffer, 2 discard depth-stencil
    std::uint32_t fullScreenRefreshRate = 0;
    std::uint32_t presentationInterval = 0;  // 0x80000000: immediate
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct Viewport {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float minZ = 0;
    float maxZ = 1;
};

struct LockedRect {
    std::int32_t pitch = 0;
    void* bits = nullptr;
};

struct Matrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
};

struct Vector3f {
    float x = 0, y = 0, z = 0;
};

// A light as the platform lays it out (104 bytes): angles in radians, theta and phi the full
// inner and outer cone angles.
struct Light {
    std::uint32_t type = kLightDirectional;
    ColorValue diffuse{1, 1, 1, 0};
    ColorValue specular;
    ColorValue ambient;
    Vector3f position;
    Vector3f direction{0, 0, 1};
    float range = 0;
    float falloff = 0;
    float attenuation0 = 0;
    float attenuation1 = 0;
    float attenuation2 = 0;
    float theta = 0;
    float phi = 0;
};
static_assert(sizeof(Light) == 104, "a light is 104 bytes");

// A material (68 bytes).
struct Material {
    ColorValue diffuse;
    ColorValue ambient;
    ColorValue specular;
    ColorValue emissive;
    float power = 0;
};
static_assert(sizeof(Material) == 68, "a material is 68 bytes");

struct SurfaceDesc {
    std::uint32_t format = 0;
    std::uint32_t type = kResourceSurface;
    std::uint32_t usage = 0;
    std::uint32_t pool = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct GammaRamp {
    std::uint16_t red[256];
    std::uint16_t green[256];
    std::uint16_t blue[256];
};

// One element of a vertex declaration.
struct VertexElement {
    std::uint16_t stream = 0;
    std::uint16_t offset = 0;
    std::uint8_t type = 0;    // DeclarationType
    std::uint8_t method = 0;
    std::uint8_t usage = 0;   // DeclarationUsage
    std::uint8_t usageIndex = 0;
};
static_assert(sizeof(VertexElement) == 8, "a declaration element is 8 bytes, as files store it");
constexpr VertexElement kDeclarationEnd{0xFF, 0, kDeclUnused, 0, 0, 0};

class Device;
struct DeviceLink;
struct VertexLayout;
class Texture;
class CubeTexture;
class Surface;
struct SurfaceDesc;
struct DeviceState;
struct TextureBuilder;
Surface* NewSurface(Device* device, const SurfaceDesc& desc);
Result DrawFromBuffers(DeviceState& state, std::uint32_t type, std::int32_t baseVertex, std::uint32_t first,
                       std::uint32_t primitiveCount, bool indexed);

// Reference counting as the modules expect of device objects.
class Counted {
public:
    Counted() = default;
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    std::uint32_t AddRef() { return ++references_; }
    std::uint32_t Release();

protected:
    virtual ~Counted() = default;

private:
    std::uint32_t references_ = 1;
};

// One reference to a counted object, given back when the holder goes or holds another.
template <typename T>
class Ref {
public:
    Ref() = default;
    // Takes over a reference the caller already has (as from a Create call).
    static Ref Adopt(T* object) {
        Ref r;
        r.object_ = object;
        return r;
    }
    // Takes a reference of its own.
    static Ref Share(T* object) {
        if (object) object->AddRef();
        return Adopt(object);
    }
    Ref(const Ref& other) : object_(other.object_) {
        if (object_) object_->AddRef();
    }
    Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() {
        if (object_) object_->Release();
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

class Surface : public Counted {
public:
    SurfaceDesc Desc() const { return desc_; }
    Result Lock(LockedRect* locked, const Rect* rect, std::uint32_t flags);
    Result Unlock();
    bool IsLocked() const { return locked_; }

    // Internals shared with the device.
    struct Backing;
    Backing& backing() { return *backing_; }

protected:
    ~Surface() override;

private:
    friend class Device;
    friend class Texture;
    friend class CubeTexture;
    friend Surface* NewSurface(Device* device, const SurfaceDesc& desc);
    Surface(Device* device, const SurfaceDesc& desc);
    std::shared_ptr<DeviceLink> link_;
    SurfaceDesc desc_;
    std::unique_ptr<Backing> backing_;
    bool locked_ = false;
    std::uint32_t lockFlags_ = 0;
    Rect lockRect_;
};

class Texture : public Counted {
public:
    std::uint32_t LevelCount() const { return static_cast<std::uint32_t>(levels_.size() / (cube_ ? 6 : 1)); }
    Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) const;
    Result GetSurfaceLevel(std::uint32_t level, Surface** surface);
    Result LockRect(std::uint32_t level, LockedRect* locked, const Rect* rect, std::uint32_t flags);
    Result UnlockRect(std::uint32_t level);
    std::uint32_t glName() const { return glName_; }
    bool isCube() const { return cube_; }
    // Makes every lower level again from the top one (after drawing into it).
    void GenerateMipSubLevels();

protected:
    ~Texture() override;

private:
    friend class Device;
    friend class CubeTexture;
    friend struct TextureBuilder;
    Texture(Device* device, std::uint32_t glName, bool cube);
    std::shared_ptr<DeviceLink> link_;
    std::uint32_t glName_;
    bool cube_;
    std::vector<Surface*> levels_;  // for cube textures: 6 faces per level, face-major within a level
};

// Cube textures are textures whose levels hold six faces.
class CubeTexture {
public:
    static Result GetCubeMapSurface(Texture* texture, std::uint32_t face, std::uint32_t level, Surface** surface);
};

// Vertex and index buffers: bytes kept in memory, uploaded at the first draw after an unlock;
// after the first upload only the bytes locked since the last one go to the device.
class Buffer : public Counted {
public:
    Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags);
    Result Unlock();
    std::uint32_t Size() const { return static_cast<std::uint32_t>(data_.size()); }

protected:
    Buffer(Device* device, std::uint32_t size);
    ~Buffer() override;

private:
    friend struct BufferAccess;
    std::shared_ptr<DeviceLink> link_;
    std::vector<std::uint8_t> data_;
    std::uint32_t glName_ = 0;
    bool dirty_ = true;
    // The bytes the last lock gave out, and the bytes changed since the last upload.
    std::uint32_t lockedBegin_ = 0, lockedEnd_ = 0;
    std::uint32_t dirtyBegin_ = 0, dirtyEnd_ = 0;
    // The smallest and largest index in the buffer's data (index buffers), worked out when it
    // is uploaded; after a partial upload they may be wider than the data, never narrower.
    std::uint32_t smallestIndex_ = 0;
    std::uint32_t largestIndex_ = 0;
};

class VertexBuffer : public Buffer {
public:
    std::uint32_t Fvf() const { return fvf_; }

private:
    friend class Device;
    VertexBuffer(Device* device, std::uint32_t size, std::uint32_t fvf) : Buffer(device, size), fvf_(fvf) {}
    std::uint32_t fvf_;
};

class IndexBuffer : public Buffer {
public:
    std::uint32_t Format() const { return format_; }

private:
    friend class Device;
    IndexBuffer(Device* device, std::uint32_t size, std::uint32_t format) : Buffer(device, size), format_(format) {}
    std::uint32_t format_;
};

class VertexDeclaration : public Counted {
public:
    const std::vector<VertexElement>& Elements() const { return elements_; }
    // Where its elements land, worked out once.
    const VertexLayout& Layout() const { return *layout_; }
    // The bytes of a vertex the stream's elements reach.
    std::uint32_t StreamExtent(std::uint32_t stream) const;

protected:
    ~VertexDeclaration() override;

private:
    friend class Device;
    explicit VertexDeclaration(std::vector<VertexElement> elements);
    std::vector<VertexElement> elements_;
    std::unique_ptr<VertexLayout> layout_;
};

// Vertex and pixel shaders, made from GLSL text that follows the device's stage contract:
//   vertex:  reads the attributes aPosition, aBlendWeight, aBlendIndices, aNormal, aPointSize,
//            aDiffuse, aSpecular, aTexCoord0 to aTexCoord7, aTangent, aBinormal (vec4 each)
//            and the registers vsFloat[256], vsInt[16], vsBool[16]; writes qPosition (the
//            platform's clip space) and any of qDiffuse, qSpecular, qTexCoord0 to qTexCoord7,
//            qFog, qPointSize;
//   pixel:   reads qDiffuse, qSpecular, qTexCoord0 to qTexCoord7, qFog, the samplers qSampler0 to
//            qSampler15 and the registers psFloat[32], psInt[16], psBool[16]; writes qColour.
// Either pairs with the other kind or with the device's own stage for the current states.
class Shader : public Counted {
public:
    bool IsPixelShader() const { return pixel_; }
    const std::string& Text() const { return text_; }
    std::uint32_t GlName() const { return glName_; }
    std::uint32_t Id() const { return id_; }  // its stage id in the device's program cache

protected:
    ~Shader() override;

private:
    friend class Device;
    Shader(Device* device, bool pixel, std::string text, std::uint32_t glName, std::uint32_t id);
    std::shared_ptr<DeviceLink> link_;
    bool pixel_;
    std::string text_;
    std::uint32_t glName_;
    std::uint32_t id_;
};
using VertexShader = Shader;
using PixelShader = Shader;

// What tests may substitute for the real adapter, to reach cases this machine cannot show.
struct AdapterOverride {
    std::vector<DisplayMode> modes;  // enumerated as given, per format
    DisplayMode currentMode;
    std::string description;
    bool replaceCaps = false;
    Caps caps;
    bool failDeviceCreation = false;
    Result deviceCreationError = kNotAvailable;
};
void SetAdapterOverride(const AdapterOverride* adapter);  // null restores the real adapter

// What tests read of the draws a device accepted: each call's primitive type and count,
// whether it was indexed, and the texture on stage 0 at the time.
struct DrawLogEntry {
    std::uint32_t type = 0;
    std::uint32_t primitiveCount = 0;
    bool indexed = false;
    const Texture* texture0 = nullptr;
};
void SetDrawLog(std::vector<DrawLogEntry>* log);  // null stops the record

class Interface {
public:
    static std::unique_ptr<Interface> Create();  // null without a display or OpenGL 3.3
    ~Interface();

    std::uint32_t AdapterCount() const { return 1; }
    Result GetAdapterIdentifier(std::uint32_t adapter, AdapterIdentifier* identifier) const;
    Result GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode* mode) const;
    std::uint32_t GetAdapterModeCount(std::uint32_t adapter, std::uint32_t format) const;
    Result EnumAdapterModes(std::uint32_t adapter, std::uint32_t format, std::uint32_t index, DisplayMode* mode) const;
    Result GetDeviceCaps(std::uint32_t adapter, Caps* caps) const;
    Result CheckDeviceFormat(std::uint32_t adapter, std::uint32_t adapterFormat, std::uint32_t usage,
                             std::uint32_t resourceType, std::uint32_t format) const;
    Result CheckDepthStencilMatch(std::uint32_t adapter, std::uint32_t adapterFormat, std::uint32_t renderTargetFormat,
                                  std::uint32_t depthStencilFormat) const;
    Result CreateDevice(std::uint32_t adapter, WindowHandle focusWindow, std::uint32_t behaviour,
                        PresentParameters* parameters, Device** device);

private:
    Interface() = default;
    std::vector<DisplayMode> ModesOf(std::uint32_t format) const;
    std::string renderer_;
    std::string vendor_;
    std::string version_;
    Caps caps_;
    bool hasS3tc_ = false;
};

class Device : public Counted {
public:
    // Scenes and presentation.
    Result BeginScene();
    Result EndScene();
    Result Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, std::uint32_t colour, float z,
                 std::uint32_t stencil);
    Result Present(const Rect* source, const Rect* destination, WindowHandle overrideWindow);
    // Presents several parts of the back buffer, each to its own window rectangle, at once.
    struct PresentPart {
        Rect source;
        Rect destination;
    };
    Result PresentParts(const std::vector<PresentPart>& parts);
    Result Reset(PresentParameters* parameters);
    Result TestCooperativeLevel();
    void SetGammaRamp(const GammaRamp& ramp);
    void GetGammaRamp(GammaRamp* ramp) const;
    Result SetViewport(const Viewport& viewport);
    Result GetViewport(Viewport* viewport) const;
    Result SetTransform(std::uint32_t slot, const Matrix& matrix);
    Result GetTransform(std::uint32_t slot, Matrix* matrix) const;
    Result SetScissorRect(const Rect& rect);

    // Resources.
    Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                         std::uint32_t format, std::uint32_t pool, Texture** texture);
    Result CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, std::uint32_t format,
                             std::uint32_t pool, Texture** texture);
    Result CreateRenderTarget(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                              std::uint32_t multiSample, std::uint32_t quality, bool lockable, Surface** surface);
    Result CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                     std::uint32_t multiSample, std::uint32_t quality, bool discard,
                                     Surface** surface);
    Result CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                       std::uint32_t pool, Surface** surface);
    Result CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, std::uint32_t pool,
                              VertexBuffer** buffer);
    Result CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t format, std::uint32_t pool,
                             IndexBuffer** buffer);
    Result CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** declaration);

    Result GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, std::uint32_t type, Surface** surface);
    Result GetRenderTarget(std::uint32_t index, Surface** surface);
    Result SetRenderTarget(std::uint32_t index, Surface* surface);
    Result GetDepthStencilSurface(Surface** surface);
    Result SetDepthStencilSurface(Surface* surface);
    Result StretchRect(Surface* source, const Rect* sourceRect, Surface* destination, const Rect* destinationRect,
                       std::uint32_t filter);
    Result GetRenderTargetData(Surface* renderTarget, Surface* destination);
    Result UpdateSurface(Surface* source, const Rect* sourceRect, Surface* destination, int destX, int destY);
    Result ColorFill(Surface* surface, const Rect* rect, std::uint32_t colour);

    // States.
    Result SetRenderState(std::uint32_t state, std::uint32_t value);
    Result GetRenderState(std::uint32_t state, std::uint32_t* value) const;
    Result SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value);
    Result GetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t* value) const;
    Result SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value);
    Result GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t* value) const;
    Result SetTexture(std::uint32_t stage, Texture* texture);
    Result GetTexture(std::uint32_t stage, Texture** texture) const;
    Result SetFVF(std::uint32_t fvf);
    Result GetFVF(std::uint32_t* fvf) const;
    Result SetVertexDeclaration(VertexDeclaration* declaration);
    Result SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t offset, std::uint32_t stride);
    // The buffer comes with a reference the caller releases.
    Result GetStreamSource(std::uint32_t stream, VertexBuffer** buffer, std::uint32_t* offset, std::uint32_t* stride) const;
    Result SetIndices(IndexBuffer* buffer);
    // Lights under any index; of the enabled ones the eight with the lowest indices light the
    // scene. Enabling an index never set makes the default light there.
    Result SetLight(std::uint32_t index, const Light& light);
    Result GetLight(std::uint32_t index, Light* light) const;
    Result LightEnable(std::uint32_t index, bool enable);
    Result GetLightEnable(std::uint32_t index, bool* enabled) const;
    Result SetMaterial(const Material& material);
    Result GetMaterial(Material* material) const;
    Result SetClipPlane(std::uint32_t index, const float plane[4]);
    Result GetClipPlane(std::uint32_t index, float plane[4]) const;

    // Shaders. A shader that does not compile is refused, with the compiler's log in *log.
    Result CreateVertexShader(const std::string& glsl, VertexShader** shader, std::string* log = nullptr);
    Result CreatePixelShader(const std::string& glsl, PixelShader** shader, std::string* log = nullptr);
    Result SetVertexShader(VertexShader* shader);  // null: the device's own vertex stage
    Result GetVertexShader(VertexShader** shader) const;
    Result SetPixelShader(PixelShader* shader);    // null: the device's own pixel stage
    Result GetPixelShader(PixelShader** shader) const;
    // Constant registers, four components each; booleans one each.
    Result SetVertexShaderConstantF(std::uint32_t start, const float* values, std::uint32_t count);
    Result GetVertexShaderConstantF(std::uint32_t start, float* values, std::uint32_t count) const;
    Result SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* values, std::uint32_t count);
    Result GetVertexShaderConstantI(std::uint32_t start, std::int32_t* values, std::uint32_t count) const;
    Result SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* values, std::uint32_t count);
    Result GetVertexShaderConstantB(std::uint32_t start, std::int32_t* values, std::uint32_t count) const;
    Result SetPixelShaderConstantF(std::uint32_t start, const float* values, std::uint32_t count);
    Result GetPixelShaderConstantF(std::uint32_t start, float* values, std::uint32_t count) const;
    Result SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* values, std::uint32_t count);
    Result GetPixelShaderConstantI(std::uint32_t start, std::int32_t* values, std::uint32_t count) const;
    Result SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* values, std::uint32_t count);
    Result GetPixelShaderConstantB(std::uint32_t start, std::int32_t* values, std::uint32_t count) const;

    // Drawing.
    Result DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitiveCount);
    Result DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t minIndex,
                                std::uint32_t vertexCount, std::uint32_t startIndex, std::uint32_t primitiveCount);
    Result DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitiveCount, const void* vertices,
                           std::uint32_t stride);
    Result DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                  std::uint32_t primitiveCount, const void* indices, std::uint32_t indexFormat,
                                  const void* vertices, std::uint32_t stride);

    // Facts.
    Caps GetDeviceCaps() const;
    std::uint32_t Behaviour() const;
    PresentParameters Parameters() const;
    // The adapter's dedicated memory in megabytes, 0 when the driver does not say.
    std::uint32_t DedicatedMemoryMB() const;
    // GL draw calls issued so far (merged user-memory draws count once).
    std::uint64_t DrawCallCount() const;
    // Shaders compiled from outside text (CreateVertexShader, CreatePixelShader) and programs
    // linked, so far.
    std::uint64_t ShaderCompileCount() const;
    std::uint64_t ProgramLinkCount() const;
    // Sends merged draws now; the device does this itself before anything that needs them.
    void Flush();

    DeviceState& state() { return *state_; }

protected:
    ~Device() override;

private:
    friend class Interface;
    Device();
    // Presents the parts; keepPicture keeps the window's picture for later partial presents.
    Result PresentWindow(const std::vector<PresentPart>& parts, bool keepPicture);
    std::unique_ptr<DeviceState> state_;
};

}  // namespace quillon::platform::gfx

