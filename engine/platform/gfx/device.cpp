// The device: its GL context, back buffer, scenes, clears, presentation and states.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "device_state.h"
#include "platform/window/window_table.h"

namespace quillon::platform::gfx {
namespace {

// The device MakeCurrent last switched to. Code that changes the current context in another way
// must reset this, as CreateDevice and the destructor do, or MakeCurrent would skip a switch that
// is needed.
DeviceState* currentState = nullptr;

// Render states are 32-bit words, so states that are floats hold the bit pattern: 1.0f is stored
// as 0x3F800000, not as 1.
std::uint32_t FloatBits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

void ApplyFullScreen(DeviceState& s) {
    if (s.parameters.windowed) {
        SDL_SetWindowFullscreen(s.window, 0);
        return;
    }
    SDL_DisplayMode mode{};
    mode.w = static_cast<int>(s.parameters.backBufferWidth);
    mode.h = static_cast<int>(s.parameters.backBufferHeight);
    mode.refresh_rate = static_cast<int>(s.parameters.fullScreenRefreshRate);
    // Set before the switch, so that the window enters full screen in the mode asked for.
    SDL_SetWindowDisplayMode(s.window, &mode);
    SDL_SetWindowFullscreen(s.window, SDL_WINDOW_FULLSCREEN);
}

// Creates the back buffer and the automatic depth-stencil surface for the parameters.
Result CreateSwapSurfaces(Device* device, DeviceState& s) {
    // This refers to the device's own parameters, so the size, format and count filled in below
    // are what CreateDevice and Reset hand back to the caller.
    PresentParameters& p = s.parameters;
    if (p.windowed && (p.backBufferWidth == 0 || p.backBufferHeight == 0)) {
        int w = 0, h = 0;
        SDL_GetWindowSize(s.window, &w, &h);
        // A window without size still gives a back buffer of one pixel. Only the missing dimension
        // is taken from the window; one given by the caller stays.
        if (p.backBufferWidth == 0) p.backBufferWidth = static_cast<std::uint32_t>(std::max(w, 1));
        if (p.backBufferHeight == 0) p.backBufferHeight = static_cast<std::uint32_t>(std::max(h, 1));
    }
    if (p.backBufferFormat == kFormatUnknown) p.backBufferFormat = kX8R8G8B8;
    if (p.backBufferCount == 0) p.backBufferCount = 1;
    // While the back buffer matches the window it is the window's own buffer, so presenting
    // needs no copy. QUILLON_GL_OFFSCREEN=1 keeps it off-screen, for tests of that path.
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(s.window, &drawableWidth, &drawableHeight);
    const char* offscreen = std::getenv("QUILLON_GL_OFFSCREEN");
    // Only these two formats are taken to match the window's own depth buffer. Another format
    // sends the back buffer off-screen as well, because colour and depth are used together.
    bool depthFits = !p.enableAutoDepthStencil || p.autoDepthStencilFormat == kD24S8 || p.autoDepthStencilFormat == kD24X8;
    s.direct = p.windowed && depthFits && static_cast<std::uint32_t>(drawableWidth) == p.backBufferWidth &&
               static_cast<std::uint32_t>(drawableHeight) == p.backBufferHeight && !(offscreen && offscreen[0] == '1');
    if (s.direct) {
        s.backBuffer = NewSurface(device, {p.backBufferFormat, kResourceSurface, kUsageRenderTarget, kPoolDefault,
                                           p.backBufferWidth, p.backBufferHeight});
        // The surface object is there for callers to get, set and count like others; the backing
        // kind says that its pixels are the window's own buffer.
        s.backBuffer->backing().kind = Surface::Backing::kWindow;
        if (p.enableAutoDepthStencil) {
            s.autoDepthStencil = NewSurface(device, {p.autoDepthStencilFormat, kResourceSurface, kUsageDepthStencil,
                                                     kPoolDefault, p.backBufferWidth, p.backBufferHeight});
            s.autoDepthStencil->backing().kind = Surface::Backing::kWindowDepth;
        }
    } else {
        Result r = device->CreateRenderTarget(p.backBufferWidth, p.backBufferHeight, p.backBufferFormat, 0, 0,
                                              (p.flags & 1) != 0, &s.backBuffer);
        if (Failed(r)) return r;
        if (p.enableAutoDepthStencil) {
            r = device->CreateDepthStencilSurface(p.backBufferWidth, p.backBufferHeight, p.autoDepthStencilFormat, 0,
                                                  0, false, &s.autoDepthStencil);
            // The back buffer made above stays in the state and is freed by ReleaseSwapSurfaces,
            // from the destructor after a failed creation or from the next Reset.
            if (Failed(r)) return r;
        }
    }
    s.renderTarget = s.backBuffer;
    // Two slots now point at one surface, and each needs a reference of its own: the back buffer
    // has the one from its creation, the render target takes this one. ReleaseSwapSurfaces gives
    // them back separately.
    s.renderTarget->AddRef();
    s.depthStencil = s.autoDepthStencil;
    if (s.depthStencil) s.depthStencil->AddRef();
    s.framebufferDirty = true;
    // The viewport always starts as the whole back buffer with depth from 0 to 1, so one set
    // before a Reset is lost.
    s.viewport = {0, 0, p.backBufferWidth, p.backBufferHeight, 0, 1};
    return kOk;
}

void ReleaseSwapSurfaces(DeviceState& s) {
    // Each slot gives back its own reference and is cleared, so a second call does nothing. A
    // surface the caller still holds lives on.
    for (Surface** surface : {&s.renderTarget, &s.depthStencil, &s.backBuffer, &s.autoDepthStencil}) {
        if (*surface) (*surface)->Release();
        *surface = nullptr;
    }
}

}  // namespace

std::uint32_t Counted::Release() {
    // The count is copied to a local because the object, and its member with it, is gone after the
    // delete.
    std::uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
}

// Staying on one device costs only a comparison; SDL is called when the work moves to another
// device.
void MakeCurrent(DeviceState& state) {
    if (currentState != &state) {
        SDL_GL_MakeCurrent(state.window, state.context);
        currentState = &state;
    }
}

Device::Device() : state_(std::make_unique<DeviceState>()) {
    state_->self = this;
    // Resources can outlive the device, so they share this link and not the state itself.
    // CreateDevice fills in the window and context afterwards.
    state_->link = std::make_shared<DeviceLink>();
    state_->link->state = state_.get();
}

Device::~Device() {
    DeviceState& s = *state_;
    // GL objects can be deleted only while their context is current, so this comes first and the
    // context is deleted last. Draws still waiting in a batch are not sent; only the references
    // they kept are dropped.
    MakeCurrent(s);
    DropKeptStates(s);
    for (Texture*& t : s.textures) {
        if (t) t->Release();
        t = nullptr;
    }
    for (StreamSource& stream : s.streams) {
        if (stream.buffer) stream.buffer->Release();
        stream.buffer = nullptr;
    }
    if (s.indices) s.indices->Release();
    if (s.declaration) s.declaration->Release();
    if (s.vertexShader) s.vertexShader->Release();
    if (s.pixelShader) s.pixelShader->Release();
    ReleaseSwapSurfaces(s);
    ReleaseGl(s);
    // Resources still held elsewhere learn that the device and its GL objects are gone.
    s.link->state = nullptr;
    if (s.standInDepth) glDeleteTextures(1, &s.standInDepth);
    if (s.windowImage) {
        glDeleteTextures(1, &s.windowImage);
        glDeleteFramebuffers(1, &s.windowImageFramebuffer);
    }
    if (!s.parameters.windowed) SDL_SetWindowFullscreen(s.window, 0);
    SDL_GL_DeleteContext(s.context);
    // A later DeviceState could be given the same address, and MakeCurrent would then take its
    // context for the current one.
    if (currentState == &s) currentState = nullptr;
}

Result Interface::CreateDevice(std::uint32_t adapter, WindowHandle focusWindow, std::uint32_t behaviour,
                               PresentParameters* parameters, Device** device) {
    // The caller's device pointer is null from here until everything has succeeded, so a failure
    // on the way never leaves a half-made device in it.
    if (device == nullptr || parameters == nullptr || adapter != 0) return kInvalidCall;
    *device = nullptr;
    const AdapterOverride* override = CurrentAdapterOverride();
    if (override && override->failDeviceCreation) return override->deviceCreationError;
    WindowHandle windowHandle = parameters->deviceWindow ? parameters->deviceWindow : focusWindow;
    SDL_Window* window = detail::DesktopWindow(windowHandle);
    if (window == nullptr) return kInvalidCall;
    // SDL can make a GL context only for a window that was created with the OpenGL flag.
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return kNotAvailable;

    // These attributes apply to contexts created after they are set, so they must come before
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) return kNotAvailable;

