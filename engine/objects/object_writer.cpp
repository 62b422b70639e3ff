// Writing an object as blocks. The tree is walked with an explicit list of steps rather than by
// recursion, so a model nested as deep as it likes writes without exhausting the stack. Each
// container's length is reserved when its header is written and filled in when it closes.
#include <cstring>

#include "object_format.h"

namespace quillon::objects {
namespace {

// Counts bytes (no buffer) or writes them at the running offset.
class Output {
public:
    // A null pointer makes this a counting pass: the offset advances but nothing is stored.
    explicit Output(std::uint8_t* data) : data_(data) {}
    std::uint64_t Size() const { return size_; }
    bool Ok() const { return ok_; }

    // There is no bounds check, so a buffer must already have the size found by a counting pass.
    // Both modes advance the size alike, which keeps every offset the same in the two passes. The
    // test on count keeps the null pointer of an empty vector away from memcpy.
    void Bytes(const void* bytes, std::size_t count) {
        if (data_ && count) std::memcpy(data_ + size_, bytes, count);
        size_ += count;
    }
    // Shifts fix the order as low byte first whatever the host's own order: 0x01020304 goes out as
    // 04 03 02 01.
    void Dword(std::uint32_t value) {
        std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        Bytes(b, 4);
    }
    void Int(std::int32_t value) { Dword(static_cast<std::uint32_t>(value)); }
    void Float(float value) {
        std::uint32_t bits;
        // The bits are copied rather than the value converted, so 1.0f is written as 0x3F800000.
        std::memcpy(&bits, &value, 4);
        Dword(bits);
    }
    void Floats(const float* values, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) Float(values[i]);
    }
    // The length goes first and no closing zero is written: "box" takes 4 + 3 = 7 bytes.
    void String(const std::string& text) {
        Dword(static_cast<std::uint32_t>(text.size()));
        Bytes(text.data(), text.size());
    }
    void Header(std::uint32_t code, std::uint64_t length) {
        // An oversized length only sets the flag. Writing goes on with the length cut to 32 bits,
        // and SerialiseObject checks Ok() once the whole pass is over.
        if (length > 0xFFFFFFFFu) ok_ = false;
        Dword(code);
        Dword(static_cast<std::uint32_t>(length));
    }
    // Ends a list of blocks. It has the shape of any other header, so it adds 8 bytes to the
    // container around it.
    void Terminator() { Header(kBlockEnd, 0); }

    // Blocks of one value.
    void DwordBlock(std::uint32_t code, std::uint32_t value) {
        Header(code, 4);
        Dword(value);
    }
    void IntBlock(std::uint32_t code, std::int32_t value) { DwordBlock(code, static_cast<std::uint32_t>(value)); }
    void FloatBlock(std::uint32_t code, float value) {
        Header(code, 4);
        Float(value);
    }
    void ByteBlock(std::uint32_t code, std::uint8_t value) {
        Header(code, 1);
        Bytes(&value, 1);
    }
    void StringBlock(std::uint32_t code, const std::string& text) {
        // The block's length covers the string's own 4-byte count too: for "box" the header says 7
        // and the whole block takes 15 bytes.
        Header(code, 4 + static_cast<std::uint64_t>(text.size()));
        String(text);
    }
    void FloatsBlock(std::uint32_t code, const float* values, std::size_t count) {
        Header(code, count * 4);
        Floats(values, count);
    }

