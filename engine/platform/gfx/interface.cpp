// The rendering interface: the adapter, its display modes and capabilities, device creation.
#include <SDL.h>

#include <algorithm>

#include "device_state.h"
#include "platform/window/window_table.h"

namespace quillon::platform::gfx {
namespace {

// Borrowed, not owned: SetAdapterOverride stores the bare pointer, so the object must stay alive
// for as long as queries may read it. While this is null, the adapter found by the probe and the
// SDL desktop answer instead. It is a plain global with no lock.
const AdapterOverride* adapterOverride = nullptr;

// Sizes that display drivers commonly list, offered where they fit on the desktop.
constexpr std::pair<int, int> kCommonSizes[] = {
    {320, 200}, {320, 240}, {400, 300}, {512, 384}, {640, 400}, {640, 480}, {720, 480}, {720, 576},
    {800, 600}, {848, 480}, {1024, 600}, {1024, 768}, {1152, 864}, {1280, 720}, {1280, 768}, {1280, 800},
    {1280, 960}, {1280, 1024}, {1360, 768}, {1366, 768}, {1400, 1050}, {1440, 900}, {1600, 900},
    {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1440}, {2560, 1600}, {3840, 2160}};

// The display formats accepted for built mode lists and as the adapterFormat of both check calls.
// kA4R4G4B4 can be a render target but is not a display format, so it is absent here.
bool IsListedFormat(std::uint32_t format) {
    return format == kA8R8G8B8 || format == kX8R8G8B8 || format == kR5G6B5 || format == kX1R5G5B5 ||
           format == kA1R5G5B5;
}

bool SupportedDepth(std::uint32_t format) {
    return format == kD24S8 || format == kD24X8 || format == kD16 || format == kD32;
}

bool SupportedRenderTarget(std::uint32_t format) {
    return format == kA8R8G8B8 || format == kX8R8G8B8 || format == kR5G6B5 || format == kX1R5G5B5 ||
           format == kA1R5G5B5 || format == kA4R4G4B4;
}

// A hidden window and context, long enough to ask OpenGL what it is.
bool ProbeOpenGl(std::string* renderer, std::string* vendor, std::string* version, Caps* caps, bool* s3tc) {
    if (!detail::EnsureVideo()) return false;
    // SDL reads these attributes when it creates the window and context, so they must be set
    // first. They are global to SDL and stay set after the probe is destroyed.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (probe == nullptr) return false;
    SDL_GLContext context = SDL_GL_CreateContext(probe);
    // Leaving here must release the window by hand, since nothing else owns it.
    if (context == nullptr) {
        SDL_DestroyWindow(probe);
        return false;
    }
    // glGetString may return null, and building a std::string from null is undefined, so that case
    // becomes an empty string.
    auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    *renderer = text(GL_RENDERER);
    *vendor = text(GL_VENDOR);
    *version = text(GL_VERSION);
    // OpenGL leaves the output alone when a query fails, so these starting values are what would
    // then be reported.
    GLint maxTexture = 0, clipDistances = 0, textureUnits = 0;
    GLfloat pointRange[2] = {1, 1}, anisotropy = 1;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_CLIP_DISTANCES, &clipDistances);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &textureUnits);
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, pointRange);
    // Asked only where the extension exists; otherwise anisotropy stays 1 and maxAnisotropy
    // reports 1.
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) glGetFloatv(0x84FF, &anisotropy);
    caps->maxTextureWidth = caps->maxTextureHeight = static_cast<std::uint32_t>(maxTexture);
    caps->maxTextureAspectRatio = static_cast<std::uint32_t>(maxTexture);
    caps->maxVolumeExtent = 256;
    caps->maxVertexIndex = 0x00FFFFFF;
    caps->maxPrimitiveCount = 0x000FFFFF;
    // The driver's limit is cut to the six planes of kMaxClipPlanes: a driver reporting 8 yields
    // 6.
    caps->maxUserClipPlanes = static_cast<std::uint32_t>(std::min(clipDistances, 6));
    caps->maxActiveLights = 8;
    // Bounded by the eight texture stages, so 16 image units are still reported as 8.
    caps->maxSimultaneousTextures = static_cast<std::uint32_t>(std::min(textureUnits, kStageCount));
    caps->maxTextureBlendStages = kStageCount;
    caps->maxStreams = 16;
    caps->maxAnisotropy = static_cast<std::uint32_t>(anisotropy);
    caps->maxPointSize = pointRange[1];
    // Shader assembly up to vs_2_0 and ps_2_0 runs on every GL 3.3 device.
    caps->vertexShaderVersion = kVertexShaderVersion20;
    caps->pixelShaderVersion = kPixelShaderVersion20;
    caps->pixelShader1xMaxValue = kPixelShader1xMaxValue;
    *s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    // The context goes before its window. Everything gathered so far has been copied into strings
    // and numbers, so nothing refers to the context afterwards.
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(probe);
    return true;
}

}  // namespace

