// Textures, surfaces and buffers: GL objects with a CPU copy in the format's byte layout
// for locking, and the copies between surfaces.
#include <algorithm>

#include "device_state.h"

namespace quillon::platform::gfx {
namespace {

GLenum DepthInternalFormat(std::uint32_t format) {
    switch (format) {
        case kD16: case kD16Lockable: return GL_DEPTH_COMPONENT16;
        case kD32: return GL_DEPTH_COMPONENT32F;
        case kD24X8: return GL_DEPTH_COMPONENT24;
        default: return GL_DEPTH24_STENCIL8;
    }
}

bool HasStencil(std::uint32_t format) { return DepthInternalFormat(format) == GL_DEPTH24_STENCIL8; }

// A new one-level texture for colour (GL_RGBA8) or depth and stencil, with no pixels yet.
GLuint NewTargetTexture(GLenum internal, std::uint32_t width, std::uint32_t height) {
    GLuint name = 0;
    glGenTextures(1, &name);
    BindForUpdate(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    bool colour = internal == GL_RGBA8;
    GLenum layout = colour ? GL_BGRA : internal == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT;
    GLenum type = colour ? GL_UNSIGNED_BYTE : internal == GL_DEPTH24_STENCIL8 ? GL_UNSIGNED_INT_24_8 : GL_FLOAT;
    glTexImage2D(GL_TEXTURE_2D, 0, colour ? kColourTextureFormat : static_cast<GLint>(internal), static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 layout, type, nullptr);
    return name;
}

bool GlColour(Surface* surface) {
    auto& b = surface->backing();
    return (b.kind == Surface::Backing::kRenderTarget || b.kind == Surface::Backing::kTextureLevel ||
            b.kind == Surface::Backing::kWindow) &&
           !IsCompressedFormat(surface->Desc().format);
}

bool IsDepth(Surface* surface) {
    auto kind = surface->backing().kind;
    return kind == Surface::Backing::kDepthStencil || kind == Surface::Backing::kWindowDepth;
}

// Rows of a window surface run bottom-up: a rectangle's first GL row.
int GlRow(DeviceState& s, Surface* surface, const Rect& r) {
    return IsWindowSurface(surface) ? WindowRows(s) - r.bottom : r.top;
}

void ReverseRows(std::uint8_t* pixels, std::size_t rowBytes, std::size_t rows) {
    std::vector<std::uint8_t> swap(rowBytes);
    for (std::size_t top = 0, bottom = rows ? rows - 1 : 0; top < bottom; ++top, --bottom) {
        std::memcpy(swap.data(), pixels + top * rowBytes, rowBytes);
        std::memcpy(pixels + top * rowBytes, pixels + bottom * rowBytes, rowBytes);
        std::memcpy(pixels + bottom * rowBytes, swap.data(), rowBytes);
    }
}

// Puts B, G, R, A rows into rect of the window's buffer, through a texture.
void WriteWindowRows(DeviceState& s, const Rect& rect, const std::uint8_t* bgra) {
    GLsizei w = rect.right - rect.left, h = rect.bottom - rect.top;
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    BindForUpdate(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, kColourTextureFormat, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    int rows = WindowRows(s);
    glBlitFramebuffer(0, 0, w, h, rect.left, rows - rect.top, rect.right, rows - rect.bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    s.framebufferDirty = true;
}

void AttachColour(GLenum framebuffer, Surface* surface) {
    auto& b = surface->backing();
    glFramebufferTexture2D(framebuffer, GL_COLOR_ATTACHMENT0, b.target, b.texture, b.level);
}

Rect WholeRect(Surface* surface) {
    SurfaceDesc d = surface->Desc();
    return {0, 0, static_cast<std::int32_t>(d.width), static_cast<std::int32_t>(d.height)};
}

bool ValidRect(const Rect& r, Surface* surface) {
    SurfaceDesc d = surface->Desc();
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<std::uint32_t>(r.right) <= d.width && static_cast<std::uint32_t>(r.bottom) <= d.height;
}

// The surface's pixels in rect as B, G, R, A rows.
std::vector<std::uint8_t> ReadBgra(DeviceState& s, Surface* surface, const Rect& rect) {
    std::size_t w = static_cast<std::size_t>(rect.right - rect.left), h = static_cast<std::size_t>(rect.bottom - rect.top);
    std::vector<std::uint8_t> bgra(w * h * 4);
    if (GlColour(surface) && !surface->backing().gpuStale) {
        ReadColourPixels(s, surface, rect, bgra.data());
        return bgra;
    }
    EnsureCpuCopy(s, surface);
    auto& b = surface->backing();
    int bpp = FormatBytesPerPixel(surface->Desc().format);
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = b.cpu.data() + (rect.top + y) * b.pitch + static_cast<std::size_t>(rect.left) * bpp;
        ToBgra8(surface->Desc().format, row, bgra.data() + y * w * 4, w);
    }
    return bgra;
}

// Writes B, G, R, A rows into rect of the surface.
void WriteBgra(DeviceState& s, Surface* surface, const Rect& rect, const std::uint8_t* bgra) {
    std::size_t w = static_cast<std::size_t>(rect.right - rect.left), h = static_cast<std::size_t>(rect.bottom - rect.top);
    auto& b = surface->backing();
    if (IsWindowSurface(surface)) {
        MakeCurrent(s);
        WriteWindowRows(s, rect, bgra);
        b.cpuValid = false;
        return;
    }
    if (GlColour(surface)) {
        MakeCurrent(s);
        BindForUpdate(b.target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, b.texture);
        glTexSubImage2D(b.target, b.level, rect.left, rect.top, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                        GL_BGRA, GL_UNSIGNED_BYTE, bgra);
        b.cpuValid = false;
        return;
    }
    EnsureCpuCopy(s, surface);
    int bpp = FormatBytesPerPixel(surface->Desc().format);
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* row = b.cpu.data() + (rect.top + y) * b.pitch + static_cast<std::size_t>(rect.left) * bpp;
        FromBgra8(surface->Desc().format, bgra + y * w * 4, row, w);
    }
}

}  // namespace

// Surfaces.

Surface::Surface(Device* device, const SurfaceDesc& desc)
    : link_(device->state().link), desc_(desc), backing_(std::make_unique<Backing>()) {}

Surface::~Surface() {
    DeviceState* s = link_->state;
    if (s && (backing_->kind == Backing::kRenderTarget || backing_->kind == Backing::kDepthStencil)) {
        MakeCurrent(*s);
        glDeleteTextures(1, &backing_->texture);
    }
}

Surface* NewSurface(Device* device, const SurfaceDesc& desc) { return new Surface(device, desc); }

void EnsureCpuCopy(DeviceState& s, Surface* surface) {
    auto& b = surface->backing();
    if (b.cpuValid) return;
    SurfaceDesc d = surface->Desc();
    b.pitch = SurfacePitch(d.format, d.width);
    b.cpu.assign(static_cast<std::size_t>(b.pitch) * SurfaceRows(d.format, d.height), 0);
    b.cpuValid = true;
    if (b.kind == Surface::Backing::kSystemMemory || IsDepth(surface)) return;
    MakeCurrent(s);
    if (IsCompressedFormat(d.format)) {
        BindForUpdate(b.target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, b.texture);
        GLint size = 0;
        glGetTexLevelParameteriv(b.target, b.level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
        if (static_cast<std::size_t>(size) == b.cpu.size()) glGetCompressedTexImage(b.target, b.level, b.cpu.data());
        return;
    }
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(d.width) * d.height * 4);
    ReadColourPixels(s, surface, WholeRect(surface), bgra.data());
    FromBgra8(d.format, bgra.data(), b.cpu.data(), static_cast<std::size_t>(d.width) * d.height);
}

void UploadCpuCopy(DeviceState& s, Surface* surface) {
    auto& b = surface->backing();
    if (!b.gpuStale || b.kind == Surface::Backing::kSystemMemory || IsDepth(surface)) {
        b.gpuStale = false;
        return;
    }
    SurfaceDesc d = surface->Desc();
    MakeCurrent(s);
    if (IsWindowSurface(surface)) {
        std::vector<std::uint8_t> bgra(static_cast<std::size_t>(d.width) * d.height * 4);
        ToBgra8(d.format, b.cpu.data(), bgra.data(), static_cast<std::size_t>(d.width) * d.height);
        WriteWindowRows(s, WholeRect(surface), bgra.data());
        b.gpuStale = false;
        return;
    }
    BindForUpdate(b.target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, b.texture);
    if (IsCompressedFormat(d.format)) {
        glCompressedTexSubImage2D(b.target, b.level, 0, 0, static_cast<GLsizei>(d.width), static_cast<GLsizei>(d.height),
                                  CompressedGlFormat(d.format), static_cast<GLsizei>(b.cpu.size()), b.cpu.data());
    } else if (d.format == kA8R8G8B8) {
        glTexSubImage2D(b.target, b.level, 0, 0, static_cast<GLsizei>(d.width), static_cast<GLsizei>(d.height), GL_BGRA,
                        GL_UNSIGNED_BYTE, b.cpu.data());
    } else {
        std::vector<std::uint8_t> bgra(static_cast<std::size_t>(d.width) * d.height * 4);
        ToBgra8(d.format, b.cpu.data(), bgra.data(), static_cast<std::size_t>(d.width) * d.height);
        glTexSubImage2D(b.target, b.level, 0, 0, static_cast<GLsizei>(d.width), static_cast<GLsizei>(d.height), GL_BGRA,
                        GL_UNSIGNED_BYTE, bgra.data());
    }
    b.gpuStale = false;
    if (b.owner && b.level == 0) {
        // Textures that make their own mip-maps refresh them from the new top level.
        SurfaceDesc level0;
        b.owner->GetLevelDesc(0, &level0);
        if (level0.usage & kUsageAutoGenMipmap) glGenerateMipmap(b.target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP);
    }
}

bool IsWindowSurface(Surface* surface) { return surface->backing().kind == Surface::Backing::kWindow; }

int WindowRows(DeviceState& s) { return static_cast<int>(s.parameters.backBufferHeight); }

bool BindForReading(DeviceState& s, Surface* surface) {
    if (!GlColour(surface)) return false;
    MakeCurrent(s);
    if (IsWindowSurface(surface)) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        return true;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.readFramebuffer);
    AttachColour(GL_READ_FRAMEBUFFER, surface);
    return true;
}

void ReadColourPixels(DeviceState& s, Surface* surface, const Rect& rect, std::uint8_t* bgra) {
    if (s.renderTarget == surface) s.self->Flush();
    if (!BindForReading(s, surface)) return;
    GLsizei w = rect.right - rect.left, h = rect.bottom - rect.top;
    glReadPixels(rect.left, GlRow(s, surface, rect), w, h, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    if (IsWindowSurface(surface)) ReverseRows(bgra, static_cast<std::size_t>(w) * 4, static_cast<std::size_t>(h));
}

void MakeBackBufferOffscreen(DeviceState& s) {
    if (!s.direct) return;
    s.self->Flush();
    MakeCurrent(s);
    const PresentParameters& p = s.parameters;
    GLsizei w = static_cast<GLsizei>(p.backBufferWidth), h = static_cast<GLsizei>(p.backBufferHeight);
    // The back buffer's pixels move into a texture of their own, turned the right way up.
    GLuint colour = NewTargetTexture(GL_RGBA8, p.backBufferWidth, p.backBufferHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.drawFramebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    auto& back = s.backBuffer->backing();
    back.kind = Surface::Backing::kRenderTarget;
    back.texture = colour;
    back.target = GL_TEXTURE_2D;
    back.level = 0;
    if (s.autoDepthStencil) {
        auto& depth = s.autoDepthStencil->backing();
        GLuint name = NewTargetTexture(GL_DEPTH24_STENCIL8, p.backBufferWidth, p.backBufferHeight);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.drawFramebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, name, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
        depth.kind = Surface::Backing::kDepthStencil;
        depth.texture = name;
    }
    s.direct = false;
    s.framebufferDirty = true;
    s.appliedValid = false;
}

void ApplyFramebuffer(DeviceState& s) {
    MakeCurrent(s);
    if (!s.framebufferDirty) return;
    bool windowColour = IsWindowSurface(s.renderTarget);
    bool windowDepth = s.depthStencil && s.depthStencil->backing().kind == Surface::Backing::kWindowDepth;
    // The window's colour buffer goes only with its own depth-stencil buffer.
    if (windowColour && s.depthStencil && !windowDepth) {
        MakeBackBufferOffscreen(s);
        windowColour = false;
        windowDepth = false;
    }
    bool wasWindow = s.targetIsWindow;
    s.targetIsWindow = windowColour;
    if (wasWindow != windowColour) {
        s.appliedValid = false;  // viewport rows and winding change
        Bump(s, kGroupTarget);
    }
    if (s.hasClipControl) glClipControl(windowColour ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // A point sprite's first texture row is the top one the game sees: the window's rows run
    // upwards, an off-screen target's downwards.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, windowColour ? GL_UPPER_LEFT : GL_LOWER_LEFT);
    if (windowColour) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        s.framebufferDirty = false;
        s.renderStateDirty = true;
        return;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.drawFramebuffer);
    AttachColour(GL_DRAW_FRAMEBUFFER, s.renderTarget);
    if (windowDepth) {
        // An off-screen target with the window's depth-stencil surface gets one of its own.
        const PresentParameters& p = s.parameters;
        if (s.standInDepth == 0 || s.standInWidth != p.backBufferWidth || s.standInHeight != p.backBufferHeight) {
            if (s.standInDepth) glDeleteTextures(1, &s.standInDepth);
            s.standInDepth = NewTargetTexture(GL_DEPTH24_STENCIL8, p.backBufferWidth, p.backBufferHeight);
            s.standInWidth = p.backBufferWidth;
            s.standInHeight = p.backBufferHeight;
        }
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, s.standInDepth, 0);
    } else if (s.depthStencil) {
        auto& b = s.depthStencil->backing();
        bool stencil = HasStencil(s.depthStencil->Desc().format);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                               GL_TEXTURE_2D, b.texture, 0);
    } else {
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    }
    s.framebufferDirty = false;
    s.renderStateDirty = true;
}

Result Surface::Lock(LockedRect* locked, const Rect* rect, std::uint32_t flags) {
    if (locked == nullptr || locked_) return kInvalidCall;
    Rect r = rect ? *rect : WholeRect(this);
    if (!ValidRect(r, this)) return kInvalidCall;
    if (IsCompressedFormat(desc_.format) && ((r.left | r.top) & 3) != 0) return kInvalidCall;
    if (link_->state == nullptr) return kInvalidCall;  // the device is gone
    DeviceState& s = *link_->state;
    if (backing_->kind == Backing::kDepthStencil || backing_->kind == Backing::kWindowDepth) return kInvalidCall;
    s.self->Flush();  // merged draws may still be on their way to this surface
    EnsureCpuCopy(s, this);
    std::size_t x = IsCompressedFormat(desc_.format) ? static_cast<std::size_t>(r.left / 4) * (desc_.format == kDxt1 ? 8 : 16)
                                                       : static_cast<std::size_t>(r.left) * FormatBytesPerPixel(desc_.format);
    std::size_t y = IsCompressedFormat(desc_.format) ? static_cast<std::size_t>(r.top / 4) : static_cast<std::size_t>(r.top);
    locked->pitch = static_cast<std::int32_t>(backing_->pitch);
    locked->bits = backing_->cpu.data() + y * backing_->pitch + x;
    locked_ = true;
    lockFlags_ = flags;
    lockRect_ = r;
    return kOk;
}

Result Surface::Unlock() {
    if (!locked_) return kInvalidCall;
    locked_ = false;
    if (!(lockFlags_ & kLockReadOnly) && link_->state) {
        backing_->gpuStale = true;
        UploadCpuCopy(*link_->state, this);
    }
    return kOk;
}

// Textures.

Texture::Texture(Device* device, std::uint32_t glName, bool cube)
    : link_(device->state().link), glName_(glName), cube_(cube) {}

Texture::~Texture() {
    for (Surface* level : levels_) {
        level->backing().owner = nullptr;
        level->Release();
    }
    if (DeviceState* s = link_->state) {
        MakeCurrent(*s);
        glDeleteTextures(1, &glName_);
        // GL unbinds a deleted texture; a new one may come back with its name.
        for (GLuint& bound : s->boundTextures) {
            if (bound == glName_) bound = 0;
        }
    }
}

void Texture::GenerateMipSubLevels() {
    DeviceState* s = link_->state;
    if (s == nullptr || levels_.size() <= (cube_ ? 6u : 1u)) return;
    s->self->Flush();
    MakeCurrent(*s);
    GLenum target = cube_ ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    BindForUpdate(target, glName_);
    glGenerateMipmap(target);
    for (Surface* level : levels_) level->backing().cpuValid = level->backing().level == 0 && level->backing().cpuValid;
}

Result Texture::GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) const {
    std::uint32_t index = cube_ ? level * 6 : level;
    if (desc == nullptr || index >= levels_.size()) return kInvalidCall;
    *desc = levels_[index]->Desc();
    desc->type = cube_ ? kResourceCubeTexture : kResourceTexture;
    return kOk;
}

