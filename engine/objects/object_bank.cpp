// The object module's banks: numbered objects in a sparse store (with the growth rule's figure
// kept as the capacity callers see), the creation-order list every pass walks, the mesh bank
// with the export and import memory blocks use, and the effect numbers; the module's entry
// points; deletion.
#include <algorithm>
#include <cstring>

#include "display/display_state.h"
#include "images/image_module.h"
#include "object_module.h"
#include "shader_slots.h"
#include "render_manager.h"
#include "platform/gfx/gfx_constants.h"
#include "quillon/object.h"

namespace quillon::objects {
namespace {

ObjectState state;

constexpr float kFogEnd = 50000.0f;

std::uint32_t FloatBits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The device states the module relies on, set when the module starts.
void SetDeviceDefaults() {
    gfx::Device* d = state.device;
    if (d == nullptr) return;
    d->SetRenderState(gfx::kRsFogEnable, 0);
    d->SetRenderState(gfx::kRsFogColor, 0);
    d->SetRenderState(gfx::kRsFogVertexMode, gfx::kFogLinear);
    d->SetRenderState(gfx::kRsFogStart, FloatBits(0));
    d->SetRenderState(gfx::kRsFogEnd, FloatBits(kFogEnd));
    gfx::Light light;
    light.type = gfx::kLightDirectional;
    light.diffuse = {1, 1, 1, 0};
    light.direction = {0.1f, -0.7f, 0.2f};
    light.range = 5000.0f;
    light.attenuation0 = 1;
    d->SetLight(0, light);
    d->LightEnable(0, true);
}

// The growth rule: the old size + 50, or the number + 5 when that is larger.
std::int32_t Grown(std::int32_t capacity, std::int32_t number, std::int32_t step) {
    if (number < capacity) return capacity;
    return std::max(capacity + step, number + 5);
}

}  // namespace

ObjectState& State() { return state; }

void Constructor(void* /*displayLibrary*/, void* /*imageLibrary*/, void* /*extraLibrary*/, void* /*objectLibrary*/) {
    state.device = display::GetDisplayDevice();
    SetDeviceDefaults();
    images::LinkObjectModule(ClearObjectsOfTextureRef);
}

void Destructor() {
    std::vector<std::int32_t> numbers;
    for (auto& node : state.bank) numbers.push_back(node.key);
    for (std::int32_t number : numbers) DeleteObjectNow(number);
    ResetRenderManager();
    state.bank.Clear();
    state.creationOrder.clear();
    state.deadInOrder = 0;
    state.meshBank.Clear();
    state.bankCapacity = state.meshBankCapacity = 0;
    state.effects.Clear();
    ClearShaderSlots();
    state.device = nullptr;
}

void SetErrorHandler(void* cell) { state.errorCell = static_cast<std::int32_t*>(cell); }

void PassCoreData(void* record) {
    state.core = static_cast<CoreRecord*>(record);
    if (state.core) {
        state.core->polygonCount = 0;
        state.core->drawCallCount = 0;
    }
}

// Objects outlive a display reset: their device buffers go with the old device and are made
// again on the new one; their textures are looked up by image number at every draw, so the
// images a game loads again after the reset show on them.
void RefreshD3D(int mode) {
    if (mode == 0) {
        ReleaseDrawRecords();
        ReleaseShaderSlots();
        state.device = nullptr;
        return;
    }
    if (mode != 1) return;
    // The lights and fog are the light module's to put back: defaults set here again would
    // undo a game's own light 0.
    state.device = display::GetDisplayDevice();
    if (state.device) RestoreShaderSlots(*state.device);
    for (auto& node : state.bank) {
        for (Frame* frame : node.record->frameList) {
            ForEachFrameMesh(*frame, [](Mesh& mesh) { mesh.verticesChanged = 1; });
        }
    }
}

// Number checks.

bool CheckNewObject(std::int32_t object) {
    if (object < 1 || object > kHighestObject) {
        RaiseRuntimeError(7006);
        return false;
    }
    ObjectRecord* record = state.bank.Find(object);
    if (record && (record->data || record->IsInstance())) {
        RaiseRuntimeError(7007);
        return false;
    }
    return true;
}

ObjectRecord* PeekObject(std::int32_t object) {
    if (object < 1 || object > kHighestObject) return nullptr;
    ObjectRecord* record = state.bank.Find(object);
    if (record == nullptr || !(record->data || record->IsInstance())) return nullptr;
    return record;
}

ObjectRecord* FindObject(std::int32_t object) {
    if (object < 1 || object > kHighestObject) {
        RaiseRuntimeError(7006);
        return nullptr;
    }
    ObjectRecord* record = PeekObject(object);
    if (record == nullptr) RaiseRuntimeError(7008);
    return record;
}

ObjectRecord* FindOwnObject(std::int32_t object) {
    ObjectRecord* record = FindObject(object);
    if (record && record->IsInstance() && !state.acceptInstances) return nullptr;
    return record;
}

Frame* FindLimb(ObjectRecord& record, std::int32_t limb) {
    if (limb < 0 || limb > kHighestLimb) {
        RaiseRuntimeError(7021);
        return nullptr;
    }
    ObjectRecord& source = record.Source();
    if (static_cast<std::size_t>(limb) >= source.frameList.size()) {
        RaiseRuntimeError(7023);
        return nullptr;
    }
    return source.frameList[static_cast<std::size_t>(limb)];
}

bool CheckEffectNumber(std::int32_t effect) {
    if (effect < 1 || effect > kHighestEffect) {
        RaiseRuntimeError(7721);
        return false;
    }
    return true;
}

bool EffectExists(std::int32_t effect) {
    return effect >= 1 && effect <= kHighestEffect && state.effects.Find(effect) != nullptr;
}

// The bank.

ObjectRecord* AddObject(std::int32_t object, std::unique_ptr<ObjectRecord> record) {
    state.bankCapacity = Grown(state.bankCapacity, object, 50);
    return state.bank.Add(object, std::move(record));
}

void AppendToCreationOrder(std::int32_t object) {
    ObjectRecord* record = state.bank.Find(object);
    auto& order = state.creationOrder;
    if (record && record->orderSlot < order.size() && order[record->orderSlot] == object) return;
    if (record) record->orderSlot = order.size();
    order.push_back(object);
    state.resortNeeded = true;
}

void CompactCreationOrder() {
    if (state.deadInOrder == 0) return;
    auto& order = state.creationOrder;
    order.erase(std::remove(order.begin(), order.end(), 0), order.end());
    for (std::size_t slot = 0; slot < order.size(); ++slot) {
        if (ObjectRecord* record = state.bank.Find(order[slot])) record->orderSlot = slot;
    }
    state.deadInOrder = 0;
}

void LinkFollower(ObjectRecord& follower, std::int32_t followerNumber) {
    if (!follower.glued) return;
    if (ObjectRecord* target = state.bank.Find(follower.glueObject)) target->followers.insert(followerNumber);
}

void UnlinkFollower(ObjectRecord& follower, std::int32_t followerNumber) {
    if (!follower.glued) return;
    if (ObjectRecord* target = state.bank.Find(follower.glueObject)) target->followers.erase(followerNumber);
}

void RemoveObjectRecord(std::int32_t object) {
    if (ObjectRecord* record = state.bank.Find(object)) {
        auto& order = state.creationOrder;
        if (record->orderSlot < order.size() && order[record->orderSlot] == object) {
            order[record->orderSlot] = 0;
            ++state.deadInOrder;
        }
        if (ObjectRecord* source = state.bank.Find(record->instanceSourceNumber); source && record->IsInstance()) {
            source->instances.erase(object);
        }
        UnlinkFollower(*record, object);
    }
    state.bank.Remove(object);
    state.resortNeeded = true;
}

void DeleteObjectNow(std::int32_t object) {
    ObjectRecord* record = PeekObject(object);
    if (record == nullptr) return;
    // A callback may delete objects, this one included: a nested delete of an object whose
    // deletion is under way does nothing.
    if (std::find(state.deleting.begin(), state.deleting.end(), object) != state.deleting.end()) return;
    state.deleting.push_back(object);
    std::vector<DeleteCallback> callbacks = record->callbacks;
    for (const DeleteCallback& callback : callbacks) {
        if (callback.function) callback.function(object, callback.value);
    }
    // Every instance of it goes too, in the order of their numbers; the numbers are copied
    // first, as each deletion takes itself off the list.
    record = PeekObject(object);
    if (record && !record->IsInstance()) {
        std::vector<std::int32_t> instances(record->instances.begin(), record->instances.end());
        std::sort(instances.begin(), instances.end());
        for (std::int32_t instance : instances) DeleteObjectNow(instance);
    }
    // Followers glued to it stay where it held them.
    record = PeekObject(object);
    if (record) {
        std::vector<std::int32_t> followers(record->followers.begin(), record->followers.end());
        std::sort(followers.begin(), followers.end());
        for (std::int32_t follower : followers) {
            if (follower != object) UnglueObject(follower);
        }
    }
    RemoveObjectRecord(object);
    state.deleting.erase(std::find(state.deleting.begin(), state.deleting.end(), object));
}

// The mesh bank.

Mesh* FindMesh(std::int32_t mesh) {
    if (mesh < 1 || mesh > kHighestMesh) {
        RaiseRuntimeError(7001);
        return nullptr;
    }
    Mesh* record = state.meshBank.Find(mesh);
    if (record == nullptr) RaiseRuntimeError(7003);
    return record;
}

std::int32_t ObjectBankCapacity() { return state.bankCapacity; }
std::int32_t MeshBankCapacity() { return state.meshBankCapacity; }

void StoreMesh(std::int32_t number, std::unique_ptr<Mesh> mesh) {
    if (number >= state.meshBankCapacity) state.meshBankCapacity = number + 5;
    state.meshBank.Add(number, std::move(mesh));
}

}  // namespace quillon::objects

using namespace quillon::objects;

// Told by the image module when an image is deleted, while its texture still stands: no
// mesh, subset or banked mesh keeps the image's number.
void ClearObjectsOfTextureRef(quillon::platform::gfx::Texture* texture) {
    if (texture == nullptr) return;
    auto forget = [texture](Mesh& mesh) {
        for (TextureEntry& entry : mesh.textures) {
            if (entry.image != 0 && quillon::images::GetImageTexture(entry.image) == texture) entry.image = 0;
        }
        for (Subset& subset : mesh.subsets) {
            if (subset.image != 0 && quillon::images::GetImageTexture(subset.image) == texture) subset.image = 0;
        }
    };
    for (auto& node : State().bank) {
        for (Frame* frame : node.record->frameList) ForEachFrameMesh(*frame, forget);
    }
    for (auto& node : State().meshBank) forget(*node.record);
}