    Device* created = new Device();
    DeviceState& s = created->state();
    s.window = window;
    s.windowHandle = windowHandle;
    s.context = context;
    // SDL_GL_CreateContext has already made the new context current without MakeCurrent knowing.
    // Forgetting the old device forces a real switch now, and another one when the old device is
    // used again.
    currentState = nullptr;
    MakeCurrent(s);
    s.behaviour = behaviour;
    GetDeviceCaps(0, &s.caps);
    // Asks the current context, so it must follow MakeCurrent.
    s.dedicatedMemoryMB = QueryDedicatedMemoryMB();
    s.parameters = *parameters;
    s.parameters.deviceWindow = windowHandle;
    // QUILLON_GL_NO_CLIP_CONTROL=1 takes the path of drivers without clip control, for tests.
    const char* noClipControl = std::getenv("QUILLON_GL_NO_CLIP_CONTROL");
    s.hasClipControl = (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control")) &&
                       !(noClipControl && noClipControl[0] == '1');
    // Every interval but 0x80000000 becomes a swap interval of 1, so longer ones act as one
    // retrace; that value alone swaps without waiting.
    SDL_GL_SetSwapInterval(parameters->presentationInterval == 0x80000000u ? 0 : 1);
    ApplyFullScreen(s);

    glGenVertexArrays(1, &s.vertexArray);
    // The core profile cannot draw without a vertex array bound. This single one stays bound, and
    // it also remembers the index buffer, which is why boundIndexBuffer is tracked.
    glBindVertexArray(s.vertexArray);
    glGenBuffers(1, &s.streamBuffer);
    glGenBuffers(1, &s.streamIndexBuffer);
    glGenFramebuffers(1, &s.drawFramebuffer);
    glGenFramebuffers(1, &s.readFramebuffer);
    glGenSamplers(kSamplerCount, s.samplers);
    // A sampler object bound to a unit replaces the sampling parameters of the texture there, so
    // the states of a sampler slot hold whatever texture is set.
    for (GLuint unit = 0; unit < kSamplerCount; ++unit) glBindSampler(unit, s.samplers[unit]);
    glGenBuffers(2, s.constantBuffers);
    glBindBufferBase(GL_UNIFORM_BUFFER, kVertexConstantBinding, s.constantBuffers[0]);
    glBindBufferBase(GL_UNIFORM_BUFFER, kPixelConstantBinding, s.constantBuffers[1]);
    // Row 0 of a target is then its top row, and clip depth runs from 0 to 1 instead of GL's usual
    // -1 to 1.
    if (s.hasClipControl) glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // Rows are moved without padding; GL's default alignment of 4 would expect a row of 3 bytes to
    // take 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 256; ++i) {
        // A ramp that changes nothing: multiplying by 257 spreads 8 bits over 16, so 0 stays 0,
        // 128 becomes 32896 and 255 becomes 65535.
        s.gamma.red[i] = s.gamma.green[i] = s.gamma.blue[i] = static_cast<std::uint16_t>(i * 257);
    }