Result Texture::GetSurfaceLevel(std::uint32_t level, Surface** surface) {
    if (cube_ || surface == nullptr || level >= levels_.size()) return kInvalidCall;
    *surface = levels_[level];
    (*surface)->AddRef();
    return kOk;
}

Result Texture::LockRect(std::uint32_t level, LockedRect* locked, const Rect* rect, std::uint32_t flags) {
    if (cube_ || level >= levels_.size()) return kInvalidCall;
    return levels_[level]->Lock(locked, rect, flags);
}

Result Texture::UnlockRect(std::uint32_t level) {
    if (cube_ || level >= levels_.size()) return kInvalidCall;
    return levels_[level]->Unlock();
}

Result CubeTexture::GetCubeMapSurface(Texture* texture, std::uint32_t face, std::uint32_t level, Surface** surface) {
    if (texture == nullptr || !texture->cube_ || face > 5 || surface == nullptr) return kInvalidCall;
    std::uint32_t index = level * 6 + face;
    if (index >= texture->levels_.size()) return kInvalidCall;
    *surface = texture->levels_[index];
    (*surface)->AddRef();
    return kOk;
}

struct TextureBuilder {
    static Result Make(Device* device, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                   std::uint32_t usage, std::uint32_t format, std::uint32_t pool, bool cube, Texture** texture) {
    if (texture == nullptr || width == 0 || height == 0) return kInvalidCall;
    *texture = nullptr;
    DeviceState& s = device->state();
    bool compressed = IsCompressedFormat(format);
    if (!compressed && !IsConvertibleFormat(format)) return kInvalidCall;
    if ((usage & kUsageRenderTarget) && (compressed || pool != kPoolDefault)) return kInvalidCall;
    if (width > s.caps.maxTextureWidth || height > s.caps.maxTextureHeight) return kInvalidCall;
    std::uint32_t fullChain = 1;
    for (std::uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++fullChain;
    if (levels == 0 || levels > fullChain) levels = fullChain;
    if (usage & kUsageAutoGenMipmap) levels = fullChain;

    MakeCurrent(s);
    device->Flush();
    GLuint name = 0;
    glGenTextures(1, &name);
    GLenum bindTarget = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    BindForUpdate(bindTarget, name);
    glTexParameteri(bindTarget, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    Texture* created = new Texture(device, name, cube);
    for (std::uint32_t level = 0; level < levels; ++level) {
        std::uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
        for (std::uint32_t face = 0; face < (cube ? 6u : 1u); ++face) {
            GLenum target = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
            if (compressed) {
                std::vector<std::uint8_t> zero(static_cast<std::size_t>(SurfacePitch(format, w)) * SurfaceRows(format, h));
                glCompressedTexImage2D(target, static_cast<GLint>(level), CompressedGlFormat(format), static_cast<GLsizei>(w),
                                       static_cast<GLsizei>(h), 0, static_cast<GLsizei>(zero.size()), zero.data());
            } else {
                glTexImage2D(target, static_cast<GLint>(level), kColourTextureFormat, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                             GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            }
            SurfaceDesc desc{format, kResourceSurface, usage, pool, w, h};
            Surface* surface = NewSurface(device, desc);
            auto& b = surface->backing();
            b.kind = Surface::Backing::kTextureLevel;
            b.texture = name;
            b.target = target;
            b.level = static_cast<GLint>(level);
            b.owner = created;
            created->levels_.push_back(surface);
        }
    }
    if (glGetError() == GL_OUT_OF_MEMORY) {
        created->Release();
        return kOutOfVideoMemory;
    }
    *texture = created;
    return kOk;
}
};

Result Device::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                             std::uint32_t format, std::uint32_t pool, Texture** texture) {
    return TextureBuilder::Make(this, width, height, levels, usage, format, pool, false, texture);
}

Result Device::CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, std::uint32_t format,
                                 std::uint32_t pool, Texture** texture) {
    return TextureBuilder::Make(this, edge, edge, levels, usage, format, pool, true, texture);
}

Result Device::CreateRenderTarget(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                  std::uint32_t /*multiSample*/, std::uint32_t /*quality*/, bool /*lockable*/,
                                  Surface** surface) {
    if (surface == nullptr || width == 0 || height == 0 || !IsConvertibleFormat(format)) return kInvalidCall;
    DeviceState& s = *state_;
    MakeCurrent(s);
    GLuint name = NewTargetTexture(GL_RGBA8, width, height);
    *surface = NewSurface(this, {format, kResourceSurface, kUsageRenderTarget, kPoolDefault, width, height});
    auto& b = (*surface)->backing();
    b.kind = Surface::Backing::kRenderTarget;
    b.texture = name;
    return kOk;
}

Result Device::CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                         std::uint32_t /*multiSample*/, std::uint32_t /*quality*/, bool /*discard*/,
                                         Surface** surface) {
    if (surface == nullptr || width == 0 || height == 0 || !IsDepthFormat(format)) return kInvalidCall;
    DeviceState& s = *state_;
    MakeCurrent(s);
    GLuint name = NewTargetTexture(DepthInternalFormat(format), width, height);
    *surface = NewSurface(this, {format, kResourceSurface, kUsageDepthStencil, kPoolDefault, width, height});
    auto& b = (*surface)->backing();
    b.kind = Surface::Backing::kDepthStencil;
    b.texture = name;
    return kOk;
}

