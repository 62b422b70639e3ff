// The effect bank: numbered effects loaded from effect files, attached to meshes, their
// techniques chosen and their parameters set by name.
#include <algorithm>

#include "core/media_file.h"
#include "core/new_text.h"
#include "external_effect.h"
#include "platform/gfxutil/plain_text.h"
#include "platform/window/window.h"
#include "quillon/object.h"
#include "quillon/vectors.h"

namespace quillon::objects {
namespace {

using platform::gfxutil::Lower;

// The bank's effect, after 7721 or 7722 when there is none.
ExternalEffect* FindEffect(std::int32_t effect) {
    if (!CheckEffectNumber(effect)) return nullptr;
    EffectRecord* record = State().effects.Find(effect);
    if (record == nullptr) {
        RaiseRuntimeError(7722);
        return nullptr;
    }
    // A borrowed pointer: the bank's record owns the effect, so code that keeps it takes
    // SharedEffect instead.
    return record->effect.get();
}

// Raises nothing for a missing effect; the commands call FindEffect first for the errors. The
// returned share is what lets a mesh hold the effect.
std::shared_ptr<ExternalEffect> SharedEffect(std::int32_t effect) {
    EffectRecord* record = State().effects.Find(effect);
    return record ? record->effect : nullptr;
}

// The old effect goes first, so the new one prepares the mesh from its own layout and not from one
// the old effect had converted. A null effect therefore means removal only.
void AttachEffect(Mesh& mesh, const std::shared_ptr<ExternalEffect>& effect) {
    RemoveMeshEffect(mesh);
    // An effect with too many textures leaves the mesh with none; AttachModelEffect reports that
    // as false.
    if (!effect || effect->TooManyTextures()) return;
    mesh.effect = effect;
    effect->BindToMesh(mesh);
    effect->PrepareMesh(mesh);
}

// The effect's parameter, or -1.
int ParameterOf(std::int32_t effect, const char* name, platform::gfxutil::Effect** runtime) {
    ExternalEffect* e = FindEffect(effect);
    *runtime = e ? e->Runtime() : nullptr;
    // The runtime is handed out even when the name is unknown, because the vector and matrix
    // setters test the two separately.
    return *runtime && name ? (*runtime)->FindParameter(name) : -1;
}

// Serves vectors and matrices alike, which share one range of numbers.
bool VectorReady(std::int32_t vector) {
    if (VectorValueExists(vector)) return true;
    RaiseRuntimeError(7801);
    return false;
}

}  // namespace

// The effect is always dropped, but the vertices and format go back only if a copy was kept from
// before the effect.
void RemoveMeshEffect(Mesh& mesh) {
    mesh.effect.reset();
    if (!mesh.preEffectKept) return;
    // Copied before the next line moves the kept vertices away. A mesh without rest vertices stays
    // without them.
    if (!mesh.restVertexData.empty()) mesh.restVertexData = mesh.preEffectVertexData;
    mesh.vertexData = std::move(mesh.preEffectVertexData);
    mesh.fvf = mesh.preEffectFvf;
    mesh.vertexStride = mesh.preEffectStride;
    mesh.preEffectVertexData.clear();
    // Cleared so that a second call does not restore from the emptied copy.
    mesh.preEffectKept = 0;
    mesh.draw.reset();  // another format: another place in the pools
    MarkVerticesChanged(mesh);
}

// An effect already in the bank under the same file name, compared without regard to case, is
// shared. Otherwise one is loaded for this mesh alone: it gets no number and lives as long as
// something holds it.
bool AttachModelEffect(Mesh& mesh, const std::string& modelFolder) {
    std::string wanted = Lower(mesh.effectFile);
    for (auto& node : State().effects) {
        if (Lower(node.record->effect->FileName()) == wanted) {
            AttachEffect(mesh, node.record->effect);
            return mesh.effect != nullptr;
        }
    }
    auto effect = std::make_shared<ExternalEffect>();
    std::string beside = modelFolder + mesh.effectFile;
    // The model's own folder is tried first; if no readable file is there, the name is used as it
    // stands.
    bool loaded = platform::FileReadable(platform::ResolvePath(beside)) ? effect->Load(beside, true, false)
                                                                       : effect->Load(mesh.effectFile, true, false);
    if (!loaded) {
        State().effectError = effect->ErrorText();
        return false;
    }
    AttachEffect(mesh, effect);
    return mesh.effect != nullptr;
}

}  // namespace quillon::objects

using namespace quillon::objects;

// The short form passes a flag of 0, so the effect's own textures are not loaded.
void LoadEffect(const char* fileName, std::int32_t effect) { LoadEffect(fileName, effect, 0); }

