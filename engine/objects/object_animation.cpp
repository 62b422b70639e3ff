// Animation: the player (play, loop, stop, speed, frame, blending), its step once per frame,
// and posing an object at its frame: tracks and baked tables to frame matrices, matrices down
// the frame tree, then skinned, baked and keyframed vertices.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "object_module.h"
#include "platform/gfxutil/maths.h"
#include "quillon/object.h"

namespace quillon::objects {
namespace {

namespace maths = platform::gfxutil;

// The last key at or before the time (the first when the time is before every key).
template <typename Key>
std::size_t KeyAt(const std::vector<Key>& keys, float time) {
    // The keys must be in time order for the binary search. With keys at 0, 10 and 20, time 10
    // finds the key at 20 as the first later one and steps back to index 1; time 25 finds the end
    // and gives index 2. An empty list also gives 0, so callers check that there are keys before
    // they index with the result.
    auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                  [](float t, const Key& key) { return t < static_cast<float>(key.time); });
    return after == keys.begin() ? 0 : static_cast<std::size_t>(after - keys.begin()) - 1;
}

maths::Vector3 ToVector(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

// A position or scale: the key plus its slope times the time since, or a Catmull-Rom spline
// through the neighbouring keys.
maths::Vector3 VectorAt(const std::vector<PositionKey>& keys, float time, bool linear) {
    std::size_t k = KeyAt(keys, time);
    const PositionKey& key = keys[k];
    // Negative when the time lies before the first key: the slope branch then runs backwards from
    // that key, while the spline branch clamps to it.
    float since = time - static_cast<float>(key.time);
    // The last key has no successor to curve towards, so a spline track also follows the slope
    // from there on.
    if (linear || k + 1 >= keys.size()) {
        return {key.value[0] + key.slope[0] * since, key.value[1] + key.slope[1] * since, key.value[2] + key.slope[2] * since};
    }
    const PositionKey& next = keys[k + 1];
    float span = static_cast<float>(next.time) - static_cast<float>(key.time);
    // Two keys with the same time would divide by zero; the earlier key is held instead.
    float s = span > 0 ? std::clamp(since / span, 0.0f, 1.0f) : 0.0f;
    // At the ends of the list the missing neighbour is replaced by the nearest key there is: for k
    // = 0 the key itself stands in for the one before, and when k + 1 is the last key it also
    // serves as the one beyond.
    const PositionKey& before = keys[k > 0 ? k - 1 : k];
    const PositionKey& beyond = keys[std::min(k + 2, keys.size() - 1)];
    return maths::CatmullRom(ToVector(before.value), ToVector(key.value), ToVector(next.value), ToVector(beyond.value), s);
}

// Needs at least one key. Outside the keyed range the first or last rotation is held; between keys
// at 0 and 10, time 2.5 gives s = 0.25 of the way along the slerp.
maths::Quaternion RotationAt(const std::vector<RotationKey>& keys, float time) {
    std::size_t k = KeyAt(keys, time);
    const auto& q = keys[k].quaternion;
    maths::Quaternion from{q[0], q[1], q[2], q[3]};
    if (k + 1 >= keys.size()) return from;
    const auto& n = keys[k + 1].quaternion;
    float span = static_cast<float>(keys[k + 1].time) - static_cast<float>(keys[k].time);
    float s = span > 0 ? std::clamp((time - static_cast<float>(keys[k].time)) / span, 0.0f, 1.0f) : 0.0f;
    return maths::QuaternionSlerp(from, {n[0], n[1], n[2], n[3]}, s);
}

// The frame's transform relative to its parent at the time; parts without keys come from its
// rest matrix.
Matrix16 TrackMatrix(const Track& track, const Frame& frame, float time) {
    // Matrix keys take precedence: when a track has them, its position, rotation and scale keys
    // are not read. Each of the 16 elements moves by its own slope, with no blend towards the next
    // key.
    if (!track.matrixKeys.empty()) {
        const MatrixKey& key = track.matrixKeys[KeyAt(track.matrixKeys, time)];
        float since = time - static_cast<float>(key.time);
        Matrix16 m;
        for (std::size_t i = 0; i < 16; ++i) m[i] = key.value[i] + key.slope[i] * since;
        return m;
    }
    if (track.positionKeys.empty() && track.rotationKeys.empty() && track.scaleKeys.empty()) return frame.restMatrix;
    bool linear = track.interpolation == 1;
    // The rest matrix supplies whatever the track does not key. Rotation keys replace its whole
    // upper part, rest scale included; without them, scale keys multiply on top of the rest
    // rotation and scale.
    Matrix16 m = frame.restMatrix;
    m[12] = m[13] = m[14] = 0;
    if (!track.rotationKeys.empty()) m = FromDevice(maths::MatrixRotationQuaternion(RotationAt(track.rotationKeys, time)));
    if (!track.scaleKeys.empty()) {
        maths::Vector3 s = VectorAt(track.scaleKeys, time, linear);
        // Points are row vectors here (the translation sits in elements 12 to 14), so the left
        // factor acts first: scale along the part's own axes, then rotate.
        m = Multiply(FromDevice(maths::MatrixScaling(s.x, s.y, s.z)), m);
    }
    maths::Vector3 p = track.positionKeys.empty()
                           ? maths::Vector3{frame.restMatrix[12], frame.restMatrix[13], frame.restMatrix[14]}
                           : VectorAt(track.positionKeys, time, linear);
    m[12] = p.x;
    m[13] = p.y;
    m[14] = p.z;
    return m;
}

void PoseFrames(ObjectRecord& record, float time) {
    // Every frame goes back to rest first, since frames without a track would otherwise keep the
    // matrix of an earlier pose. BlendFrames relies on this when it poses twice in a row.
    for (Frame* frame : record.frameList) frame->animationMatrix = frame->restMatrix;
    if (!record.data->animationSet) return;
    for (const Track* track = record.data->animationSet->tracks.get(); track; track = track->next.get()) {
        if (track->frame) track->frame->animationMatrix = TrackMatrix(*track, *track->frame, time);
    }
}

// The pose between two frames, matrix by matrix.
void BlendFrames(ObjectRecord& record) {
    // Both poses are built in the same animationMatrix fields, so the first must be copied out
    // before the second overwrites it. The copies are matched by position in frameList.
    PoseFrames(record, record.fromFrame);
    std::vector<Matrix16> from;
    from.reserve(record.frameList.size());
    for (Frame* frame : record.frameList) from.push_back(frame->animationMatrix);
    PoseFrames(record, record.toFrame);
    float t = std::clamp(record.interpolationProgress, 0.0f, 1.0f);
    for (std::size_t i = 0; i < record.frameList.size(); ++i) {
        Matrix16& to = record.frameList[i]->animationMatrix;
        // A plain blend of matrix elements: 2 and 6 at t = 0.25 give 3. Rotations are mixed as
        // numbers too, not turned along an arc.
        for (std::size_t e = 0; e < 16; ++e) to[e] = from[i][e] + (to[e] - from[i][e]) * t;
    }
}

// A child reads its parent's objectMatrix, so frameList must hold parents before their children; a
// child placed first would use the parent's matrix from the previous pose.
void PlaceFrames(ObjectRecord& record) {
    for (Frame* frame : record.frameList) {
        // Left to right is the order of application: the limb's offset, its animation, the
        // parent's place in the object, then the object's world matrix.
        Matrix16 local = Multiply(frame->offsetMatrix, frame->animationMatrix);
        frame->objectMatrix = frame->parent ? Multiply(local, frame->parent->objectMatrix) : local;
        frame->combinedMatrix = Multiply(frame->objectMatrix, record.worldMatrix);
    }
}

Matrix16 Inverse(const Matrix16& m) {
    // The identity is what comes back if MatrixInverse writes nothing to out.
    gfx::Matrix out = ToDevice(kIdentity);
    maths::MatrixInverse(ToDevice(m), &out);
    return FromDevice(out);
}

// Each vertex moved by its bones' matrices (offset x the bone frame's place, in the mesh
// frame's space), weighted; vertices no bone moves stay at rest.
void SkinMesh(Mesh& mesh, const Frame& meshFrame) {
    std::size_t stride = mesh.vertexStride;
    // The stride is raised to at least 1 only to keep this division defined; a stride under 12
    // bytes, too small for three position floats, is turned away on the next line.
    std::size_t count = std::min(mesh.vertexData.size(), mesh.restVertexData.size()) / std::max<std::size_t>(stride, 1);
    if (stride < 12 || count == 0) return;
    int normalOffset = MeshParts(mesh).normal;
    std::vector<Vec3> positions(count), normals(count);
    std::vector<float> weights(count, 0.0f);
    // Bone frames are placed in object space but the vertices are stored in the mesh frame's
    // space, so each bone's matrix ends with the way back through this inverse.
    Matrix16 toMesh = Inverse(meshFrame.objectMatrix);
    for (std::size_t b = 0; b < mesh.bones.size(); ++b) {
        const Bone& bone = mesh.bones[b];
        const Frame* boneFrame = b < mesh.boneFrames.size() ? mesh.boneFrames[b] : nullptr;
        if (boneFrame == nullptr) continue;
        Matrix16 m = Multiply(Multiply(bone.offsetMatrix, boneFrame->objectMatrix), toMesh);
        for (std::size_t i = 0; i < bone.vertexIndices.size() && i < bone.weights.size(); ++i) {
            std::size_t v = bone.vertexIndices[i];
            if (v >= count) continue;
            float w = bone.weights[i];
            const std::uint8_t* rest = &mesh.restVertexData[v * stride];
            Vec3 p = TransformPoint(ReadVec3(rest), m);
            // Contributions add up: weights 0.75 and 0.25 on x values 4 and 8 give 3 + 2 = 5. The
            // sum is not divided by the total weight, so the weights of a vertex must add up to 1
            // for it to land in place.
            positions[v] = {positions[v].x + p.x * w, positions[v].y + p.y * w, positions[v].z + p.z * w};
            if (normalOffset >= 0) {
                Vec3 n = TransformDirection(ReadVec3(rest + normalOffset), m);
                normals[v] = {normals[v].x + n.x * w, normals[v].y + n.y * w, normals[v].z + n.z * w};
            }
            weights[v] += w;
        }
    }
    for (std::size_t v = 0; v < count; ++v) {
        std::uint8_t* live = &mesh.vertexData[v * stride];
        // The whole vertex is copied back, not just its position, because the live buffer is only
        // ever patched in place and may hold older data.
        if (weights[v] == 0) {
            std::memcpy(live, &mesh.restVertexData[v * stride], stride);
            continue;
        }
        WriteVec3(live, positions[v]);
        if (normalOffset >= 0) {
            // A weighted sum of differently turned normals comes out shorter than unit length, so
            // it is normalised before it is stored.
            maths::Vector3 n = maths::Normalize(maths::Vector3{normals[v].x, normals[v].y, normals[v].z});
            WriteVec3(live + normalOffset, {n.x, n.y, n.z});
        }
    }
    MarkVerticesChanged(mesh);
}

// Vertex positions and normals between the keyframe meshes either side of the frame.
void KeyframeMesh(Mesh& mesh, float time) {
    std::size_t frames = mesh.keyframeFrames.size();
    // Meshes without at least two keyframes leave here, which is why AnimateVertices can call this
    // for every mesh.
    if (frames < 2) return;
    // With 5 keyframes, time 2.25 blends frames 2 and 3 at t = 0.25; time 9 is clamped to 4, where
    // both frames are the last one and t is 0.
    float clamped = std::clamp(time, 0.0f, static_cast<float>(frames - 1));
    std::size_t first = static_cast<std::size_t>(clamped);
    std::size_t second = std::min(first + 1, frames - 1);
    float t = clamped - static_cast<float>(first);
    const Frame* a = mesh.keyframeFrames[first].get();
    const Frame* b = mesh.keyframeFrames[second].get();
    // One stride and one normal offset serve all three buffers, so the layouts must agree;
    // otherwise the mesh keeps the vertices it has.
    if (!a || !b || !a->mesh || !b->mesh || a->mesh->vertexStride != mesh.vertexStride ||
        b->mesh->vertexStride != mesh.vertexStride || mesh.vertexStride < 12) {
        return;
    }
    std::size_t stride = mesh.vertexStride;
    std::size_t count = std::min({mesh.vertexData.size(), a->mesh->vertexData.size(), b->mesh->vertexData.size()}) / stride;
    int normalOffset = MeshParts(mesh).normal;
    for (std::size_t v = 0; v < count; ++v) {
        for (int offset : {0, normalOffset}) {
            if (offset < 0) continue;
            Vec3 p = ReadVec3(&a->mesh->vertexData[v * stride + static_cast<std::size_t>(offset)]);
            Vec3 q = ReadVec3(&b->mesh->vertexData[v * stride + static_cast<std::size_t>(offset)]);
            WriteVec3(&mesh.vertexData[v * stride + static_cast<std::size_t>(offset)],
                      {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t});
        }
    }
    MarkVerticesChanged(mesh);
}

// Baked tables give every vertex (counted over all meshes) a matrix of the frame's row.
void BakeVertices(ObjectRecord& record, const Track& baked, float time) {
    if (baked.bakedRows.empty()) return;
    // The time is cut down to a whole row and rows are not blended: 3.9 uses row 3, and any time
    // past the end uses the last row.
    std::size_t row = static_cast<std::size_t>(std::clamp(time, 0.0f, static_cast<float>(baked.bakedRows.size() - 1)));
    const std::vector<Matrix16>& matrices = baked.bakedRows[row];
    // The count runs on from one mesh to the next, so bakedIndices must follow the order of
    // meshList. With meshes of 100 and 50 vertices, the second one starts at entry 100.
    std::size_t global = 0;
    for (Mesh* mesh : record.meshList) {
        std::size_t stride = mesh->vertexStride;
        if (stride < 12) continue;
        std::size_t count = std::min(mesh->vertexData.size(), mesh->restVertexData.size()) / stride;
        int normalOffset = MeshParts(*mesh).normal;
        for (std::size_t v = 0; v < count; ++v, ++global) {
            if (global >= baked.bakedIndices.size()) break;
            std::int32_t index = baked.bakedIndices[global];
            // A vertex whose index falls outside the row keeps its current live data.
            if (index < 0 || static_cast<std::size_t>(index) >= matrices.size()) continue;
            const Matrix16& m = matrices[static_cast<std::size_t>(index)];
            const std::uint8_t* rest = &mesh->restVertexData[v * stride];
            WriteVec3(&mesh->vertexData[v * stride], TransformPoint(ReadVec3(rest), m));
            if (normalOffset >= 0) {
                WriteVec3(&mesh->vertexData[v * stride + static_cast<std::size_t>(normalOffset)],
                          TransformDirection(ReadVec3(rest + normalOffset), m));
            }
        }
        MarkVerticesChanged(*mesh);
    }
}

void StepPlayer(ObjectRecord& r) {
    if (r.playing) {
        // Speed is in frames per step, not per second, so the playing rate follows how often
        // AdvanceAnimations is called.
        r.frame += r.speed;
        if (r.speed >= 0 && r.frame >= r.loopEnd) {
            if (r.looping) {
                // The overshoot is dropped: with a range of 0 to 20 and speed 1, frame 19.5 steps
                // to 20.5 and restarts at exactly 0, not 0.5.
                r.frame = r.loopStart;
            } else {
                r.frame = r.loopEnd;
                r.playing = 0;
            }
        } else if (r.speed < 0 && r.frame < r.loopStart) {
            if (r.looping) {
                r.frame = r.loopEnd;
            } else {
                r.frame = r.loopStart;
                r.playing = 0;
            }
        }
    } else if (r.interpolating) {
        r.interpolationProgress += r.interpolationRate;
        // The frame itself stays at its old value until the blend is over, so the flag is what
        // makes PoseObject work out the new pose, the final one included.
        r.frameDirty = 1;
        if (r.interpolationProgress >= 1) {
            r.interpolating = 0;
            r.frame = r.toFrame;
        }
    }
}

ObjectRecord* Player(std::int32_t object) { return FindOwnObject(object); }

// The object set playing, once or looping; null when it cannot be played.
ObjectRecord* Started(std::int32_t object, bool looping) {
    ObjectRecord* r = Player(object);
    if (r) {
        r->playing = 1;
        r->looping = looping ? 1 : 0;
    }
    return r;
}

}  // namespace

// Applied in the order scale, X, Y, Z rotation, then position; the position is written straight
// into the translation row, so neither scale nor rotation alters it. Scale 2 with position 5 takes
// x = 1 to 7. PoseObject uses the new matrix the next time it poses, which takes a changed frame,
// a blend or frameDirty.
void UpdateOffsetMatrix(Frame& frame) {
    const auto& s = frame.offsetScale;
    const auto& a = frame.offsetRotation;
    const auto& p = frame.offsetPosition;
    Matrix16 m = FromDevice(maths::MatrixScaling(s[0], s[1], s[2]));
    m = Multiply(m, FromDevice(maths::MatrixRotationX(a[0] * kDegrees)));
    m = Multiply(m, FromDevice(maths::MatrixRotationY(a[1] * kDegrees)));
    m = Multiply(m, FromDevice(maths::MatrixRotationZ(a[2] * kDegrees)));
    m[12] = p[0];
    m[13] = p[1];
    m[14] = p[2];
    frame.offsetMatrix = m;
}

void AdvanceAnimations() {
    CompactCreationOrder();
    for (std::int32_t number : State().creationOrder) {
        ObjectRecord* record = PeekObject(number);
        // Instances are passed over because PoseObject reads the source's frame; the source is
        // stepped by its own entry.
        if (record && !record->IsInstance()) StepPlayer(*record);
    }
}

bool PoseObject(ObjectRecord& record) {
    // An instance poses its source. When several share one source, the first call does the work
    // and the later ones find nothing changed and return false.
    ObjectRecord& source = record.Source();
    if (!source.data) return false;
    // An unchanged pose keeps the combined matrices the transform chain last worked out.
    bool changed = source.frameDirty || source.frame != source.lastPosedFrame || source.interpolating;
    if (!changed) return false;
    float time = source.frame;
    if (source.interpolating) {
        BlendFrames(source);
        // The vertices need a single time even during a blend: from 10 to 30 at progress 0.25 it
        // is 15.
        time = source.fromFrame + (source.toFrame - source.fromFrame) * std::clamp(source.interpolationProgress, 0.0f, 1.0f);
    } else {
        PoseFrames(source, time);
    }
    PlaceFrames(source);
    source.posedTime = time;
    // Remembers the player's frame rather than the blended time, since that is what the check
    // above compares with.
    source.lastPosedFrame = source.frame;
    source.frameDirty = 0;
    // Hands the vertex work to AnimateVertices, which runs only while this is set and clears it;
    // posing alone does not touch a vertex.
    source.verticesPending = 1;
    source.boundsDirty = 1;
    return true;
}

void AnimateVertices(ObjectRecord& record) {
    ObjectRecord& source = record.Source();
    if (!source.data || !source.verticesPending) return;
    // A baked track replaces both skinning and keyframes for the whole object.
    const Track* baked = BakedTrack(*source.data);
    if (baked) {
        BakeVertices(source, *baked, source.posedTime);
    } else {
        for (Frame* frame : source.frameList) {
            if (!frame->mesh) continue;
            if (!frame->mesh->bones.empty()) SkinMesh(*frame->mesh, *frame);
            // Runs after the skinning, so for a mesh with bones and usable keyframes the keyframe
            // positions are the ones that remain.
            KeyframeMesh(*frame->mesh, source.posedTime);
        }
    }
    source.verticesPending = 0;
}

void AnimateObject(ObjectRecord& record) {
    // Posing comes first because skinning reads the objectMatrix of each bone frame. Its result is
    // ignored: vertices may still be pending from an earlier PoseObject.
    PoseObject(record);
    AnimateVertices(record);
}

}  // namespace quillon::objects