    Result r = CreateSwapSurfaces(created, s);
    if (Failed(r)) {
        // The destructor this runs deletes the context and whatever surfaces were already made.
        created->Release();
        return r;
    }
    SetDefaultStates(s);
    // The layout is still null here, so SetFVF does its work even when the format is already 0.
    // Draws and setters can then count on a layout being there.
    created->SetFVF(0);
    *parameters = s.parameters;
    *device = created;
    return kOk;
}

// Writes the tables directly, past the setters, so no batch may be open: Reset flushes first, and
// a new device has none. The parameters must be in place already, because the depth test depends
// on them.
void SetDefaultStates(DeviceState& s) {
    std::uint32_t* rs = s.renderStates;
    std::fill(rs, rs + kRenderStateCount, 0u);
    // Depth testing starts on only when the device made a depth buffer of its own.
    rs[kRsZEnable] = s.parameters.enableAutoDepthStencil ? kZbTrue : kZbFalse;
    rs[kRsFillMode] = kFillSolid;
    rs[kRsShadeMode] = kShadeGouraud;
    rs[kRsZWriteEnable] = 1;
    rs[kRsLastPixel] = 1;
    rs[kRsSrcBlend] = kBlendOne;
    rs[kRsDestBlend] = kBlendZero;
    rs[kRsCullMode] = kCullCounterClockwise;
    rs[kRsZFunc] = kCmpLessEqual;
    rs[kRsAlphaFunc] = kCmpAlways;
    rs[kRsFogEnd] = FloatBits(1.0f);
    rs[kRsFogDensity] = FloatBits(1.0f);
    rs[kRsStencilFail] = rs[kRsStencilZFail] = rs[kRsStencilPass] = kStencilKeep;
    rs[kRsStencilFunc] = kCmpAlways;
    rs[kRsStencilMask] = rs[kRsStencilWriteMask] = 0xFFFFFFFFu;
    rs[kRsTextureFactor] = 0xFFFFFFFFu;
    rs[kRsClipping] = 1;
    rs[kRsLighting] = 1;
    rs[kRsColorVertex] = 1;
    rs[kRsLocalViewer] = 1;
    rs[kRsDiffuseMaterialSource] = kMcsColor1;
    rs[kRsSpecularMaterialSource] = kMcsColor2;
    rs[kRsPointSize] = FloatBits(1.0f);
    rs[kRsPointSizeMin] = FloatBits(1.0f);
    rs[kRsPointScaleA] = FloatBits(1.0f);
    rs[kRsMultisampleAntialias] = 1;
    rs[kRsMultisampleMask] = 0xFFFFFFFFu;
    rs[kRsPointSizeMax] = FloatBits(64.0f);
    rs[kRsColorWriteEnable] = kColorWriteRed | kColorWriteGreen | kColorWriteBlue | kColorWriteAlpha;
    rs[kRsBlendOp] = kBlendOpAdd;
    rs[kRsCcwStencilFail] = rs[kRsCcwStencilZFail] = rs[kRsCcwStencilPass] = kStencilKeep;
    rs[kRsCcwStencilFunc] = kCmpAlways;
    rs[kRsBlendFactor] = 0xFFFFFFFFu;
    rs[kRsSrcBlendAlpha] = kBlendOne;
    rs[kRsDestBlendAlpha] = kBlendZero;
    rs[kRsBlendOpAlpha] = kBlendOpAdd;
    // The colour write masks of further render targets.
    for (std::uint32_t i = 190; i <= 192; ++i) rs[i] = rs[kRsColorWriteEnable];

    for (int sampler = 0; sampler < kSamplerCount; ++sampler) {
        std::uint32_t* ss = s.samplerStates[sampler];
        std::fill(ss, ss + kSamplerStateCount, 0u);
        ss[kSsAddressU] = ss[kSsAddressV] = ss[kSsAddressW] = kAddressWrap;
        ss[kSsMagFilter] = ss[kSsMinFilter] = kTexfPoint;
        ss[kSsMaxAnisotropy] = 1;
        // The GL sampler objects still hold older values, so each has to be written again.
        s.samplerDirty[sampler] = true;
    }
    for (int stage = 0; stage < kStageCount; ++stage) {
        std::uint32_t* ts = s.stageStates[stage];
        std::fill(ts, ts + kStageStateCount, 0u);
        // Only stage 0 starts active: its colour is the texture times the current colour, its
        // alpha the texture's alone. Later stages are off until a caller sets them.
        ts[kTssColorOp] = stage == 0 ? kTopModulate : kTopDisable;
        ts[kTssColorArg1] = kTaTexture;
        ts[kTssColorArg2] = kTaCurrent;
        ts[kTssAlphaOp] = stage == 0 ? kTopSelectArg1 : kTopDisable;
        ts[kTssAlphaArg1] = kTaTexture;
        ts[kTssAlphaArg2] = kTaCurrent;
        // Stage n reads texture coordinate set n unless told otherwise.
        ts[kTssTexCoordIndex] = static_cast<std::uint32_t>(stage);
        ts[kTssColorArg0] = ts[kTssAlphaArg0] = ts[kTssResultArg] = kTaCurrent;
    }
    // The tables were refilled without noting single changes, so what was last applied to GL can
    // no longer be compared with them.
    s.appliedValid = false;
    StatesReplaced(s);
    Bump(s, kGroupTextureMatrices);
}

