// Render and sampler states carried into GL, each group only when one of its states changed,
// and textures bound only when the unit holds another.
#include <algorithm>
#include <initializer_list>

#include "device_state.h"

namespace quillon::platform::gfx {
namespace {

// Some states hold a float's bits in a 32-bit word. They are copied, not converted, so 0x3F800000
// comes out as 1.0; a pointer cast would break the aliasing rules.
float FloatOf(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A factor outside the list falls back to GL_ONE.
GLenum GlBlendFactor(std::uint32_t factor) {
    switch (factor) {
        case kBlendZero: return GL_ZERO;
        case kBlendOne: return GL_ONE;
        case kBlendSrcColor: return GL_SRC_COLOR;
        case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case kBlendSrcAlpha: return GL_SRC_ALPHA;
        case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case kBlendDestAlpha: return GL_DST_ALPHA;
        case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case kBlendDestColor: return GL_DST_COLOR;
        case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
        case kBlendSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
        // The constant colour is the one ApplyStates hands to glBlendColor.
        case kBlendBlendFactor: return GL_CONSTANT_COLOR;
        case kBlendInvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
        default: return GL_ONE;
    }
}

// Fills both outputs on every path. With a "both" source factor the destination argument is
// ignored, whatever it holds. ApplyStates calls this once for colour and, with separate alpha
// blending, again for alpha.
void BlendPair(std::uint32_t source, std::uint32_t destination, GLenum* s, GLenum* d) {
    // The "both" factors set the destination too.
    if (source == kBlendBothSrcAlpha) {
        *s = GL_SRC_ALPHA;
        *d = GL_ONE_MINUS_SRC_ALPHA;
    } else if (source == kBlendBothInvSrcAlpha) {
        *s = GL_ONE_MINUS_SRC_ALPHA;
        *d = GL_SRC_ALPHA;
    } else {
        *s = GlBlendFactor(source);
        *d = GlBlendFactor(destination);
    }
}

// Unknown operations add. GL ignores the blend factors for GL_MIN and GL_MAX.
GLenum GlBlendEquation(std::uint32_t op) {
    switch (op) {
        case kBlendOpSubtract: return GL_FUNC_SUBTRACT;
        case kBlendOpRevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
        case kBlendOpMin: return GL_MIN;
        case kBlendOpMax: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

// Serves the depth test and both stencil faces; a number outside the list passes always.
GLenum GlCompare(std::uint32_t f) {
    switch (f) {
        case kCmpNever: return GL_NEVER;
        case kCmpLess: return GL_LESS;
        case kCmpEqual: return GL_EQUAL;
        case kCmpLessEqual: return GL_LEQUAL;
        case kCmpGreater: return GL_GREATER;
        case kCmpNotEqual: return GL_NOTEQUAL;
        case kCmpGreaterEqual: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

// The names cross over: GL_INCR and GL_DECR stop at the ends of the range, so they stand for the
// saturating operations, while the plain ones need the _WRAP forms, where 255 in an 8-bit stencil
// goes on to 0.
GLenum GlStencilOperation(std::uint32_t op) {
    switch (op) {
        case kStencilZero: return GL_ZERO;
        case kStencilReplace: return GL_REPLACE;
        case kStencilIncrSat: return GL_INCR;
        case kStencilDecrSat: return GL_DECR;
        case kStencilInvert: return GL_INVERT;
        case kStencilIncr: return GL_INCR_WRAP;
        case kStencilDecr: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

GLint GlAddress(std::uint32_t mode) {
    switch (mode) {
        case kAddressMirror: return GL_MIRRORED_REPEAT;
        case kAddressClamp: return GL_CLAMP_TO_EDGE;
        case kAddressBorder: return GL_CLAMP_TO_BORDER;
        case kAddressMirrorOnce: return GL_MIRROR_CLAMP_TO_EDGE;
        default: return GL_REPEAT;
    }
}

// GL folds the minifying filter and the mip filter into one value. Linear with point mips, for
// example, gives GL_LINEAR_MIPMAP_NEAREST; without a mip filter only the base level is sampled.
GLint GlMinFilter(std::uint32_t min, std::uint32_t mip) {
    // Filter numbers above kTexfLinear count as linear too.
    bool linear = min >= kTexfLinear;
    if (mip == kTexfNone) return linear ? GL_LINEAR : GL_NEAREST;
    if (mip == kTexfPoint) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// Writes all of a unit's sampler states into its sampler object rather than into a texture, so
// they hold for whatever texture the unit has. Clearing the flag at the end keeps BindTextures
// from sending them again until it is set anew.
void ApplySampler(DeviceState& s, int unit) {
    const std::uint32_t* ss = s.samplerStates[unit];
    GLuint sampler = s.samplers[unit];
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GlAddress(ss[kSsAddressU]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GlAddress(ss[kSsAddressV]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GlAddress(ss[kSsAddressW]));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, ss[kSsMagFilter] >= kTexfLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GlMinFilter(ss[kSsMinFilter], ss[kSsMipFilter]));
    // The bias is stored as float bits and so reinterpreted, but the mip level below is a plain
    // integer and is converted: 2 becomes a minimum LOD of 2.0, which keeps levels 0 and 1 out of
    // use.
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FloatOf(ss[kSsMipMapLodBias]));
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[kSsMaxMipLevel]));
    // Alpha sits in the top byte, then red, green and blue, while GL wants red first: 0x80FF0000
    // becomes (1, 0, 0, 0.502).
    std::uint32_t b = ss[kSsBorderColor];
    float border[4] = {static_cast<float>((b >> 16) & 255) / 255.0f, static_cast<float>((b >> 8) & 255) / 255.0f,
                       static_cast<float>(b & 255) / 255.0f, static_cast<float>(b >> 24) / 255.0f};
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    s.samplerDirty[unit] = false;
}

// How many of GL's polygon offset units make one whole unit of depth, for the bound
// depth-stencil format: the depth bias state is a fraction of the depth range, GL's units are
// the format's smallest step. A float depth buffer's step depends on the depth; 2^-24 is the
// step for depths from 0.5 to 1, where a perspective projection puts nearly everything.
float DepthUnitsPerOne(const DeviceState& s) {
    std::uint32_t format = s.depthStencil ? s.depthStencil->Desc().format : kD24S8;
    // An integer depth of n bits has 2^n - 1 steps: 65535 for 16 bits, 16777215 for 24. 16777216
    // is one over the float step of 2^-24.
    switch (format) {
        case kD16: case kD16Lockable: case kD15S1: return 65535.0f;
        case kD32: return 16777216.0f;
        default: return 16777215.0f;
    }
}

}  // namespace

// Compares the wanted states with the copy of those last sent and passes on the groups that
// differ. A false appliedValid means the copy can't be relied on, so every group is sent. Viewport
// and scissor are not compared but sent on each pass that gets beyond the first line, so a change
// to them needs renderStateDirty set or appliedValid cleared to reach GL.
void ApplyStates(DeviceState& s) {
    if (!s.renderStateDirty && s.appliedValid) return;
    const std::uint32_t* rs = s.renderStates;
    std::uint32_t* applied = s.appliedStates;
    bool all = !s.appliedValid;
    // True when one of the listed states differs from its applied value. A group has to list each
    // state it reads, or a change to the one left out stays unsent.
    auto changed = [&](std::initializer_list<std::uint32_t> states) {
        if (all) return true;
        for (std::uint32_t st : states) {
            if (applied[st] != rs[st]) return true;
        }
        return false;
    };
    // Factors, equation and colour are sent only while blending is on. Changes made while it is
    // off are not lost: the enable state is in the list, so switching it on sends them all.
    if (changed({kRsAlphaBlendEnable, kRsSrcBlend, kRsDestBlend, kRsBlendOp, kRsSeparateAlphaBlendEnable,
                 kRsSrcBlendAlpha, kRsDestBlendAlpha, kRsBlendOpAlpha, kRsBlendFactor})) {
        if (rs[kRsAlphaBlendEnable]) {
            glEnable(GL_BLEND);
            GLenum src, dst, srcAlpha, dstAlpha;
            BlendPair(rs[kRsSrcBlend], rs[kRsDestBlend], &src, &dst);
            if (rs[kRsSeparateAlphaBlendEnable]) {
                BlendPair(rs[kRsSrcBlendAlpha], rs[kRsDestBlendAlpha], &srcAlpha, &dstAlpha);
                glBlendEquationSeparate(GlBlendEquation(rs[kRsBlendOp]), GlBlendEquation(rs[kRsBlendOpAlpha]));
            } else {
                srcAlpha = src;
                dstAlpha = dst;
                // Sets the colour and alpha equations together, which also undoes an earlier
                // separate alpha equation.
                glBlendEquation(GlBlendEquation(rs[kRsBlendOp]));
            }
            glBlendFuncSeparate(src, dst, srcAlpha, dstAlpha);
            std::uint32_t c = rs[kRsBlendFactor];
            glBlendColor(static_cast<float>((c >> 16) & 255) / 255.0f, static_cast<float>((c >> 8) & 255) / 255.0f,
                         static_cast<float>(c & 255) / 255.0f, static_cast<float>(c >> 24) / 255.0f);
        } else {
            glDisable(GL_BLEND);
        }
    }
    // The depth test needs a depth-stencil surface: it follows the bound one as well as the
    // states.
    bool depthOn = rs[kRsZEnable] != kZbFalse && s.depthStencil != nullptr;
    // depthOn can change while the three states stay the same, as when the depth surface is taken
    // away with kRsZEnable still on, so its last value is kept apart from the state copy.
    if (changed({kRsZEnable, kRsZWriteEnable, kRsZFunc}) || depthOn != s.appliedDepthTest) {
        depthOn ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        glDepthMask(rs[kRsZWriteEnable] ? GL_TRUE : GL_FALSE);
        glDepthFunc(GlCompare(rs[kRsZFunc]));
        s.appliedDepthTest = depthOn;
    }
    if (changed({kRsDepthClamp})) rs[kRsDepthClamp] ? glEnable(GL_DEPTH_CLAMP) : glDisable(GL_DEPTH_CLAMP);
    if (changed({kRsStencilEnable, kRsStencilFail, kRsStencilZFail, kRsStencilPass, kRsStencilFunc, kRsStencilRef,
                 kRsStencilMask, kRsStencilWriteMask, kRsTwoSidedStencilMode, kRsCcwStencilFail, kRsCcwStencilZFail,
                 kRsCcwStencilPass, kRsCcwStencilFunc})) {
        if (rs[kRsStencilEnable]) {
            glEnable(GL_STENCIL_TEST);
            // Only the low 8 bits count: 0x1FF is used as 0xFF.
            GLint ref = static_cast<GLint>(rs[kRsStencilRef] & 0xFF);
            // GL's front faces are the clockwise ones on the screen (see the winding below);
            // in two-sided mode the counter-clockwise ones take the CCW operations.
            glStencilFuncSeparate(GL_FRONT, GlCompare(rs[kRsStencilFunc]), ref, rs[kRsStencilMask]);
            glStencilOpSeparate(GL_FRONT, GlStencilOperation(rs[kRsStencilFail]),
                                GlStencilOperation(rs[kRsStencilZFail]), GlStencilOperation(rs[kRsStencilPass]));
            // In one-sided mode the back faces get the same function and operations as the front
            // ones, so nothing remains from an earlier two-sided setup. Reference and masks are
            // shared by both faces in either mode.
            bool twoSided = rs[kRsTwoSidedStencilMode] != 0;
            glStencilFuncSeparate(GL_BACK, GlCompare(rs[twoSided ? kRsCcwStencilFunc : kRsStencilFunc]), ref,
                                  rs[kRsStencilMask]);
            glStencilOpSeparate(GL_BACK, GlStencilOperation(rs[twoSided ? kRsCcwStencilFail : kRsStencilFail]),
                                GlStencilOperation(rs[twoSided ? kRsCcwStencilZFail : kRsStencilZFail]),
                                GlStencilOperation(rs[twoSided ? kRsCcwStencilPass : kRsStencilPass]));
            glStencilMask(rs[kRsStencilWriteMask]);
        } else {
            glDisable(GL_STENCIL_TEST);
        }
    }
    if (changed({kRsCullMode})) {
        // Clockwise on the screen is the front. Rows run downwards in every framebuffer, so GL
        // sees such a triangle turn counter-clockwise, unless the upper-left clip origin turns
        // its facing over again. The winding is set even without culling: two-sided stencil
        // tells the faces apart by it.
        glFrontFace(s.hasClipControl || s.targetIsWindow ? GL_CW : GL_CCW);
        // A cull mode other than these two turns culling off.
        if (rs[kRsCullMode] == kCullClockwise || rs[kRsCullMode] == kCullCounterClockwise) {
            glEnable(GL_CULL_FACE);
            // The front is the clockwise face, so culling clockwise triangles drops GL_FRONT.
            glCullFace(rs[kRsCullMode] == kCullClockwise ? GL_FRONT : GL_BACK);
        } else {
            glDisable(GL_CULL_FACE);
        }
    }
    if (changed({kRsFillMode})) {
        GLenum mode = rs[kRsFillMode] == kFillPoint ? GL_POINT : rs[kRsFillMode] == kFillWireframe ? GL_LINE : GL_FILL;
        glPolygonMode(GL_FRONT_AND_BACK, mode);
    }
    if (changed({kRsColorWriteEnable})) {
        std::uint32_t m = rs[kRsColorWriteEnable];
        glColorMask(m & kColorWriteRed ? GL_TRUE : GL_FALSE, m & kColorWriteGreen ? GL_TRUE : GL_FALSE,
                    m & kColorWriteBlue ? GL_TRUE : GL_FALSE, m & kColorWriteAlpha ? GL_TRUE : GL_FALSE);
    }
    // Worked out on every pass, since a depth surface of another format changes the scale while
    // the bias states stay the same. A bias of 0.0001 is about 6.6 units at 16 bits but about 1678
    // at 24.
    float unitsPerOne = DepthUnitsPerOne(s);
    if (changed({kRsDepthBias, kRsSlopeScaleDepthBias}) || unitsPerOne != s.appliedDepthUnits) {
        float bias = FloatOf(rs[kRsDepthBias]), slope = FloatOf(rs[kRsSlopeScaleDepthBias]);
        bool on = bias != 0 || slope != 0;
        // GL has a separate offset switch for each polygon mode; setting all three keeps the bias
        // working when the fill mode changes to lines or points.
        for (GLenum mode : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT}) {
            on ? glEnable(mode) : glDisable(mode);
        }
        // Without clip control depth runs over -1..1 before GL maps it to 0..1, which the
        // offset is added after: the same units either way.
        if (on) glPolygonOffset(slope, bias * unitsPerOne);
        s.appliedDepthUnits = unitsPerOne;
    }
    if (changed({kRsClipPlaneEnable})) {
        // Bit i switches clip distance i: a mask of 5 enables planes 0 and 2 and disables the
        // rest.
        for (int i = 0; i < kMaxClipPlanes; ++i) {
            (rs[kRsClipPlaneEnable] & (1u << i)) ? glEnable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i))
                                                 : glDisable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i));
        }
    }
    // These two follow no render state, so they are sent only on a full pass. The first lets
    // flat-shaded values come from a primitive's first vertex, the second lets the vertex shader
    // set the point size.
    if (all) {
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        glEnable(GL_PROGRAM_POINT_SIZE);
    }
    // Viewport and scissor follow the device's own values.
    // In the window's own buffer rows are counted from the bottom.
    const Viewport& v = s.viewport;
    int rows = WindowRows(s);
    // GL wants the lower edge counted from the bottom: with 600 rows, a viewport at y 100 and 200
    // high starts at 600 - 300 = 300.
    GLint viewportY = s.targetIsWindow ? rows - static_cast<GLint>(v.y + v.height) : static_cast<GLint>(v.y);
    glViewport(static_cast<GLint>(v.x), viewportY, static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
    glDepthRange(v.minZ, v.maxZ);
    if (rs[kRsScissorTestEnable]) {
        glEnable(GL_SCISSOR_TEST);
        // Turned over like the viewport: with 600 rows, a rectangle from 50 to 250 starts at row
        // 350 and stays 200 high.
        GLint scissorY = s.targetIsWindow ? rows - s.scissor.bottom : s.scissor.top;
        glScissor(s.scissor.left, scissorY, s.scissor.right - s.scissor.left, s.scissor.bottom - s.scissor.top);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    // Must come after all the groups: copied earlier, the new values would compare equal and
    // nothing more would be sent. The size is taken from the member because applied is only a
    // pointer.
    std::memcpy(applied, rs, sizeof s.appliedStates);
    s.appliedValid = true;
    s.renderStateDirty = false;
}

// Handles just the units the current program samples, so s.program must be set. A skipped unit
// keeps its recorded binding and its dirty flag, and both are dealt with once a program that uses
// it comes along.
void BindTextures(DeviceState& s) {
    const Program& program = *s.program;
    for (int unit = 0; unit < kSamplerCount; ++unit) {
        if (program.samplers[unit] < 0) continue;
        Texture* texture = s.textures[unit];
        // A unit without a texture gets name 0, which unbinds what was there.
        GLuint name = texture ? texture->glName() : 0;
        if (s.boundTextures[unit] != name) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(texture && texture->isCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, name);
            s.boundTextures[unit] = name;
        }
        // Checked apart from the binding, as sampler states can change while the texture stays.
        if (s.samplerDirty[unit]) ApplySampler(s, unit);
    }
}

}  // namespace quillon::platform::gfx