void SetAdapterOverride(const AdapterOverride* adapter) { adapterOverride = adapter; }
const AdapterOverride* CurrentAdapterOverride() { return adapterOverride; }

// The probe writes straight into the new object's fields; on either failure the unique_ptr frees
// the half-filled object and the caller gets null.
std::unique_ptr<Interface> Interface::Create() {
    std::unique_ptr<Interface> created(new Interface());
    if (!ProbeOpenGl(&created->renderer_, &created->vendor_, &created->version_, &created->caps_, &created->hasS3tc_)) return nullptr;
    int major = 0, minor = 0;
    // Major and minor are folded into one number: "4.6" gives 46 and passes, "3.2" gives 32 and is
    // refused. Text that doesn't start with a number fails the parse and is refused too.
    if (std::sscanf(created->version_.c_str(), "%d.%d", &major, &minor) != 2 || major * 10 + minor < 33) {
        return nullptr;
    }
    return created;
}

Interface::~Interface() = default;

Result Interface::GetAdapterIdentifier(std::uint32_t adapter, AdapterIdentifier* identifier) const {
    if (adapter != 0 || identifier == nullptr) return kInvalidCall;
    // An override replaces only the description; the driver text still comes from the probed
    // OpenGL strings.
    identifier->description = adapterOverride ? adapterOverride->description : renderer_;
    identifier->driver = vendor_ + " " + version_;
    identifier->deviceName = "\\\\.\\DISPLAY1";
    return kOk;
}

Result Interface::GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode* mode) const {
    if (adapter != 0 || mode == nullptr) return kInvalidCall;
    if (adapterOverride) {
        *mode = adapterOverride->currentMode;
        return kOk;
    }
    // The first display's desktop mode is reported as kX8R8G8B8 whatever its real pixel format.
    // SDL gives a refresh rate of 0 when it is unspecified, and that passes through.
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return kNotAvailable;
    *mode = {static_cast<std::uint32_t>(desktop.w), static_cast<std::uint32_t>(desktop.h),
             static_cast<std::uint32_t>(desktop.refresh_rate), kX8R8G8B8};
    return kOk;
}

