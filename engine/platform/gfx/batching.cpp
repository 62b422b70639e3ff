// User-memory draws: consecutive draws that share every state are merged into one GL draw
// (sprites, pastes, text and particles are all such draws). A run keeps the states it was
// drawn with when one changes, so a change put back before the next draw does not end it.
#include <algorithm>

#include "device_state.h"

namespace quillon::platform::gfx {
namespace {

// The list mode a merged draw uses for a primitive type.
GLenum ListMode(std::uint32_t type) {
    // Strips and fans are turned into plain lists, because the indices of two lists can simply
    // follow each other in one GL draw. A triangle strip and a triangle list therefore share
    // GL_TRIANGLES and may land in the same run.
    return type == kPointList ? GL_POINTS : (type == kLineList || type == kLineStrip) ? GL_LINES : GL_TRIANGLES;
}

// Appends the list indices of a draw whose i-th vertex is at index(i).
template <typename Index>
void AppendListIndices(std::vector<std::uint32_t>& out, std::uint32_t type, std::uint32_t count, Index index) {
    // A line strip of 3 lines gives 0 1, 1 2, 2 3; a triangle fan of 2 gives 0 1 2, 0 2 3.
    switch (type) {
        case kPointList:
        case kLineList:
        case kTriangleList:
            for (std::uint32_t i = 0, n = VertexCount(type, count); i < n; ++i) out.push_back(index(i));
            break;
        case kLineStrip:
            for (std::uint32_t i = 0; i < count; ++i) {
                out.push_back(index(i));
                out.push_back(index(i + 1));
            }
            break;
        case kTriangleStrip:
            for (std::uint32_t i = 0; i < count; ++i) {
                // Every second triangle of a strip winds the other way, so its first two vertices
                // change places: triangle 0 is 0 1 2 and triangle 1 is 2 1 3. Without this,
                // culling would treat neighbouring triangles differently.
                bool odd = i & 1;
                out.push_back(index(odd ? i + 1 : i));
                out.push_back(index(odd ? i : i + 1));
                out.push_back(index(i + 2));
            }
            break;
        case kTriangleFan:
            for (std::uint32_t i = 0; i < count; ++i) {
                out.push_back(index(0));
                out.push_back(index(i + 1));
                out.push_back(index(i + 2));
            }
            break;
        default: break;
    }
}

// Exchanges the current states with the kept ones (the counts on textures go with them).
void SwapKeptStates(DeviceState& s) {
    // FlushBatch calls this twice: first to put the run's states in place and park the newer ones,
    // then to undo that. StatesReplaced is needed because the exchange goes around the setters
    // that note single changes.
    KeptStates& k = s.batch.kept;
    std::swap(s.renderStates, k.renderStates);
    std::swap(s.samplerStates, k.samplerStates);
    std::swap(s.stageStates, k.stageStates);
    std::swap(s.textures, k.textures);
    StatesReplaced(s);
}

// Textures compare by pointer. That is sound because the kept slots hold references: a texture of
// the run cannot be deleted and its address given to a new one.
bool SameAsKeptStates(const DeviceState& s) {
    const KeptStates& k = s.batch.kept;
    return std::memcmp(s.renderStates, k.renderStates, sizeof k.renderStates) == 0 &&
           std::memcmp(s.samplerStates, k.samplerStates, sizeof k.samplerStates) == 0 &&
           std::memcmp(s.stageStates, k.stageStates, sizeof k.stageStates) == 0 &&
           std::memcmp(s.textures, k.textures, sizeof k.textures) == 0;
}

// A negative offset means no colour to look at, and answers false. The colours are copied out with
// memcpy because stride and offset need not leave them aligned.
bool AllDiffuseWhite(const std::uint8_t* vertices, std::uint32_t count, std::uint32_t stride, int offset) {
    if (offset < 0) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t colour;
        std::memcpy(&colour, vertices + static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(offset), 4);
        if (colour != 0xFFFFFFFFu) return false;
    }
    return true;
}

}  // namespace

// Setters call this before they write, since it copies the states as they stand. Only the first
// change after a draw copies; later changes find statesKept set and leave the run's states alone.
void KeepBatchStates(DeviceState& s) {
    Batch& b = s.batch;
    if (!b.open || b.statesKept) return;
    KeptStates& k = b.kept;
    std::memcpy(k.renderStates, s.renderStates, sizeof k.renderStates);
    std::memcpy(k.samplerStates, s.samplerStates, sizeof k.samplerStates);
    std::memcpy(k.stageStates, s.stageStates, sizeof k.stageStates);
    for (int i = 0; i < kSamplerCount; ++i) {
        k.textures[i] = s.textures[i];
        // SetTexture may release the device's own reference right after this; the extra one keeps
        // the texture alive until the run is drawn.
        if (k.textures[i]) k.textures[i]->AddRef();
    }
    b.statesKept = true;
}

// The copied tables may stay as they are: with statesKept down they are not read again before
// KeepBatchStates refills them. Only the texture references have to be given back.
void DropKeptStates(DeviceState& s) {
    Batch& b = s.batch;
    if (!b.statesKept) return;
    b.statesKept = false;
    for (Texture*& t : b.kept.textures) {
        if (t) t->Release();
        t = nullptr;
    }
}

