// Draws from vertex and index buffers. A draw that would read outside its buffers is refused
// as an invalid call and never reaches GL.
#include <algorithm>
#include <limits>

#include "device_state.h"

namespace quillon::platform::gfx {
namespace {

// How many whole vertices a stream holds for the layout, from its offset on.
std::uint64_t VerticesIn(const StreamSource& source, std::uint32_t extent) {
    // The last vertex needs only its extent, not a full stride: 100 bytes from offset 0 with
    // stride 32 and extent 24 hold (100 - 24) / 32 + 1 = 3 vertices. Testing the offset first
    // keeps the unsigned subtraction from wrapping.
    std::uint64_t size = BufferAccess::Size(*source.buffer);
    if (source.offset > size || extent > size - source.offset) return 0;
    if (source.stride == 0) return std::numeric_limits<std::uint64_t>::max();  // every vertex reads the same bytes
    return (size - source.offset - extent) / source.stride + 1;
}

// The smallest and largest index of count indices from first on.
void IndexRange(const Buffer& buffer, bool wide, std::uint32_t first, std::uint32_t count, std::uint32_t* smallest,
                std::uint32_t* largest) {
    const std::uint8_t* bytes = BufferAccess::Bytes(buffer);
    // With a count of 0 these starting values would come back, low above high; the callers ask for
    // at least one index.
    std::uint32_t low = std::numeric_limits<std::uint32_t>::max(), high = 0;
    for (std::uint32_t i = first; i < first + count; ++i) {
        std::uint32_t index;
        if (wide) {
            std::memcpy(&index, bytes + static_cast<std::size_t>(i) * 4, 4);
        } else {
            std::uint16_t narrow;
            std::memcpy(&narrow, bytes + static_cast<std::size_t>(i) * 2, 2);
            index = narrow;
        }
        low = std::min(low, index);
        high = std::max(high, index);
    }
    *smallest = low;
    *largest = high;
}

// Null while draws are not recorded. The list stays the property of whoever set it and must live
// until another or null is set.
std::vector<DrawLogEntry>* drawLog = nullptr;

}  // namespace

void SetDrawLog(std::vector<DrawLogEntry>* log) { drawLog = log; }

// Both draw paths call this after their checks, so refused draws leave no entry. No reference is
// added here for the texture of stage 0.
void LogDraw(const DeviceState& s, std::uint32_t type, std::uint32_t primitiveCount, bool indexed) {
    if (drawLog) drawLog->push_back({type, primitiveCount, indexed, s.textures[0]});
}

// The first upload creates the GL buffer and sends everything; later ones send only the dirty
// bytes. For index buffers it also renews the smallest and largest index, which DrawFromBuffers
// relies on.
void BufferAccess::Upload(Buffer& buffer, GLenum target, std::uint32_t indexFormat) {
    if (!buffer.dirty_) return;
    bool whole = buffer.glName_ == 0;
    if (whole) glGenBuffers(1, &buffer.glName_);
    glBindBuffer(target, buffer.glName_);
    std::uint32_t begin = whole ? 0 : buffer.dirtyBegin_;
    std::uint32_t end = whole ? static_cast<std::uint32_t>(buffer.data_.size()) : buffer.dirtyEnd_;
    if (whole) {
        glBufferData(target, static_cast<GLsizeiptr>(buffer.data_.size()), buffer.data_.data(), GL_STATIC_DRAW);
    } else if (end > begin) {
        glBufferSubData(target, static_cast<GLintptr>(begin), static_cast<GLsizeiptr>(end - begin), buffer.data_.data() + begin);
    }
    buffer.dirty_ = false;
    if (target == GL_ELEMENT_ARRAY_BUFFER) {
        bool wide = indexFormat == kIndex32;
        std::uint32_t size = wide ? 4 : 2;
        // The dirty bytes are widened to whole indices. For 16-bit indices, begin 3 and end 7 give
        // first 1 and last 4, so indices 1 to 3 are looked at.
        std::uint32_t first = begin / size, last = (end + size - 1) / size;
        // An odd byte at the end is not an index: 5 bytes of 16-bit indices round up to 3, but
        // only 2 can be read.
        last = std::min(last, static_cast<std::uint32_t>(buffer.data_.size() / size));
        std::uint32_t smallest = 0, largest = 0;
        if (last > first) IndexRange(buffer, wide, first, last - first, &smallest, &largest);
        if (whole) {
            buffer.smallestIndex_ = last > first ? smallest : 0;
            buffer.largestIndex_ = last > first ? largest : 0;
        } else if (last > first) {
            // A partial upload can only widen the range, since the overwritten indices may have
            // been the old extremes. The range may thus be too wide but not too narrow, which is
            // why a draw looks at its own indices before it is refused.
            buffer.smallestIndex_ = std::min(buffer.smallestIndex_, smallest);
            buffer.largestIndex_ = std::max(buffer.largestIndex_, largest);
        }
    }
}

// For an indexed draw, first counts indices; otherwise it counts vertices and baseVertex is 0.
Result DrawFromBuffers(DeviceState& s, std::uint32_t type, std::int32_t baseVertex, std::uint32_t first,
                       std::uint32_t primitiveCount, bool indexed) {
    if (type < kPointList || type > kTriangleFan) return kInvalidCall;
    if (s.fvf == 0 && s.declaration == nullptr) return kInvalidCall;
    if (indexed && s.indices == nullptr) return kInvalidCall;
    if (primitiveCount == 0) return kOk;
    // More than the device draws at once is refused, as the caps say.
    if (primitiveCount > s.caps.maxPrimitiveCount) return kInvalidCall;
    const VertexLayout& layout = *s.layout;
    // Becomes the number of vertices that every stream of the layout can supply, that is, the
    // smallest of them. It stays at the maximum when each stream read has a stride of 0.
    std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
    for (std::uint32_t stream = 0; stream < 16; ++stream) {
        if (!(layout.streamMask & (1u << stream))) continue;
        const StreamSource& source = s.streams[stream];
        if (source.buffer == nullptr) return kInvalidCall;
        available = std::min(available, VerticesIn(source, layout.streamExtent[stream]));
    }
    std::uint64_t count = VertexCount(type, primitiveCount);
    // Draws waiting in the batch were asked for earlier, so they must reach GL before this one.
    FlushBatch(s);
    MakeCurrent(s);
    for (std::uint32_t stream = 0; stream < 16; ++stream) {
        if (layout.streamMask & (1u << stream)) BufferAccess::Upload(*s.streams[stream].buffer, GL_ARRAY_BUFFER, 0);
    }
    bool wide = indexed && s.indices->Format() == kIndex32;
    if (indexed) {
        std::uint64_t indexCount = BufferAccess::Size(*s.indices) / (wide ? 4 : 2);
        // Must pass before IndexRange is called for this draw, which reads the indices without
        // checking their end. The sum is made in 64 bits and cannot wrap.
        if (first + count > indexCount) return kInvalidCall;
        BufferAccess::Upload(*s.indices, GL_ELEMENT_ARRAY_BUFFER, s.indices->Format());
        // The index buffer is part of the vertex array's state: bound when it is another.
        GLuint indexName = BufferAccess::GlName(*s.indices);
        if (s.boundIndexBuffer != indexName) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexName);
            s.boundIndexBuffer = indexName;
        }
        // The whole buffer's range answers most draws; a draw it does not answer looks at
        // its own indices.
        std::int64_t low = static_cast<std::int64_t>(BufferAccess::SmallestIndex(*s.indices)) + baseVertex;
        std::int64_t high = static_cast<std::int64_t>(BufferAccess::LargestIndex(*s.indices)) + baseVertex;
        // baseVertex may be negative: indices 4 to 9 with baseVertex -4 read vertices 0 to 5 and
        // need 6 available. Signed 64-bit sums keep such a result, or one below zero, exact.
        if (low < 0 || static_cast<std::uint64_t>(high) >= available) {
            std::uint32_t smallest = 0, largest = 0;
            IndexRange(*s.indices, wide, first, static_cast<std::uint32_t>(count), &smallest, &largest);
            low = static_cast<std::int64_t>(smallest) + baseVertex;
            high = static_cast<std::int64_t>(largest) + baseVertex;
            if (low < 0 || static_cast<std::uint64_t>(high) >= available) return kInvalidCall;
        }
        if (static_cast<std::uint64_t>(high) > s.caps.maxVertexIndex) {
            // The buffer's largest index may lie outside this draw: look at its own.
            std::uint32_t smallest = 0, largest = 0;
            IndexRange(*s.indices, wide, first, static_cast<std::uint32_t>(count), &smallest, &largest);
            if (static_cast<std::int64_t>(largest) + baseVertex > static_cast<std::int64_t>(s.caps.maxVertexIndex)) {
                return kInvalidCall;
            }
        }
    } else if (first + count > available) {
        return kInvalidCall;
    }
    s.drawPoints = type == kPointList;
    PrepareDraw(s);
    s.drawPoints = false;
    const StreamSource& stream0 = s.streams[0];
    // Stream 0 may be empty when the layout does not read it; its name is then 0. Streams that are
    // read were uploaded above and have a name.
    GLuint buffer0 = stream0.buffer ? BufferAccess::GlName(*stream0.buffer) : 0;
    SetAttributes(s, buffer0, stream0.offset, stream0.stride);
    GLenum mode = GlPrimitive(type);
    auto draw = [&](GLenum as) {
        if (indexed) {
            // With an index buffer bound, GL takes a byte offset in place of a pointer: first 6 of
            // 16-bit indices is offset 12.
            std::uintptr_t offset = static_cast<std::uintptr_t>(first) * (wide ? 4 : 2);
            glDrawElementsBaseVertex(as, static_cast<GLsizei>(count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                     reinterpret_cast<const void*>(offset), baseVertex);
        } else {
            glDrawArrays(as, static_cast<GLint>(first), static_cast<GLsizei>(count));
        }
    };
    draw(mode);
    // Every vertex of a line list or strip is the end of a line.
    if (EndPixelsNeeded(s, mode)) draw(GL_POINTS);
    ++s.drawCalls;
    LogDraw(s, type, primitiveCount, indexed);
    return kOk;
}

Result Device::DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitiveCount) {
    return DrawFromBuffers(*state_, type, 0, startVertex, primitiveCount, false);
}

// The caller's minIndex and vertexCount are ignored; the range comes from the indices themselves,
// so a wrong hint neither refuses a good draw nor lets a bad one through.
Result Device::DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t /*minIndex*/,
                                    std::uint32_t /*vertexCount*/, std::uint32_t startIndex,
                                    std::uint32_t primitiveCount) {
    return DrawFromBuffers(*state_, type, baseVertex, startIndex, primitiveCount, true);
}

}  // namespace quillon::platform::gfx
