// Drawing: state application, vertex streams, and the merging of user-memory draws.
#include <algorithm>

#include "device_state.h"
#include "vertex_layout.h"

namespace quillon::platform::gfx {
namespace {

// Turns device state kept as plain numbers into OpenGL calls and issues the draws. Draws from user
// memory are not sent at once: they are rewritten as list primitives and appended to one batch,
// which FlushBatch sends as a single indexed draw. Draws from buffers flush that batch first, so
// drawing order holds. Both routes go through PrepareDraw, which sets up target, program, uniforms
// and textures, and through ApplyStates, which compares render states with those last applied.
// KeepBatchStates copies the states an open batch was built with, so that it can still be drawn
// with them after they change.
float FloatOf(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Values without a case give GL_ONE, so the result is a valid GL factor for any input. That
// includes 12 and 13, which BlendPair handles itself when they are the source.
GLenum BlendFactor(std::uint32_t factor) {
    switch (factor) {
        case 1: return GL_ZERO;
        case 2: return GL_ONE;
        case 3: return GL_SRC_COLOR;
        case 4: return GL_ONE_MINUS_SRC_COLOR;
        case 5: return GL_SRC_ALPHA;
        case 6: return GL_ONE_MINUS_SRC_ALPHA;
        case 7: return GL_DST_ALPHA;
        case 8: return GL_ONE_MINUS_DST_ALPHA;
        case 9: return GL_DST_COLOR;
        case 10: return GL_ONE_MINUS_DST_COLOR;
        case 11: return GL_SRC_ALPHA_SATURATE;
        case 14: return GL_CONSTANT_COLOR;
        case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
        default: return GL_ONE;
    }
}

// With source 12 or 13 the destination argument is ignored. For example, source 12 with
// destination 2 gives GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA, not GL_ONE.
void BlendPair(std::uint32_t source, std::uint32_t destination, GLenum* s, GLenum* d) {
    // The "both" factors set the destination too.
    if (source == 12) {
        *s = GL_SRC_ALPHA;
        *d = GL_ONE_MINUS_SRC_ALPHA;
    } else if (source == 13) {
        *s = GL_ONE_MINUS_SRC_ALPHA;
        *d = GL_SRC_ALPHA;
    } else {
        *s = BlendFactor(source);
        *d = BlendFactor(destination);
    }
}

GLenum BlendEquation(std::uint32_t op) {
    switch (op) {
        case 2: return GL_FUNC_SUBTRACT;
        case 3: return GL_FUNC_REVERSE_SUBTRACT;
        case 4: return GL_MIN;
        case 5: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

// Zero and values above 7 fall to GL_ALWAYS, so an unknown function lets fragments through instead
// of passing GL a bad enum.
GLenum CompareFunction(std::uint32_t f) {
    switch (f) {
        case 1: return GL_NEVER;
        case 2: return GL_LESS;
        case 3: return GL_EQUAL;
        case 4: return GL_LEQUAL;
        case 5: return GL_GREATER;
        case 6: return GL_NOTEQUAL;
        case 7: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

// Operations 4 and 5 stop at the ends of the range while 7 and 8 wrap round. In an 8-bit stencil
// buffer holding 255, operation 4 leaves 255 and operation 7 gives 0.
GLenum StencilOperation(std::uint32_t op) {
    switch (op) {
        case 2: return GL_ZERO;
        case 3: return GL_REPLACE;
        case 4: return GL_INCR;
        case 5: return GL_DECR;
        case 6: return GL_INVERT;
        case 7: return GL_INCR_WRAP;
        case 8: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

GLint AddressMode(std::uint32_t mode) {
    switch (mode) {
        case 2: return GL_MIRRORED_REPEAT;
        case 3: return GL_CLAMP_TO_EDGE;
        case 4: return GL_CLAMP_TO_BORDER;
        case 5: return GL_MIRROR_CLAMP_TO_EDGE;
        default: return GL_REPEAT;
    }
}

// GL packs the filter within a level and the filter between levels into one enum, so the two
// states are combined here. With mip 0 the result is a filter without mipmaps, which reads the
// base level only. For example, min 2 with mip 1 gives GL_LINEAR_MIPMAP_NEAREST.
GLint MinFilter(std::uint32_t min, std::uint32_t mip) {
    bool linear = min >= 2;
    if (mip == 0) return linear ? GL_LINEAR : GL_NEAREST;
    if (mip == 1) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// The parameters live in the stage's own sampler object, so they stay set between draws and are
// sent again only when the stage is marked dirty. Code that changes samplerStates has to set
// samplerDirty, or the change does not reach GL.
void ApplySampler(DeviceState& s, int stage) {
    if (!s.samplerDirty[stage]) return;
    const std::uint32_t* ss = s.samplerStates[stage];
    GLuint sampler = s.samplers[stage];
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(ss[kSsAddressU]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(ss[kSsAddressV]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(ss[kSsAddressW]));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, ss[kSsMagFilter] >= 2 ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, MinFilter(ss[kSsMinFilter], ss[kSsMipFilter]));
    // The bias is a float stored by its bits in an integer state, so a numeric cast would give a
    // wrong value.
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FloatOf(ss[kSsMipMapLodBias]));
    // The state is a whole level number and becomes the lower limit of the level of detail: with
    // 2, levels 0 and 1 are not sampled.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[kSsMaxMipLevel]));
    std::uint32_t b = ss[kSsBorderColor];
    // The colour is packed with alpha in the top byte, then red, green and blue, while GL wants
    // red first. For example, 0x80FF0000 becomes 1, 0, 0 and about 0.5.
    float border[4] = {static_cast<float>((b >> 16) & 255) / 255.0f, static_cast<float>((b >> 8) & 255) / 255.0f,
                       static_cast<float>(b & 255) / 255.0f, static_cast<float>(b >> 24) / 255.0f};
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    s.samplerDirty[stage] = false;
}

// Element (i, j) is row i of a times column j of b, so with row vectors a takes effect before b.
// The result is a separate matrix, so an argument may be passed twice.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    }
    return r;
}

// A declaration takes precedence over the vertex format, which is read only when no declaration is
// set. The layout is built anew on each call.
VertexLayout CurrentLayout(DeviceState& s) {
    return s.declaration ? LayoutFromDeclaration(s.declaration->Elements()) : LayoutFromFvf(s.fvf);
}

// Describes the attributes to the bound vertex array and array buffer, so both must be bound
// beforehand. The base is an offset into that buffer written as a pointer; FlushBatch passes null
// because its vertices start at byte 0.
void SetAttributes(DeviceState& s, const VertexLayout& layout, std::uint32_t stride, const std::uint8_t* base) {
    bool* enabled = s.enabledAttributes;
    bool wanted[kAttrCount] = {};
    for (const Attribute& a : layout.attributes) {
        wanted[a.location] = true;
        const void* pointer = base + a.offset;
        // Unnormalised integer blend indices go through the integer call, so that the shader
        // receives them as integers. glVertexAttribPointer would convert them to floats.
        if (a.location == kAttrBlendIndices && a.type != GL_FLOAT && !a.normalized) {
            glVertexAttribIPointer(a.location, a.size, a.type, static_cast<GLsizei>(stride), pointer);
        } else {
            glVertexAttribPointer(a.location, a.size, a.type, a.normalized, static_cast<GLsizei>(stride), pointer);
        }
    }
    // enabledAttributes mirrors which arrays are enabled in the vertex array object, so only
    // differences cost a GL call. Attributes that this layout lacks are switched off, since they
    // would otherwise go on reading through pointers left by an earlier draw.
    for (GLuint i = 0; i < kAttrCount; ++i) {
        if (wanted[i] != enabled[i]) {
            wanted[i] ? glEnableVertexAttribArray(i) : glDisableVertexAttribArray(i);
            enabled[i] = wanted[i];
        }
    }
}

// Used for draws from buffers, which keep their strips and fans; merged draws use ListMode
// instead. The default covers the triangle list.
GLenum GlMode(std::uint32_t type) {
    switch (type) {
        case kPointList: return GL_POINTS;
        case kLineList: return GL_LINES;
        case kLineStrip: return GL_LINE_STRIP;
        case kTriangleStrip: return GL_TRIANGLE_STRIP;
        case kTriangleFan: return GL_TRIANGLE_FAN;
        default: return GL_TRIANGLES;
    }
}

// Vertices a draw of primitiveCount primitives reads.
std::uint32_t VertexCount(std::uint32_t type, std::uint32_t primitiveCount) {
    // A strip or fan shares vertices between neighbours: 4 triangles read 6 vertices as a strip
    // but 12 as a list. An unknown type gives 0, so a draw with that count renders nothing.
    switch (type) {
        case kPointList: return primitiveCount;
        case kLineList: return primitiveCount * 2;
        case kLineStrip: return primitiveCount + 1;
        case kTriangleList: return primitiveCount * 3;
        case kTriangleStrip: case kTriangleFan: return primitiveCount + 2;
        default: return 0;
    }
}

// The list mode a merged draw uses for a primitive type.
GLenum ListMode(std::uint32_t type) {
    return type == kPointList ? GL_POINTS : (type == kLineList || type == kLineStrip) ? GL_LINES : GL_TRIANGLES;
}

// Appends the list indices of a draw whose i-th vertex is at index(i).
template <typename Index>
void AppendListIndices(std::vector<std::uint32_t>& out, std::uint32_t type, std::uint32_t count, Index index) {
    // Strips and fans are taken apart into lists because two of them placed one after the other in
    // an index buffer would join up, while lists can simply be appended.
    switch (type) {
        case kPointList:
        case kLineList:
        case kTriangleList:
            for (std::uint32_t i = 0, n = VertexCount(type, count); i < n; ++i) out.push_back(index(i));
            break;
        case kLineStrip:
            // Inner vertices are written twice: 3 lines over vertices 0 to 3 give 0 1, 1 2, 2 3.
            for (std::uint32_t i = 0; i < count; ++i) {
                out.push_back(index(i));
                out.push_back(index(i + 1));
            }
            break;
        case kTriangleStrip:
            for (std::uint32_t i = 0; i < count; ++i) {
                // Each second triangle of a strip turns the other way, so its first two vertices
                // are swapped to keep one winding for culling. Triangle 0 gives 0 1 2 and triangle
                // 1 gives 2 1 3.
                bool odd = i & 1;
                out.push_back(index(odd ? i + 1 : i));
                out.push_back(index(odd ? i : i + 1));
                out.push_back(index(i + 2));
            }
            break;
        case kTriangleFan:
            // Each triangle repeats the centre vertex: 2 triangles give 0 1 2 and 0 2 3.
            for (std::uint32_t i = 0; i < count; ++i) {
                out.push_back(index(0));
                out.push_back(index(i + 1));
                out.push_back(index(i + 2));
            }
            break;
        default: break;
    }
}

// Common setup for merged draws and draws from buffers. The context must be current on entry. On
// return the vertex array is bound, and the caller still has to bind its buffers and set the
// attributes, which are recorded in that vertex array.
void PrepareDraw(DeviceState& s, const VertexLayout& layout) {
    ApplyFramebuffer(s);
    glBindVertexArray(s.vertexArray);
    ApplyStates(s);
    // The key is made from the states as they stand now, so FlushBatch must have swapped in the
    // batch's states and set drawDiffuseWhite before calling.
    PipelineKey key = KeyForDraw(s, 0);
    Program* program = ProgramFor(s, key);
    // boundProgram remembers the program in use to avoid binding it again; code that binds another
    // program has to update it too.
    if (s.boundProgram != program->name) {
        glUseProgram(program->name);
        s.boundProgram = program->name;
    }
    const Viewport& v = s.viewport;
    // Uniform values belong to the program object, so they are sent on each draw, even when the
    // program has not changed since the last one. GL ignores a location of -1, so a program that
    // lacks one of these uniforms needs no check.
    glUniform4f(program->viewport, static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.width),
                static_cast<float>(v.height));
    std::uint32_t f = s.renderStates[kRsTextureFactor];
    glUniform4f(program->textureFactor, static_cast<float>((f >> 16) & 255) / 255.0f,
                static_cast<float>((f >> 8) & 255) / 255.0f, static_cast<float>(f & 255) / 255.0f,
                static_cast<float>(f >> 24) / 255.0f);
    // The reference stays in the range 0 to 255 and is not scaled to 0 to 1 as the colours are.
    glUniform1f(program->alphaRef, static_cast<float>(s.renderStates[kRsAlphaRef] & 255));
    // Pre-transformed vertices need no matrices, and a program without the uniform saves the three
    // reads and two products.
    if (!layout.pretransformed && program->worldViewProjection >= 0) {
        Matrix world, view, projection;
        s.self->GetTransform(kTransformWorld, &world);
        s.self->GetTransform(kTransformView, &view);
        s.self->GetTransform(kTransformProjection, &projection);
        // Row vectors meet the matrices from left to right, so world comes first and projection
        // last. Changing the order would transform the vertices wrongly.
        Matrix wvp = Multiply(Multiply(world, view), projection);
        // Row vectors times the matrix: uploaded as is, GLSL reads it as its transpose.
        glUniformMatrix4fv(program->worldViewProjection, 1, GL_FALSE, &wvp.m[0][0]);
    }
    for (int stage = 0; stage < kStageCount; ++stage) {
        // Only stages whose sampler the program really uses are bound; a negative location means
        // that the stage is not sampled.
        if (program->samplers[stage] < 0) continue;
        Texture* texture = s.textures[stage];
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
        glBindTexture(texture->isCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, texture->glName());
        ApplySampler(s, stage);
        glBindSampler(static_cast<GLuint>(stage), s.samplers[stage]);
    }
    // GL is about to write to the target, so its copy on the CPU side no longer matches and is
    // marked as not valid.
    if (s.renderTarget) s.renderTarget->backing().cpuValid = false;
}

// Creates the GL buffer on first use and sends the data only when it has changed. The buffer is
// bound even when it is clean, and DrawFromBuffers relies on that for its index buffer.
void UploadBuffer(GLenum target, GLuint* name, const std::vector<std::uint8_t>& data, bool* dirty) {
    if (*name == 0) glGenBuffers(1, name);
    glBindBuffer(target, *name);
    if (*dirty) {
        glBufferData(target, static_cast<GLsizeiptr>(data.size()), data.data(), GL_STATIC_DRAW);
        *dirty = false;
    }
}

}  // namespace

// Packs whatever selects a shader program into words, so that ProgramFor can find a program by
// them. A state that alters the program has to be included here, or two different setups would
// share one program; values that can be uniforms stay out, to keep the number of programs low.
PipelineKey KeyForDraw(DeviceState& s, std::uint32_t /*unused*/) {
    PipelineKey key;
    VertexLayout layout = CurrentLayout(s);
    std::uint32_t v = 0;
    if (layout.pretransformed) v |= 1;
    if (layout.hasDiffuse) v |= 2;
    if (layout.hasSpecular) v |= 4;
    if (layout.hasNormal) v |= 8;
    if (layout.hasPointSize) v |= 16;
    v |= static_cast<std::uint32_t>(layout.texCoordCount) << 8;
    // Each coordinate set has two bits holding its size minus one, from bit 12 up. Two sets of
    // sizes 2 and 3 give 0x200 for the count, 0x1000 and 0x8000, together 0x9200.
    for (int i = 0; i < layout.texCoordCount; ++i) v |= static_cast<std::uint32_t>(layout.texCoordSizes[i] - 1) << (12 + 2 * i);
    if (!s.hasClipControl) v |= 0x80000000u;
    if (s.targetIsWindow) v |= 0x40000000u;
    key.words[0] = v;
    std::uint32_t p = 0;
    // With the alpha test off the function is left out, so changing it then makes no new program.
    // The cap at 8 keeps it within the four bits below the specular flag.
    if (s.renderStates[kRsAlphaTestEnable]) p |= std::min(s.renderStates[kRsAlphaFunc], 8u);
    if (s.renderStates[kRsSpecularEnable] && layout.hasSpecular) p |= 16;
    if (s.renderStates[kRsShadeMode] == 1) p |= 32;
    // drawDiffuseWhite is set only while FlushBatch prepares a batch whose vertices were found to
    // be white, so draws from buffers do not get this bit.
    if (s.drawDiffuseWhite && layout.pretransformed && layout.hasDiffuse) p |= 64;
    key.words[1] = p;
    for (int stage = 0; stage < kStageCount; ++stage) {
        const std::uint32_t* ts = s.stageStates[stage];
        std::uint32_t colourOp = ts[kTssColorOp];
        // The first disabled stage ends the chain. States left in later stages do not reach the
        // key and so cause no extra programs.
        if (colourOp == kTopDisable) break;
        Texture* texture = s.textures[stage];
        std::uint32_t kind = texture ? (texture->isCube() ? 2 : 1) : 0;
        // The low 16 bits hold two operations of five bits, two bits for the kind of texture,
        // three for the coordinate set and one for the result target. Colour operation 4, alpha
        // operation 2, a flat texture and set 1 give 0x1444.
        std::uint32_t w0 = (colourOp & 31) | ((ts[kTssAlphaOp] & 31) << 5) | (kind << 10) |
                           ((ts[kTssTexCoordIndex] & 7) << 12) | ((ts[kTssResultArg] == kTaTemp ? 1u : 0u) << 15);
        key.words[4 + stage * 4] = w0;
        key.words[5 + stage * 4] = (ts[kTssColorArg1] & 0xFF) | ((ts[kTssColorArg2] & 0xFF) << 8) | ((ts[kTssColorArg0] & 0xFF) << 16);
        key.words[6 + stage * 4] = (ts[kTssAlphaArg1] & 0xFF) | ((ts[kTssAlphaArg2] & 0xFF) << 8) | ((ts[kTssAlphaArg0] & 0xFF) << 16);
    }
    return key;
}

// Sends the differences between renderStates and appliedStates, or everything when appliedValid is
// false. Viewport and scissor are not compared, so a change to them must set renderStateDirty to
// get past the early return. Code that alters GL state behind this cache has to clear
// appliedValid.
void ApplyStates(DeviceState& s) {
    if (!s.renderStateDirty && s.appliedValid) return;
    const std::uint32_t* rs = s.renderStates;
    std::uint32_t* applied = s.appliedStates;
    bool all = !s.appliedValid;
    // True when one of the listed states differs from its applied value. A group must list each
    // state its block reads, or a change to the missing one goes unnoticed.
    auto changed = [&](std::initializer_list<std::uint32_t> states) {
        if (all) return true;
        for (std::uint32_t st : states) {
            if (applied[st] != rs[st]) return true;
        }
        return false;
    };
    if (changed({kRsAlphaBlendEnable, kRsSrcBlend, kRsDestBlend, kRsBlendOp, kRsSeparateAlphaBlendEnable,
                 kRsSrcBlendAlpha, kRsDestBlendAlpha, kRsBlendOpAlpha, kRsBlendFactor})) {
        if (rs[kRsAlphaBlendEnable]) {
            glEnable(GL_BLEND);
            GLenum src, dst, srcAlpha, dstAlpha;
            BlendPair(rs[kRsSrcBlend], rs[kRsDestBlend], &src, &dst);
            if (rs[kRsSeparateAlphaBlendEnable]) {
                BlendPair(rs[kRsSrcBlendAlpha], rs[kRsDestBlendAlpha], &srcAlpha, &dstAlpha);
                glBlendEquationSeparate(BlendEquation(rs[kRsBlendOp]), BlendEquation(rs[kRsBlendOpAlpha]));
            } else {
                // Without separate alpha blending, alpha uses the colour factors. This includes
                // the pair that source 12 or 13 sets.
                srcAlpha = src;
                dstAlpha = dst;
                glBlendEquation(BlendEquation(rs[kRsBlendOp]));
            }
            glBlendFuncSeparate(src, dst, srcAlpha, dstAlpha);
            std::uint32_t c = rs[kRsBlendFactor];
            glBlendColor(static_cast<float>((c >> 16) & 255) / 255.0f, static_cast<float>((c >> 8) & 255) / 255.0f,
                         static_cast<float>(c & 255) / 255.0f, static_cast<float>(c >> 24) / 255.0f);
        } else {
            glDisable(GL_BLEND);
        }
    }
    // Depth testing needs an attached depth surface as well as the state. The surface is not among
    // the compared states, so attaching or removing one takes effect here only after appliedValid
    // is cleared or a depth state changes.
    bool depthOn = rs[kRsZEnable] != 0 && s.depthStencil != nullptr;
    if (all || changed({kRsZEnable, kRsZWriteEnable, kRsZFunc})) {
        depthOn ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        glDepthMask(rs[kRsZWriteEnable] ? GL_TRUE : GL_FALSE);
        glDepthFunc(CompareFunction(rs[kRsZFunc]));
    }
    if (changed({kRsStencilEnable, kRsStencilFail, kRsStencilZFail, kRsStencilPass, kRsStencilFunc, kRsStencilRef,
                 kRsStencilMask, kRsStencilWriteMask, kRsTwoSidedStencilMode, kRsCcwStencilFail, kRsCcwStencilZFail,
                 kRsCcwStencilPass, kRsCcwStencilFunc})) {
        if (rs[kRsStencilEnable]) {
            glEnable(GL_STENCIL_TEST);
            GLint ref = static_cast<GLint>(rs[kRsStencilRef] & 0xFF);
            // Clockwise triangles on screen are the front faces (see the cull mode below).
            glStencilFuncSeparate(GL_FRONT, CompareFunction(rs[kRsStencilFunc]), ref, rs[kRsStencilMask]);
            glStencilOpSeparate(GL_FRONT, StencilOperation(rs[kRsStencilFail]), StencilOperation(rs[kRsStencilZFail]),
                                StencilOperation(rs[kRsStencilPass]));
            // Without two-sided mode the back faces get the same settings as the front ones. They
            // must still be set, since GL keeps them apart and would use the values of an earlier
            // two-sided draw.
            bool twoSided = rs[kRsTwoSidedStencilMode] != 0;
            glStencilFuncSeparate(GL_BACK, CompareFunction(rs[twoSided ? kRsCcwStencilFunc : kRsStencilFunc]), ref,
                                  rs[kRsStencilMask]);
            glStencilOpSeparate(GL_BACK, StencilOperation(rs[twoSided ? kRsCcwStencilFail : kRsStencilFail]),
                                StencilOperation(rs[twoSided ? kRsCcwStencilZFail : kRsStencilZFail]),
                                StencilOperation(rs[twoSided ? kRsCcwStencilPass : kRsStencilPass]));
            glStencilMask(rs[kRsStencilWriteMask]);
        } else {
            glDisable(GL_STENCIL_TEST);
        }
    }
    if (all || changed({kRsCullMode})) {
        // Clockwise on the screen is the front. Rows run downwards in every framebuffer, so GL
        // sees such a triangle turn counter-clockwise, unless the upper-left clip origin turns
        // its facing over again.
        if (rs[kRsCullMode] == 2 || rs[kRsCullMode] == 3) {
            glEnable(GL_CULL_FACE);
            glFrontFace(s.hasClipControl || s.targetIsWindow ? GL_CW : GL_CCW);
            // Mode 2 removes clockwise triangles, which count as the front here, and mode 3
            // removes the others.
            glCullFace(rs[kRsCullMode] == 2 ? GL_FRONT : GL_BACK);
        } else {
            glDisable(GL_CULL_FACE);
        }
    }
    if (changed({kRsFillMode})) {
        glPolygonMode(GL_FRONT_AND_BACK, rs[kRsFillMode] == 1 ? GL_POINT : rs[kRsFillMode] == 2 ? GL_LINE : GL_FILL);
    }
    if (changed({kRsColorWriteEnable})) {
        std::uint32_t m = rs[kRsColorWriteEnable];
        glColorMask(m & 1 ? GL_TRUE : GL_FALSE, m & 2 ? GL_TRUE : GL_FALSE, m & 4 ? GL_TRUE : GL_FALSE,
                    m & 8 ? GL_TRUE : GL_FALSE);
    }
    if (changed({kRsDepthBias, kRsSlopeScaleDepthBias})) {
        float bias = FloatOf(rs[kRsDepthBias]), slope = FloatOf(rs[kRsSlopeScaleDepthBias]);
        if (bias != 0 || slope != 0) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            // Slope goes first in the GL call. GL counts the second argument in smallest depth
            // steps, while the state holds a fraction of the depth range, hence the scaling: a
            // bias of 0.0001 becomes about 1678 units.
            glPolygonOffset(slope, bias * 16777215.0f);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
    }
    // GL takes flat values from the last vertex by default. The setting depends on no render
    // state, so it is made only when everything is applied.
    if (all) glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Viewport and scissor follow the device's own values.
    // In the window's own buffer rows are counted from the bottom.
    const Viewport& v = s.viewport;
    int rows = WindowRows(s);
    // GL wants the lower edge when rows count from the bottom. In a window of 600 rows, a viewport
    // with y 0 and height 200 starts at row 400.
    GLint viewportY = s.targetIsWindow ? rows - static_cast<GLint>(v.y + v.height) : static_cast<GLint>(v.y);
    glViewport(static_cast<GLint>(v.x), viewportY, static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
    glDepthRange(v.minZ, v.maxZ);
    if (rs[kRsScissorTestEnable]) {
        glEnable(GL_SCISSOR_TEST);
        // The bottom edge is turned over here, as GL wants the lowest row first: with 600 rows, a
        // scissor from 10 to 110 starts at 490 and is 100 high.
        GLint scissorY = s.targetIsWindow ? rows - s.scissor.bottom : s.scissor.top;
        glScissor(s.scissor.left, scissorY, s.scissor.right - s.scissor.left, s.scissor.bottom - s.scissor.top);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    // The copy is taken after the comparisons above, which need the old values. From here on the
    // two arrays agree until a state is set.
    std::memcpy(applied, rs, sizeof s.appliedStates);
    s.appliedValid = true;
    s.renderStateDirty = false;
}

// GL leaves out one end pixel of a line, which end depending on the line's direction; lines
// here include both ends, as with the last-pixel state on. Drawing the ends again as points
// gives exactly that where drawing a pixel twice changes nothing, that is without blending.
namespace {
// Looks at the current states, so FlushBatch must ask before it swaps the batch's states out
// again.
bool EndPixelsNeeded(const DeviceState& s, GLenum mode) {
    return (mode == GL_LINES || mode == GL_LINE_STRIP) && s.renderStates[kRsLastPixel] != 0 &&
           s.renderStates[kRsAlphaBlendEnable] == 0;
}
}  // namespace

namespace {

// Exchanges the current states with the kept ones (the counts on textures go with them).
void SwapKeptStates(DeviceState& s) {
    // Calling this twice restores the original states, which is how FlushBatch draws a batch with
    // older states. Texture pointers change places without AddRef or Release, because each side
    // keeps the references it holds.
    KeptStates& k = s.batch.kept;
    std::swap(s.renderStates, k.renderStates);
    std::swap(s.samplerStates, k.samplerStates);
    std::swap(s.stageStates, k.stageStates);
    std::swap(s.textures, k.textures);
    // The swap bypasses the usual tracking, so everything is marked dirty. ApplyStates still
    // compares the values and sends only the groups that differ.
    s.renderStateDirty = true;
    for (bool& dirty : s.samplerDirty) dirty = true;
}

// Textures are compared by pointer, so the same texture set again counts as unchanged. The kept
// references stop a released texture's address from being reused by a new one and passing as
// equal.
bool SameAsKeptStates(const DeviceState& s) {
    const KeptStates& k = s.batch.kept;
    return std::memcmp(s.renderStates, k.renderStates, sizeof k.renderStates) == 0 &&
           std::memcmp(s.samplerStates, k.samplerStates, sizeof k.samplerStates) == 0 &&
           std::memcmp(s.stageStates, k.stageStates, sizeof k.stageStates) == 0 &&
           std::memcmp(s.textures, k.textures, sizeof k.textures) == 0;
}

}  // namespace

// Has to run before a state changes, while the arrays still hold what the batch was built with.
// Only the first call for a batch copies; later calls return early, so the copy is not overwritten
// by states already changed.
void KeepBatchStates(DeviceState& s) {
    Batch& b = s.batch;
    if (!b.open || b.statesKept) return;
    KeptStates& k = b.kept;
    std::memcpy(k.renderStates, s.renderStates, sizeof k.renderStates);
    std::memcpy(k.samplerStates, s.samplerStates, sizeof k.samplerStates);
    std::memcpy(k.stageStates, s.stageStates, sizeof k.stageStates);
    for (int i = 0; i < kSamplerCount; ++i) {
        k.textures[i] = s.textures[i];
        // The batch may outlive the caller's use of the texture, so it holds its own reference
        // until DropKeptStates.
        if (k.textures[i]) k.textures[i]->AddRef();
    }
    b.statesKept = true;
}

void DropKeptStates(DeviceState& s) {
    Batch& b = s.batch;
    if (!b.statesKept) return;
    // Cleared before the releases, so that a nested call would return at once and not release a
    // texture twice.
    b.statesKept = false;
    for (Texture*& t : b.kept.textures) {
        if (t) t->Release();
        t = nullptr;
    }
}

// Draws what has been collected and leaves the batch closed and empty. Anything that must appear
// after the merged draws has to call this first, and so does a change to the vertex layout, which
// is read from the device here and is not stored in the batch.
void FlushBatch(DeviceState& s) {
    Batch& b = s.batch;
    if (!b.open) return;
    // Closed before any other work, so that a nested flush or KeepBatchStates call does nothing.
    // The kept flag is read separately, as it is needed until the end.
    b.open = false;
    bool kept = b.statesKept;
    if (b.indices.empty()) {
        DropKeptStates(s);
        return;
    }
    MakeCurrent(s);
    if (kept) SwapKeptStates(s);
    VertexLayout layout = CurrentLayout(s);
    s.drawDiffuseWhite = b.diffuseWhite;
    PrepareDraw(s, layout);
    // Reset at once, so that the white variant does not reach a later draw.
    s.drawDiffuseWhite = false;
    glBindBuffer(GL_ARRAY_BUFFER, s.streamBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.vertices.size()), b.vertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.streamIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.indices.size() * 4), b.indices.data(), GL_STREAM_DRAW);
    // The attributes point into the array buffer bound above, so this must follow that binding.
    SetAttributes(s, layout, b.stride, nullptr);
    glDrawElements(b.mode, static_cast<GLsizei>(b.indices.size()), GL_UNSIGNED_INT, nullptr);
    // The merged lines are separate pairs, so drawing the same indices as points covers both ends
    // of each line.
    if (EndPixelsNeeded(s, b.mode)) glDrawElements(GL_POINTS, static_cast<GLsizei>(b.indices.size()), GL_UNSIGNED_INT, nullptr);
    ++s.drawCalls;
    // clear keeps the capacity of the vectors, so the next batch can usually fill them without
    // allocating. vertexCount must return to 0 with them, as it is the base for the next indices.
    b.vertices.clear();
    b.indices.clear();
    b.vertexCount = 0;
    if (kept) {
        // The second swap gives the device its newer states back and the old ones return to kept,
        // where their texture references are released.
        SwapKeptStates(s);
        DropKeptStates(s);
    }
}

// Deletes the GL objects held by the state, so the context that owns them must be current. The
// programs are deleted by name before the map that holds the names is cleared.
void ReleaseGl(DeviceState& s) {
    for (auto& [key, program] : s.programs) glDeleteProgram(program.name);
    s.programs.clear();
    glDeleteSamplers(kSamplerCount, s.samplers);
    glDeleteBuffers(1, &s.streamBuffer);
    glDeleteBuffers(1, &s.streamIndexBuffer);
    glDeleteFramebuffers(1, &s.drawFramebuffer);
    glDeleteFramebuffers(1, &s.readFramebuffer);
    glDeleteVertexArrays(1, &s.vertexArray);
}

namespace {

// The offset of the diffuse colour in the current vertices when they are pre-transformed ones
// described by a vertex format, else -1.
int WhiteCheckOffset(DeviceState& s) {
    if (s.declaration) return -1;
    // The offset is worked out once for each change of vertex format and then reused, since
    // building a layout for every small draw would be costly.
    if (s.whiteCheckFvf != s.fvf) {
        VertexLayout layout = LayoutFromFvf(s.fvf);
        s.whiteCheckFvf = s.fvf;
        s.whiteCheckOffset = -1;
        if (layout.pretransformed && layout.hasDiffuse) {
            for (const Attribute& a : layout.attributes) {
                if (a.location == kAttrDiffuse) s.whiteCheckOffset = static_cast<int>(a.offset);
            }
        }
    }
    return s.whiteCheckOffset;
}

bool AllDiffuseWhite(const std::uint8_t* vertices, std::uint32_t count, std::uint32_t stride, int offset) {
    // A negative offset means that the vertices have no diffuse colour to check, which counts as
    // not white.
    if (offset < 0) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t colour;
        // Copied byte by byte because user memory need not be aligned. White means all four
        // channels at 255, alpha included.
        std::memcpy(&colour, vertices + static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(offset), 4);
        if (colour != 0xFFFFFFFFu) return false;
    }
    return true;
}

}  // namespace

Result Device::DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitiveCount, const void* vertices,
                               std::uint32_t stride) {
    // Shares the indexed path: null indices stand for 0, 1, 2 and so on, with the first vertex at
    // 0.
    return DrawIndexedPrimitiveUP(type, 0, VertexCount(type, primitiveCount), primitiveCount, nullptr, kIndex16,
                                  vertices, stride);
}

// Copies the vertices and indices into the batch before returning, so the caller may reuse its
// memory at once. Nothing is drawn until a flush.
Result Device::DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                      std::uint32_t primitiveCount, const void* indices, std::uint32_t indexFormat,
                                      const void* vertices, std::uint32_t stride) {
    DeviceState& s = *state_;
    if (vertices == nullptr || stride == 0 || type < kPointList || type > kTriangleFan) return kInvalidCall;
    if (primitiveCount == 0) return kOk;
    if (s.fvf == 0 && s.declaration == nullptr) return kInvalidCall;
    Batch& b = s.batch;
    GLenum mode = ListMode(type);
    // States changed since the batch's last draw and changed back again do not end it.
    if (b.open && b.statesKept) {
        if (SameAsKeptStates(s)) {
            DropKeptStates(s);
        } else {
            FlushBatch(s);
        }
    }
    // One GL call has one mode and one stride, so a change of either starts a new batch. The size
    // is checked before appending, so a batch can pass 4 MiB by the length of its last draw.
    if (b.open && (b.mode != mode || b.stride != stride || b.vertices.size() > (4u << 20))) FlushBatch(s);
    // Only vertices from minIndex on are copied, and the index lambdas below subtract minIndex to
    // match.
    const auto* bytes = static_cast<const std::uint8_t*>(vertices) + static_cast<std::size_t>(minIndex) * stride;
    if (!b.open) {
        b.open = true;
        b.mode = mode;
        b.stride = stride;
        b.diffuseWhite = true;
    }
    // Once the run has a coloured vertex, later draws need no looking at.
    if (b.diffuseWhite) b.diffuseWhite = AllDiffuseWhite(bytes, vertexCount, stride, WhiteCheckOffset(s));
    // Taken before the count grows: it is the place in the batch where this draw's vertices begin.
    std::uint32_t base = b.vertexCount;
    b.vertices.insert(b.vertices.end(), bytes, bytes + static_cast<std::size_t>(vertexCount) * stride);
    b.vertexCount += vertexCount;
    if (indices == nullptr) {
        AppendListIndices(b.indices, type, primitiveCount, [base](std::uint32_t i) { return base + i; });
    } else if (indexFormat == kIndex32) {
        const auto* list = static_cast<const std::uint32_t*>(indices);
        // Moves an index from the caller's array to the batch. With base 10 and minIndex 4, index
        // 6 becomes 12, the third vertex of this draw.
        AppendListIndices(b.indices, type, primitiveCount, [&](std::uint32_t i) { return base + list[i] - minIndex; });
    } else {
        const auto* list = static_cast<const std::uint16_t*>(indices);
        AppendListIndices(b.indices, type, primitiveCount, [&](std::uint32_t i) { return base + list[i] - minIndex; });
    }
    return kOk;
}

// Draws from the buffers set on the device without merging. For an indexed draw, first counts
// indices and baseVertex is added to each index by GL; otherwise first is the starting vertex.
Result DrawFromBuffers(DeviceState& s, std::uint32_t type, std::int32_t baseVertex, std::uint32_t first,
                       std::uint32_t primitiveCount, bool indexed) {
    StreamSource& stream = s.streams[0];
    if (stream.buffer == nullptr || (s.fvf == 0 && s.declaration == nullptr)) return kInvalidCall;
    if (indexed && s.indices == nullptr) return kInvalidCall;
    if (primitiveCount == 0) return kOk;
    // Earlier merged draws must reach GL before this one to keep the drawing order. The flush may
    // also change bindings and states, so it comes before the setup.
    FlushBatch(s);
    MakeCurrent(s);
    VertexLayout layout = CurrentLayout(s);
    PrepareDraw(s, layout);
    glBindVertexArray(s.vertexArray);
    for (int i = 0; i < 16; ++i) {
        if (s.streams[i].buffer && s.streams[i].buffer->dirty_) {
            UploadBuffer(GL_ARRAY_BUFFER, &s.streams[i].buffer->glName_, s.streams[i].buffer->data_, &s.streams[i].buffer->dirty_);
        }
    }
    // Attributes of other streams come from their own buffers.
    VertexLayout stream0 = layout, others = layout;
    stream0.attributes.clear();
    others.attributes.clear();
    // SetAttributes takes a single stride and buffer, so the attributes are split into those of
    // stream 0 and the rest.
    for (const Attribute& a : layout.attributes) (a.stream == 0 ? stream0 : others).attributes.push_back(a);
    glBindBuffer(GL_ARRAY_BUFFER, stream.buffer->glName_);
    // This call must come before the loop below: it disables attributes that stream 0 lacks, and
    // the loop then enables those that other streams supply.
    SetAttributes(s, stream0, stream.stride, reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(stream.offset)));
    for (const Attribute& a : others.attributes) {
        StreamSource& other = s.streams[a.stream & 15];
        // An attribute whose stream has no buffer stays disabled, so the shader gets the
        // attribute's constant value instead of data from an array.
        if (other.buffer == nullptr) continue;
        glBindBuffer(GL_ARRAY_BUFFER, other.buffer->glName_);
        glEnableVertexAttribArray(a.location);
        // Kept in step with the direct enable above, so that the next SetAttributes call knows
        // that it has to switch this attribute off.
        s.enabledAttributes[a.location] = true;
        glVertexAttribPointer(a.location, a.size, a.type, a.normalized, static_cast<GLsizei>(other.stride),
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(other.offset + a.offset)));
    }
    GLenum mode = GlMode(type);
    GLsizei count = static_cast<GLsizei>(VertexCount(type, primitiveCount));
    if (indexed) {
        UploadBuffer(GL_ELEMENT_ARRAY_BUFFER, &s.indices->glName_, s.indices->data_, &s.indices->dirty_);
        bool wide = s.indices->format_ == kIndex32;
        // GL takes a byte offset into the index buffer, not an index number: starting at index 6
        // means byte 12 with 16-bit indices and byte 24 with 32-bit ones.
        std::uintptr_t offset = static_cast<std::uintptr_t>(first) * (wide ? 4 : 2);
        glDrawElementsBaseVertex(mode, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(offset), baseVertex);
    } else {
        glDrawArrays(mode, static_cast<GLint>(first), count);
    }
    if (EndPixelsNeeded(s, mode)) {
        // Every vertex of a line list or strip is the end of a line.
        if (indexed) {
            bool wide = s.indices->format_ == kIndex32;
            std::uintptr_t offset = static_cast<std::uintptr_t>(first) * (wide ? 4 : 2);
            glDrawElementsBaseVertex(GL_POINTS, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                     reinterpret_cast<const void*>(offset), baseVertex);
        } else {
            glDrawArrays(GL_POINTS, static_cast<GLint>(first), count);
        }
    }
    ++s.drawCalls;
    return kOk;
}

Result Device::DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitiveCount) {
    return DrawFromBuffers(*state_, type, 0, startVertex, primitiveCount, false);
}

// The vertex range is not needed, as the whole vertex buffer is already available to GL.
Result Device::DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t /*minIndex*/,
                                    std::uint32_t /*vertexCount*/, std::uint32_t startIndex,
                                    std::uint32_t primitiveCount) {
    return DrawFromBuffers(*state_, type, baseVertex, startIndex, primitiveCount, true);
}

}  // namespace quillon::platform::gfx