Result Device::BeginScene() {
    DeviceState& s = *state_;
    // Scenes do not nest: a second BeginScene without an EndScene between them is refused.
    if (s.inScene) return kInvalidCall;
    s.inScene = true;
    // A window resized since the last frame no longer matches the back buffer kept in it.
    if (s.direct) {
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(s.window, &width, &height);
        if (static_cast<std::uint32_t>(width) != s.parameters.backBufferWidth ||
            static_cast<std::uint32_t>(height) != s.parameters.backBufferHeight) {
            MakeBackBufferOffscreen(s);
        }
    }
    return kOk;
}

Result Device::EndScene() {
    if (!state_->inScene) return kInvalidCall;
    // Sends the waiting draws while the scene is still open, so none of them carries over past its
    // end.
    Flush();
    state_->inScene = false;
    return kOk;
}

Result Device::Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, std::uint32_t colour, float z,
                     std::uint32_t stencil) {
    DeviceState& s = *state_;
    // Refused as a whole: when depth or stencil is asked for and no such surface is set, the
    // colour is not cleared either.
    if ((flags & (kClearZBuffer | kClearStencil)) && s.depthStencil == nullptr) return kInvalidCall;
    // Waiting draws came before the clear; sent later, they would appear on top of it.
    Flush();
    MakeCurrent(s);
    ApplyFramebuffer(s);
    GLbitfield mask = 0;
    if (flags & kClearTarget) {
        mask |= GL_COLOR_BUFFER_BIT;
        // glClear obeys the write masks, so each buffer's mask is opened before it is cleared. A
        // mask left closed by an earlier draw would keep old pixels.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The colour is packed as alpha, red, green, blue from the top byte down: 0x80FF0000 gives
        // red 1.0 and alpha 128 / 255, about 0.5.
        glClearColor(static_cast<float>((colour >> 16) & 255) / 255.0f, static_cast<float>((colour >> 8) & 255) / 255.0f,
                     static_cast<float>(colour & 255) / 255.0f, static_cast<float>(colour >> 24) / 255.0f);
    }
    if (flags & kClearZBuffer) {
        mask |= GL_DEPTH_BUFFER_BIT;
        glDepthMask(GL_TRUE);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
    }
    if (flags & kClearStencil) {
        mask |= GL_STENCIL_BUFFER_BIT;
        glStencilMask(0xFF);
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
    }
    s.appliedValid = false;  // masks changed behind the state cache
    // GL now holds newer pixels than the copy in memory, which must not be used again before it is
    // read back. This is marked for a depth-only clear as well.
    if (s.renderTarget) s.renderTarget->backing().cpuValid = false;
    // Clears reach only the viewport, and the rectangles within it.
    const Viewport& v = s.viewport;
    Rect whole{static_cast<std::int32_t>(v.x), static_cast<std::int32_t>(v.y), static_cast<std::int32_t>(v.x + v.width),
               static_cast<std::int32_t>(v.y + v.height)};
    SurfaceDesc target = s.renderTarget->Desc();
    auto clearRect = [&](const Rect& r) {
        // The part shared with the viewport: in a viewport 640 wide at x 0, a rectangle from -10
        // to 700 is cut to 0 to 640. One wholly outside ends up empty and clears nothing.
        Rect c{std::max(r.left, whole.left), std::max(r.top, whole.top), std::min(r.right, whole.right),
               std::min(r.bottom, whole.bottom)};
        if (c.right <= c.left || c.bottom <= c.top) return;
        // A clear of the whole target needs no scissor, and drivers clear that fastest.
        bool all = c.left == 0 && c.top == 0 && static_cast<std::uint32_t>(c.right) == target.width &&
                   static_cast<std::uint32_t>(c.bottom) == target.height;
        if (all) {
            glDisable(GL_SCISSOR_TEST);
        } else {
            glEnable(GL_SCISSOR_TEST);
            // GL counts the window's rows from the bottom: with 480 rows, a rectangle whose bottom
            // is 100 starts at scissor row 380. Off-screen targets have their top in row 0 and
            // need no turning.
            int y = s.targetIsWindow ? WindowRows(s) - c.bottom : c.top;
            glScissor(c.left, y, c.right - c.left, c.bottom - c.top);
        }
        glClear(mask);
    };
    // A count of 0 or a null list both mean the whole viewport.
    if (count == 0 || rects == nullptr) {
        clearRect(whole);
    } else {
        for (std::uint32_t i = 0; i < count; ++i) clearRect(rects[i]);
    }
    glDisable(GL_SCISSOR_TEST);
    return kOk;
}