    // A container: the header now, its length once the content is written.
    std::uint64_t Open(std::uint32_t code) {
        Dword(code);
        // What is returned is the offset of the length field, not of the block's start: with the
        // code at 100 the result is 104 and the content begins at 108.
        std::uint64_t at = size_;
        Dword(0);
        return at;
    }
    void Close(std::uint64_t at) {
        // The length leaves out its own 4 bytes: opened at 104 and closed with the size at 128,
        // the container holds 128 - 108 = 20 bytes.
        std::uint64_t length = size_ - (at + 4);
        if (length > 0xFFFFFFFFu) {
            ok_ = false;
            return;
        }
        // A counting pass has no length field to fill in, but the range check above has still run,
        // so an oversized container is found before any buffer exists.
        if (data_) {
            std::uint32_t value = static_cast<std::uint32_t>(length);
            std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
            // This goes straight to the buffer, not through Bytes, because it fills in an earlier
            // place and must not move the running offset.
            std::memcpy(data_ + at, b, 4);
        }
    }

private:
    std::uint8_t* data_;
    std::uint64_t size_ = 0;
    bool ok_ = true;
};

void Material(Output& out, std::uint32_t code, const MaterialValues& m) { out.FloatsBlock(code, m.data(), m.size()); }

void Bones(Output& out, const Mesh& m) {
    // The count is a block of its own ahead of the container. Inside, each bone is a list with its
    // own terminator, and one more terminator ends the container's list; that last one is written
    // before Close so that the length includes it.
    out.DwordBlock(kMeshBoneCount, static_cast<std::uint32_t>(m.bones.size()));
    std::uint64_t at = out.Open(kMeshBones);
    for (const Bone& b : m.bones) {
        out.StringBlock(kBoneName, b.name);
        out.DwordBlock(kBoneInfluenceCount, static_cast<std::uint32_t>(b.vertexIndices.size()));
        // A bone that moves no vertices keeps its count block of 0 but gets neither an index nor a
        // weight block.
        if (!b.vertexIndices.empty()) {
            out.Header(kBoneVertexIndices, b.vertexIndices.size() * 4);
            for (std::uint32_t index : b.vertexIndices) out.Dword(index);
            // The length comes from the weights array itself, so header and payload agree,
            // although the count written above is that of the indices.
            out.Header(kBoneWeights, b.weights.size() * 4);
            out.Floats(b.weights.data(), b.weights.size());
        }
        out.FloatsBlock(kBoneOffsetMatrix, b.offsetMatrix.data(), 16);
        out.Terminator();
    }
    out.Terminator();
    out.Close(at);
}

void Textures(Output& out, const Mesh& m) {
    out.DwordBlock(kMeshTextureCount, static_cast<std::uint32_t>(m.textures.size()));
    std::uint64_t at = out.Open(kMeshTextures);
    for (const TextureEntry& t : m.textures) {
        out.StringBlock(kTextureName, t.name);
        // The position in this array decides the block code: stage goes out as kTextureStage,
        // colourOp as kTextureStage + 1, and so on to extra2 at + 11. Reordering the entries would
        // store values under the wrong codes.
        const std::int32_t values[12] = {t.stage,     t.colourOp,  t.colourArg1, t.colourArg2, t.addressU, t.addressV,
                                         t.magFilter, t.minFilter, t.mipFilter,  t.coordMode,  t.extra1,   t.extra2};
        for (std::uint32_t i = 0; i < 12; ++i) out.IntBlock(kTextureStage + i, values[i]);
        out.Terminator();
    }
    out.Terminator();
    out.Close(at);
}

void Subsets(Output& out, const Mesh& m) {
    out.ByteBlock(kMeshUseSubsets, m.useSubsets);
    // Same layout as the bones: the count outside, then one terminated list per subset and a final
    // terminator inside the container.
    out.DwordBlock(kMeshSubsetCount, static_cast<std::uint32_t>(m.subsets.size()));
    std::uint64_t at = out.Open(kMeshSubsets);
    for (const Subset& s : m.subsets) {
        out.StringBlock(kSubsetName, s.name);
        Material(out, kSubsetMaterial, s.material);
        out.IntBlock(kSubsetStartIndex, s.startIndex);
        out.IntBlock(kSubsetValue, s.subsetValue);
        out.IntBlock(kSubsetPrimitiveCount, s.primitiveCount);
        out.Terminator();
    }
    out.Terminator();
    out.Close(at);
}

// The mesh list from its vertex data on (after the keyframe frames).
void MeshRest(Output& out, const Mesh& m) {
    // The vertex bytes are copied as they stand in memory. SerialiseObject has by then put the
    // rest data back where a mesh has any, so a posed mesh is not written in its pose.
    out.Header(kMeshVertices, m.vertexData.size());
    out.Bytes(m.vertexData.data(), m.vertexData.size());
    // indexCount only decides whether the block exists; its length follows indexData, at two bytes
    // an index.
    if (m.indexCount != 0) {
        out.Header(kMeshIndices, m.indexData.size() * 2);
        for (std::uint16_t index : m.indexData) {
            std::uint8_t b[2] = {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8)};
            out.Bytes(b, 2);
        }
    }
    out.IntBlock(kMeshPrimitiveType, m.primitiveType);
    out.IntBlock(kMeshDrawVertexCount, m.drawVertexCount);
    out.IntBlock(kMeshDrawPrimitiveCount, m.drawPrimitiveCount);
    Bones(out, m);
    out.ByteBlock(kMeshUseMaterial, m.useMaterial);
    Material(out, kMeshMaterial, m.material);
    Textures(out, m);
    Subsets(out, m);
    out.ByteBlock(kMeshWireframe, m.wireframe);
    out.ByteBlock(kMeshLighting, m.lighting);
    out.ByteBlock(kMeshCull, m.cull);
    out.ByteBlock(kMeshFog, m.fog);
    out.ByteBlock(kMeshAmbient, m.ambient);
    out.ByteBlock(kMeshTransparency, m.transparency);
    out.ByteBlock(kMeshGhost, m.ghost);
    out.IntBlock(kMeshGhostMode, m.ghostMode);
    out.ByteBlock(kMeshVisible, m.visible);
    out.ByteBlock(kMeshKeepTransform, m.keepTransform);
    // The block is left out entirely when the flag is clear, even if a file name is set.
    if (m.effectFlag) out.StringBlock(kMeshEffectFile, m.effectFile);
    out.IntBlock(kMeshReserved, m.reserved155);
    out.ByteBlock(kMeshDepthBiasFlag, m.depthBiasFlag);
    out.FloatBlock(kMeshSlopeScaleBias, m.slopeScaleBias);
    out.FloatBlock(kMeshDepthBias, m.depthBias);
    out.ByteBlock(kMeshDepthTest, m.depthTest);
    out.ByteBlock(kMeshDepthWrite, m.depthWrite);
    out.IntBlock(kMeshAlphaReference, m.alphaReference);
    // Ends the list whose first blocks Walk wrote in its kMeshList step, before the keyframe
    // frames.
    out.Terminator();
}