// Raises 7723 for a number in use and 105 for a file that cannot be read. A file that is read but
// gives no usable effect raises nothing: it only leaves its reason in effectError.
void LoadEffect(const char* fileName, std::int32_t effect, std::int32_t textureFlag) {
    if (!CheckEffectNumber(effect)) return;
    if (EffectExists(effect)) return RaiseRuntimeError(7723);
    std::string name = fileName ? fileName : "";
    auto made = std::make_shared<ExternalEffect>();
    int outcome = quillon::core::WithMediaFile(State().core, name, [&](const char* path) {
        // Tested apart from Load so that an unreadable file can be told from a faulty effect; 105
        // serves as both the outcome and the error number.
        if (!quillon::platform::FileReadable(quillon::platform::ResolvePath(path))) return 105;
        return made->Load(path, textureFlag == 1, false) ? 1 : 0;
    });
    if (outcome == 105) return RaiseRuntimeError(105);
    if (outcome != 1) {
        // The number stays free; the reason waits for GetEffectErrorText.
        State().effectError = made->ErrorText();
        return;
    }
    // A success wipes the reason left by an earlier failure.
    State().effectError.clear();
    State().effects.Add(effect, std::make_unique<EffectRecord>(EffectRecord{made}));
}

// Takes the effect off every mesh that uses it before the number is freed, so those meshes get
// their earlier vertex layout back.
void DeleteEffect(std::int32_t effect) {
    if (!FindEffect(effect)) return;
    // This share keeps the effect alive until the end of the command, so the comparisons below
    // stay valid.
    std::shared_ptr<ExternalEffect> going = SharedEffect(effect);
    for (auto& node : State().bank) {
        if (!node.record->data) continue;
        for (Frame* frame : node.record->frameList) {
            ForEachFrameMesh(*frame, [&](Mesh& mesh) {
                if (mesh.effect == going) RemoveMeshEffect(mesh);
            });
        }
    }
    State().effects.Remove(effect);
}

void SetObjectEffect(std::int32_t object, std::int32_t effect) {
    ObjectRecord* record = FindOwnObject(object);
    if (record == nullptr) return;
    // Tested before any mesh is touched, so a bad number leaves the object as it was. Effect 0
    // skips the test and removes the effect.
    if (effect != 0 && !FindEffect(effect)) return;
    std::shared_ptr<ExternalEffect> shared = effect != 0 ? SharedEffect(effect) : nullptr;
    for (Mesh* mesh : record->meshList) AttachEffect(*mesh, shared);
}

void SetLimbEffect(std::int32_t object, std::int32_t limb, std::int32_t effect) {
    ObjectRecord* record = FindOwnObject(object);
    if (record == nullptr) return;
    Frame* frame = FindLimb(*record, limb);
    if (frame == nullptr || (effect != 0 && !FindEffect(effect))) return;
    // A limb without a mesh is passed over without an error.
    if (frame->mesh) AttachEffect(*frame->mesh, effect != 0 ? SharedEffect(effect) : nullptr);
}

void SetEffectTranspose(std::int32_t effect, std::int32_t flag) {
    if (ExternalEffect* e = FindEffect(effect)) e->SetTranspose(flag == 1);
}

void SetEffectTechnique(std::int32_t effect, const char* name) {
    // A name that is unknown or does not validate leaves the current technique in place and raises
    // no error.
    if (ExternalEffect* e = FindEffect(effect)) e->SelectTechnique(name ? name : "");
}

void SetEffectConstantBoolean(std::int32_t effect, const char* name, std::int32_t value) {
    quillon::platform::gfxutil::Effect* runtime = nullptr;
    int p = ParameterOf(effect, name, &runtime);
    // A parameter name the effect does not have is ignored quietly, here and in the integer and
    // float setters.
    if (p >= 0) runtime->SetBool(p, value != 0);
}

void SetEffectConstantInteger(std::int32_t effect, const char* name, std::int32_t value) {
    quillon::platform::gfxutil::Effect* runtime = nullptr;
    int p = ParameterOf(effect, name, &runtime);
    if (p >= 0) runtime->SetInt(p, value);
}

void SetEffectConstantFloat(std::int32_t effect, const char* name, float value) {
    quillon::platform::gfxutil::Effect* runtime = nullptr;
    int p = ParameterOf(effect, name, &runtime);
    if (p >= 0) runtime->SetFloat(p, value);
}

void SetEffectConstantVector(std::int32_t effect, const char* name, std::int32_t vector) {
    quillon::platform::gfxutil::Effect* runtime = nullptr;
    int p = ParameterOf(effect, name, &runtime);
    // Without an effect its own error is the only one raised. With one, a missing vector raises
    // 7801 even when the parameter name is unknown.
    if (runtime == nullptr || !VectorReady(vector) || p < 0) return;
    float values[4] = {};
    GetVector4(values, vector);
    runtime->SetVector(p, values);
}

void SetEffectConstantMatrix(std::int32_t effect, const char* name, std::int32_t matrix) {
    quillon::platform::gfxutil::Effect* runtime = nullptr;
    int p = ParameterOf(effect, name, &runtime);
    // The same order of tests as for vectors.
    if (runtime == nullptr || !VectorReady(matrix) || p < 0) return;
    float values[16] = {};
    GetMatrix(values, matrix);
    runtime->SetMatrix(p, values);
}

std::int32_t GetEffectExist(std::int32_t effect) {
    // A free number in range gives 0 without raising 7722.
    if (!CheckEffectNumber(effect)) return 0;
    return EffectExists(effect) ? 1 : 0;
}

char* GetEffectErrorText() { return quillon::core::NewText(State().effectError.c_str()); }