std::vector<DisplayMode> Interface::ModesOf(std::uint32_t format) const {
    std::vector<DisplayMode> modes;
    // An override's list is filtered by format but keeps its own order and duplicates. It comes
    // before the IsListedFormat test, so an override may offer formats the built list refuses.
    if (adapterOverride) {
        for (const DisplayMode& m : adapterOverride->modes) {
            if (m.format == format) modes.push_back(m);
        }
        return modes;
    }
    if (!IsListedFormat(format)) return modes;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return modes;
    // SDL can list one size several times with different pixel formats. Here every entry gets the
    // requested format, so those would be exact repeats; size and refresh rate are enough to
    // detect them.
    auto add = [&](int w, int h, int refresh) {
        DisplayMode mode{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                         static_cast<std::uint32_t>(refresh), format};
        for (const DisplayMode& m : modes) {
            if (m.width == mode.width && m.height == mode.height && m.refreshRate == mode.refreshRate) return;
        }
        modes.push_back(mode);
    };
    for (int i = 0, n = SDL_GetNumDisplayModes(0); i < n; ++i) {
        SDL_DisplayMode real;
        if (SDL_GetDisplayMode(0, i, &real) == 0) add(real.w, real.h, real.refresh_rate);
    }
    // Both dimensions must fit: on a 1920x1080 desktop 1680x1050 is offered, but 1600x1200 is not
    // because 1200 exceeds 1080.
    for (auto [w, h] : kCommonSizes) {
        if (w <= desktop.w && h <= desktop.h) add(w, h, desktop.refresh_rate);
    }
    // With duplicates gone no two entries tie, so the order is fully determined and an index means
    // the same mode on each call while the display's modes stay unchanged.
    std::sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        if (a.width != b.width) return a.width < b.width;
        if (a.height != b.height) return a.height < b.height;
        return a.refreshRate < b.refreshRate;
    });
    return modes;
}

std::uint32_t Interface::GetAdapterModeCount(std::uint32_t adapter, std::uint32_t format) const {
    return adapter == 0 ? static_cast<std::uint32_t>(ModesOf(format).size()) : 0;
}

// The list is rebuilt on every call, so changing the override or display between calls can shift
// indices. An index equal to the count returns kInvalidCall, which ends a caller's loop.
Result Interface::EnumAdapterModes(std::uint32_t adapter, std::uint32_t format, std::uint32_t index,
                                   DisplayMode* mode) const {
    if (adapter != 0 || mode == nullptr) return kInvalidCall;
    std::vector<DisplayMode> modes = ModesOf(format);
    if (index >= modes.size()) return kInvalidCall;
    *mode = modes[index];
    return kOk;
}

// Capabilities are swapped as a whole, and only if replaceCaps is set, so an override can change
// modes and description while keeping the probed limits.
Result Interface::GetDeviceCaps(std::uint32_t adapter, Caps* caps) const {
    if (adapter != 0 || caps == nullptr) return kInvalidCall;
    *caps = adapterOverride && adapterOverride->replaceCaps ? adapterOverride->caps : caps_;
    return kOk;
}

Result Interface::CheckDeviceFormat(std::uint32_t adapter, std::uint32_t adapterFormat, std::uint32_t usage,
                                    std::uint32_t resourceType, std::uint32_t format) const {
    if (adapter != 0 || !IsListedFormat(adapterFormat)) return kInvalidCall;
    // The order decides mixed requests: with both usage bits set, only the depth test counts.
    // resourceType matters solely for compressed formats.
    if (usage & kUsageDepthStencil) return SupportedDepth(format) ? kOk : kNotAvailable;
    if (usage & kUsageRenderTarget) return SupportedRenderTarget(format) ? kOk : kNotAvailable;
    // Compressed formats need the S3TC extension and a texture or cube texture; a plain surface is
    // refused.
    if (IsCompressedFormat(format)) return hasS3tc_ && resourceType != kResourceSurface ? kOk : kNotAvailable;
    return IsConvertibleFormat(format) ? kOk : kNotAvailable;
}

// The two formats are judged separately, so every supported depth format matches every supported
// target, such as kD16 with kA8R8G8B8.
Result Interface::CheckDepthStencilMatch(std::uint32_t adapter, std::uint32_t adapterFormat,
                                         std::uint32_t renderTargetFormat, std::uint32_t depthStencilFormat) const {
    if (adapter != 0 || !IsListedFormat(adapterFormat)) return kInvalidCall;
    return SupportedDepth(depthStencilFormat) && SupportedRenderTarget(renderTargetFormat) ? kOk : kNotAvailable;
}

}  // namespace quillon::platform::gfx