Result Device::CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                          std::uint32_t pool, Surface** surface) {
    if (surface == nullptr || width == 0 || height == 0 || pool == kPoolManaged) return kInvalidCall;
    if (!IsConvertibleFormat(format) && !IsCompressedFormat(format)) return kInvalidCall;
    *surface = NewSurface(this, {format, kResourceSurface, 0, pool, width, height});
    EnsureCpuCopy(*state_, *surface);
    return kOk;
}

Result Device::StretchRect(Surface* source, const Rect* sourceRect, Surface* destination, const Rect* destinationRect,
                           std::uint32_t filter) {
    if (source == nullptr || destination == nullptr || source == destination) return kInvalidCall;
    Rect src = sourceRect ? *sourceRect : WholeRect(source);
    Rect dst = destinationRect ? *destinationRect : WholeRect(destination);
    if (!ValidRect(src, source) || !ValidRect(dst, destination)) return kInvalidCall;
    if (source->IsLocked() || destination->IsLocked()) return kInvalidCall;
    DeviceState& s = *state_;
    Flush();
    MakeCurrent(s);
    if (source->backing().kind == Surface::Backing::kWindowDepth ||
        destination->backing().kind == Surface::Backing::kWindowDepth) {
        MakeBackBufferOffscreen(s);
    }
    bool depth = source->backing().kind == Surface::Backing::kDepthStencil;
    if (depth != (destination->backing().kind == Surface::Backing::kDepthStencil)) return kInvalidCall;
    if (depth || (GlColour(source) && GlColour(destination) && !source->backing().gpuStale)) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.readFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.drawFramebuffer);
        s.framebufferDirty = true;
        GLbitfield mask = GL_COLOR_BUFFER_BIT;
        if (depth) {
            bool stencil = HasStencil(source->Desc().format) && HasStencil(destination->Desc().format);
            GLenum attachment = stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, source->backing().texture, 0);
            glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, destination->backing().texture, 0);
            mask = GL_DEPTH_BUFFER_BIT | (stencil ? GL_STENCIL_BUFFER_BIT : 0u);
        } else {
            // The window's rows run bottom-up: its side of the copy is turned over.
            if (IsWindowSurface(source)) {
                glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                glReadBuffer(GL_BACK);
                int rows = WindowRows(s);
                src = {src.left, rows - src.top, src.right, rows - src.bottom};
            } else {
                glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
                AttachColour(GL_READ_FRAMEBUFFER, source);
            }
            if (IsWindowSurface(destination)) {
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
                int rows = WindowRows(s);
                dst = {dst.left, rows - dst.top, dst.right, rows - dst.bottom};
            } else {
                glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
                AttachColour(GL_DRAW_FRAMEBUFFER, destination);
            }
        }
        glDisable(GL_SCISSOR_TEST);
        s.appliedValid = false;
        glBlitFramebuffer(src.left, src.top, src.right, src.bottom, dst.left, dst.top, dst.right, dst.bottom, mask,
                          filter == 2 && !depth ? GL_LINEAR : GL_NEAREST);
        if (depth) {
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        destination->backing().cpuValid = false;
        return kOk;
    }
    if (IsCompressedFormat(source->Desc().format) || IsCompressedFormat(destination->Desc().format)) return kInvalidCall;
    // Through memory: nearest-neighbour scaling.
    std::vector<std::uint8_t> from = ReadBgra(s, source, src);
    int sw = src.right - src.left, sh = src.bottom - src.top, dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    std::vector<std::uint8_t> to(static_cast<std::size_t>(dw) * dh * 4);
    for (int y = 0; y < dh; ++y) {
        int sy = y * sh / dh;
        for (int x = 0; x < dw; ++x) {
            int sx = x * sw / dw;
            std::memcpy(&to[(static_cast<std::size_t>(y) * dw + x) * 4], &from[(static_cast<std::size_t>(sy) * sw + sx) * 4], 4);
        }
    }
    WriteBgra(s, destination, dst, to.data());
    if (destination->backing().kind == Surface::Backing::kSystemMemory) return kOk;
    destination->backing().gpuStale = destination->backing().gpuStale && !GlColour(destination);
    return kOk;
}