// The track list up to its next track.
void TrackOwn(Output& out, const Track& t) {
    // No terminator is written here, because the next track's container belongs to this same list
    // and has to come first. WriteObject adds it afterwards.
    out.StringBlock(kTrackName, t.name);
    // Writes a count block and then, unless the count is 0, the keys under the code that follows
    // it. Each count code must therefore have its data code directly after it in the format. The
    // size passed in must equal what the callback writes per key, as the header is written before
    // the keys.
    auto keys = [&](std::uint32_t countCode, std::size_t count, std::size_t size, auto write) {
        out.DwordBlock(countCode, static_cast<std::uint32_t>(count));
        if (count == 0) return;
        out.Header(countCode + 1, count * size);
        write();
    };
    // 28 bytes a key: a 4-byte time, then three floats of value and three of slope.
    keys(kTrackPositionKeyCount, t.positionKeys.size(), 28, [&] {
        for (const PositionKey& k : t.positionKeys) {
            out.Dword(k.time);
            out.Floats(k.value.data(), 3);
            out.Floats(k.slope.data(), 3);
        }
    });
    // 20 bytes a key: the time and four floats.
    keys(kTrackRotationKeyCount, t.rotationKeys.size(), 20, [&] {
        for (const RotationKey& k : t.rotationKeys) {
            out.Dword(k.time);
            out.Floats(k.quaternion.data(), 4);
        }
    });
    keys(kTrackScaleKeyCount, t.scaleKeys.size(), 28, [&] {
        for (const ScaleKey& k : t.scaleKeys) {
            out.Dword(k.time);
            out.Floats(k.value.data(), 3);
            out.Floats(k.slope.data(), 3);
        }
    });
    // 132 bytes a key: the time and two matrices of 64 bytes.
    keys(kTrackMatrixKeyCount, t.matrixKeys.size(), 132, [&] {
        for (const MatrixKey& k : t.matrixKeys) {
            out.Dword(k.time);
            out.Floats(k.value.data(), 16);
            out.Floats(k.slope.data(), 16);
        }
    });
    // Zero means that baked data is present. For any other value nothing is written, not even the
    // flag.
    if (t.bakedAbsent == 0) {
        out.IntBlock(kTrackBakedAbsent, 0);
        out.DwordBlock(kTrackBakedIndexCount, static_cast<std::uint32_t>(t.bakedIndices.size()));
        out.Header(kTrackBakedIndices, t.bakedIndices.size() * 4);
        for (std::int32_t index : t.bakedIndices) out.Int(index);
        out.DwordBlock(kTrackBakedRowCount, static_cast<std::uint32_t>(t.bakedRows.size()));
        out.IntBlock(kTrackBakedColumns, t.bakedColumns);
        // Each matrix is 16 floats, or 64 bytes, so 2 rows of 3 columns make 384. The product is
        // taken in 64 bits so that Header can see a length beyond 32 bits.
        out.Header(kTrackBakedRows, static_cast<std::uint64_t>(t.bakedRows.size()) * static_cast<std::uint64_t>(t.bakedColumns) * 64);
        for (const auto& row : t.bakedRows) {
            for (std::int32_t c = 0; c < t.bakedColumns; ++c) {
                // Each row must come out exactly bakedColumns wide to match the header: a shorter
                // row is filled up with Matrix16{}, a longer one is cut.
                Matrix16 m = static_cast<std::size_t>(c) < row.size() ? row[static_cast<std::size_t>(c)] : Matrix16{};
                out.Floats(m.data(), 16);
            }
        }
    }
}

