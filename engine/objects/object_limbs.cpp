// Limbs: adding, removing and re-linking frames of an object's tree, their offsets, their
// visibility; and the queries that read an object back.
#include <algorithm>

#include "object_module.h"
#include "quillon/object.h"

namespace quillon::objects {
namespace {

// The owning pointer that holds the frame in its tree.
std::unique_ptr<Frame>* LinkTo(ObjectRecord& record, Frame* frame) {
    // The search runs along one chain of siblings, from the parent's first child or from the root.
    // The result is the slot itself and not the frame, so callers can splice the chain through it.
    std::unique_ptr<Frame>* link = frame->parent ? &frame->parent->child : &record.data->rootFrame;
    while (*link && link->get() != frame) link = &(*link)->sibling;
    return *link ? link : nullptr;
}

// After the tree changed: the lists again, and every instance's limb bytes resized.
void TreeChanged(ObjectRecord& record) {
    // The list comes first because the resizing below uses its new length. Resizing adds or drops
    // bytes only at the end, so a limb removed from the middle needs its byte erased beforehand.
    BuildFrameList(record);
    record.frameDirty = 1;
    for (std::int32_t number : record.instances) {
        if (ObjectRecord* instance = PeekObject(number)) instance->limbVisibility.resize(record.frameList.size(), 255);
    }
    State().resortNeeded = true;
}

// Null for an instance even while instances are accepted, since an instance has no data; callers
// can use the tree without checking again.
ObjectRecord* OwnObject(std::int32_t object) {
    ObjectRecord* record = FindOwnObject(object);
    return record && record->data ? record : nullptr;
}

// Shared by the three offset commands, which differ only in the Frame member they name.
void SetLimbOffset(std::int32_t object, std::int32_t limb, std::array<float, 3> Frame::*member, std::array<float, 3> value) {
    ObjectRecord* record = OwnObject(object);
    if (record == nullptr) return;
    Frame* frame = FindLimb(*record, limb);
    if (frame == nullptr) return;
    frame->*member = value;
    // The matrix is derived from the three offsets, so it is rebuilt with each change, and the
    // dirty mark makes the new place count at the next posing.
    UpdateOffsetMatrix(*frame);
    record->frameDirty = 1;
}

void SetLimbVisible(std::int32_t object, std::int32_t limb, std::uint8_t visible) {
    ObjectRecord* record = FindObject(object);
    if (record == nullptr) return;
    Frame* frame = FindLimb(*record, limb);
    if (frame == nullptr) return;
    // An instance changes only its own byte. Writing to the mesh would hide the limb in the source
    // and in every other instance of it.
    if (record->IsInstance()) {
        if (static_cast<std::size_t>(limb) < record->limbVisibility.size()) record->limbVisibility[static_cast<std::size_t>(limb)] = visible ? 255 : 0;
        return;
    }
    // A limb without a mesh has nothing to show or hide, and is passed over without an error.
    if (frame->mesh) frame->mesh->visible = visible;
}

}  // namespace
}  // namespace quillon::objects

using namespace quillon::objects;

void AddLimb(std::int32_t object, std::int32_t limb, std::int32_t mesh) {
    ObjectRecord* record = OwnObject(object);
    if (record == nullptr) return;
    Mesh* source = FindMesh(mesh);
    if (source == nullptr) return;
    // Copied before the tree is touched, so a failure leaves the object as it was.
    std::unique_ptr<Mesh> copy = CopyMesh(*source);
    if (!copy) return RaiseRuntimeError(7028);
    std::size_t before = record->frameList.size();
    // The new frame is the root's last child: last in the depth-first order.
    auto frame = std::make_unique<Frame>();
    frame->mesh = std::move(copy);
    std::unique_ptr<Frame>* slot = &record->data->rootFrame->child;
    while (*slot) slot = &(*slot)->sibling;
    *slot = std::move(frame);
    TreeChanged(*record);
    // The limb is added whatever number was asked for; the error only reports a mismatch. With
    // limbs 0 to 4 present the expected number is 5, and asking for 7 still adds the limb but
    // raises 7026.
    if (static_cast<std::size_t>(limb) != before || limb < 0) RaiseRuntimeError(7026);
}

// The frame goes with its mesh; its children take its place under its parent.
void RemoveLimb(std::int32_t object, std::int32_t limb) {
    ObjectRecord* record = OwnObject(object);
    if (record == nullptr) return;
    // The root cannot be removed: AddLimb hangs new limbs from it.
    if (limb == 0) return RaiseRuntimeError(7021);
    Frame* frame = FindLimb(*record, limb);
    if (frame == nullptr) return;
    std::unique_ptr<Frame>* link = LinkTo(*record, frame);
    if (link == nullptr) return RaiseRuntimeError(7023);
    // The frame is taken out of its slot, then stripped of its children and later siblings. Frames
    // own both, so destroying it without this would destroy them too.
    std::unique_ptr<Frame> removed = std::move(*link);
    std::unique_ptr<Frame> children = std::move(removed->child);
    std::unique_ptr<Frame> rest = std::move(removed->sibling);
    if (children) {
        Frame* last = children.get();
        while (last->sibling) last = last->sibling.get();
        // Keeps the order: with siblings A, B, C and B holding X and Y, removing B leaves A, X, Y,
        // C.
        last->sibling = std::move(rest);
        *link = std::move(children);
    } else {
        *link = std::move(rest);
    }
    // The frame pointer and its entry in frameList are stale from here until TreeChanged rebuilds
    // the list.
    removed.reset();
    for (std::int32_t number : record->instances) {
        ObjectRecord* instance = PeekObject(number);
        if (instance == nullptr) continue;
        auto& bytes = instance->limbVisibility;
        // Later limbs move down by one, and erasing this byte moves their visibility with them. It
        // has to happen before TreeChanged, whose resize would cut the last byte instead.
        if (static_cast<std::size_t>(limb) < bytes.size()) bytes.erase(bytes.begin() + limb);
    }
    TreeChanged(*record);
}