Result Device::GetRenderTargetData(Surface* renderTarget, Surface* destination) {
    if (renderTarget == nullptr || destination == nullptr) return kInvalidCall;
    SurfaceDesc a = renderTarget->Desc(), b = destination->Desc();
    if (a.width != b.width || a.height != b.height || !GlColour(renderTarget) ||
        destination->backing().kind != Surface::Backing::kSystemMemory) {
        return kInvalidCall;
    }
    Rect whole = WholeRect(renderTarget);
    std::vector<std::uint8_t> bgra = ReadBgra(*state_, renderTarget, whole);
    WriteBgra(*state_, destination, whole, bgra.data());
    return kOk;
}

Result Device::UpdateSurface(Surface* source, const Rect* sourceRect, Surface* destination, int destX, int destY) {
    if (source == nullptr || destination == nullptr) return kInvalidCall;
    Rect src = sourceRect ? *sourceRect : WholeRect(source);
    Rect dst{destX, destY, destX + (src.right - src.left), destY + (src.bottom - src.top)};
    if (!ValidRect(src, source) || !ValidRect(dst, destination)) return kInvalidCall;
    if (source->Desc().format != destination->Desc().format) return kInvalidCall;
    if (IsCompressedFormat(source->Desc().format)) return kInvalidCall;
    Flush();
    std::vector<std::uint8_t> bgra = ReadBgra(*state_, source, src);
    WriteBgra(*state_, destination, dst, bgra.data());
    if (!GlColour(destination) && destination->backing().kind != Surface::Backing::kSystemMemory) {
        destination->backing().gpuStale = true;
        UploadCpuCopy(*state_, destination);
    }
    return kOk;
}