Result Device::Present(const Rect* source, const Rect* destination, WindowHandle overrideWindow) {
    DeviceState& s = *state_;
    // Another window is refused, while the device's own may be named. A handle that belongs to no
    // window is ignored.
    if (overrideWindow != 0) {
        SDL_Window* other = detail::DesktopWindow(overrideWindow);
        if (other != nullptr && other != s.window) return kInvalidCall;
    }
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(s.window, &windowWidth, &windowHeight);
    const PresentParameters& p = s.parameters;
    // A null source stands for the whole back buffer and a null destination for the whole window.
    // When the two differ in size, PresentWindow scales the picture.
    PresentPart part{source ? *source : Rect{0, 0, static_cast<std::int32_t>(p.backBufferWidth), static_cast<std::int32_t>(p.backBufferHeight)},
                     destination ? *destination : Rect{0, 0, windowWidth, windowHeight}};
    return PresentWindow({part}, false);
}

// Asks for the picture to be kept, so the window outside the given parts stays as last presented.
Result Device::PresentParts(const std::vector<PresentPart>& parts) { return PresentWindow(parts, true); }

// There are three ways out, from cheapest to dearest: swapping when the back buffer is the
// window's own, one turned blit when a single part covers the window, and otherwise composing the
// parts in a kept image that is then copied out.
Result Device::PresentWindow(const std::vector<PresentPart>& parts, bool keepPicture) {
    DeviceState& s = *state_;
    Flush();
    MakeCurrent(s);
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(s.window, &windowWidth, &windowHeight);
    if (s.direct) {
        const PresentParameters& p = s.parameters;
        const PresentPart& part = parts.front();
        // A swap shows the whole buffer unscaled, so it serves only when one part copies all of it
        // to the same place and nothing has to be kept.
        bool asIs = !keepPicture && parts.size() == 1 && static_cast<std::uint32_t>(windowWidth) == p.backBufferWidth &&
                    static_cast<std::uint32_t>(windowHeight) == p.backBufferHeight && part.source.left == 0 &&
                    part.source.top == 0 && part.source.right == windowWidth && part.source.bottom == windowHeight &&
                    part.destination.left == 0 && part.destination.top == 0 && part.destination.right == windowWidth &&
                    part.destination.bottom == windowHeight;
        if (asIs) {
            SDL_GL_SwapWindow(s.window);
            return kOk;
        }
        // Scaling or copying parts needs the back buffer apart from the window it is copied to.
        MakeBackBufferOffscreen(s);
    }
    bool whole = parts.size() == 1 && parts[0].destination.left <= 0 && parts[0].destination.top <= 0 &&
                 parts[0].destination.right >= windowWidth && parts[0].destination.bottom >= windowHeight;
    BindForReading(s, s.backBuffer);
    // The blits below leave other framebuffers bound, so the next draw or clear has to bind its
    // own again.
    s.framebufferDirty = true;
    // Once a window image exists, whole presents go through it too; otherwise parts presented
    // later would be laid over an outdated picture.
    if (whole && !keepPicture && s.windowImage == 0) {
        // The usual case: the whole window from the back buffer, whose rows run the other way.
        const Rect& src = parts[0].source;
        const Rect& dst = parts[0].destination;
        bool sameSize = (src.right - src.left) == (dst.right - dst.left) && (src.bottom - src.top) == (dst.bottom - dst.top);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The destination's top and bottom are given in reverse, which makes GL turn the picture
        // over: with a window 480 high, top 0 becomes 480 and bottom 480 becomes 0. Equal sizes
        // copy pixels exactly; others are smoothed.
        glBlitFramebuffer(src.left, src.top, src.right, src.bottom, dst.left, windowHeight - dst.top, dst.right,
                          windowHeight - dst.bottom, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
        SDL_GL_SwapWindow(s.window);
        return kOk;
    }
    // Also taken when the window has changed size: the image is then stored anew and starts again
    // from the whole back buffer.
    if (s.windowImage == 0 || s.windowImageWidth != windowWidth || s.windowImageHeight != windowHeight) {
        // From now on the window's picture is kept, so that parts presented on their own leave
        // the rest as it was. What the window shows cannot be read back everywhere, so the
        // picture starts as the whole back buffer.
        if (s.windowImage == 0) {
            glGenTextures(1, &s.windowImage);
            glGenFramebuffers(1, &s.windowImageFramebuffer);
        }
        BindForUpdate(GL_TEXTURE_2D, s.windowImage);
        // A window may report a size of 0, so the image is kept at one pixel or more.
        glTexImage2D(GL_TEXTURE_2D, 0, kColourTextureFormat, std::max(windowWidth, 1), std::max(windowHeight, 1), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.windowImageFramebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.windowImage, 0);
        const PresentParameters& p = s.parameters;
        glBlitFramebuffer(0, 0, static_cast<GLint>(p.backBufferWidth), static_cast<GLint>(p.backBufferHeight), 0, 0,
                          windowWidth, windowHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        s.windowImageWidth = windowWidth;
        s.windowImageHeight = windowHeight;
        BindForReading(s, s.backBuffer);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.windowImageFramebuffer);
    for (const PresentPart& part : parts) {
        const Rect& src = part.source;
        const Rect& dst = part.destination;
        // Empty parts are skipped, and so are reversed ones, which the blit would draw mirrored.
        if (src.right <= src.left || src.bottom <= src.top || dst.right <= dst.left || dst.bottom <= dst.top) continue;
        bool sameSize = (src.right - src.left) == (dst.right - dst.left) && (src.bottom - src.top) == (dst.bottom - dst.top);
        // Nothing is turned here, since the back buffer and the image both keep their top row
        // first. Parts are copied in order, so a later one covers an earlier one where they
        // overlap.
        glBlitFramebuffer(src.left, src.top, src.right, src.bottom, dst.left, dst.top, dst.right, dst.bottom,
                          GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    }
    // The window's rows run bottom-up: this blit turns the picture over.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.windowImageFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, windowWidth, windowHeight, 0, windowHeight, windowWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(s.window);
    return kOk;
}

// Replaces the swap surfaces and puts the states back to their defaults, but keeps the context and
// window. Textures, streams and shaders that are set stay set. On failure the caller's parameters
// are not written.
Result Device::Reset(PresentParameters* parameters) {
    if (parameters == nullptr) return kInvalidCall;
    DeviceState& s = *state_;
    Flush();
    MakeCurrent(s);
    ReleaseSwapSurfaces(s);
    s.parameters = *parameters;
    s.parameters.deviceWindow = s.windowHandle;
    // Must come before CreateSwapSurfaces, which compares the window's size with the back buffer
    // to choose between drawing directly and off-screen.
    ApplyFullScreen(s);
    Result r = CreateSwapSurfaces(this, s);
    if (Failed(r)) return kDeviceLost;
    SetDefaultStates(s);
    *parameters = s.parameters;
    return kOk;
}

// A GL context is never taken away, so the device is never lost.
Result Device::TestCooperativeLevel() { return kOk; }

void Device::SetGammaRamp(const GammaRamp& ramp) {
    // GetGammaRamp answers from this copy, so it returns the ramp last set even when the system
    // does not apply it.
    state_->gamma = ramp;
    SDL_SetWindowGammaRamp(state_->window, ramp.red, ramp.green, ramp.blue);
}

void Device::GetGammaRamp(GammaRamp* ramp) const {
    if (ramp) *ramp = state_->gamma;
}

Result Device::SetViewport(const Viewport& viewport) {
    if (viewport.width == 0 || viewport.height == 0) return kInvalidCall;
    if (std::memcmp(&viewport, &state_->viewport, sizeof viewport) != 0) {
        // The viewport is not among the states kept with a batch, so waiting draws must go out
        // under the old one. The same goes for the scissor, the targets and the vertex layout.
        Flush();
        state_->viewport = viewport;
        state_->renderStateDirty = true;
        Bump(*state_, kGroupTarget);
        Bump(*state_, kGroupPoints);  // point scale is in pixels of the viewport's height
    }
    return kOk;
}

Result Device::GetViewport(Viewport* viewport) const {
    if (viewport == nullptr) return kInvalidCall;
    *viewport = state_->viewport;
    return kOk;
}

Result Device::SetScissorRect(const Rect& rect) {
    // The rectangle is not compared with the old one, so setting the same one again still ends the
    // run.
    Flush();
    state_->scissor = rect;
    state_->renderStateDirty = true;
    return kOk;
}

Result Device::SetRenderState(std::uint32_t state, std::uint32_t value) {
    if (state >= kRenderStateCount) return kInvalidCall;
    DeviceState& s = *state_;
    if (s.renderStates[state] != value) {
        // Must come before the write, or the run would keep the new value. A value equal to the
        // current one never gets here and costs nothing.
        KeepBatchStates(s);
        s.renderStates[state] = value;
        s.renderStateDirty = true;
        PipelineChanged(s);
        // These states also feed values held in groups. A state that comes to affect a group needs
        // its case here, or the group would go on using the old value.
        switch (state) {
            case kRsTextureFactor: case kRsAlphaRef: case kRsAlphaFunc: case kRsAlphaTestEnable: Bump(s, kGroupFactors); break;
            case kRsPointSize: case kRsPointSizeMin: case kRsPointSizeMax: case kRsPointScaleA: case kRsPointScaleB:
            case kRsPointScaleC: Bump(s, kGroupPoints); break;
            case kRsClipPlaneEnable: Bump(s, kGroupClipPlanes); break;
            case kRsAmbient: Bump(s, kGroupLighting); break;
            case kRsFogColor: case kRsFogStart: case kRsFogEnd: case kRsFogDensity: Bump(s, kGroupFog); break;
            default: break;
        }
    }
    return kOk;
}

Result Device::GetRenderState(std::uint32_t state, std::uint32_t* value) const {
    if (state >= kRenderStateCount || value == nullptr) return kInvalidCall;
    *value = state_->renderStates[state];
    return kOk;
}

Result Device::SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) {
    if (sampler >= kSamplerCount || type >= kSamplerStateCount) return kInvalidCall;
    if (state_->samplerStates[sampler][type] != value) {
        KeepBatchStates(*state_);
        state_->samplerStates[sampler][type] = value;
        // Only this sampler is marked; unlike render and stage states, a sampler state does not
        // call PipelineChanged.
        state_->samplerDirty[sampler] = true;
    }
    return kOk;
}

Result Device::GetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t* value) const {
    if (sampler >= kSamplerCount || type >= kSamplerStateCount || value == nullptr) return kInvalidCall;
    *value = state_->samplerStates[sampler][type];
    return kOk;
}

Result Device::SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
    if (stage >= kStageCount || type >= kStageStateCount) return kInvalidCall;
    if (state_->stageStates[stage][type] != value) {
        KeepBatchStates(*state_);
        state_->stageStates[stage][type] = value;
        PipelineChanged(*state_);
        // Of the stage states, only this one also belongs to the factor group.
        if (type == kTssConstant) Bump(*state_, kGroupFactors);
    }
    return kOk;
}