void FlushBatch(DeviceState& s) {
    Batch& b = s.batch;
    if (!b.open) return;
    // Lowered first, so a FlushBatch or KeepBatchStates reached from the steps below returns at
    // once.
    b.open = false;
    bool kept = b.statesKept;
    if (b.indices.empty()) {
        DropKeptStates(s);
        return;
    }
    MakeCurrent(s);
    // Has to come before PrepareDraw, so that the draw is prepared under the run's states and not
    // under those set since.
    if (kept) SwapKeptStates(s);
    s.drawDiffuseWhite = b.diffuseWhite;
    s.drawPoints = b.mode == GL_POINTS;
    PrepareDraw(s);
    // Both flags hold for one PrepareDraw only. DrawFromBuffers never sets drawDiffuseWhite
    // itself, so a value left here would carry over into its draws.
    s.drawDiffuseWhite = false;
    s.drawPoints = false;
    glBindBuffer(GL_ARRAY_BUFFER, s.streamBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.vertices.size()), b.vertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.streamIndexBuffer);
    // Noted by hand, because DrawFromBuffers compares this name to decide whether it must bind. A
    // stale name would make it draw with the wrong indices.
    s.boundIndexBuffer = s.streamIndexBuffer;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.indices.size() * 4), b.indices.data(), GL_STREAM_DRAW);
    SetAttributes(s, s.streamBuffer, 0, b.stride);
    glDrawElements(b.mode, static_cast<GLsizei>(b.indices.size()), GL_UNSIGNED_INT, nullptr);
    if (EndPixelsNeeded(s, b.mode)) glDrawElements(GL_POINTS, static_cast<GLsizei>(b.indices.size()), GL_UNSIGNED_INT, nullptr);
    ++s.drawCalls;
    b.vertices.clear();
    b.indices.clear();
    // This is the base added to the indices of the next draw, so it must start at 0 again together
    // with the emptied vertices.
    b.vertexCount = 0;
    if (kept) {
        SwapKeptStates(s);
        DropKeptStates(s);
    }
}

Result Device::DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitiveCount, const void* vertices,
                               std::uint32_t stride) {
    // A null index list means vertices in order; the index format passed along is then not looked
    // at.
    return DrawIndexedPrimitiveUP(type, 0, VertexCount(type, primitiveCount), primitiveCount, nullptr, kIndex16,
                                  vertices, stride);
}

Result Device::DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                      std::uint32_t primitiveCount, const void* indices, std::uint32_t indexFormat,
                                      const void* vertices, std::uint32_t stride) {
    DeviceState& s = *state_;
    // Nothing is drawn here: vertices and indices are copied into the open run, so the caller may
    // reuse its memory on return. GL sees them at the next FlushBatch.
    if (vertices == nullptr || stride == 0 || type < kPointList || type > kTriangleFan) return kInvalidCall;
    if (primitiveCount == 0) return kOk;
    if (primitiveCount > s.caps.maxPrimitiveCount) return kInvalidCall;
    if (s.fvf == 0 && s.declaration == nullptr) return kInvalidCall;
    // User memory is one stream: a layout that reads others cannot draw from it.
    if (s.layout->streamMask > 1) return kInvalidCall;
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
    // Mode and stride belong to the single GL call, so a run has one of each. The limit of 4194304
    // bytes is tested before adding, so a run may pass it by one draw's vertices.
    if (b.open && (b.mode != mode || b.stride != stride || b.vertices.size() > (4u << 20))) FlushBatch(s);
    // Indices outside the vertices given would read memory that is not theirs.
    if (indices != nullptr) {
        std::uint32_t count = VertexCount(type, primitiveCount);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t index = indexFormat == kIndex32 ? static_cast<const std::uint32_t*>(indices)[i]
                                                          : static_cast<const std::uint16_t*>(indices)[i];
            // Tested before anything is appended, so a refused draw leaves no part of itself in
            // the run.
            if (index < minIndex || index - minIndex >= vertexCount) return kInvalidCall;
        }
    }
    // Vertices below minIndex are not copied. With minIndex 10 and vertexCount 4, vertices 10 to
    // 13 go in, and index 12 becomes base + 2.
    const auto* bytes = static_cast<const std::uint8_t*>(vertices) + static_cast<std::size_t>(minIndex) * stride;
    if (!b.open) {
        b.open = true;
        b.mode = mode;
        b.stride = stride;
        b.diffuseWhite = true;
    }
    // Once the run has a coloured vertex, later draws need no looking at.
    if (b.diffuseWhite) {
        // Layouts that are not pretransformed pass -1, so their runs never count as all white.
        int offset = s.layout->pretransformed ? s.layout->diffuseOffset : -1;
        b.diffuseWhite = AllDiffuseWhite(bytes, vertexCount, stride, offset);
    }
    std::uint32_t base = b.vertexCount;
    b.vertices.insert(b.vertices.end(), bytes, bytes + static_cast<std::size_t>(vertexCount) * stride);
    b.vertexCount += vertexCount;
    if (indices == nullptr) {
        AppendListIndices(b.indices, type, primitiveCount, [base](std::uint32_t i) { return base + i; });
    } else if (indexFormat == kIndex32) {
        const auto* list = static_cast<const std::uint32_t*>(indices);
        AppendListIndices(b.indices, type, primitiveCount, [&](std::uint32_t i) { return base + list[i] - minIndex; });
    } else {
        const auto* list = static_cast<const std::uint16_t*>(indices);
        AppendListIndices(b.indices, type, primitiveCount, [&](std::uint32_t i) { return base + list[i] - minIndex; });
    }
    // Logged once per call, while drawCalls goes up once per flush: three merged sprites give
    // three entries and one draw call.
    LogDraw(s, type, primitiveCount, indices != nullptr);
    return kOk;
}

}  // namespace quillon::platform::gfx