Result Device::ColorFill(Surface* surface, const Rect* rect, std::uint32_t colour) {
    if (surface == nullptr) return kInvalidCall;
    Rect r = rect ? *rect : WholeRect(surface);
    if (!ValidRect(r, surface) || IsCompressedFormat(surface->Desc().format)) return kInvalidCall;
    Flush();
    std::size_t count = static_cast<std::size_t>(r.right - r.left) * (r.bottom - r.top);
    std::vector<std::uint8_t> bgra(count * 4);
    for (std::size_t i = 0; i < count; ++i) std::memcpy(&bgra[i * 4], &colour, 4);  // little-endian ARGB is B, G, R, A
    WriteBgra(*state_, surface, r, bgra.data());
    return kOk;
}

// Buffers.

Buffer::Buffer(Device* device, std::uint32_t size) : link_(device->state().link), data_(size) {}

Buffer::~Buffer() {
    DeviceState* s = link_->state;
    if (s == nullptr || glName_ == 0) return;
    MakeCurrent(*s);
    glDeleteBuffers(1, &glName_);
    // GL detaches a deleted buffer from the vertex array; a new one may come back with its name.
    s->attributes.layout = nullptr;
    if (s->boundIndexBuffer == glName_) s->boundIndexBuffer = 0;
}

