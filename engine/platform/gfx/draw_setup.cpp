// What every draw does before its GL call: the framebuffer, the states, the program with its
// uniforms, the textures, and the attribute pointers.
#include "device_state.h"

namespace quillon::platform::gfx {

// A triangle list has no case of its own: it shares the default with unknown codes, so
// GL_TRIANGLES comes back for both. VertexCount treats the two differently and gives 0 for an
// unknown code.
GLenum GlPrimitive(std::uint32_t type) {
    switch (type) {
        case kPointList: return GL_POINTS;
        case kLineList: return GL_LINES;
        case kLineStrip: return GL_LINE_STRIP;
        case kTriangleStrip: return GL_TRIANGLE_STRIP;
        case kTriangleFan: return GL_TRIANGLE_FAN;
        default: return GL_TRIANGLES;
    }
}

// Lists need whole sets of vertices per primitive, while strips and fans share them: 4 triangles
// take 12 vertices as a list but 6 as a strip or fan. A primitive count of 0 still gives 1 for a
// line strip and 2 for a triangle strip or fan. The arithmetic is 32-bit, so a triangle list is
// exact up to 1431655765 primitives.
std::uint32_t VertexCount(std::uint32_t type, std::uint32_t primitiveCount) {
    switch (type) {
        case kPointList: return primitiveCount;
        case kLineList: return primitiveCount * 2;
        case kLineStrip: return primitiveCount + 1;
        case kTriangleList: return primitiveCount * 3;
        case kTriangleStrip: case kTriangleFan: return primitiveCount + 2;
        default: return 0;
    }
}

// GL leaves out one end pixel of a line, which end depending on the line's direction; lines
// here include both ends, as with the last-pixel state on. Drawing the ends again as points
// gives exactly that where drawing a pixel twice changes nothing, that is without blending.
bool EndPixelsNeeded(const DeviceState& s, GLenum mode) {
    return (mode == GL_LINES || mode == GL_LINE_STRIP) && s.renderStates[kRsLastPixel] != 0 &&
           s.renderStates[kRsAlphaBlendEnable] == 0;
}

// Marks without comparing old values with new ones. The groups are bumped one by one, so a group
// that is not listed here is not refreshed by this call.
void StatesReplaced(DeviceState& s) {
    s.renderStateDirty = true;
    for (bool& dirty : s.samplerDirty) dirty = true;
    PipelineChanged(s);
    Bump(s, kGroupFactors);
    Bump(s, kGroupPoints);
    Bump(s, kGroupClipPlanes);
    Bump(s, kGroupLighting);
    Bump(s, kGroupFog);
}

void PrepareDraw(DeviceState& s) {
    ApplyFramebuffer(s);
    ApplyStates(s);
    UseProgram(s);
    BindTextures(s);
    // The coming draw changes the pixels on the GL side, so the target's copy in memory stops
    // being current. With no render target set there is nothing to mark.
    if (s.renderTarget) s.renderTarget->backing().cpuValid = false;
}

// Stream 0 comes in as parameters, so a caller can draw from a buffer other than the one set on
// that stream; streams 1 to 15 are read from the state. Both s.layout and s.program must be set
// before the call, as they are used without a check.
void SetAttributes(DeviceState& s, GLuint buffer0, std::uint32_t offset0, std::uint32_t stride0) {
    const VertexLayout& layout = *s.layout;
    const Program& program = *s.program;
    DeviceState::AppliedAttributes& applied = s.attributes;
    GLuint buffers[16] = {};
    std::uint32_t offsets[16] = {}, strides[16] = {};
    // Attribute locations are compared by content, not by program, so switching between programs
    // with the same locations keeps the pointers already set.
    bool same = applied.layout == &layout &&
                std::memcmp(applied.locations, program.attributeLocations, sizeof applied.locations) == 0;
    for (std::uint32_t stream = 0; stream < 16; ++stream) {
        // Streams the layout does not read keep zeros and are left out of the comparison, so
        // changing one of them does not force the pointers to be set again.
        if (!(layout.streamMask & (1u << stream))) continue;
        const StreamSource& source = s.streams[stream];
        buffers[stream] = stream == 0 ? buffer0 : source.buffer ? BufferAccess::GlName(*source.buffer) : 0;
        offsets[stream] = stream == 0 ? offset0 : source.offset;
        strides[stream] = stream == 0 ? stride0 : source.stride;
        same = same && applied.buffers[stream] == buffers[stream] && applied.offsets[stream] == offsets[stream] &&
               applied.strides[stream] == strides[stream];
    }
    if (same) return;
    bool wanted[32] = {};
    for (const Attribute& a : layout.attributes) {
        GLint location = program.attributeLocations[a.slot];
        // A negative location means the program does not read this attribute. Such attributes, and
        // those whose stream has no buffer, stay unwanted and are switched off below.
        if (location < 0 || location >= 32 || buffers[a.stream] == 0) continue;
        wanted[location] = true;
        // glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER at that
        // moment, so the bind has to come first for each attribute.
        glBindBuffer(GL_ARRAY_BUFFER, buffers[a.stream]);
        // With a buffer bound, the pointer argument is a byte offset into it: a stream offset of
        // 256 and an attribute offset of 12 give 268.
        const void* pointer = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offsets[a.stream] + a.offset));
        glVertexAttribPointer(static_cast<GLuint>(location), a.size, a.type, a.normalized,
                              static_cast<GLsizei>(strides[a.stream]), pointer);
    }
    // Only differences reach GL. This relies on enabledAttributes matching the vertex array, so
    // code that switches arrays on or off elsewhere must update it too.
    for (GLuint i = 0; i < 32; ++i) {
        if (wanted[i] != s.enabledAttributes[i]) {
            wanted[i] ? glEnableVertexAttribArray(i) : glDisableVertexAttribArray(i);
            s.enabledAttributes[i] = wanted[i];
        }
    }
    applied.layout = &layout;
    std::memcpy(applied.locations, program.attributeLocations, sizeof applied.locations);
    std::memcpy(applied.buffers, buffers, sizeof buffers);
    std::memcpy(applied.offsets, offsets, sizeof offsets);
    std::memcpy(applied.strides, strides, sizeof strides);
}

// The names are not reset to 0 afterwards, so the state cannot be drawn with again. As with any GL
// call, the context that owns the objects must be current.
void ReleaseGl(DeviceState& s) {
    ReleasePrograms(s);
    glDeleteSamplers(kSamplerCount, s.samplers);
    glDeleteBuffers(1, &s.streamBuffer);
    glDeleteBuffers(1, &s.streamIndexBuffer);
    glDeleteBuffers(2, s.constantBuffers);
    glDeleteFramebuffers(1, &s.drawFramebuffer);
    glDeleteFramebuffers(1, &s.readFramebuffer);
    glDeleteVertexArrays(1, &s.vertexArray);
}

}  // namespace quillon::platform::gfx