Result Device::GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t* value) const {
    if (stage >= kStageCount || type >= kStageStateCount || value == nullptr) return kInvalidCall;
    *value = state_->stageStates[stage][type];
    return kOk;
}

Result Device::SetTexture(std::uint32_t stage, Texture* texture) {
    if (stage >= kSamplerCount) return kInvalidCall;
    Texture*& slot = state_->textures[stage];
    if (slot == texture) return kOk;
    // Runs before the slot changes, so that a waiting run takes its own reference to the old
    // texture. The Release below then cannot delete a texture that is still to be drawn.
    KeepBatchStates(*state_);
    if (texture) texture->AddRef();
    if (slot) slot->Release();
    slot = texture;
    PipelineChanged(*state_);
    return kOk;
}

Result Device::GetTexture(std::uint32_t stage, Texture** texture) const {
    if (stage >= kSamplerCount || texture == nullptr) return kInvalidCall;
    *texture = state_->textures[stage];
    // The caller gets a reference of its own and must release it. An empty stage gives null and
    // still counts as success.
    if (*texture) (*texture)->AddRef();
    return kOk;
}

namespace {

// Points the state at the layout of its vertex format or declaration.
void LayoutChanged(DeviceState& s) {
    // A declaration goes before the vertex format. Layouts of vertex formats are built on first
    // use and found again in fvfLayouts, into which s.layout then points.
    if (s.declaration) {
        s.layout = &s.declaration->Layout();
    } else {
        auto found = s.fvfLayouts.find(s.fvf);
        if (found == s.fvfLayouts.end()) found = s.fvfLayouts.emplace(s.fvf, LayoutFromFvf(s.fvf)).first;
        s.layout = &found->second;
    }
    // The GL attributes were set up for the previous layout and may not be taken as matching the
    // new one.
    s.attributes.layout = nullptr;
    PipelineChanged(s);
}

}  // namespace