Result Buffer::Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t /*flags*/) {
    if (data == nullptr || offset > data_.size() || (size && size > data_.size() - offset)) return kInvalidCall;
    *data = data_.data() + offset;
    lockedBegin_ = offset;
    lockedEnd_ = size ? offset + size : static_cast<std::uint32_t>(data_.size());
    return kOk;
}

Result Buffer::Unlock() {
    if (!dirty_) {
        dirtyBegin_ = lockedBegin_;
        dirtyEnd_ = lockedEnd_;
    } else {
        dirtyBegin_ = std::min(dirtyBegin_, lockedBegin_);
        dirtyEnd_ = std::max(dirtyEnd_, lockedEnd_);
    }
    dirty_ = true;
    return kOk;
}

Result Device::CreateVertexBuffer(std::uint32_t length, std::uint32_t /*usage*/, std::uint32_t fvf,
                                  std::uint32_t /*pool*/, VertexBuffer** buffer) {
    if (buffer == nullptr || length == 0) return kInvalidCall;
    MakeCurrent(*state_);
    *buffer = new VertexBuffer(this, length, fvf);
    return kOk;
}

Result Device::CreateIndexBuffer(std::uint32_t length, std::uint32_t /*usage*/, std::uint32_t format,
                                 std::uint32_t /*pool*/, IndexBuffer** buffer) {
    if (buffer == nullptr || length == 0 || (format != kIndex16 && format != kIndex32)) return kInvalidCall;
    MakeCurrent(*state_);
    *buffer = new IndexBuffer(this, length, format);
    return kOk;
}

std::uint32_t VertexDeclaration::StreamExtent(std::uint32_t stream) const {
    return stream < 16 ? layout_->streamExtent[stream] : 0;
}

Result Device::CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** declaration) {
    if (elements == nullptr || declaration == nullptr) return kInvalidCall;
    std::vector<VertexElement> list;
    for (const VertexElement* e = elements; e->stream != 0xFF; ++e) {
        if (list.size() > 64) return kInvalidCall;
        list.push_back(*e);
    }
    *declaration = new VertexDeclaration(std::move(list));
    return kOk;
}

}  // namespace quillon::platform::gfx