using namespace quillon::objects;

void PlayObject(std::int32_t object) {
    // The end of the range is left as last set, so playing stops there.
    if (ObjectRecord* r = Started(object, false)) r->frame = 0;
}

void PlayObject(std::int32_t object, float start) {
    if (ObjectRecord* r = Started(object, false)) {
        r->frame = start;
        // An end before the start would make the first step jump back to it and stop, for example
        // start 50 with an end of 10, so the range is opened to the full length.
        if (r->loopEnd < start) r->loopEnd = r->totalFrames;
    }
}

void PlayObject(std::int32_t object, float start, float end) {
    if (ObjectRecord* r = Started(object, false)) {
        r->frame = start;
        r->loopEnd = end;
    }
}

void LoopObject(std::int32_t object) {
    // Only the first round starts at 0: with a range of 20 to 40 it plays 0 to 40 and then repeats
    // 20 to 40.
    if (ObjectRecord* r = Started(object, true)) r->frame = 0;
}

void LoopObject(std::int32_t object, float start) {
    if (ObjectRecord* r = Started(object, true)) {
        r->loopStart = start;
        // An object already past the start goes on from its current frame instead of jumping back.
        r->frame = std::max(r->frame, start);
    }
}

void LoopObject(std::int32_t object, float start, float end) {
    if (ObjectRecord* r = Started(object, true)) {
        r->loopStart = start;
        r->loopEnd = end;
        if (r->frame < start || r->frame > end) r->frame = start;
    }
}