Result Device::SetFVF(std::uint32_t fvf) {
    // A format and a declaration exclude each other, so setting the same format still does work
    // when a declaration is in place. The null test lets the first call on a new device build its
    // layout.
    if (state_->fvf != fvf || state_->declaration || state_->layout == nullptr) {
        Flush();
        state_->fvf = fvf;
        if (state_->declaration) state_->declaration->Release();
        state_->declaration = nullptr;
        LayoutChanged(*state_);
    }
    return kOk;
}

Result Device::GetFVF(std::uint32_t* fvf) const {
    if (fvf == nullptr) return kInvalidCall;
    *fvf = state_->fvf;
    return kOk;
}

Result Device::SetVertexDeclaration(VertexDeclaration* declaration) {
    if (declaration == state_->declaration) return kOk;
    Flush();
    if (declaration) declaration->AddRef();
    if (state_->declaration) state_->declaration->Release();
    state_->declaration = declaration;
    // Passing null therefore leaves neither format nor declaration, and draws are refused until
    // one of them is set.
    state_->fvf = 0;
    LayoutChanged(*state_);
    return kOk;
}

Result Device::SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t offset,
                               std::uint32_t stride) {
    if (stream >= 16) return kInvalidCall;
    Flush();
    StreamSource& source = state_->streams[stream];
    // The new reference is taken before the old one is dropped. When the same buffer is set again
    // with another offset, the other order could delete it in between.
    if (buffer) buffer->AddRef();
    if (source.buffer) source.buffer->Release();
    source = {buffer, offset, stride};
    return kOk;
}