// One step of the walk. Steps are taken from the back of the list; a step that opens nested
// content puts what follows it first, then the nested content, so that the content comes out
// next.
struct Step {
    enum Kind { kFrameList, kMeshList, kMeshRest, kFrameEnd, kOpen, kClose } kind;
    // A Frame for kFrameList and kFrameEnd, a Mesh for kMeshList and kMeshRest; unused by kOpen
    // and kClose. Null in a list step stands for an empty list.
    const void* record = nullptr;
    std::uint32_t code = 0;
};

void Walk(Output& out, std::vector<Step>& steps) {
    // Offsets of the containers still open, innermost last. Each kClose takes the latest one, so a
    // kOpen step needs its kClose pushed before it, below the content.
    std::vector<std::uint64_t> open;
    while (!steps.empty()) {
        // A copy, not a reference: the step is popped at once, and the pushes below may move the
        // vector's storage.
        Step step = steps.back();
        steps.pop_back();
        switch (step.kind) {
            case Step::kOpen: open.push_back(out.Open(step.code)); break;
            case Step::kClose:
                out.Close(open.back());
                open.pop_back();
                break;
            case Step::kFrameList: {
                const auto* f = static_cast<const Frame*>(step.record);
                // A missing child, sibling or mesh still gets its container, holding just the
                // 8-byte terminator.
                if (f == nullptr) {
                    out.Terminator();
                    break;
                }
                out.StringBlock(kFrameName, f->name);
                out.FloatsBlock(kFrameRestMatrix, f->restMatrix.data(), 16);
                // These pushes read backwards: the output is the mesh container, the child's, the
                // sibling's, then the offsets and the terminator. The sibling is written inside
                // this frame's list, so a long row of siblings nests as deep as a long chain of
                // children.
                steps.push_back({Step::kFrameEnd, f});
                steps.push_back({Step::kClose});
                steps.push_back({Step::kFrameList, f->sibling.get()});
                steps.push_back({Step::kOpen, nullptr, kFrameSibling});
                steps.push_back({Step::kClose});
                steps.push_back({Step::kFrameList, f->child.get()});
                steps.push_back({Step::kOpen, nullptr, kFrameChild});
                steps.push_back({Step::kClose});
                steps.push_back({Step::kMeshList, f->mesh.get()});
                steps.push_back({Step::kOpen, nullptr, kFrameMesh});
                break;
            }
            case Step::kFrameEnd: {
                const auto* f = static_cast<const Frame*>(step.record);
                out.FloatsBlock(kFrameOffsetPosition, f->offsetPosition.data(), 3);
                out.FloatsBlock(kFrameOffsetRotation, f->offsetRotation.data(), 3);
                out.FloatsBlock(kFrameOffsetScale, f->offsetScale.data(), 3);
                out.Terminator();
                break;
            }
            case Step::kMeshList: {
                const auto* m = static_cast<const Mesh*>(step.record);
                if (m == nullptr) {
                    out.Terminator();
                    break;
                }
                out.DwordBlock(kMeshFvf, m->fvf);
                out.DwordBlock(kMeshStride, m->vertexStride);
                out.IntBlock(kMeshVertexCount, m->vertexCount);
                out.IntBlock(kMeshIndexCount, m->indexCount);
                // With no vertex format code, the layout is given by the declaration's bytes
                // instead.
                if (m->fvf == 0) {
                    out.Header(kMeshDeclaration, m->declaration.size());
                    out.Bytes(m->declaration.data(), m->declaration.size());
                }
                // The keyframe frames follow the count, outside its 4-byte payload.
                out.DwordBlock(kMeshKeyframes, static_cast<std::uint32_t>(m->keyframeFrames.size()));
                // Pushed before the keyframe frames so that it is taken after the last of them.
                steps.push_back({Step::kMeshRest, m});
                // Pushed last to first: for three frames the order is 2, 1, 0, and they are
                // written as 0, 1, 2. The test steps the unsigned counter down without wrapping,
                // also when there are no frames.
                for (std::size_t i = m->keyframeFrames.size(); i-- > 0;) {
                    steps.push_back({Step::kFrameList, m->keyframeFrames[i].get()});
                }
                break;
            }
            case Step::kMeshRest: MeshRest(out, *static_cast<const Mesh*>(step.record)); break;
        }
    }
}