void StopObject(std::int32_t object) {
    if (ObjectRecord* r = Player(object)) r->playing = r->looping = 0;
}

void SetObjectSpeed(std::int32_t object, float percent) {
    // 100 gives one frame per step and 50 half a frame; a negative value plays backwards towards
    // loopStart.
    if (ObjectRecord* r = Player(object)) r->speed = percent / 100;
}

void SetObjectFrame(std::int32_t object, float frame) {
    ObjectRecord* r = Player(object);
    if (r == nullptr) return;
    // The jump is immediate at an interpolation of 100 percent or while playing, as StepPlayer
    // advances a blend only when the object is not playing. Otherwise a blend starts from the
    // current frame.
    if (r->interpolationRate == 1 || r->playing) {
        r->frame = frame;
        r->interpolating = 0;
    } else {
        r->fromFrame = r->frame;
        r->toFrame = frame;
        r->interpolationProgress = 0;
        r->interpolating = 1;
    }
    r->frameDirty = 1;
}

void SetObjectFrame(std::int32_t object, float frame, std::int32_t boundsMode) {
    SetObjectFrame(object, frame);
    ObjectRecord* r = PeekObject(object);
    if (r == nullptr) return;
    if (boundsMode == 1) r->boundsDuringAnimation = 1;
    if (boundsMode == 2) r->boundsDuringAnimation = 0;
}

void SetObjectInterpolation(std::int32_t object, float percent) {
    ObjectRecord* r = Player(object);
    if (r == nullptr) return;
    r->interpolationRate = percent / 100;
    // At 100 percent there is nothing left to blend, so one under way is finished at once. A
    // setting of 25 adds 0.25 per step and takes four steps.
    if (r->interpolationRate == 1 && r->interpolating) {
        r->interpolating = 0;
        r->frame = r->toFrame;
        r->frameDirty = 1;
    }
}