Result Device::GetStreamSource(std::uint32_t stream, VertexBuffer** buffer, std::uint32_t* offset,
                               std::uint32_t* stride) const {
    if (stream >= 16 || buffer == nullptr) return kInvalidCall;
    const StreamSource& source = state_->streams[stream];
    *buffer = source.buffer;
    if (*buffer) (*buffer)->AddRef();
    if (offset) *offset = source.offset;
    if (stride) *stride = source.stride;
    return kOk;
}

Result Device::SetIndices(IndexBuffer* buffer) {
    Flush();
    // Null is allowed and leaves no index buffer, after which indexed draws from buffers are
    // refused.
    if (buffer) buffer->AddRef();
    if (state_->indices) state_->indices->Release();
    state_->indices = buffer;
    return kOk;
}

Result Device::GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, std::uint32_t /*type*/,
                             Surface** surface) {
    // Only buffer 0 of swap chain 0 can be had, whatever back buffer count the parameters name.
    if (swapChain != 0 || index != 0 || surface == nullptr) return kInvalidCall;
    *surface = state_->backBuffer;
    (*surface)->AddRef();
    return kOk;
}

Result Device::GetRenderTarget(std::uint32_t index, Surface** surface) {
    // There is one render target: another index answers kNotFound, while a null pointer with index
    // 0 is an invalid call.
    if (index != 0 || surface == nullptr) return index == 0 ? kInvalidCall : kNotFound;
    *surface = state_->renderTarget;
    if (*surface == nullptr) return kNotFound;
    (*surface)->AddRef();
    return kOk;
}

Result Device::SetRenderTarget(std::uint32_t index, Surface* surface) {
    DeviceState& s = *state_;
    // The render target cannot be taken away, only replaced, so null is refused here, unlike in
    // SetDepthStencilSurface.
    if (index != 0 || surface == nullptr) return kInvalidCall;
    if (!(surface->Desc().usage & kUsageRenderTarget)) return kInvalidCall;
    if (surface == s.renderTarget) return kOk;
    Flush();
    surface->AddRef();
    if (s.renderTarget) s.renderTarget->Release();
    s.renderTarget = surface;
    s.framebufferDirty = true;
    SurfaceDesc d = surface->Desc();
    // A new target resets the viewport to its full size, so a caller's own viewport must be set
    // after the target. Setting the target already in use returns earlier and leaves the viewport
    // alone.
    s.viewport = {0, 0, d.width, d.height, 0, 1};
    s.renderStateDirty = true;
    return kOk;
}

Result Device::GetDepthStencilSurface(Surface** surface) {
    if (surface == nullptr) return kInvalidCall;
    *surface = state_->depthStencil;
    if (*surface == nullptr) return kNotFound;
    (*surface)->AddRef();
    return kOk;
}

Result Device::SetDepthStencilSurface(Surface* surface) {
    DeviceState& s = *state_;
    if (surface == s.depthStencil) return kOk;
    if (surface && !(surface->Desc().usage & kUsageDepthStencil)) return kInvalidCall;
    Flush();
    // Null takes the depth buffer away; Clear then refuses depth and stencil until another is set.
    if (surface) surface->AddRef();
    if (s.depthStencil) s.depthStencil->Release();
    s.depthStencil = surface;
    s.framebufferDirty = true;
    return kOk;
}

Caps Device::GetDeviceCaps() const { return state_->caps; }
std::uint32_t Device::Behaviour() const { return state_->behaviour; }
PresentParameters Device::Parameters() const { return state_->parameters; }
std::uint32_t Device::DedicatedMemoryMB() const { return state_->dedicatedMemoryMB; }
// Counts GL draws after merging. The extra pass that draws line ends as points is not counted.
std::uint64_t Device::DrawCallCount() const { return state_->drawCalls; }
std::uint64_t Device::ShaderCompileCount() const { return state_->shaderCompiles; }
std::uint64_t Device::ProgramLinkCount() const { return state_->programLinks; }

// To be called before changing anything that the kept states do not cover. With no open batch it
// does nothing, so callers need not ask first.
void Device::Flush() {
    if (state_->batch.open) FlushBatch(*state_);
}

}  // namespace quillon::platform::gfx