// Moves the child with everything below it to the end of the parent's children.
void LinkLimb(std::int32_t object, std::int32_t parent, std::int32_t child) {
    ObjectRecord* record = OwnObject(object);
    if (record == nullptr) return;
    if (child == parent || child == 0) return RaiseRuntimeError(7021);
    Frame* parentFrame = FindLimb(*record, parent);
    // The child is looked up only once the parent is found, so two bad numbers raise one error.
    Frame* childFrame = parentFrame ? FindLimb(*record, child) : nullptr;
    if (childFrame == nullptr) return;
    // A limb under its own descendant would make the tree a cycle.
    for (Frame* up = parentFrame; up; up = up->parent) {
        if (up == childFrame) return RaiseRuntimeError(7023);
    }
    std::unique_ptr<Frame>* link = LinkTo(*record, childFrame);
    if (link == nullptr) return RaiseRuntimeError(7023);
    std::unique_ptr<Frame> moved = std::move(*link);
    *link = std::move(moved->sibling);
    // The end is searched for after the child was taken out, so linking a limb to the parent it
    // already has simply moves it last.
    std::unique_ptr<Frame>* slot = &parentFrame->child;
    while (*slot) slot = &(*slot)->sibling;
    *slot = std::move(moved);
    // Limb numbers follow the tree: with limbs 1, 2 and 3 under the root, linking 1 under 3 makes
    // the old 2 limb 1, the old 3 limb 2 and the moved one limb 3.
    TreeChanged(*record);
}

void OffsetLimb(std::int32_t object, std::int32_t limb, float x, float y, float z) {
    SetLimbOffset(object, limb, &Frame::offsetPosition, {x, y, z});
}

void RotateLimb(std::int32_t object, std::int32_t limb, float angleX, float angleY, float angleZ) {
    SetLimbOffset(object, limb, &Frame::offsetRotation, {angleX, angleY, angleZ});
}

// Percentages become factors: 150 is stored as 1.5.
void ScaleLimb(std::int32_t object, std::int32_t limb, float percentX, float percentY, float percentZ) {
    SetLimbOffset(object, limb, &Frame::offsetScale, {percentX / 100, percentY / 100, percentZ / 100});
}

void HideLimb(std::int32_t object, std::int32_t limb) { SetLimbVisible(object, limb, 0); }
void ShowLimb(std::int32_t object, std::int32_t limb) { SetLimbVisible(object, limb, 1); }

// Asks without raising errors, unlike the queries below that go through FindObject.
std::int32_t GetObjectExist(std::int32_t object) { return PeekObject(object) != nullptr ? 1 : 0; }

std::int32_t GetObjectVisible(std::int32_t object) {
    ObjectRecord* r = FindObject(object);
    return r ? r->visible : 0;
}

// Playback belongs to the source, so an instance answers with its source's state here and in the
// looping, frame, speed and total queries.
std::int32_t GetObjectPlaying(std::int32_t object) {
    ObjectRecord* r = FindObject(object);
    return r ? r->Source().playing : 0;
}

std::int32_t GetObjectLooping(std::int32_t object) {
    ObjectRecord* r = FindObject(object);
    return r ? r->Source().looping : 0;
}

float GetObjectFrame(std::int32_t object) {
    ObjectRecord* r = FindObject(object);
    return r ? r->Source().frame : 0;
}

// A percentage again: the stored speed of 1 reads as 100.
float GetObjectSpeed(std::int32_t object) {
    ObjectRecord* r = FindObject(object);
    return r ? r->Source().speed * 100 : 0;
}

float GetObjectTotalFrames(std::int32_t object) {
    ObjectRecord* r = FindObject(object);
    return r ? r->Source().totalFrames : 0;
}

// The unscaled box times the object's own scale: bounds from -2 to 3 at scale 2 give 10. Limb
// numbers, rotation and position play no part.
float GetObjectSizeX(std::int32_t object) {
    ObjectRecord* r = FindObject(object);
    return r ? (r->boundsMax.x - r->boundsMin.x) * r->scale.x : 0;
}

float GetObjectSizeY(std::int32_t object) {
    ObjectRecord* r = FindObject(object);
    return r ? (r->boundsMax.y - r->boundsMin.y) * r->scale.y : 0;
}

float GetObjectSizeZ(std::int32_t object) {
    ObjectRecord* r = FindObject(object);
    return r ? (r->boundsMax.z - r->boundsMin.z) * r->scale.z : 0;
}

std::int32_t GetLimbExist(std::int32_t object, std::int32_t limb) {
    ObjectRecord* r = PeekObject(object);
    if (r == nullptr || limb < 0) return 0;
    // With 3 limbs, 0 to 2 exist. An instance is answered from its source's list, as its own is
    // not used.
    return static_cast<std::size_t>(limb) < r->Source().frameList.size() ? 1 : 0;
}