void WriteObject(Output& out, const Object& object) {
    // The fixed part ahead of the first block is 24 bytes: the string with its length (12), the
    // version (4) and two zero words (8).
    out.String("MAGICQOB");
    out.Dword(kFileVersion);
    out.Dword(0);
    out.Dword(0);
    std::vector<Step> steps;
    steps.push_back({Step::kClose});
    steps.push_back({Step::kFrameList, object.rootFrame.get()});
    steps.push_back({Step::kOpen, nullptr, kBlockRootFrame});
    Walk(out, steps);
    // Written even without an animation set; the container then holds only a terminator.
    std::uint64_t at = out.Open(kBlockAnimationSet);
    if (const AnimationSet* set = object.animationSet.get()) {
        out.StringBlock(kSetName, set->name);
        out.DwordBlock(kSetLength, set->length);
        if (set->tracks) {
            // Tracks nest: each next track inside the one before, closed in reverse.
            std::uint64_t tracksAt = out.Open(kSetTracks);
            std::vector<std::uint64_t> nested;
            for (const Track* t = set->tracks.get(); t != nullptr; t = t->next.get()) {
                TrackOwn(out, *t);
                // The container stays open while the following track is written into it, so its
                // offset is kept for the loop below.
                if (t->next) nested.push_back(out.Open(kTrackNext));
            }
            out.Terminator();  // the last track's list
            // For tracks A, B and C two containers are open here and C's list has just ended. The
            // first turn closes the one around C and ends B's list; the second closes the one
            // around B and ends A's.
            while (!nested.empty()) {
                out.Close(nested.back());
                nested.pop_back();
                out.Terminator();  // the list holding that next block
            }
            out.Close(tracksAt);
        }
    }
    out.Terminator();
    out.Close(at);
    // The payload begins with its own byte count, so 10 bytes of data give a length of 14.
    out.Header(kBlockCustomData, 4 + static_cast<std::uint64_t>(object.customData.size()));
    out.Dword(static_cast<std::uint32_t>(object.customData.size()));
    out.Bytes(object.customData.data(), object.customData.size());
    // Ends the outermost list of blocks.
    out.Terminator();
}

// Every mesh of the tree, keyframe meshes included, with an explicit stack.
template <typename Visit>
void EachMesh(Frame* root, Visit visit) {
    std::vector<Frame*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        Frame* f = pending.back();
        pending.pop_back();
        // The visiting order differs from the order of writing, so a visitor must not depend on
        // it.
        if (f->child) pending.push_back(f->child.get());
        if (f->sibling) pending.push_back(f->sibling.get());
        if (f->mesh) {
            visit(*f->mesh);
            // A keyframe is a whole frame tree that may carry meshes of its own, so it goes
            // through the same list.
            for (auto& k : f->mesh->keyframeFrames) {
                if (k) pending.push_back(k.get());
            }
        }
    }
}

}  // namespace

bool SerialiseObject(Object& object, std::vector<std::uint8_t>* bytes) {
    EachMesh(object.rootFrame.get(), [](Mesh& m) {
        // This changes the caller's object: the current vertex data is replaced by the rest data
        // and stays so after the call.
        if (!m.restVertexData.empty()) m.vertexData = m.restVertexData;
    });
    Output counting(nullptr);
    WriteObject(counting, object);
    // Leaves before the buffer is touched, so after this failure the caller's bytes are as they
    // were.
    if (!counting.Ok()) return false;
    bytes->assign(static_cast<std::size_t>(counting.Size()), 0);
    Output filling(bytes->data());
    WriteObject(filling, object);
    // The same object goes through the same code twice, so the sizes must match; a difference
    // would mean that a length or condition depended on the mode.
    return filling.Ok() && filling.Size() == counting.Size();
}

}  // namespace quillon::objects
