// Reading an object from blocks. Nothing read is trusted: every block must lie inside its
// container and the data, every payload inside its block, and counts read earlier may ask for
// no more than the bytes left could hold. Nested lists are read with an explicit stack of open
// lists, so the depth of a model costs memory, never the call stack.
#include <algorithm>
#include <cstring>
#include <limits>

#include "object_format.h"

namespace quillon::objects {
namespace {

// Builds an Object tree from a byte array, or gives null as soon as one read or check fails.
// ParseObject hands the bytes to a Reader, whose Read checks the header, reads the root frame list
// and the animation set list, and then walks the trailing blocks. Within a list, Run takes one
// block header at a time and Block stores the payload or pushes a nested list, while Close returns
// to the enclosing one. All of them share a single read position in Input. Counts arrive in blocks
// of their own and are kept with the open list, so a count has to come before the payload it
// sizes.
constexpr std::size_t kNoResume = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kMaxName = 255;

// A read position over bytes owned by the caller. Each read takes the offset it may not pass, so
// the same functions serve the whole data, a list or a single block. Dword and Bytes make the
// range checks, and the other readers go through them.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t pos = 0;
    std::size_t Size() const { return size_; }

    bool Dword(std::size_t limit, std::uint32_t* value) {
        // The order of the tests matters: limit - pos is unsigned and would wrap to a huge number
        // if pos were beyond limit. With pos 10 and limit 12 the difference is 2, so the read
        // fails and pos stays at 10.
        if (limit > size_ || pos > limit || limit - pos < 4) return false;
        // The value is put together byte by byte, lowest first, so the result does not depend on
        // the machine's byte order or on alignment. Bytes 01 02 00 00 give 513.
        const std::uint8_t* b = data_ + pos;
        *value = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                 static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        pos += 4;
        return true;
    }
    // The same four bytes taken as signed: FF FF FF FF becomes -1. Callers that use the number as
    // a count have to refuse negatives themselves.
    bool Int(std::size_t limit, std::int32_t* value) {
        std::uint32_t v;
        if (!Dword(limit, &v)) return false;
        *value = static_cast<std::int32_t>(v);
        return true;
    }
    bool Float(std::size_t limit, float* value) {
        std::uint32_t v;
        if (!Dword(limit, &v)) return false;
        // Copying the bits keeps the stored pattern without reading an integer through a float
        // pointer, which the aliasing rules forbid.
        std::memcpy(value, &v, 4);
        return true;
    }
    // Stops at the first value that does not fit. The values before it are already written and the
    // position has moved past them, so a failure here must end the parse.
    bool Floats(std::size_t limit, float* values, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!Float(limit, &values[i])) return false;
        }
        return true;
    }
    bool Bytes(std::size_t limit, void* out, std::size_t count) {
        if (limit > size_ || pos > limit || limit - pos < count) return false;
        // An empty vector may give a null data pointer, and memcpy must not be handed one even for
        // zero bytes.
        if (count) std::memcpy(out, data_ + pos, count);
        pos += count;
        return true;
    }
    // A string: its byte count (at most what the block holds) and up to 255 of its bytes.
    bool String(std::size_t limit, std::string* text) {
        std::uint32_t count;
        // Once Dword has succeeded pos is at most limit, so the subtraction cannot wrap.
        if (!Dword(limit, &count) || count > limit - pos) return false;
        text->assign(reinterpret_cast<const char*>(data_ + pos), std::min<std::size_t>(count, kMaxName));
        // The position moves by the full stated count even when the text was cut. A string of 300
        // bytes keeps 255 and still moves on by 300, so whatever follows is read from the right
        // place.
        pos += count;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Whether count items of `size` bytes fit in `bytes`, in 64 bits.
bool Fits(std::uint64_t count, std::uint64_t size, std::uint64_t bytes) { return size == 0 || count <= bytes / size; }

// How many vertices or indices a number of primitives uses up: 10 primitives of type 4 need 30, of
// type 5 or 6 they need 12. An unknown type gives the largest number, which no mesh can supply, so
// drawing with it is refused. Callers skip a count of zero, for which types 3, 5 and 6 would still
// ask for vertices.
std::uint64_t VerticesFor(std::int32_t type, std::uint64_t primitives) {
    switch (type) {
        case 1: return primitives;
        case 2: return primitives * 2;
        case 3: return primitives + 1;
        case 4: return primitives * 3;
        case 5: case 6: return primitives + 2;
        default: return std::numeric_limits<std::uint64_t>::max();
    }
}

// Every draw the mesh describes stays inside its vertex and index data.
bool DrawsInside(const Mesh& m) {
    // Negatives go first, because the casts to unsigned below would turn them into enormous
    // counts.
    if (m.vertexCount < 0 || m.indexCount < 0 || m.drawVertexCount < 0 || m.drawPrimitiveCount < 0) return false;
    // Data and counts come in separate blocks, so the sizes are compared again here. A mesh
    // stating 10 vertices of stride 32 must hold exactly 320 bytes, which also refuses a count
    // with no vertex block and a count changed after the data was read.
    if (m.vertexData.size() != static_cast<std::uint64_t>(m.vertexCount) * m.vertexStride) return false;
    if (m.indexData.size() != static_cast<std::size_t>(m.indexCount)) return false;
    if (m.drawVertexCount > m.vertexCount) return false;
    for (std::uint16_t index : m.indexData) {
        if (index >= m.vertexCount) return false;
    }
    if (m.drawPrimitiveCount > 0) {
        std::uint64_t needed = VerticesFor(m.primitiveType, static_cast<std::uint64_t>(m.drawPrimitiveCount));
        // A mesh with indices draws through them, so they set the limit; without indices the
        // vertices are used directly.
        std::uint64_t available = m.indexCount > 0 ? static_cast<std::uint64_t>(m.indexCount) : static_cast<std::uint64_t>(m.vertexCount);
        if (needed > available) return false;
    }
    // A subset's indices counted by the mesh's primitive type: a strip of two triangles
    // takes four.
    for (const Subset& s : m.subsets) {
        if (s.startIndex < 0 || s.primitiveCount < 0) return false;
        if (s.primitiveCount == 0) continue;
        std::uint64_t needed = VerticesFor(m.primitiveType, static_cast<std::uint64_t>(s.primitiveCount));
        // The first test also guards the addition: for an unknown type needed is the largest
        // 64-bit number, and adding startIndex would wrap it to something small. With type 4,
        // startIndex 6 and 2 primitives, the mesh needs at least 12 indices. A mesh without
        // indices cannot have a subset that draws anything.
        if (needed > static_cast<std::uint64_t>(m.indexCount) ||
            static_cast<std::uint64_t>(s.startIndex) + needed > static_cast<std::uint64_t>(m.indexCount)) {
            return false;
        }
    }
    return true;
}

// One list being read.
struct Open {
    enum Kind { kFrame, kMesh, kKeyframes, kSet, kTrack } kind;
    std::size_t end;            // the list must end before this
    std::size_t resume;         // reading goes on here once the list ends (a container's end)
    // Becomes true at the list's first real block, so Start makes the record once per list.
    bool started = false;
    std::unique_ptr<Frame>* frameSlot = nullptr;
    std::unique_ptr<Mesh>* meshSlot = nullptr;
    std::unique_ptr<Track>* trackSlot = nullptr;
    std::unique_ptr<AnimationSet>* setSlot = nullptr;
    Mesh* keyframeMesh = nullptr;
    // The next keyframe frame to read, used by a kKeyframes entry.
    std::size_t keyframeIndex = 0;
    // Counts read earlier in the list that later payloads follow.
    std::uint32_t counts[4] = {};  // bones, textures, subsets / position, rotation, scale, matrix keys
    // Zero until their blocks arrive, so baked data that comes before its counts is read as empty.
    std::uint32_t bakedIndexCount = 0, bakedRowCount = 0;
    std::int32_t bakedColumns = 0;
};

// Control passes between the functions through stack_ and in_.pos: pushing an entry makes Run
// continue inside it, popping returns to the list below. One Reader serves one parse.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : in_(data, size) {}

    std::unique_ptr<Object> Read() {
        auto object = std::make_unique<Object>();
        std::uint32_t magicCount;
        char magic[8];
        // The signature is stored as a counted string, so its count must be exactly 8 before the
        // fixed buffer is filled.
        if (!in_.Dword(in_.Size(), &magicCount) || magicCount != 8 || !in_.Bytes(in_.Size(), magic, 8)) return nullptr;
        const char* expected = "MAGICQOB";
        for (int i = 0; i < 8; ++i) {
            // Lower case letters are folded by hand, so the signature matches in either case
            // whatever the locale.
            char c = magic[i] >= 'a' && magic[i] <= 'z' ? static_cast<char>(magic[i] - 'a' + 'A') : magic[i];
            if (c != expected[i]) return nullptr;
        }
        std::uint32_t skipped;
        for (int i = 0; i < 3; ++i) {
            if (!in_.Dword(in_.Size(), &skipped)) return nullptr;  // version and two reserved words
        }
        // The two zeros are placeholders; ReadContainer sets both offsets from the block's length.
        Open root{Open::kFrame, 0, 0};
        root.frameSlot = &object->rootFrame;
        if (!ReadContainer(root)) return nullptr;
        Open set{Open::kSet, 0, 0};
        set.setSlot = &object->animationSet;
        if (!ReadContainer(set)) return nullptr;
        // Data that stops cleanly after a block is accepted without a terminator here, unlike
        // inside a list, where running out of bytes is a failure.
        while (in_.pos < in_.Size()) {
            std::uint32_t code, length;
            if (!in_.Dword(in_.Size(), &code) || !in_.Dword(in_.Size(), &length)) return nullptr;
            if (code == kBlockEnd) break;
            if (length > in_.Size() - in_.pos) return nullptr;
            std::size_t blockEnd = in_.pos + length;
            if (code == kBlockCustomData) {
                std::uint32_t size;
                // The custom data carries its own size inside the block. It is checked before the
                // resize, so the allocation cannot exceed the bytes present. A block of length 20
                // can hold at most 16 bytes of it, and a later block of this kind replaces the
                // earlier one.
                if (!in_.Dword(blockEnd, &size) || size > blockEnd - in_.pos) return nullptr;
                object->customData.resize(size);
                if (!in_.Bytes(blockEnd, object->customData.data(), size)) return nullptr;
            }
            // Skips codes not handled here, and also any bytes left over after the custom data.
            in_.pos = blockEnd;
        }
        return object;
    }

private:
    // A top-level block (its code unchecked) whose payload is the list `list` describes.
    bool ReadContainer(Open list) {
        std::uint32_t code, length;
        if (!in_.Dword(in_.Size(), &code) || !in_.Dword(in_.Size(), &length) || length > in_.Size() - in_.pos) return false;
        list.end = in_.pos + length;
        // Bytes between the list's terminator and the end of the container are passed over, so the
        // next container starts at the stated offset.
        list.resume = list.end;
        stack_.clear();
        stack_.push_back(list);
        return Run();
    }

    // Each pass does one thing to the innermost list: hands out the next keyframe frame, closes
    // the list, or reads one block. It ends when the outermost list has closed, and a false from
    // any step ends the whole parse.
    bool Run() {
        while (!stack_.empty()) {
            if (stack_.back().kind == Open::kKeyframes) {
                Open& k = stack_.back();
                // All frames are read. The position stays just after the last frame's terminator,
                // where the mesh's own list carries on.
                if (k.keyframeIndex == k.keyframeMesh->keyframeFrames.size()) {
                    stack_.pop_back();
                    continue;
                }
                // Keyframe frames lie one after another with no length of their own, so there is
                // no offset to jump to: the next starts where this one's terminator ends. Their
                // limit is the end of the mesh's list.
                Open frame{Open::kFrame, k.end, kNoResume};
                frame.frameSlot = &k.keyframeMesh->keyframeFrames[k.keyframeIndex++];
                // The push may move the stack's storage and leave k dangling, so the index was
                // advanced before it.
                stack_.push_back(frame);
                continue;
            }
            std::size_t end = stack_.back().end;
            std::uint32_t code, length;
            // A terminator has the same 8-byte header as other blocks, and its length is read but
            // not used.
            if (!in_.Dword(end, &code) || !in_.Dword(end, &length)) return false;
            if (code == kBlockEnd) {
                if (!Close()) return false;
                continue;
            }
            if (length > end - in_.pos) return false;
            std::size_t blockEnd = in_.pos + length;
            // The record has to exist before Block, which dereferences the slot.
            if (!stack_.back().started && !Start()) return false;
            if (!Block(code, blockEnd)) return false;
        }
        return true;
    }

    // The list's first block: its record is made now (a list that is only a terminator
    // leaves none).
    bool Start() {
        Open& o = stack_.back();
        // If an earlier block already filled the slot, the new record replaces the old one. No
        // open list can still point into the old one, since everything nested in it was closed
        // before this list was reached.
        o.started = true;
        switch (o.kind) {
            case Open::kFrame: *o.frameSlot = std::make_unique<Frame>(); break;
            case Open::kMesh: *o.meshSlot = std::make_unique<Mesh>(); break;
            case Open::kTrack: *o.trackSlot = std::make_unique<Track>(); break;
            case Open::kSet: *o.setSlot = std::make_unique<AnimationSet>(); break;
            case Open::kKeyframes: break;
        }
        return true;
    }

    bool Close() {
        // Copied, not referenced, because the entry is popped before its fields are used.
        Open o = stack_.back();
        stack_.pop_back();
        // The mesh is checked at its terminator because its counts, data and draw numbers come in
        // separate blocks and can still change until then. An empty list may have left no mesh to
        // check.
        if (o.kind == Open::kMesh && o.meshSlot->get() && !DrawsInside(**o.meshSlot)) return false;
        if (o.resume != kNoResume) {
            if (o.resume < in_.pos) return false;
            in_.pos = o.resume;
        }
        return true;
    }

    // Opens a list that fills the block just met. The caller sets the slot through stack_.back()
    // afterwards, since a reference to an entry taken before the push may no longer be valid.
    // References to the records themselves stay good, as those live on the heap.
    void Push(Open::Kind kind, std::size_t blockEnd) {
        Open o{kind, blockEnd, blockEnd};
        stack_.push_back(o);
    }

    // Cases that push a list return at once, leaving the position at the start of the nested
    // payload for Run to read. The others read in place and then move to the block's end, which
    // also skips unknown codes.
    bool Block(std::uint32_t code, std::size_t blockEnd) {
        Open& o = stack_.back();
        bool known = true, ok = true;
        switch (o.kind) {
            case Open::kFrame: {
                Frame& f = **o.frameSlot;
                switch (code) {
                    case kFrameName: ok = in_.String(blockEnd, &f.name); break;
                    case kFrameRestMatrix: ok = in_.Floats(blockEnd, f.restMatrix.data(), 16); break;
                    case kFrameOffsetPosition: ok = in_.Floats(blockEnd, f.offsetPosition.data(), 3); break;
                    case kFrameOffsetRotation: ok = in_.Floats(blockEnd, f.offsetRotation.data(), 3); break;
                    case kFrameOffsetScale: ok = in_.Floats(blockEnd, f.offsetScale.data(), 3); break;
                    case kFrameMesh:
                        Push(Open::kMesh, blockEnd);
                        stack_.back().meshSlot = &f.mesh;
                        return true;
                    case kFrameChild:
                        Push(Open::kFrame, blockEnd);
                        stack_.back().frameSlot = &f.child;
                        return true;
                    case kFrameSibling:
                        Push(Open::kFrame, blockEnd);
                        stack_.back().frameSlot = &f.sibling;
                        return true;
                    default: known = false; break;
                }
                break;
            }
            case Open::kMesh: return MeshBlock(code, blockEnd);
            case Open::kSet: {
                AnimationSet& s = **o.setSlot;
                switch (code) {
                    case kSetName: ok = in_.String(blockEnd, &s.name); break;
                    case kSetLength: ok = in_.Dword(blockEnd, &s.length); break;
                    case kSetTracks:
                        Push(Open::kTrack, blockEnd);
                        stack_.back().trackSlot = &s.tracks;
                        return true;
                    default: known = false; break;
                }
                break;
            }
            case Open::kTrack: return TrackBlock(code, blockEnd);
            case Open::kKeyframes: return false;
        }
        (void)known;
        if (!ok) return false;
        in_.pos = blockEnd;  // after a known block reading goes on at its stated end
        return true;
    }

    bool Byte(std::size_t blockEnd, std::uint8_t* value) { return in_.Bytes(blockEnd, value, 1); }

    bool MeshBlock(std::uint32_t code, std::size_t blockEnd) {
        Open& o = stack_.back();
        Mesh& m = **o.meshSlot;
        bool ok = true;
        switch (code) {
            case kMeshFvf: ok = in_.Dword(blockEnd, &m.fvf); break;
            case kMeshStride: ok = in_.Dword(blockEnd, &m.vertexStride); break;
            // A negative count is refused at once, because the vertex block casts it to unsigned
            // before multiplying.
            case kMeshVertexCount: ok = in_.Int(blockEnd, &m.vertexCount) && m.vertexCount >= 0; break;
            case kMeshIndexCount: ok = in_.Int(blockEnd, &m.indexCount) && m.indexCount >= 0; break;
            case kMeshDeclaration: ok = in_.Bytes(blockEnd, m.declaration.data(), m.declaration.size()); break;
            case kMeshVertices: {
                // Multiplied in 64 bits, where a count below 2^31 times a 32-bit stride cannot
                // overflow. The product is compared with the block before the resize, so a false
                // count cannot cause a large allocation.
                std::uint64_t bytes = static_cast<std::uint64_t>(m.vertexCount) * m.vertexStride;
                ok = bytes <= blockEnd - in_.pos;
                if (ok) {
                    m.vertexData.resize(static_cast<std::size_t>(bytes));
                    ok = in_.Bytes(blockEnd, m.vertexData.data(), m.vertexData.size());
                }
                break;
            }
            case kMeshIndices: {
                if (m.indexCount == 0) break;  // skipped by its length
                ok = Fits(static_cast<std::uint64_t>(m.indexCount), 2, blockEnd - in_.pos);
                if (ok) {
                    m.indexData.resize(static_cast<std::size_t>(m.indexCount));
                    for (std::uint16_t& index : m.indexData) {
                        std::uint8_t b[2];
                        ok = ok && in_.Bytes(blockEnd, b, 2);
                        index = static_cast<std::uint16_t>(b[0] | b[1] << 8);
                    }
                }
                break;
            }
            case kMeshPrimitiveType: ok = in_.Int(blockEnd, &m.primitiveType); break;
            case kMeshDrawVertexCount: ok = in_.Int(blockEnd, &m.drawVertexCount); break;
            case kMeshDrawPrimitiveCount: ok = in_.Int(blockEnd, &m.drawPrimitiveCount); break;
            // These counts go into the open list and not the mesh, as they are needed just until
            // the matching entries are read. A missing count stays 0 and its entries are then
            // skipped with their block.
            case kMeshBoneCount: ok = in_.Dword(blockEnd, &o.counts[0]); break;
            case kMeshTextureCount: ok = in_.Dword(blockEnd, &o.counts[1]); break;
            case kMeshSubsetCount: ok = in_.Dword(blockEnd, &o.counts[2]); break;
            case kMeshBones: ok = Entries(blockEnd, o.counts[0], [&](std::size_t end) { return BoneEntry(m, end); }); break;
            case kMeshTextures:
                ok = Entries(blockEnd, o.counts[1], [&](std::size_t end) { return TextureEntryList(m, end); });
                break;
            case kMeshSubsets:
                ok = Entries(blockEnd, o.counts[2], [&](std::size_t end) { return SubsetEntry(m, end); });
                break;
            case kMeshUseMaterial: ok = Byte(blockEnd, &m.useMaterial); break;
            case kMeshMaterial: ok = in_.Floats(blockEnd, m.material.data(), m.material.size()); break;
            case kMeshUseSubsets: ok = Byte(blockEnd, &m.useSubsets); break;
            case kMeshWireframe: ok = Byte(blockEnd, &m.wireframe); break;
            case kMeshLighting: ok = Byte(blockEnd, &m.lighting); break;
            case kMeshCull: ok = Byte(blockEnd, &m.cull); break;
            case kMeshFog: ok = Byte(blockEnd, &m.fog); break;
            case kMeshAmbient: ok = Byte(blockEnd, &m.ambient); break;
            case kMeshTransparency: ok = Byte(blockEnd, &m.transparency); break;
            case kMeshGhost: ok = Byte(blockEnd, &m.ghost); break;
            case kMeshGhostMode: ok = in_.Int(blockEnd, &m.ghostMode); break;
            case kMeshVisible: ok = Byte(blockEnd, &m.visible); break;
            case kMeshKeepTransform: ok = Byte(blockEnd, &m.keepTransform); break;
            case kMeshEffectFile:
                ok = in_.String(blockEnd, &m.effectFile);
                // Marks that an effect block was present, even if the name in it is empty.
                m.effectFlag = 1;
                break;
            case kMeshReserved: ok = in_.Int(blockEnd, &m.reserved155); break;
            case kMeshDepthBiasFlag: ok = Byte(blockEnd, &m.depthBiasFlag); break;
            case kMeshSlopeScaleBias: ok = in_.Float(blockEnd, &m.slopeScaleBias); break;
            case kMeshDepthBias: ok = in_.Float(blockEnd, &m.depthBias); break;
            case kMeshDepthTest: ok = Byte(blockEnd, &m.depthTest); break;
            case kMeshDepthWrite: ok = Byte(blockEnd, &m.depthWrite); break;
            case kMeshAlphaReference: ok = in_.Int(blockEnd, &m.alphaReference); break;
            // Unlike other payloads, the frames are not inside this block: it holds their count,
            // and the lists come after it within the mesh's own list.
            case kMeshKeyframes: {
                std::uint32_t count;
                if (!in_.Dword(blockEnd, &count)) return false;
                in_.pos = blockEnd;
                // The frame lists follow the block; each needs at least its terminator.
                std::size_t end = o.end;
                // An empty list still takes 8 bytes, so 100 bytes left allow at most 12 frames. A
                // second set is refused once frames exist. The vector is therefore sized before
                // any frame slot points into it and is not resized while those slots are in use.
                if (!m.keyframeFrames.empty() || !Fits(count, 8, end - in_.pos)) return false;
                m.keyframeFrames.resize(count);
                Open keyframes{Open::kKeyframes, end, kNoResume};
                keyframes.keyframeMesh = &m;
                stack_.push_back(keyframes);
                // Returns before the shared ending; a count of 0 pushes an entry that Run pops on
                // its next pass.
                return true;
            }
            default: break;
        }
        if (!ok) return false;
        in_.pos = blockEnd;
        return true;
    }

    // count entry lists, each closed by a terminator, inside [pos, blockEnd).
    template <typename Entry>
    bool Entries(std::size_t blockEnd, std::uint32_t count, Entry entry) {
        // Each entry needs at least its 8-byte terminator, so a block of 40 bytes can hold no more
        // than 5. This bounds both the loop and the records it appends.
        if (!Fits(count, 8, blockEnd - in_.pos)) return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!entry(blockEnd)) return false;
        }
        return true;
    }

    // The blocks of one entry up to its terminator; `known` reads a block's payload.
    template <typename Known>
    bool EntryBlocks(std::size_t end, Known known) {
        // Entries contain no lists of their own, so a plain loop is enough and the stack is not
        // involved.
        for (;;) {
            std::uint32_t code, length;
            if (!in_.Dword(end, &code) || !in_.Dword(end, &length)) return false;
            if (code == kBlockEnd) return true;
            if (length > end - in_.pos) return false;
            std::size_t blockEnd = in_.pos + length;
            if (!known(code, blockEnd)) return false;
            // Moves to the stated end whatever was read, so unknown blocks and extra bytes are
            // skipped.
            in_.pos = blockEnd;
        }
    }

    // The bone is appended first and filled in place; the reference holds because no other bone is
    // added until this entry ends. On failure the half-filled bone goes with the whole object.
    bool BoneEntry(Mesh& m, std::size_t end) {
        m.bones.emplace_back();
        Bone& b = m.bones.back();
        // Has to be read before the two arrays it sizes. With a count of 3, three indices and no
        // weights block, the sizes are 3 and 0 and the bone is refused; a bone with no influences
        // and no arrays passes.
        std::uint32_t influences = 0;
        // A bone moves as many vertices as it has both indices and weights for: one without
        // the other would send skinning past the end of its list.
        return EntryBlocks(end, [&](std::uint32_t code, std::size_t blockEnd) {
            switch (code) {
                case kBoneName: return in_.String(blockEnd, &b.name);
                case kBoneInfluenceCount: return in_.Dword(blockEnd, &influences);
                case kBoneVertexIndices:
                    if (!Fits(influences, 4, blockEnd - in_.pos)) return false;
                    b.vertexIndices.resize(influences);
                    for (std::uint32_t& v : b.vertexIndices) {
                        if (!in_.Dword(blockEnd, &v)) return false;
                    }
                    return true;
                case kBoneWeights:
                    if (!Fits(influences, 4, blockEnd - in_.pos)) return false;
                    b.weights.resize(influences);
                    return in_.Floats(blockEnd, b.weights.data(), influences);
                case kBoneOffsetMatrix: return in_.Floats(blockEnd, b.offsetMatrix.data(), 16);
                default: return true;
            }
        }) && b.vertexIndices.size() == influences && b.weights.size() == influences;
    }

    bool TextureEntryList(Mesh& m, std::size_t end) {
        m.textures.emplace_back();
        TextureEntry& t = m.textures.back();
        // Indexed by code minus kTextureStage, so the order here must match the order of the codes
        // up to kTextureExtra2, and a code added to that range needs a place in this table.
        std::int32_t* values[12] = {&t.stage,     &t.colourOp,  &t.colourArg1, &t.colourArg2, &t.addressU, &t.addressV,
                                    &t.magFilter, &t.minFilter, &t.mipFilter,  &t.coordMode,  &t.extra1,   &t.extra2};
        return EntryBlocks(end, [&](std::uint32_t code, std::size_t blockEnd) {
            if (code == kTextureName) return in_.String(blockEnd, &t.name);
            if (code >= kTextureStage && code <= kTextureExtra2) return in_.Int(blockEnd, values[code - kTextureStage]);
            return true;
        });
    }

    // The start index and primitive count are stored as read, negatives included; DrawsInside
    // judges them when the mesh closes, once the index count and primitive type are final.
    bool SubsetEntry(Mesh& m, std::size_t end) {
        m.subsets.emplace_back();
        Subset& s = m.subsets.back();
        return EntryBlocks(end, [&](std::uint32_t code, std::size_t blockEnd) {
            switch (code) {
                case kSubsetName: return in_.String(blockEnd, &s.name);
                case kSubsetMaterial: return in_.Floats(blockEnd, s.material.data(), s.material.size());
                case kSubsetStartIndex: return in_.Int(blockEnd, &s.startIndex);
                case kSubsetValue: return in_.Int(blockEnd, &s.subsetValue);
                case kSubsetPrimitiveCount: return in_.Int(blockEnd, &s.primitiveCount);
                default: return true;
            }
        });
    }

    bool TrackBlock(std::uint32_t code, std::size_t blockEnd) {
        Open& o = stack_.back();
        Track& t = **o.trackSlot;
        bool ok = true;
        // Reads count keys into list, where size is the stored bytes of one key, not the size of
        // the struct. The space is checked before the resize, so 3 rotation keys of 20 bytes need
        // 60 bytes left in the block. A repeated block overwrites the earlier keys.
        auto keys = [&](std::uint32_t count, std::size_t size, auto& list, auto read) {
            if (!Fits(count, size, blockEnd - in_.pos)) return false;
            list.resize(count);
            for (auto& key : list) {
                if (!read(key)) return false;
            }
            return true;
        };
        switch (code) {
            case kTrackName: ok = in_.String(blockEnd, &t.name); break;
            case kTrackPositionKeyCount: ok = in_.Dword(blockEnd, &o.counts[0]); break;
            case kTrackRotationKeyCount: ok = in_.Dword(blockEnd, &o.counts[1]); break;
            case kTrackScaleKeyCount: ok = in_.Dword(blockEnd, &o.counts[2]); break;
            case kTrackMatrixKeyCount: ok = in_.Dword(blockEnd, &o.counts[3]); break;
            case kTrackPositionKeys:
                // 28 bytes: a 4-byte time and two groups of three floats. The size must be kept in
                // step with what the reader below takes.
                ok = keys(o.counts[0], 28, t.positionKeys, [&](PositionKey& k) {
                    return in_.Dword(blockEnd, &k.time) && in_.Floats(blockEnd, k.value.data(), 3) &&
                           in_.Floats(blockEnd, k.slope.data(), 3);
                });
                break;
            case kTrackRotationKeys:
                ok = keys(o.counts[1], 20, t.rotationKeys, [&](RotationKey& k) {
                    return in_.Dword(blockEnd, &k.time) && in_.Floats(blockEnd, k.quaternion.data(), 4);
                });
                break;
            case kTrackScaleKeys:
                ok = keys(o.counts[2], 28, t.scaleKeys, [&](ScaleKey& k) {
                    return in_.Dword(blockEnd, &k.time) && in_.Floats(blockEnd, k.value.data(), 3) &&
                           in_.Floats(blockEnd, k.slope.data(), 3);
                });
                break;
            case kTrackMatrixKeys:
                // 132 bytes: a 4-byte time and two matrices of 64.
                ok = keys(o.counts[3], 132, t.matrixKeys, [&](MatrixKey& k) {
                    return in_.Dword(blockEnd, &k.time) && in_.Floats(blockEnd, k.value.data(), 16) &&
                           in_.Floats(blockEnd, k.slope.data(), 16);
                });
                break;
            case kTrackBakedAbsent: ok = in_.Int(blockEnd, &t.bakedAbsent); break;
            case kTrackBakedIndexCount: ok = in_.Dword(blockEnd, &o.bakedIndexCount); break;
            case kTrackBakedIndices:
                ok = keys(o.bakedIndexCount, 4, t.bakedIndices, [&](std::int32_t& v) { return in_.Int(blockEnd, &v); });
                break;
            case kTrackBakedRowCount: ok = in_.Dword(blockEnd, &o.bakedRowCount); break;
            case kTrackBakedColumns: ok = in_.Int(blockEnd, &o.bakedColumns) && o.bakedColumns >= 0; t.bakedColumns = o.bakedColumns; break;
            case kTrackBakedRows: {
                // Rows of no columns would hold nothing, so their count is not bounded by the
                // bytes: a table has columns or no rows.
                std::uint64_t matrices = static_cast<std::uint64_t>(o.bakedRowCount) * static_cast<std::uint64_t>(o.bakedColumns);
                // A matrix takes 64 bytes, being 16 floats of 4. Two rows of three columns make 6
                // matrices and need 384 bytes.
                ok = Fits(matrices, 64, blockEnd - in_.pos) && (o.bakedColumns > 0 || o.bakedRowCount == 0);
                if (!ok) break;
                t.bakedRows.assign(o.bakedRowCount, {});
                for (auto& row : t.bakedRows) {
                    row.resize(static_cast<std::size_t>(o.bakedColumns));
                    for (Matrix16& m : row) ok = ok && in_.Floats(blockEnd, m.data(), 16);
                }
                break;
            }
            // The following track is nested inside this one's block, so a chain of tracks adds one
            // stack entry per track and they close from the last back to the first.
            case kTrackNext:
                Push(Open::kTrack, blockEnd);
                stack_.back().trackSlot = &t.next;
                return true;
            default: break;
        }
        if (!ok) return false;
        in_.pos = blockEnd;
        return true;
    }

    Input in_;
    // The innermost open list is at the back. References into it do not outlast a push.
    std::vector<Open> stack_;
};

}  // namespace

// Null data is accepted just with size 0, and that too gives null because the header cannot be
// read. Everything kept is copied out of data, so the caller may free the bytes afterwards and
// owns the returned object. A failure at any depth discards the whole tree, so no partial object
// is returned.
std::unique_ptr<Object> ParseObject(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr && size != 0) return nullptr;
    Reader reader(data, size);
    return reader.Read();
}

}  // namespace quillon::objects
